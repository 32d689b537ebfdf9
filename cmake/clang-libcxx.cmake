# clang 16 with its libc++ (the standard library macOS ships; 16 is the first with
# <source_location>), on Linux: code that leans on one standard
# library's habits (includes it pulls in, iteration orders, the last bit of a maths function)
# is caught here. C++ libraries that the build links (GoogleTest, OpenSubdiv) must be built with
# libc++ too: scripts/build-deps.sh libcxx builds them from Debian's sources.
set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-stdlib=libc++")
