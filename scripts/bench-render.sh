#!/usr/bin/env bash
# Render benchmark: builds the standalone renderer and renders the Cornell box sample at
# 512 x 512 to a fixed number of passes (64 unless given), without a window, then prints the
# samples per second of the rendering stage.
#   scripts/bench-render.sh [passes]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
PASSES=${1:-64}

scripts/install-deps.sh >/dev/null
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target Velmix >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cat > "$WORK/bench.conf" <<CONF
int image.width = 512
int image.height = 512
int progressive.passLimit = $PASSES
int progressive.timeLimit = 0
CONF
cd "$WORK"
"$ROOT/build/bin/Velmix" "$ROOT/samples/cornell/cornell.scn" -silent -c "$WORK/bench.conf" > render.log
grep -E "^(Rendering took|Avg samples per pixel|Samples/s|Rays/s)" render.log || true
SAMPLES=$(grep -E "^Samples/s: " render.log | tail -1 | awk '{printf "%.0f", $2}')
echo "Cornell box, 512 x 512, $PASSES passes, $(nproc) logical processors: $SAMPLES samples/s"
