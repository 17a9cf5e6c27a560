# Cross build for 64-bit Windows with Debian's mingw-w64. The "-posix"
# compilers are used because the default "-win32" ones have no std::thread
# or std::mutex. Everything the compiler brings (libgcc, libstdc++,
# winpthread) is linked statically, so the programs need no DLL beside the
# system's own, under Windows and under Wine alike.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PIRSEL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PIRSEL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PIRSEL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PIRSEL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PIRSEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
