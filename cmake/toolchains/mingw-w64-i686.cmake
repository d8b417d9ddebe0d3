# Cross-compiles for 32-bit Windows with Debian's MinGW-w64 (posix threads).
# 32-bit Windows programs cannot run on these machines: no emulator.
set(KESP_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
