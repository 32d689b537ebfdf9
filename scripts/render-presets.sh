#!/usr/bin/env bash
# Renders the thumbnail of every preset (examples/presets/NAME.png) with the built korvelin command.
set -euo pipefail
cd "$(dirname "$0")/.."
korvelin=${KORVELIN:-build/release/bin/korvelin}
for scene in examples/presets/*.json; do
  name=$(basename "$scene" .json)
  "$korvelin" -q render --preset "$name" -o "examples/presets/$name.png" --size 320x240 --samples 16
done
