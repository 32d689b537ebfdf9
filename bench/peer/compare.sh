#!/usr/bin/env bash
# Builds the same rock in Korvelin and in a peer 3D program installed from Debian's packages
# (headless, one thread), side by side in one run, and prints both medians and their ratio.
# Does nothing but say so when the peer is not installed (apt-get install blender).
#
# Usage: bench/peer/compare.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
peer=$(command -v blender || true)
if [ -z "$peer" ]; then
  echo "peer: not installed (apt-get install blender); nothing to compare"
  exit 0
fi
bench="$build/bench/rock/rock_bench"
if [ ! -x "$bench" ]; then
  echo "peer: $bench is missing; build the release preset first" >&2
  exit 2
fi

ours=$("$bench" --benchmark_filter='PeerRock' --benchmark_repetitions=7 --benchmark_report_aggregates_only=true \
  --benchmark_format=json | python3 -c '
import json, sys
d = json.load(sys.stdin)
for b in d["benchmarks"]:
    if b.get("aggregate_name") == "median":
        unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        print(b["real_time"] * unit, int(b.get("points", 0)))
        break
')
theirs=$("$peer" -b -noaudio -t 1 --python-exit-code 1 --python bench/peer/peer_rock.py -- --repetitions 7 2>/dev/null |
  grep '^{' | tail -n 1)
python3 - "$ours" "$theirs" <<'PY'
import json, sys
ours_ms, ours_points = sys.argv[1].split()
theirs = json.loads(sys.argv[2])
ours_ms = float(ours_ms)
print("level-7 cube, 3 fractal layers, 1 relaxation pass, one core")
print("  korvelin: %8.1f ms  (%s points)" % (ours_ms, ours_points))
print("  peer:     %8.1f ms  (%d points)" % (theirs["median_ms"], theirs["points"]))
print("  peer / korvelin = %.2f" % (theirs["median_ms"] / ours_ms))
PY
