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
  mingw-w64 binutils-mingw-w64-x86-64 libz-mingw-w64-dev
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

# Other platforms: the Windows stand-in host runs under Wine and the arm64 build under qemu; clang
# and libc++ build the module and its tests with the standard library macOS ships. The arm64
# libraries come from Debian's arm64 packages (multiarch); OpenSubdiv for Windows and libc++ is
# built from Debian's source package, which needs a deb-src line.
packages+=(
  wine64 qemu-user dpkg-dev
  clang-16 libc++-16-dev libc++abi-16-dev
  g++-aarch64-linux-gnu
  libgtest-dev:arm64 libgmock-dev:arm64 libstb-dev:arm64 zlib1g-dev:arm64
  libosd-dev:arm64 libembree-dev:arm64 libtbb-dev:arm64 libassimp-dev:arm64 libcpp-httplib-dev:arm64
  libmeshoptimizer-dev:arm64 libqhull-dev:arm64
)
need_update=0
as_root() { if [ "$(id -u)" -ne 0 ]; then sudo "$@"; else "$@"; fi; }
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  as_root dpkg --add-architecture arm64
  need_update=1
fi
if ! grep -rqs -e '^deb-src ' -e '^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  # The same archives as the binary packages, for their sources.
  if [ -e /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      as_root tee /etc/apt/sources.list.d/korvelin-deb-src.sources >/dev/null
  elif [ -e /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | as_root tee /etc/apt/sources.list.d/korvelin-deb-src.list >/dev/null
  fi
  need_update=1
fi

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
elif [ "$need_update" -eq 1 ]; then
  as_root apt-get update -q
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
