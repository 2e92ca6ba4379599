#!/usr/bin/env bash
# Processor time of texture baking: makes a small host scene with fakehost (a plane of 100 with a
# box and a ball standing on it, one omni light, 8 passes, the default settings and so the UHD
# cache) and bakes the plane's ambient occlusion (Velmix_AO) through fakehostcmd at 32 x 32 and at
# 1024 x 1024. Prints for each size the processor seconds of the whole bake (user + system time
# of the process; on a shared machine steadier than the wall clock, which is printed beside it),
# the wall seconds of its "Computing primary GI" stage and the UHD cache records it made.
#
#   scripts/bench-bake.sh [-n 1] [-s "32 1024"] [BUILD [BASELINE]]
#
# BUILD is a build folder holding bin/fakehost, bin/fakehostcmd and the renderer plug-ins in lib/
# (default: build/ of this repository); with BASELINE (for example a build of an older commit)
# every bake of BUILD is followed by the same bake of BASELINE and a last column gives the ratio
# BUILD / BASELINE of the processor seconds. -n repeats every bake (rows give the means and, in
# brackets, the smallest and largest processor seconds), -s sets the bake sizes. The load average
# is printed before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

REPEATS=1
SIZES="32 1024"
while getopts "n:s:" option; do
    case $option in
    n) REPEATS=$OPTARG ;;
    s) SIZES=$OPTARG ;;
    *) sed -n 2,16p "$0"; exit 1 ;;
    esac
done
shift $((OPTIND - 1))
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
BASELINE=${2:-}
[ -n "$BASELINE" ] && BASELINE=$(cd "$BASELINE" && pwd)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

plugins() { echo "$1/lib/libVelmixMax_Release.so $1/lib/libVelmixMaxUtils_Release.so"; }

# The scene, saved once by BUILD's fakehost.
read -r MAX UTILS <<< "$(plugins "$BUILD")"
"$BUILD/bin/fakehost" --config-dir "$WORK/cfg" --load "$MAX" --load "$UTILS" --renderer VelmixRenderer \
    --call 'fakehost.createPlane("Plane", 100)' \
    --call 'fakehost.createBox("Box", 20)' --call 'fakehost.moveNode("Box", [-15, 0, 10])' \
    --call 'fakehost.createSphere("Ball", 10)' --call 'fakehost.moveNode("Ball", [15, 0, 10])' \
    --call 'fakehost.createOmniLight("Lamp", [1, 1, 1], 1)' --call 'fakehost.moveNode("Lamp", [30, 10, 60])' \
    --call 'fakehost.setRendererParameter("progressive.passLimit", "8")' \
    --save "$WORK/scene.vxs" > "$WORK/make.log" 2>&1 || { cat "$WORK/make.log" >&2; exit 1; }

# bake BUILD SIZE OUT: one bake; writes "cpu", "wall", "gi" and "records" lines to OUT.
bake() {
    local build=$1 size=$2 out=$3 max utils config
    read -r max utils <<< "$(plugins "$build")"
    config=$(mktemp -d -p "$WORK")
    mkdir -p "$config/baked"
    /usr/bin/time -f "%U %S %e" -o "$WORK/time" "$build/bin/fakehostcmd" -config:"$config" -plugin:"$max" \
        -plugin:"$utils" "$WORK/scene.vxs" -bake:Plane -w:"$size" -h:"$size" -bakeOutput:"$config/baked" \
        -bakeElement:Velmix_AO=ao.exr -v:0 > "$WORK/bake.log" 2>&1 || { cat "$WORK/bake.log" >&2; exit 1; }
    local log
    log=$(cat "$config"/velmix/*_log.txt)
    {
        awk '{ printf "cpu %.2f\nwall %.2f\n", $1 + $2, $3 }' "$WORK/time"
        echo "$log" | sed -n 's/.*Computing primary GI took \([0-9.]*\) seconds.*/gi \1/p' | tail -1
        echo "$log" | sed -n 's/.*UHDCache records: \([0-9]*\).*/records \1/p' | tail -1
    } > "$out"
    rm -rf "$config"
}

value() { awk -v k="$2" '$1 == k { v = $2 } END { print v + 0 }' "$1"; }
mean() {
    local i all=""
    for ((i = 0; i < REPEATS; i++)); do all="$all $(value "$1-$i" "$2")"; done
    echo "$all" | tr ' ' '\n' | awk -v d="$3" 'NF { s += $1; n++ } END { printf "%.*f", d, s / n }'
}
spread() {
    local i all=""
    for ((i = 0; i < REPEATS; i++)); do all="$all $(value "$1-$i" cpu)"; done
    echo "$all" | tr ' ' '\n' | awk 'NF { if (n == 0 || $1 < lo) lo = $1; if (n == 0 || $1 > hi) hi = $1; n++ }
        END { printf "[%.1f-%.1f]", lo, hi }'
}

echo "AO bake of a plane with a box and a ball, 8 passes, default settings; $REPEATS repetition(s)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for size in $SIZES; do
    for ((i = 0; i < REPEATS; i++)); do
        bake "$BUILD" "$size" "$WORK/build-$size-$i"
        [ -n "$BASELINE" ] && bake "$BASELINE" "$size" "$WORK/baseline-$size-$i"
    done
done

printf "%-11s %-9s %10s %13s %8s %8s %8s" "size" "build" "cpu s" "spread" "wall s" "GI s" "records"
[ -n "$BASELINE" ] && printf " %7s" "ratio"
echo
for size in $SIZES; do
    for which in build baseline; do
        [ "$which" = baseline ] && [ -z "$BASELINE" ] && continue
        f="$WORK/$which-$size"
        printf "%-11s %-9s %10s %13s %8s %8s %8s" "${size}x$size" "$which" "$(mean "$f" cpu 2)" "$(spread "$f")" \
            "$(mean "$f" wall 2)" "$(mean "$f" gi 2)" "$(mean "$f" records 0)"
        if [ "$which" = baseline ]; then
            printf " %7s" "$(awk -v a="$(mean "$f" cpu 3)" -v b="$(mean "$WORK/build-$size" cpu 3)" \
                'BEGIN { if (a > 0) printf "%.3f", b / a }')"
        fi
        echo
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
