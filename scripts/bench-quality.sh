#!/usr/bin/env bash
# Rendering efficiency at equal quality: renders the Cornell box sample (samples/cornell, 512 x 512)
# at several pass counts with the default settings (UHD cache) and with plain path tracing
# (shading.primarySolver = 0, shading.secondarySolver = 0), without the render stamp, and prints for each render its
# relative mean squared error against a long render of the same build and mode, the processor
# seconds of the whole run (user + system time of the process: start-up, precomputation,
# rendering, writing the image; on a shared machine this is steadier than the wall clock, which
# is printed beside it) and the product relMSE x processor seconds (lower is better).
#
#   scripts/bench-quality.sh [-p "1 4 16 64"] [-r 1024] [-n 1] [-s 512] [-m "default pt"] [-c FILE]
#                            [-S SCENE] [-w DIR] [BUILD [BASELINE]]
#
# BUILD is a build folder holding bin/Velmix (default: build/ of this repository, built when
# missing); a second one, BASELINE (for example a build of an older commit), is measured in the
# same run, each of its renders right after the same render of BUILD, and every row then also
# prints the ratio BUILD / BASELINE of relMSE x processor seconds. -p sets the pass counts, -r the
# passes of the reference renders, -n the repetitions of every render (each with its own random
# seed, the two builds' renders alternating; a row then gives the mean relMSE, the mean seconds,
# the mean product and, in brackets, the smallest and largest product), -s the image size, -m the
# modes, -c a settings file whose lines are added to every render's, -S another scene file (for
# example the production scene that scripts/make-production-scene.py writes; Cycles is then not
# run), -w the folder for the images
# (default: a new temporary folder, removed at the end). The relative error comes from
# VelmixImageCompare of BUILD. The load average is printed before and after.
#
# When Blender is installed (`blender` on the PATH) the same scene is rendered by Cycles on the CPU
# (scripts/cycles-cornell.py: 64 bounces, no clamping, box filter, no adaptive sampling or
# denoising) at the same sample counts, against a long Cycles render, and each row gets the ratio
# Velmix / Cycles of relMSE x seconds. Cycles' seconds are those of its render call (scene sync,
# hierarchy build and rendering), without Blender's own start-up. Without Blender the script says
# so and goes on.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

PASSES="1 4 16 64"
REFERENCE=1024
REPEATS=1
SIZE=512
MODES="default pt"
EXTRA=""
SCENE=""
WORK=""
while getopts "p:r:n:s:m:c:S:w:" option; do
    case $option in
    p) PASSES=$OPTARG ;;
    r) REFERENCE=$OPTARG ;;
    n) REPEATS=$OPTARG ;;
    s) SIZE=$OPTARG ;;
    m) MODES=$OPTARG ;;
    c) EXTRA=$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG") ;;
    S) SCENE=$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG") ;;
    w) WORK=$OPTARG ;;
    *) sed -n 2,33p "$0"; exit 1 ;;
    esac
done
shift $((OPTIND - 1))

BUILD=${1:-$ROOT/build}
BASELINE=${2:-}
if [ "$BUILD" = "$ROOT/build" ] && [ ! -x "$BUILD/bin/Velmix" ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build -j "$(nproc)" --target Velmix VelmixImageCompare >/dev/null
fi
BUILD=$(cd "$BUILD" && pwd)
for b in "$BUILD" ${BASELINE:+"$BASELINE"}; do
    if [ ! -x "$b/bin/Velmix" ]; then
        echo "ERROR: $b/bin/Velmix not found" >&2
        exit 1
    fi
done
[ -n "$BASELINE" ] && BASELINE=$(cd "$BASELINE" && pwd)
COMPARE="$BUILD/bin/VelmixImageCompare"
if [ ! -x "$COMPARE" ]; then
    cmake --build "$BUILD" --target VelmixImageCompare >/dev/null
fi

if [ -z "$WORK" ]; then
    WORK=$(mktemp -d)
    trap 'rm -rf "$WORK"' EXIT
fi
mkdir -p "$WORK"
LOG="$WORK/velmix.log"
# The table goes to standard output through descriptor 3, so that functions can return values.
exec 3>&1

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.9g\", $1 }"; }

# render BUILD MODE PASSES OUT [SEED]: renders with the build's Velmix; prints the processor seconds
# (user + system) and the wall-clock seconds.
render() {
    local build=$1 mode=$2 passes=$3 out=$4 seed=${5:-1234} conf="$WORK/$2-$3.conf" primary=1 secondary=4
    if [ "$mode" = pt ]; then
        primary=0
        secondary=0
    fi
    cat > "$conf" <<CONF
int image.width = $SIZE
int image.height = $SIZE
int progressive.passLimit = $passes
int progressive.timeLimit = 0
int shading.primarySolver = $primary
int shading.secondarySolver = $secondary
int system.randomSeed = $seed
bool renderstamp.use = false
CONF
    [ -n "$EXTRA" ] && cat "$EXTRA" >> "$conf"
    local start end
    start=$(now)
    (cd "$WORK" && /usr/bin/time -f "%U %S" -o "$WORK/time" "$build/bin/Velmix" "${SCENE:-$ROOT/samples/cornell/cornell.scn}" \
        -silent -c "$conf" -oR "$out" >> "$LOG" 2>&1)
    end=$(now)
    echo "$(awk '{ printf "%.3f", $1 + $2 }' "$WORK/time") $(calc "$end - $start")"
}

