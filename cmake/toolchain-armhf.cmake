# Cross build for 32-bit ARM Linux (ARMv7-A, NEON, VFPv4, hard-float) with
# Debian's arm-linux-gnueabihf toolchain and the :armhf multiarch libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_ASM_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(IB_TARGET_FLAGS "-march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard")
set(CMAKE_C_FLAGS_INIT "${IB_TARGET_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${IB_TARGET_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "${IB_TARGET_FLAGS}")

set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# qemu-user with the root file system as prefix: the multiarch loader and
# libraries are found there, and forked children keep working.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
