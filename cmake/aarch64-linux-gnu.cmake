# Cross build for Linux arm64 with Debian's aarch64 GCC and the arm64 packages installed through
# multiarch (libraries in /usr/lib/aarch64-linux-gnu). Test executables run under qemu-aarch64, so
# ctest runs them as it would on an arm64 machine; the arm64 C library from multiarch gives qemu
# its loader and libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# Headers and packages of the target come from the multiarch tree; programs run on the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