error() { "$COMPARE" "$1" "$2" | cut -f1; }

# row LABEL RELMSE SECONDS WALL [OTHER_PRODUCT] [SPREAD]: one line of the table; prints the product.
row() {
    local product
    product=$(calc "$2 * $3")
    printf "%-28s %12.5g %9.2f %7.2f %12.5g" "$1" "$2" "$3" "$4" "$product" >&3
    if [ -n "${5:-}" ]; then printf "   %6.3f" "$(calc "$product / $5")" >&3; else printf "   %6s" "" >&3; fi
    [ -n "${6:-}" ] && printf "   %s" "$6" >&3
    echo >&3
    echo "$product"
}

# measure MODE PASSES: renders REPEATS times with seeds 1234, 1235, ..., BUILD and BASELINE
# alternating; writes for each build the mean relMSE, mean processor seconds, mean wall seconds and
# "[smallest-largest product]" to $WORK/measure-build and $WORK/measure-baseline.
measure() {
    local mode=$1 passes=$2 i t e which build
    rm -f "$WORK/all-build" "$WORK/all-baseline"
    for ((i = 0; i < REPEATS; i++)); do
        for which in build ${BASELINE:+baseline}; do
            build=$BUILD
            [ $which = baseline ] && build=$BASELINE
            t=$(render "$build" "$mode" "$passes" "$WORK/$mode-$passes-$which-$i.exr" $((1234 + i)))
            e=$(error "$WORK/ref-$mode-$which.exr" "$WORK/$mode-$passes-$which-$i.exr")
            echo "$e $t" >> "$WORK/all-$which"
        done
    done
    for which in build ${BASELINE:+baseline}; do
        awk '{ e += $1; c += $2; w += $3; p = $1 * $2; if (NR == 1 || p < lo) lo = p;
            if (NR == 1 || p > hi) hi = p } END { printf "%.6g %.4f %.3f [%.4g-%.4g]\n", e / NR, c / NR, w / NR, lo, hi }' \
            "$WORK/all-$which" > "$WORK/measure-$which"
    done
}

HAVE_BLENDER=0
if [ -n "$SCENE" ]; then
    :
elif command -v blender >/dev/null 2>&1; then
    HAVE_BLENDER=1
else
    echo "Blender is not installed (no 'blender' on the PATH): Cycles is not measured." >&3
fi

# cycles SAMPLES OUT: renders the scene in Cycles; prints the seconds of the render call.
cycles() {
    blender -b --factory-startup -noaudio -P "$ROOT/scripts/cycles-cornell.py" -- \
        "$ROOT/samples/cornell" "$1" "$2" 2>>"$WORK/blender.log" | sed -n 's/^CYCLES_SECONDS //p'
}

echo "${SCENE:-Cornell box sample}, $SIZE x $SIZE, $(nproc) logical processors; references: $REFERENCE passes; $REPEATS repetition(s)" >&3
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)" >&3
printf "%-28s %12s %9s %7s %12s   %6s   %s\n" "mode / passes / build" "relMSE" "cpu s" "wall s" "relMSE*cpu" "ratio" \
    "[product range]" >&3
for mode in $MODES; do
    render "$BUILD" $mode "$REFERENCE" "$WORK/ref-$mode-build.exr" 99 >/dev/null
    [ -n "$BASELINE" ] && render "$BASELINE" $mode "$REFERENCE" "$WORK/ref-$mode-baseline.exr" 99 >/dev/null
    for p in $PASSES; do
        measure $mode "$p"
        read -r e s w spread < "$WORK/measure-build"
        if [ -n "$BASELINE" ]; then
            read -r be bs bw bspread < "$WORK/measure-baseline"
            base=$(row "$mode $p baseline" "$be" "$bs" "$bw" "" "$bspread")
            product=$(row "$mode $p build" "$e" "$s" "$w" "$base" "$spread")
        else
            product=$(row "$mode $p build" "$e" "$s" "$w" "" "$spread")
        fi
        if [ $HAVE_BLENDER = 1 ] && [ $mode = pt ]; then
            echo "$p $product" >> "$WORK/velmix-products"
        fi
        if [ $HAVE_BLENDER = 1 ] && [ $mode = default ]; then
            echo "$p $product" >> "$WORK/velmix-default-products"
        fi
    done
done

if [ $HAVE_BLENDER = 1 ]; then
    cycles "$REFERENCE" "$WORK/ref-cycles.exr" >/dev/null
    echo "Cycles (ratio: Velmix default / Cycles, Velmix path tracing / Cycles)" >&3
    for p in $PASSES; do
        s=$(cycles "$p" "$WORK/cycles-$p.exr")
        e=$(error "$WORK/ref-cycles.exr" "$WORK/cycles-$p.exr")
        product=$(row "cycles $p" "$e" "$s" "$s")
        d=$(awk -v p="$p" '$1 == p {print $2}' "$WORK/velmix-default-products")
        t=$(awk -v p="$p" '$1 == p {print $2}' "$WORK/velmix-products")
        printf "%-34s %12.3f %12.3f\n" "  ratio at $p" "$(calc "$d / $product")" \
            "$(calc "$t / $product")" >&3
    done
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)" >&3
