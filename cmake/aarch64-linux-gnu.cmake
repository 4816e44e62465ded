# Cross build for arm64 Linux with Debian's cross compiler and multiarch libraries
# (scripts/setup.sh --cross arm64 installs them; scripts/cross-build.sh arm64 uses this file).
# Test binaries run under qemu-user, so ctest and test discovery work on the build machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# GCC fuses a * b + c into one rounding on arm64 unless told not to; x86-64's baseline has no
# fused multiply-add, so our own arithmetic rounds the same on both only with contraction off.
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off")
# Headers are shared between architectures; libraries come from the multiarch folder only.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# No -L /usr/aarch64-linux-gnu: that folder's loader comes from the cross compiler's own libc
# package, while the libraries come from the multiarch libc6:arm64 (through ld.so.cache); the
# two differ in version and every pthread_create then spins before its clone. The multiarch
# loader (/lib/ld-linux-aarch64.so.1) matches the libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
