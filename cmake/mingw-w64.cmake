# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix threads).
# The libraries built for it (scripts/windows.sh) are looked for under
# EVENT_LOOP_DEPS, and nowhere on the build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# Programs link the C++ and thread runtimes in, so they need no DLL of ours.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The scripts name them afresh each time: a newer build of them is taken.
if(DEFINED ENV{EVENT_LOOP_DEPS})
    set(EVENT_LOOP_DEPS "$ENV{EVENT_LOOP_DEPS}" CACHE PATH "The libraries built for Windows" FORCE)
else()
    set(EVENT_LOOP_DEPS "" CACHE PATH "The libraries built for Windows")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${EVENT_LOOP_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here run under Wine: try_run, and the tests.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/cross/wine-run.sh")
