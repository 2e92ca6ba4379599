#!/usr/bin/env bash
# Thread scaling against what the machine allows: renders the Cornell box sample (samples/cornell,
# 512 x 512, no render stamp) three ways and compares the camera samples per second of the
# rendering stage ("Samples/s" of the render log):
#   1. one render on one worker, alone on the machine;
#   2. N renders on one worker each, side by side (N separate processes started together);
#   3. one render on N workers.
# The machine's ceiling is the mean rate of a side-by-side render over the rate of the lone one:
# what N independent workers get when they share the processors' caches, memory and host, with no
# synchronisation between them. The N-worker efficiency is the rate of render 3 over N times the
# rate of render 1; divided by the ceiling it says how much of what the hardware allows the
# renderer's own threading keeps.
#
#   scripts/bench-scaling.sh [-n WORKERS] [-m default|pt] [-q PASSES] [-p PASSES] [BUILD]
#
# -n the number of workers N (default: every logical processor); -m the settings: "default" (the
# UHD cache: shading.primarySolver = 1, shading.secondarySolver = 4; the cache is computed once by
# an N-worker render and loaded by every measured render, so that its precomputation is not
# measured) or "pt" (plain path tracing: shading.primarySolver = 0, shading.secondarySolver = 0);
# -q the passes of each one-worker render (default 2); -p the passes of the N-worker render
# (default 16). BUILD is a build folder holding bin/Velmix (default: build/ of this repository,
# built when missing). Run it on an otherwise idle machine.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

WORKERS=$(nproc)
MODE=default
ONE_PASSES=2
MANY_PASSES=16
while getopts "n:m:q:p:" option; do
    case $option in
    n) WORKERS=$OPTARG ;;
    m) MODE=$OPTARG ;;
    q) ONE_PASSES=$OPTARG ;;
    p) MANY_PASSES=$OPTARG ;;
    *) sed -n 2,22p "$0"; exit 1 ;;
    esac
done
shift $((OPTIND - 1))
case $MODE in
default | pt) ;;
*) echo "ERROR: -m takes default or pt, not '$MODE'" >&2; exit 1 ;;
esac
if ! [[ $WORKERS =~ ^[0-9]+$ ]] || [ "$WORKERS" -lt 1 ]; then
    echo "ERROR: -n takes a number of workers of at least 1, not '$WORKERS'" >&2
    exit 1
fi

BUILD=${1:-$ROOT/build}
if [ "$BUILD" = "$ROOT/build" ] && [ ! -x "$BUILD/bin/Velmix" ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build -j "$(nproc)" --target Velmix >/dev/null
fi
VELMIX=$(cd "$BUILD" && pwd)/bin/Velmix
if [ ! -x "$VELMIX" ]; then
    echo "ERROR: $VELMIX not found" >&2
    exit 1
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
SCENE="$ROOT/samples/cornell/cornell.scn"

# conf THREADS PASSES CACHE_MODE: the settings file of one render (CACHE_MODE 0 computes and saves
# the UHD cache, 1 loads it).
conf() {
    local file="$WORK/t$1-p$2-c$3.conf"
    cat > "$file" <<CONF
int image.width = 512
int image.height = 512
int progressive.passLimit = $2
int progressive.timeLimit = 0
bool renderstamp.use = false
int system.numThreads = $1
CONF
    if [ "$MODE" = pt ]; then
        printf 'int shading.primarySolver = 0\nint shading.secondarySolver = 0\n' >> "$file"
    else
        # The sample's own settings file chooses path tracing: the default solvers are named here.
        printf 'int shading.primarySolver = 1\nint shading.secondarySolver = 4\n' >> "$file"
        printf 'string gi.hdCache.file = %s\nint gi.hdCache.precalcMode = %s\nbool gi.hdCache.save = %s\n' \
            "$WORK/cornell.uhd" "$3" "$([ "$3" = 0 ] && echo true || echo false)" >> "$file"
    fi
    echo "$file"
}

# rate LOG: the samples per second of the rendering stage in a render log.
rate() {
    local value
    value=$(grep -E "^Samples/s: " "$1" | tail -1 | awk '{print $2}')
    if [ -z "$value" ]; then
        echo "ERROR: no samples per second in $1:" >&2
        tail -5 "$1" >&2
        exit 1
    fi
    echo "$value"
}

render() { # CONF LOG
    (cd "$WORK" && "$VELMIX" "$SCENE" -silent -c "$1" > "$2" 2>&1)
}

if [ "$MODE" = default ]; then
    render "$(conf "$WORKERS" 1 0)" "$WORK/cache.log"
    [ -s "$WORK/cornell.uhd" ] || { echo "ERROR: the UHD cache was not saved" >&2; tail -5 "$WORK/cache.log" >&2; exit 1; }
fi
ONE=$(conf 1 "$ONE_PASSES" 1)
MANY=$(conf "$WORKERS" "$MANY_PASSES" 1)

render "$ONE" "$WORK/alone.log"
ALONE=$(rate "$WORK/alone.log")

PIDS=()
for i in $(seq 1 "$WORKERS"); do
    render "$ONE" "$WORK/side-$i.log" &
    PIDS+=($!)
done
for pid in "${PIDS[@]}"; do
    wait "$pid"
done
SIDE_SUM=0
for i in $(seq 1 "$WORKERS"); do
    SIDE_SUM=$(awk -v a="$SIDE_SUM" -v b="$(rate "$WORK/side-$i.log")" 'BEGIN {print a + b}')
done

render "$MANY" "$WORK/many.log"
PARALLEL=$(rate "$WORK/many.log")

awk -v n="$WORKERS" -v mode="$MODE" -v q="$ONE_PASSES" -v p="$MANY_PASSES" -v alone="$ALONE" \
    -v side="$SIDE_SUM" -v parallel="$PARALLEL" 'BEGIN {
    ceiling = side / (n * alone)
    efficiency = parallel / (n * alone)
    printf "Cornell box 512 x 512, settings %s, %d workers\n", mode, n
    printf "  1 worker alone (%d passes):              %10.0f samples/s\n", q, alone
    printf "  %d one-worker renders side by side:      %10.0f samples/s in all, %.0f each\n", n, side, side / n
    printf "  1 render on %d workers (%d passes):      %10.0f samples/s\n", n, p, parallel
    printf "  machine ceiling (side by side / %d x alone): %.2f\n", n, ceiling
    printf "  %d-worker efficiency (render / %d x alone):  %.2f\n", n, n, efficiency
    printf "  share of the ceiling (efficiency / ceiling): %.2f\n", efficiency / ceiling
}'
