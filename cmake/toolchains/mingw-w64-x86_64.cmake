# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads).
set(KESP_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# The tests run under Wine's 64-bit loader, which Debian keeps off PATH.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
