# Building for the web with Debian's emscripten. It looks for libraries in
# the roots a build names first (the web preset: those scripts/web.sh
# built), before emscripten's sysroot, whose own SDL2 is not ours.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Programs built here run under node, which must not fetch: try_run, and
# the libraries' configure checks.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/node --no-experimental-fetch CACHE STRING
    "Runs the programs built here" FORCE)

# Each configure check is a small project of its own that reads this file
# again; handing it the versions found once spares it asking emcc twice.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
    CMAKE_C_COMPILER_VERSION CMAKE_CXX_COMPILER_VERSION EMSCRIPTEN_VERSION)
