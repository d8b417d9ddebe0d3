# Cross-compiles for 32-bit Windows with Debian's MinGW-w64 (posix threads).
set(KESP_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# The tests run under Wine's i386 loader where one is given: these machines
# run 32-bit programs only under QEMU's user mode, and scripts/wine-i386.sh
# lays out a Wine that does so. Without it the programs are built and
# inspected only.
set(KESP_WINE_I386_LOADER "" CACHE FILEPATH "Wine's loader of 32-bit programs, for the tests")
if(KESP_WINE_I386_LOADER)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${KESP_WINE_I386_LOADER}")
endif()
