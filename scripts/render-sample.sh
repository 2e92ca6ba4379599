#!/usr/bin/env bash
# The main job: installs what is needed, builds the standalone renderer and renders the Cornell
# box sample (samples/cornell, limits from its cornell.conf) without a window, to a linear EXR and
# a colour-mapped PNG. Prints the render's log and statistics, then where the images are.
#   scripts/render-sample.sh [output folder]      (default: out/)
# Needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target Velmix

OUT=$(realpath -m "${1:-out}")
mkdir -p "$OUT"
# The renderer appends its log to VelmixStandalone_log.txt in its working folder: the output folder.
cd "$OUT"
"$ROOT/build/bin/Velmix" "$ROOT/samples/cornell/cornell.scn" -silent -oR "$OUT/cornell.exr" -o "$OUT/cornell.png"

echo
echo "Rendered the Cornell box:"
echo "  $OUT/cornell.exr   (linear, 32-bit float)"
echo "  $OUT/cornell.png   (colour-mapped, 8 bits)"
echo "  $OUT/VelmixStandalone_log.txt   (the log)"
