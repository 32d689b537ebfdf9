#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and the benchmarks need.
# Does nothing when they are all there already.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev libstb-dev
  libosd-dev libembree-dev libtbb-dev libassimp-dev
  python3-reportlab
  zlib1g-dev
  blender python3-numpy
  mingw-w64 binutils-mingw-w64-x86-64
  # libFuzzer targets (scripts/fuzz.sh): Debian's clang and its runtime
  clang-14 libclang-rt-14-dev
  libmeshoptimizer-dev libqhull-dev
)
# PNG files are written through zlib.
packages+=(zlib1g-dev)
# The studio: its web server, and headless Chromium for its browser test.
packages+=(libcpp-httplib-dev chromium)
# Node and npm vendor the page's JavaScript libraries (when a node is there already, its npm serves).
if ! command -v npm >/dev/null 2>&1; then packages+=(nodejs npm); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The studio's JavaScript, exactly as the lock files pin it: three.js for the page (served from
# web/node_modules, no build step) and the WebSocket client of the browser test; the Khronos glTF
# validator of the export tests (tests/clients).
root="$(cd "$(dirname "$0")/.." && pwd)"
for folder in web tests/studio tests/clients; do
  lock="$root/$folder/package-lock.json"
  stamp="$root/$folder/node_modules/.package-lock.json"
  if [ ! -f "$stamp" ] || [ "$lock" -nt "$stamp" ]; then
    (cd "$root/$folder" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
