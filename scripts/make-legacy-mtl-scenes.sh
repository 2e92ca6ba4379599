#!/usr/bin/env bash
# Writes the host scenes that hold the physical material as each earlier version of the plug-in
# saved it (one box a scene, named by the version: unversioned.vxs, v1983712.vxs ... v1983900.vxs),
# through the host layer's own scene writer, into a folder; the upgrade tests write and load the
# same scenes. Open one with fakehost (loading the utilities plug-in) to see the upgraded values.
#   scripts/make-legacy-mtl-scenes.sh [output folder]      (default: legacy-mtl-scenes/)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target velmix-legacy-mtl-scenes
build/bin/velmix-legacy-mtl-scenes "$(realpath -m "${1:-legacy-mtl-scenes}")"
