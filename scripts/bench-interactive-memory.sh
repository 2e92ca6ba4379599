#!/usr/bin/env bash
# Memory of a long interactive session: fakehost runs an interactive session of the renderer
# plug-in on a small scene (a ground box and a ball, 16 x 12, one pass a run, two workers) whose
# steps move the ball and change its colour, then wait for the run after the edits, N times over.
# For each count of edits it gives the process's peak resident memory and its resident memory at
# the end of the session (the last of the samples taken every half second while it runs). A
# session whose memory holds something for every run grows with the edits; a sound one stays
# within a few MB from the shorter session to the longer.
#
#   scripts/bench-interactive-memory.sh [-e "500 5000"] [BUILD]
#
# -e the counts of edits, one session each. BUILD defaults to build/ of this repository; it needs
# fakehost and both host plug-ins built.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

EDITS="500 5000"
while getopts "e:" option; do
    case $option in
    e) EDITS=$OPTARG ;;
    *) sed -n 2,14p "$0"; exit 1 ;;
    esac
done
shift $((OPTIND - 1))
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
for file in bin/fakehost lib/libVelmixMax_Release.so lib/libVelmixMaxUtils_Release.so; do
    [ -e "$BUILD/$file" ] || { echo "ERROR: $BUILD/$file is missing" >&2; exit 1; }
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

printf "%8s %12s %12s %10s\n" edits "peak RSS MB" "end RSS MB" seconds
for n in $EDITS; do
    steps="$WORK/steps-$n.txt"
    {
        echo "wait"
        for ((i = 0; i < n; i++)); do
            echo "move Ball $(( i % 7 - 3 )) 0 20; color Ball 0.$(( i % 10 )) 0.3 0.8; wait"
        done
        echo "stop"
    } > "$steps"
    start=$(date +%s.%N)
    /usr/bin/time -f "%M" -o "$WORK/peak" "$BUILD/bin/fakehost" --config-dir "$WORK/cfg-$n" \
        --load "$BUILD/lib/libVelmixMax_Release.so" --load "$BUILD/lib/libVelmixMaxUtils_Release.so" \
        --renderer VelmixRenderer \
        --call 'fakehost.createBox("Ground", 400)' --call 'fakehost.moveNode("Ground", [0, 0, -200])' \
        --call 'fakehost.createStandardMaterial("Ground", [0.6, 0.6, 0.6], "")' \
        --call 'fakehost.createSphere("Ball", 20)' --call 'fakehost.moveNode("Ball", [5, 0, 20])' \
        --call 'fakehost.createStandardMaterial("Ball", [0.8, 0.3, 0.1], "")' \
        --call 'fakehost.createCamera("Cam", 0.8)' --call 'fakehost.moveNode("Cam", [0, -120, 60])' \
        --call 'fakehost.lookAt("Cam", [0, 0, 15])' --call 'fakehost.setRenderSize(16, 12)' \
        --call 'fakehost.setRendererParameter("interactive.passLimit", "1")' \
        --call 'fakehost.setRendererParameter("interactive.numThreads", "2")' \
        --view-camera Cam --interactive-file "$steps" > "$WORK/out-$n.txt" 2>&1 &
    timer=$!
    # The session's process is the timer's child.
    rss=0
    while kill -0 "$timer" 2> /dev/null; do
        child=$(pgrep -P "$timer" || true)
        if [ -n "$child" ]; then
            now=$(awk '/^VmRSS:/ { print $2 }' "/proc/$child/status" 2> /dev/null || true)
            [ -n "$now" ] && rss=$now
        fi
        sleep 0.5
    done
    if ! wait "$timer"; then
        echo "ERROR: the session of $n edits failed:" >&2
        tail -n 20 "$WORK/out-$n.txt" >&2
        exit 1
    fi
    grep -q "Interactive session ended after $(( n + 1 )) runs" "$WORK/out-$n.txt" || {
        echo "ERROR: the session of $n edits did not run once per edit:" >&2
        grep "Interactive session ended" "$WORK/out-$n.txt" >&2 || true
        exit 1
    }
    end=$(date +%s.%N)
    awk -v n="$n" -v peak="$(tail -n 1 "$WORK/peak")" -v rss="$rss" -v s="$start" -v e="$end" \
        'BEGIN { printf "%8d %12.1f %12.1f %10.0f\n", n, peak / 1024, rss / 1024, e - s }'
done
