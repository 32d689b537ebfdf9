#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration and runs the main job: the stand-in
# host loads the plug-ins folder, builds the default rock (a cube under a Korvelin Maker created as
# an artist creates it) into rock.obj, and renders it with the default Korvelin Shader into rock.png.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target korvelin
./build/release/bin/korvelin build -o rock.obj
./build/release/bin/korvelin render -o rock.png --size 800x600
