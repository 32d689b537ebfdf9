# Cross build for Windows x64 with Debian's mingw-w64 (posix threads variant): the module alone
# (the windows preset), or the stand-in host and the module's suites too (windows-host), whose
# executables run under Wine, so that ctest runs them as it would on Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries: mingw-w64's own, and those scripts/build-deps.sh cross-built from Debian's sources
# into build/deps/windows; nothing of the Linux libraries in /usr.
get_filename_component(KORVELIN_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/deps/windows" ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${KORVELIN_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${KORVELIN_WINDOWS_DEPS}/lib/pkgconfig")

# Executables carry their C and C++ runtimes, as the module does: they run from any folder.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine in a prefix of the build's own (made on first use), without its debug chatter.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all /usr/lib/wine/wine64)
