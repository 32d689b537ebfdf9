#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour sanitizers) in build/fuzz
# and runs each for SECONDS (default 60) from its seed corpus in fuzz/corpus/<target>/, with inputs
# up to 1 MB. New inputs go to build/fuzz/corpus/<target>/ (the seeds in the repository are only
# read); a crash leaves its input in build/fuzz/artifacts/ and fails the script.
#   bash scripts/fuzz.sh [SECONDS] [TARGET ...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(scene_fuzz mesh_import_fuzz resources_fuzz module_fuzz); fi
jobs=$(nproc)
# At most six at once on a shared machine.
if [ "$jobs" -gt 6 ]; then jobs=6; fi
# A fixed seed by default, so that a run repeats the same mutations (a slower machine runs a prefix
# of them); FUZZ_SEED=0 lets libFuzzer pick one, for exploring.
seed=${FUZZ_SEED:-1}

cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKORVELIN_FUZZ=ON -DKORVELIN_SANITIZE=address,undefined \
  -DKORVELIN_BUILD_TESTS=OFF -DKORVELIN_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$jobs" --target "${targets[@]}" > build/fuzz/build.log 2>&1 || {
  tail -40 build/fuzz/build.log
  exit 1
}

mkdir -p build/fuzz/artifacts build/fuzz/logs
# One target per core at a time: each runs for SECONDS of wall time, so on a small machine the
# targets share it instead of queueing.
run_target() {
  local t=$1
  mkdir -p "build/fuzz/corpus/$t"
  LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp" ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build/fuzz/fuzz/$t" -seed="$seed" -max_total_time="$seconds" -max_len=1048576 -timeout=10 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$t-" \
    "build/fuzz/corpus/$t" "fuzz/corpus/$t" >"build/fuzz/logs/$t.log" 2>&1 || true
}
running=0
for t in "${targets[@]}"; do
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
done
wait

failed=0
for t in "${targets[@]}"; do
  echo "== $t: ${seconds} s"
  grep -E "^(==|#[0-9]+ +DONE|stat::number_of_executed_units|SUMMARY|ERROR|fuzz:)|Test unit written" "build/fuzz/logs/$t.log" || true
  # libFuzzer's exit code is not kept; a written artifact is the finding.
  if ls "build/fuzz/artifacts/$t-"* >/dev/null 2>&1; then
    echo "$t: found a failing input (build/fuzz/artifacts/, log build/fuzz/logs/$t.log)" >&2
    failed=1
  fi
done
exit "$failed"
