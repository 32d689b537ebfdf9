#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration and runs the main job: the stand-in
# host loads the plug-ins folder and reports what the module registered.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target korvelin
./build/release/bin/korvelin info
