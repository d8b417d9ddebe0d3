# Builds 32-bit x86 Linux programs with Debian's multilib g++, statically, and
# runs them (the tests) under QEMU's user mode: the 32-bit kernels' results
# checked on a 64-bit machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -static")
find_program(KESP_QEMU_I386 qemu-i386-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${KESP_QEMU_I386}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
