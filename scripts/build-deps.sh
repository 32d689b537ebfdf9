#!/usr/bin/env bash
# Builds the C++ libraries that the Windows and the libc++ builds cannot take from Debian's binary
# packages (those are built for Linux x86-64 with libstdc++), from Debian's own sources:
#   OpenSubdiv's CPU library (Far, Vtr, Sdc) from the source package `opensubdiv` (apt-get source),
#   GoogleTest (without gmock, which no test uses) from the sources libgtest-dev ships in /usr/src/googletest;
# and for Windows only, the stand-in host's other libraries:
#   meshoptimizer and qhull's reentrant C library from their source packages (apt-get source),
#   the header-only libraries (nlohmann-json, CLI11, stb) copied from Debian's packages with
#   their CMake and pkg-config files, so that the cross build finds them inside its own prefix
#   and nothing of the Linux libraries in /usr.
# Usage: scripts/build-deps.sh windows|libcxx
# Installs into build/deps/<name>/, the prefix the preset of that name searches. Does nothing when
# that prefix is complete.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

name=${1:?usage: build-deps.sh windows|libcxx}
case "$name" in
  windows) toolchain=$root/cmake/mingw-w64.cmake; cxx_flags="-ffp-contract=off" ;;
  libcxx) toolchain=$root/cmake/clang-libcxx.cmake; cxx_flags="-stdlib=libc++ -ffp-contract=off" ;;
  *) echo "build-deps.sh: unknown platform '$name' (windows or libcxx)" >&2; exit 2 ;;
esac
prefix=$root/build/deps/$name
stamp=$prefix/.complete
if [ -e "$stamp" ]; then exit 0; fi
jobs=${KORVELIN_JOBS:-$(nproc)}

# Debian's source of package $1, unpacked once for every platform; prints its folder.
src=$root/build/deps/src
debian_source() {
  if ! ls -d "$src/$1"-*/ >/dev/null 2>&1; then
    mkdir -p "$src"
    (cd "$src" && apt-get source -q "$1" >/dev/null)
  fi
  ls -d "$src/$1"-*/ | head -n 1
}
osd_src=$(debian_source opensubdiv)

work=$root/build/deps/work-$name
rm -rf "$work" "$prefix"
mkdir -p "$work"

echo "== $name: OpenSubdiv from $(basename "$osd_src")"
cmake -S "$osd_src" -B "$work/opensubdiv" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
  -DCMAKE_CXX_FLAGS="$cxx_flags" \
  -DNO_EXAMPLES=ON -DNO_TUTORIALS=ON -DNO_REGRESSION=ON -DNO_PTEX=ON -DNO_DOC=ON -DNO_OMP=ON -DNO_TBB=ON \
  -DNO_CUDA=ON -DNO_OPENCL=ON -DNO_CLEW=ON -DNO_OPENGL=ON -DNO_METAL=ON -DNO_DX=ON -DNO_TESTS=ON \
  -DNO_GLTESTS=ON -DNO_GLEW=ON -DNO_GLFW=ON -DNO_GLFW_X11=ON -DNO_MACOS_FRAMEWORK=ON >"$work/opensubdiv.log" 2>&1 ||
  { tail -n 30 "$work/opensubdiv.log" >&2; exit 1; }
cmake --build "$work/opensubdiv" -j "$jobs" --target osd_static_cpu >>"$work/opensubdiv.log" 2>&1 ||
  { tail -n 30 "$work/opensubdiv.log" >&2; exit 1; }
mkdir -p "$prefix/lib" "$prefix/include/opensubdiv"
find "$work/opensubdiv" -name 'libosdCPU.a' -exec cp {} "$prefix/lib/" \;
(cd "$osd_src/opensubdiv" && find . -name '*.h' -exec cp --parents {} "$prefix/include/opensubdiv/" \;)

echo "== $name: GoogleTest from /usr/src/googletest"
cmake -S /usr/src/googletest -B "$work/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF -DBUILD_GMOCK=OFF >"$work/googletest.log" 2>&1 ||
  { tail -n 30 "$work/googletest.log" >&2; exit 1; }
cmake --build "$work/googletest" -j "$jobs" >>"$work/googletest.log" 2>&1 &&
  cmake --install "$work/googletest" >>"$work/googletest.log" 2>&1 ||
  { tail -n 30 "$work/googletest.log" >&2; exit 1; }

if [ "$name" = windows ]; then
  mesh_src=$(debian_source meshoptimizer)
  echo "== $name: meshoptimizer from $(basename "$mesh_src")"
  cmake -S "$mesh_src" -B "$work/meshoptimizer" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_CXX_FLAGS="$cxx_flags" >"$work/meshoptimizer.log" 2>&1 &&
    cmake --build "$work/meshoptimizer" -j "$jobs" >>"$work/meshoptimizer.log" 2>&1 &&
    cmake --install "$work/meshoptimizer" >>"$work/meshoptimizer.log" 2>&1 ||
    { tail -n 30 "$work/meshoptimizer.log" >&2; exit 1; }

  qhull_src=$(debian_source qhull)
  echo "== $name: qhull (reentrant C library) from $(basename "$qhull_src")"
  cmake -S "$qhull_src" -B "$work/qhull" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="-ffp-contract=off" -DBUILD_SHARED_LIBS=OFF >"$work/qhull.log" 2>&1 &&
    cmake --build "$work/qhull" -j "$jobs" --target qhullstatic_r >>"$work/qhull.log" 2>&1 ||
    { tail -n 30 "$work/qhull.log" >&2; exit 1; }
  mkdir -p "$prefix/include/libqhull_r"
  find "$work/qhull" -name 'libqhullstatic_r.a' -exec cp {} "$prefix/lib/" \;
  cp "$qhull_src"/src/libqhull_r/*.h "$prefix/include/libqhull_r/"

  echo "== $name: header-only libraries from Debian's packages"
  cp -r /usr/include/nlohmann /usr/include/CLI /usr/include/stb "$prefix/include/"
  mkdir -p "$prefix/share/cmake" "$prefix/lib/pkgconfig"
  cp -r /usr/share/cmake/nlohmann_json /usr/share/cmake/CLI11 "$prefix/share/cmake/"
  # Debian's libstb is stb_image's implementation compiled once; the same here, taking file
  # names as UTF-8 (stb_image opens them with _wfopen then).
  x86_64-w64-mingw32-gcc-posix -O2 -ffp-contract=off -x c -DSTB_IMAGE_IMPLEMENTATION -DSTBI_WINDOWS_UTF8 \
    -c /usr/include/stb/stb_image.h -o "$work/stb_image.o"
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libstb.a" "$work/stb_image.o"
  printf 'prefix=%s\nName: stb\nDescription: single-file image libraries\nVersion: 0\nLibs: -L${prefix}/lib -lstb\nCflags: -I${prefix}/include/stb -DSTBI_WINDOWS_UTF8\n' \
    "$prefix" >"$prefix/lib/pkgconfig/stb.pc"
fi

rm -rf "$work"
touch "$stamp"
