#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test:
#   Release (tests and the benchmarks built), address and undefined-behaviour sanitizers,
#   thread sanitizer for the multi-threaded parts, the Windows cross build of the module
#   with its exported-symbol check, the module validator, and a short run of each fuzz target;
#   the Linux arm64 cross build with the module's suites under qemu, and the module's suites
#   built with clang and libc++.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

echo "== Release"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

echo "== The module validator on the built module"
./build/release/bin/korvelin validate --strictness 4

echo "== Address and undefined-behaviour sanitizers"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -j "$jobs" -LE clients  # the real-client imports ran in Release

echo "== Thread sanitizer: the multi-threaded renderer and shading"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target $(bash scripts/thread-test-targets.sh)
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/render/tsan.supp" ctest --preset tsan -j "$jobs" -L threads

echo "== Windows x64 module (cross build and export check)"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

echo "== Fuzz targets (clang, libFuzzer): each for 60 s"
bash scripts/fuzz.sh 60

echo "== Linux arm64 (cross build; the module's suites and the module validator under qemu-aarch64)"
cmake --preset arm64 >/dev/null
cmake --build --preset arm64 -j "$jobs" --target korvelin korvelin_plugin_folder $(bash scripts/module-test-targets.sh)
ctest --preset arm64 -j "$jobs"
# The arm64 korvelin validating the arm64 module, at the native stage's strictness: from 5 up, a
# random parameter set past the limits builds for about a minute natively and past the validator's
# 300 s under qemu.
qemu-aarch64 build/arm64/bin/korvelin validate --plugins build/arm64/plugins --strictness 4

echo "== clang and libc++ (the module's suites, against libc++ builds of OpenSubdiv and GoogleTest)"
KORVELIN_JOBS=$jobs bash scripts/build-deps.sh libcxx
cmake --preset libcxx >/dev/null
cmake --build --preset libcxx -j "$jobs" --target korvelin_plugin_folder $(bash scripts/module-test-targets.sh)
ctest --preset libcxx -j "$jobs"
