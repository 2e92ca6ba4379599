#!/usr/bin/env bash
# Builds the libFuzzer targets (every *_fuzz.cpp: velmix_add_fuzz_targets, with its seed folders
# from velmix_fuzz_seeds, see cmake/Velmix.cmake) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, and runs each over its seeds and then fuzzes it for
# the time given, niced.
#   scripts/fuzz.sh            every target, 30 seconds each
#   scripts/fuzz.sh 600        every target, 600 seconds each
#   scripts/fuzz.sh 60 Tga     only the targets whose name contains "Tga" (an extended regular
#                              expression: 'Tga|Tiff' both)
#   scripts/fuzz.sh --ci       CI's fuzz stage: every target over its seeds and 5 more seconds
#                              (--ci 20: 20), several at a time, from an empty working corpus
#   FUZZ_JOBS=6 scripts/fuzz.sh 600
#                              6 targets at a time (default 1; with --ci 8)
# FUZZ_BUILD_JOBS sets the build jobs (default FUZZ_JOBS when given, else one per core),
# FUZZ_BUILD_DIR the build folder (default build-fuzz).
# Inputs that reach new code are kept in build-fuzz/corpus/<target>/ for the next run (--ci starts
# from none and keeps none); findings (crash-*, leak-*, timeout-*, oom-*) go to
# build-fuzz/findings/<target>/, each target's log to build-fuzz/<target>.log (--ci:
# build-fuzz/ci/<target>.log). Exit code 1 when a target does not build, cannot run or found
# something.
set -euo pipefail
cd "$(dirname "$0")/.."

CI=0
if [ "${1:-}" = --ci ]; then
  CI=1
  shift
fi
SECONDS_EACH=${1:-$([ "$CI" = 1 ] && echo 5 || echo 30)}
FILTER=${2:-}
JOBS=${FUZZ_JOBS:-$([ "$CI" = 1 ] && echo 8 || echo 1)}
BUILD_JOBS=${FUZZ_BUILD_JOBS:-${FUZZ_JOBS:-$(nproc)}}
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}

scripts/install-deps.sh >/dev/null
mkdir -p "$BUILD"
LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${LAUNCHER[@]}" \
  -DVELMIX_FUZZ=ON -DVELMIX_SANITIZE=ON -DVELMIX_TSAN=OFF -DVELMIX_TESTS=OFF -DVELMIX_BENCHMARKS=OFF \
  -DVELMIX_LIBS_ONLY=OFF -DVELMIX_LEGACY_CPU=OFF >"$BUILD/configure.log" 2>&1 ||
  { cat "$BUILD/configure.log"; exit 1; }
cmake --build "$BUILD" -j "$BUILD_JOBS" --target velmix_fuzz_targets

# A CI run keeps its logs and working corpus apart, so that it can run beside a long one.
RUNS="$BUILD"
CORPUS="$BUILD/corpus"
if [ "$CI" = 1 ]; then
  RUNS="$BUILD/ci"
  CORPUS="$RUNS/corpus"
  rm -rf "$CORPUS"
fi

# Runs one target (name, program, seed folders and flags ';'-separated); its verdict goes to
# $RUNS/<name>.summary.
run_target() {
  local name=$1 exe=$2 seeds options
  IFS=';' read -ra seeds <<<"$3"
  IFS=';' read -ra options <<<"${4:-}"
  local corpus="$CORPUS/$name" findings="$BUILD/findings/$name" log="$RUNS/$name.log" summary="$RUNS/$name.summary"
  mkdir -p "$corpus" "$findings"
  local start=$SECONDS
  if ! ASAN_OPTIONS=detect_leaks=1 nice -n 10 "$exe" "${options[@]}" -max_total_time="$SECONDS_EACH" \
      -rss_limit_mb=2048 -timeout=20 -artifact_prefix="$findings/" -print_final_stats=1 \
      "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    { echo "   FINDING after $((SECONDS - start)) s: see $findings/ and $log"; tail -n 30 "$log"; } >"$summary"
    return 1
  fi
  {
    echo "   $((SECONDS - start)) s, $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") executions," \
      "$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log") per second, no finding"
    grep -E "^#[0-9]+[[:space:]]+DONE" "$log" | tail -n 1 | sed 's/^/   /'
  } >"$summary"
}

MANIFEST="$BUILD/fuzz-targets.txt"
names=()
lines=()
while IFS=$'\t' read -r name exe seeds options; do
  [[ -n "$FILTER" && ! "$name" =~ $FILTER ]] && continue
  names+=("$name")
  lines+=("$name"$'\t'"$exe"$'\t'"$seeds"$'\t'"${options:-}")
done <"$MANIFEST"
if [ ${#names[@]} -eq 0 ]; then
  echo "fuzz.sh: no fuzz target${FILTER:+ matches '$FILTER'}" >&2
  exit 1
fi

echo "== ${#names[@]} fuzz targets, ${SECONDS_EACH} s each after their seeds, $JOBS at a time"
status=0
running=0
for line in "${lines[@]}"; do
  if (( running >= JOBS )); then
    wait -n || status=1
    running=$((running - 1))
  fi
  IFS=$'\t' read -r name exe seeds options <<<"$line"
  run_target "$name" "$exe" "$seeds" "${options:-}" &
  running=$((running + 1))
done
while (( running > 0 )); do
  wait -n || status=1
  running=$((running - 1))
done
for name in "${names[@]}"; do
  echo "== $name"
  cat "$RUNS/$name.summary"
done
[ "$CI" = 1 ] && rm -rf "$CORPUS"
[ "$status" = 0 ] && echo "fuzz.sh: no finding" || echo "fuzz.sh: FAILED (see the targets above)"
exit $status
