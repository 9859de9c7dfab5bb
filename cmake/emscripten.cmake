# Building for the web with Debian's emscripten. The libraries built for it
# (scripts/web.sh) are looked for under EVENT_LOOP_DEPS, and nowhere on the
# build machine: not even emscripten's own SDL2, which its sysroot offers.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# The scripts name them afresh each time: a newer build of them is taken.
if(DEFINED ENV{EVENT_LOOP_DEPS})
    set(EVENT_LOOP_DEPS "$ENV{EVENT_LOOP_DEPS}" CACHE PATH "The libraries built for the web" FORCE)
else()
    set(EVENT_LOOP_DEPS "" CACHE PATH "The libraries built for the web")
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH ${EVENT_LOOP_DEPS})

# Programs built here run under node, which must not fetch: try_run, and
# the libraries' configure checks.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/node --no-experimental-fetch CACHE STRING
    "Runs the programs built here" FORCE)

# Each configure check is a small project of its own that reads this file
# again; handing it the versions found once spares it asking emcc twice.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
    CMAKE_C_COMPILER_VERSION CMAKE_CXX_COMPILER_VERSION EMSCRIPTEN_VERSION)
