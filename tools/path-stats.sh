#!/usr/bin/env bash
# Path statistics of the Cornell box sample in plain path tracing (shading.primarySolver = 0,
# shading.secondarySolver = 0, as scripts/bench-quality.sh renders it): copies this checkout's
# HEAD to a scratch folder, applies tools/path-stats.patch (an instrumented path step, never part
# of the product), builds Velmix there and renders once per giToAaRatio. For each render it
# prints the processor seconds and the statistics file the instrumented build writes:
#
# - per vertex depth: shaded vertices per camera sample, non-specular continuations per sample,
#   mean BSDF sample count nB, the share of BSDF samples that meet the roulette, the roulette's q
#   (quantiles 10/50/90/99 %, mean), the continued samples' max3(throughput) and pathWeight after
#   the division by q (quantiles, mean, max) and their ratio;
# - per contribution bucket (vertex depth, depth 0 including what the camera ray sees itself;
#   light samples; BSDF samples; BSDF samples on surfaces without diffuse colour and those of them
#   reached through a rough bounce; light seen through specular bounces, and the part of it after a
#   rough bounce (caustics); everything after a specular bounce that followed a rough one; what
#   the camera ray sees itself; what the clamp of shading.maxSampleIntensity took off; the
#   sample's total), on the mean of the three channels:
#   the sum over pixels of the pixel means, of the variances of the pixel means and of those
#   variances divided by (the pixel's mean^2 + 0.01), as the relative error weighs them. Buckets
#   overlap and correlate: their variances do not add up to the total's. The first line gives the
#   samples and how many the buckets leave unexplained (on the Cornell sample those the clamp cut).
#
#   tools/path-stats.sh [-p PASSES] [-g "16 1"] [-q pw|throughput] [-x on|off] [-w DIR]
#
# -p the pass count (16), -g the giToAaRatio values (16 and 1), -q the roulette's scale: the path
# weight as the product uses it (pw) or, as an experiment, max3 of the throughput; -x off, as an
# experiment, takes one BSDF and one light sample at every non-specular vertex (giToAaRatio then
# scales the roulette alone); -w the work folder (build-path-stats/ of this checkout; the scratch
# build is kept there for the next run).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
PASSES=16
RATIOS="16 1"
SCALE=pw
SPLIT=on
WORK=$ROOT/build-path-stats
while getopts "p:g:q:x:w:" option; do
    case $option in
    p) PASSES=$OPTARG ;;
    g) RATIOS=$OPTARG ;;
    q) SCALE=$OPTARG ;;
    x) SPLIT=$OPTARG ;;
    w) WORK=$OPTARG ;;
    *) sed -n 2,29p "$0"; exit 1 ;;
    esac
done
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)

rm -rf "$WORK/src"
mkdir -p "$WORK/src"
git archive HEAD | tar -x -C "$WORK/src"
(cd "$WORK/src" && patch -p1 -s < "$ROOT/tools/path-stats.patch")
cmake -S "$WORK/src" -B "$WORK/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMIX_TESTS=OFF \
    -DVELMIX_LEGACY_CPU=OFF -DVELMIX_FUZZ=OFF -DVELMIX_SANITIZE=OFF -DVELMIX_TSAN=OFF \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$WORK/build" -j 4 --target Velmix >/dev/null

for ratio in $RATIOS; do
    conf="$WORK/pt-$ratio.conf"
    cat > "$conf" <<CONF
int image.width = 512
int image.height = 512
int progressive.passLimit = $PASSES
int progressive.timeLimit = 0
int shading.primarySolver = 0
int shading.secondarySolver = 0
int shading.giToAaRatio = $ratio
int system.randomSeed = 1234
bool renderstamp.use = false
CONF
    stats="$WORK/stats-$ratio-$SCALE-$SPLIT.txt"
    (cd "$WORK" && VELMIX_PATH_STATS=$stats VELMIX_PATH_STATS_Q=$SCALE VELMIX_PATH_STATS_SPLIT=$SPLIT \
        /usr/bin/time -f "%U %S" -o "$WORK/time" \
        "$WORK/build/bin/Velmix" "$ROOT/samples/cornell/cornell.scn" -silent -c "$conf" \
        -oR "$WORK/pt-$ratio-$SCALE-$SPLIT.exr" >> "$WORK/velmix.log" 2>&1)
    seconds=$(awk '{ printf "%.2f", $1 + $2 }' "$WORK/time")
    echo "giToAaRatio $ratio, q scaled by $SCALE, splitting $SPLIT, $PASSES passes: $seconds processor seconds"
    cat "$stats"
    echo
done
