# cmake/x86_64-w64-mingw32.cmake: a static 64-bit Windows build with Debian's
# mingw-w64 compiler (POSIX thread model), its programs run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static: recgen.exe needs no DLL but the system's (no libstdc++, libgcc or
# winpthread beside it).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
find_program(RECGEN_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${RECGEN_WINE})
