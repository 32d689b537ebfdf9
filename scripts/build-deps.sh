#!/usr/bin/env bash
# Builds the C++ libraries that the Windows and the libc++ builds cannot take from Debian's binary
# packages (those are built for Linux x86-64 with libstdc++), from Debian's own sources:
#   OpenSubdiv's CPU library (Far, Vtr, Sdc) from the source package `opensubdiv` (apt-get source),
#   GoogleTest from the sources that libgtest-dev ships in /usr/src/googletest.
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

# Debian's OpenSubdiv source, unpacked once for every platform.
src=$root/build/deps/src
if ! ls -d "$src"/opensubdiv-*/ >/dev/null 2>&1; then
  mkdir -p "$src"
  (cd "$src" && apt-get source -q opensubdiv >/dev/null)
fi
osd_src=$(ls -d "$src"/opensubdiv-*/ | head -n 1)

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
  -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF >"$work/googletest.log" 2>&1 ||
  { tail -n 30 "$work/googletest.log" >&2; exit 1; }
cmake --build "$work/googletest" -j "$jobs" >>"$work/googletest.log" 2>&1 &&
  cmake --install "$work/googletest" >>"$work/googletest.log" 2>&1 ||
  { tail -n 30 "$work/googletest.log" >&2; exit 1; }

rm -rf "$work"
touch "$stamp"
