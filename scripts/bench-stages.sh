#!/usr/bin/env bash
# Processor time per ray of each stage of plain path tracing: renders the Cornell box sample with
# one worker (system.numThreads = 1), plain path tracing (shading.primarySolver and
# shading.secondarySolver 0), under `perf record` (processor-clock samples), groups the samples by
# the code they fall in and divides each group's share of the process's processor time (user +
# system, from /usr/bin/time) by the rays cast (the render's own "Avg rays per sample" x
# samples). The stages:
#   embree       Embree's own traversal (libembree3)
#   callbacks    what runs inside the traversal: triangle filter, user-geometry callbacks, spheres
#   tracer       the scene tracer's set-up and completion of each query
#   lights       light sampling, the per-receiver light-group terms and light evaluation
#   bsdf         BSDF set-up, sampling and evaluation
#   pathstep     the path step (traceNext, the estimators, the shading results)
#   sampler      the random samplers
#   framebuffer  adding samples to the frame buffer
#   other        everything else (start-up, scene loading and writing included)
#
#   scripts/bench-stages.sh [-s 256] [-p 8] [-g 16] [-n 1] [-i] [BUILD [BASELINE]]
#
# -s image size, -p passes, -g shading.giToAaRatio, -n repetitions (rows give the mean and the
# spread of the total per ray). BUILD defaults to build/ of this repository; with BASELINE both
# are measured alternately and a last column gives BUILD / BASELINE per stage. perf must be
# installed (Debian package linux-perf) and allowed to record (kernel.perf_event_paranoid <= 2).
# -i counts executed instructions per ray instead (valgrind's callgrind, Debian package
# valgrind; some 70 times slower, so use a small -s): one worker renders the same on every run,
# so the counts do not depend on the machine's load and a repetition gives the same figures.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

SIZE=256
PASSES=8
RATIO=16
REPEATS=1
INSTRUCTIONS=0
while getopts "s:p:g:n:i" option; do
    case $option in
    s) SIZE=$OPTARG ;;
    p) PASSES=$OPTARG ;;
    g) RATIO=$OPTARG ;;
    n) REPEATS=$OPTARG ;;
    i) INSTRUCTIONS=1 ;;
    *) sed -n 2,27p "$0"; exit 1 ;;
    esac
done
shift $((OPTIND - 1))
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
BASELINE=${2:-}
[ -n "$BASELINE" ] && BASELINE=$(cd "$BASELINE" && pwd)
if [ $INSTRUCTIONS = 1 ]; then
    command -v valgrind >/dev/null || { echo "ERROR: valgrind is not installed" >&2; exit 1; }
else
    command -v perf >/dev/null || { echo "ERROR: perf is not installed" >&2; exit 1; }
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cat > "$WORK/stages.conf" <<CONF
int image.width = $SIZE
int image.height = $SIZE
int progressive.passLimit = $PASSES
int progressive.timeLimit = 0
int shading.primarySolver = 0
int shading.secondarySolver = 0
int shading.giToAaRatio = $RATIO
int system.numThreads = 1
bool renderstamp.use = false
CONF

STAGES="embree callbacks tracer lights bsdf pathstep sampler framebuffer other"

