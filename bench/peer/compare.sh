#!/usr/bin/env bash
# Builds the same rock in Korvelin and in a peer 3D program installed from Debian's packages
# (headless), round by round, pinned with taskset, and prints the median and range of each ratio
# (see compare.py). Does nothing but say so when the peer is not installed (apt-get install blender).
#
# Usage: bench/peer/compare.sh [BUILD_DIR] [compare.py options]   (default build/release)
#   e.g. bench/peer/compare.sh build/release --rounds 7
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/release
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  build=$1
  shift
fi
if ! command -v blender > /dev/null; then
  echo "peer: not installed (apt-get install blender); nothing to compare"
  exit 0
fi
if [ ! -x "$build/bench/rock/rock_bench" ]; then
  echo "peer: $build/bench/rock/rock_bench is missing; build the release preset first" >&2
  exit 2
fi
exec python3 bench/peer/compare.py --build "$build" "$@"