# profile BUILD OUT: one profiled render; writes "stage nanoseconds-per-ray" lines (with -i
# instructions per ray) and a "total" line to OUT, and "rays" with the rays per sample.
profile() {
    local build=$1 out=$2
    local scene=$ROOT/samples/cornell/cornell.scn
    if [ $INSTRUCTIONS = 1 ]; then
        (cd "$WORK" && valgrind --tool=callgrind --callgrind-out-file="$WORK/callgrind.out" \
            "$build/bin/Velmix" "$scene" -c "$WORK/stages.conf" -oR "$WORK/image.exr" > "$WORK/log" 2>&1)
    else
        (cd "$WORK" && /usr/bin/time -f "%U %S" -o "$WORK/time" perf record -q -F 4000 -o "$WORK/perf.data" \
            "$build/bin/Velmix" "$scene" -c "$WORK/stages.conf" -oR "$WORK/image.exr" > "$WORK/log" 2>&1)
    fi
    local seconds=1 rays samples
    [ $INSTRUCTIONS = 1 ] || seconds=$(awk '{ print $1 + $2 }' "$WORK/time")
    rays=$(sed -n 's/^Avg rays per sample: \([0-9.e+]*\).*/\1/p' "$WORK/log" | tail -1)
    samples=$(sed -n 's/^Avg samples per pixel: \([0-9.e+]*\).*/\1/p' "$WORK/log" | tail -1)
    # Both reports become lines "share-in-percent dso symbol...": perf's as they are, callgrind's
    # self counts of every function as shares of the program's total (seconds is then the total
    # in units of 1e9 instructions, so that the figures are instructions per ray).
    if [ $INSTRUCTIONS = 1 ]; then
        callgrind_annotate --threshold=100 "$WORK/callgrind.out" > "$WORK/annotated" 2>/dev/null
        seconds=$(awk '/PROGRAM TOTALS/ { gsub(/,/, "", $1); printf "%.12g", $1 * 1e-9; exit }' "$WORK/annotated")
    fi
    if [ $INSTRUCTIONS = 1 ]; then
        awk '
            /PROGRAM TOTALS/ { gsub(/,/, "", $1); total = $1; next }
            total > 0 && /^ *[0-9,]+ +\(/ {
                ir = $1; gsub(/,/, "", ir)
                dso = $NF; gsub(/[][]/, "", dso)
                $1 = ""; $2 = ""
                printf "%.9f%% %s %s\n", ir / total * 100, dso, $0
            }' "$WORK/annotated"
    else
        perf report -i "$WORK/perf.data" --no-children --sort dso,symbol --stdio -g none 2>/dev/null
    fi |
        awk -v seconds="$seconds" -v rays="$rays" -v samples="$samples" -v pixels="$((SIZE * SIZE))" '
        /^ *[0-9.]+%/ {
            share = $1; sub(/%/, "", share); dso = $2; line = $0
            stage = "other"
            if (dso ~ /embree/) stage = "embree"
            else if (line ~ /EmbreeCallbacks|Sphere::|BvhTraversal/) stage = "callbacks"
            else if (line ~ /SceneTracer|Tracing::|HitList/) stage = "tracer"
            else if (line ~ /Light|DirectSolver|DirectLighting|sampleByLight|groupBound|fillEstimates|Irradiance|Enviro/) stage = "lights"
            else if (line ~ /Bsdf|Lobe|Fresnel|Material::|Mtl::/) stage = "bsdf"
            else if (line ~ /ShadingCore|ShadeContext|ShadingResult|ScratchResult|PathStep|evalMedium|Medium/) stage = "pathstep"
            else if (line ~ /Random|Xorshift|Sampler|sobol/) stage = "sampler"
            else if (line ~ /FrameBuffer|Renderer::|Camera/) stage = "framebuffer"
            sum[stage] += share
        }
        END {
            total = rays * samples * pixels
            for (s in sum) printf "%s %.2f\n", s, sum[s] / 100 * seconds * 1e9 / total
            printf "total %.2f\nrays %s\n", seconds * 1e9 / total, rays
        }' > "$out"
}

value() { awk -v k="$2" '$1 == k { v = $2 } END { print v + 0 }' "$1"; }

runs=""
[ -n "$BASELINE" ] && runs="baseline"
UNIT=ns/ray
[ $INSTRUCTIONS = 1 ] && UNIT=instr/ray
echo "Cornell box sample, $SIZE x $SIZE, $PASSES passes, giToAaRatio $RATIO, one worker; $REPEATS repetition(s); $UNIT"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((i = 0; i < REPEATS; i++)); do
    profile "$BUILD" "$WORK/build-$i"
    [ -n "$BASELINE" ] && profile "$BASELINE" "$WORK/baseline-$i"
done

# mean FILE-PREFIX KEY: the mean over the repetitions.
mean() {
    local sum=0 i
    for ((i = 0; i < REPEATS; i++)); do sum=$(awk -v a="$sum" -v b="$(value "$1-$i" "$2")" 'BEGIN { print a + b }'); done
    awk -v s="$sum" -v n="$REPEATS" 'BEGIN { printf "%.1f", s / n }'
}
spread() {
    local i all=""
    for ((i = 0; i < REPEATS; i++)); do all="$all $(value "$1-$i" total)"; done
    echo "$all" | tr ' ' '\n' | awk 'NF { if (n == 0 || $1 < lo) lo = $1; if (n == 0 || $1 > hi) hi = $1; n++ }
        END { printf "[%.1f-%.1f]", lo, hi }'
}

printf "%-12s %12s" "stage" "build $UNIT"
[ -n "$BASELINE" ] && printf " %15s %7s" "baseline $UNIT" "ratio"
echo
for stage in $STAGES total; do
    b=$(mean "$WORK/build" "$stage")
    printf "%-12s %12s" "$stage" "$b"
    if [ -n "$BASELINE" ]; then
        a=$(mean "$WORK/baseline" "$stage")
        printf " %15s %7s" "$a" "$(awk -v a="$a" -v b="$b" 'BEGIN { if (a > 0) printf "%.3f", b / a }')"
    fi
    echo
done
printf "%-12s %12s" "spread" "$(spread "$WORK/build")"
[ -n "$BASELINE" ] && printf " %15s" "$(spread "$WORK/baseline")"
echo
printf "%-12s %12s" "rays/sample" "$(mean "$WORK/build" rays)"
[ -n "$BASELINE" ] && printf " %15s" "$(mean "$WORK/baseline" rays)"
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
