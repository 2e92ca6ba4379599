#!/usr/bin/env bash
# Runs every test program of a build with all its cases in one process: once in their order and
# once per shuffle seed (--gtest_shuffle), all runs in parallel, so that a case that passes only
# alone or only after another one fails here. The programs and how each one runs come from
# <build>/test-programs.txt (written by the configuration, cmake/Velmix.cmake).
#   scripts/test-whole.sh [BUILD] [--no-slow] [--exclude FILTER] [--seeds "S1 S2" | --shuffles N]
#                         [--jobs N] [--timeout SEC] [--retry]
# Each run has a fresh HOME and TMPDIR of its own; a program's window cases run as two runs of
# their own, under a virtual display (cmake/xvfb-run.sh) and without a display, as their CTest
# entries do. --no-slow leaves out the cases of the entry labelled slow, --exclude more cases (a
# GoogleTest filter, A.b:C.*; under ThreadSanitizer scripts/test.sh leaves out the wall-clock cases
# so). Without --seeds, N seeds (2) are drawn; each run's command is printed with its seed, so that
# a failure can be repeated as it ran. A failing run fails the script with the program named and
# its output shown.
set -uo pipefail
# One block, read whole before it runs: the script may change on disk while it runs.
{
cd "$(dirname "$0")/.."
ROOT=$(pwd)

BUILD=build
SLOW=1
SEEDS=""
SHUFFLES=2
JOBS=$(nproc)
TIMEOUT=1800
EXTRA_EXCLUDE=""
RETRY=0
while [ $# -gt 0 ]; do
  case "$1" in
    --no-slow) SLOW=0 ;;
    --seeds) SEEDS="$2"; shift ;;
    --shuffles) SHUFFLES="$2"; shift ;;
    --jobs) JOBS="$2"; shift ;;
    --timeout) TIMEOUT="$2"; shift ;;
    --exclude) EXTRA_EXCLUDE="$2"; shift ;;
    --retry) RETRY=1 ;;
    -*) echo "test-whole.sh: unknown argument: $1" >&2; exit 2 ;;
    *) BUILD="$1" ;;
  esac
  shift
done
if [ -z "$SEEDS" ]; then
  for _ in $(seq "$SHUFFLES"); do
    SEEDS="${SEEDS:+$SEEDS }$(( RANDOM % 99999 + 1 ))"
  done
fi

LIST="$BUILD/test-programs.txt"
if [ ! -s "$LIST" ]; then
  echo "test-whole.sh: no test programs listed in $LIST (configure with VELMIX_TESTS=ON)" >&2
  exit 1
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/velmix-whole.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# One job per run: index, name, program, how, filter, seed (0: in order). The longest runs start
# first, so that the stage takes about as long as its longest run: a list's cost is the sum of its
# cases' times in the CTest run of this build just before (CTest's cost data), the runs of one
# list costing alike; without that data the lists keep their order.
COSTS="$BUILD/Testing/Temporary/CTestCostData.txt"
JOBLIST="$WORK/jobs.txt"
: > "$WORK/costed.txt"
while IFS= read -r line; do
  [ -n "$line" ] || continue
  # Tabs are blanks to read, which would join empty fields: split at another character.
  IFS=$'\034' read -r name program how filter exclude slow <<< "${line//$'\t'/$'\034'}"
  if [ ! -x "$program" ]; then
    echo "test-whole.sh: $name: $program is not built" >&2
    exit 1
  fi
  negative="$exclude"
  if [ "$SLOW" = 0 ] && [ -n "$slow" ]; then
    negative="${negative:+$negative:}$slow"
  fi
  if [ -n "$EXTRA_EXCLUDE" ]; then
    negative="${negative:+$negative:}$EXTRA_EXCLUDE"
  fi
  full="$filter${negative:+-$negative}"
  cost=0
  if [ -n "$EXTRA_EXCLUDE" ] || [ -s "$COSTS" ]; then
    # Read whole before it is searched: a search that stops at the first case would end a long
    # listing with a broken pipe, which pipefail counts as no case.
    cases=$("$program" --gtest_list_tests "--gtest_filter=$full" 2>/dev/null)
    # A list whose every case --exclude leaves out is not run (a run of no case fails, as a list
    # configured wrongly should).
    if [ -n "$EXTRA_EXCLUDE" ] && ! grep -q '^  ' <<< "$cases"; then
      echo "test-whole.sh: $name: --exclude leaves out every case; not run"
      continue
    fi
    if [ -s "$COSTS" ]; then
      cost=$(awk -v costs="$COSTS" '
        BEGIN { while ((getline line < costs) > 0) { if (line == "---") break; split(line, f, " "); c[f[1]] = f[3] } }
        /^[^ ]/ { suite = $1; next }
        /^  / { total += c[suite $1] }
        END { printf "%d", total * 10 }' <<< "$cases")
    fi
  fi
  for seed in 0 $SEEDS; do
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$cost" "$name" "$program" "$how" "$full" "$seed" >> "$WORK/costed.txt"
  done
done < "$LIST"
sort -t $'\t' -k1,1nr -s "$WORK/costed.txt" | awk -F '\t' -v OFS='\t' '{ $1 = NR; print }' > "$JOBLIST"
n=$(grep -c . "$JOBLIST")

run_one() {
  local index name program how filter seed
  IFS=$'\t' read -r index name program how filter seed < <(sed -n "$1p" "$JOBLIST")
  local dir="$WORK/run$index"
  mkdir -p "$dir/home" "$dir/tmp"
  local args=("--gtest_filter=$filter")
  local label="$name"
  if [ "$seed" != 0 ]; then
    args+=(--gtest_shuffle "--gtest_random_seed=$seed")
    label="$name (shuffled, seed $seed)"
  fi
  local env=(HOME="$dir/home" TMPDIR="$dir/tmp" VELMIX_DEVELOPMENT=0)
  local cmd=("$program" "${args[@]}")
  case "$how" in
    xvfb)
      env+=(VELMIX_PRIVATE_NETWORK=off
            "LSAN_OPTIONS=suppressions=$ROOT/cmake/lsan-window-suppressions.txt"
            "TSAN_OPTIONS=suppressions=$ROOT/cmake/tsan-window-suppressions.txt")
      cmd=("$ROOT/cmake/xvfb-run.sh" "${cmd[@]}") ;;
    nodisplay) env=(-u DISPLAY -u WAYLAND_DISPLAY "${env[@]}") ;;
  esac
  printf '%q ' "${cmd[@]}" > "$dir/command"
  local start=$SECONDS
  (cd "$dir/tmp" && env "${env[@]}" timeout --kill-after=30 "$TIMEOUT" "${cmd[@]}") > "$dir/output" 2>&1
  local rc=$?
  local again=""
  # --retry: a run that fails is run once more, and fails only when it fails again (the sanitizer
  # builds: see scripts/test.sh).
  if [ "$rc" != 0 ] && [ "$RETRY" = 1 ]; then
    mv "$dir/output" "$dir/first-output"
    (cd "$dir/tmp" && env "${env[@]}" timeout --kill-after=30 "$TIMEOUT" "${cmd[@]}") > "$dir/output" 2>&1
    rc=$?
    again=", on its second run"
  fi
  local took=$((SECONDS - start))
  # A run that ran no case, or that passed without saying so, is no pass; nor, under the virtual
  # display, is a skipped case (the display could not be opened), nor, without a display, a case
  # skipped without its reason, as in the CTest entries.
  if [ "$rc" = 0 ]; then
    if grep -q '^\[==========\] 0 tests' "$dir/output" || ! grep -q '^\[  PASSED  \]' "$dir/output"; then
      echo "test-whole.sh: no test ran" >> "$dir/output"
      rc=1
    elif [ "$how" = xvfb ] && grep -q '^\[  SKIPPED \]' "$dir/output"; then
      echo "test-whole.sh: window cases were skipped" >> "$dir/output"
      rc=1
    elif [ "$how" = nodisplay ] && grep -q -z -P 'Skipped\n\n' "$dir/output"; then
      # Without a display a case may skip only where no window can exist, and says why.
      echo "test-whole.sh: a case skipped without stating why" >> "$dir/output"
      rc=1
    fi
  fi
  echo "$rc" > "$dir/rc"
  if [ "$rc" = 0 ]; then
    echo "whole: $label passed (${took} s$again)"
  else
    [ "$rc" = 124 ] && echo "timed out after $TIMEOUT s" >> "$dir/output"
    echo "whole: $label FAILED (exit $rc, ${took} s)"
  fi
}
export -f run_one
export WORK ROOT TIMEOUT JOBLIST RETRY

echo "test-whole.sh: $n runs of $(cut -f2 "$LIST" | sort -u | wc -l) programs ($(grep -c . "$LIST") case lists, each in order and shuffled with the seeds $SEEDS), $JOBS at a time"
start=$SECONDS
seq "$n" | xargs -P "$JOBS" -n 1 bash -c 'run_one "$1"' _
echo "test-whole.sh: whole-program stage took $((SECONDS - start)) s"

failed=0
while IFS=$'\t' read -r index name program how filter seed; do
  dir="$WORK/run$index"
  rc=$(cat "$dir/rc" 2>/dev/null || echo missing)
  if [ "$rc" != 0 ]; then
    failed=$((failed + 1))
    echo
    echo "======== whole run of $name failed (exit $rc)$([ "$seed" != 0 ] && echo ", shuffled with seed $seed")"
    echo "command (HOME and TMPDIR fresh, VELMIX_DEVELOPMENT=0): $(cat "$dir/command")"
    cat "$dir/output"
    echo "======== end of $name"
  fi
done < "$JOBLIST"
if [ "$failed" != 0 ]; then
  echo "test-whole.sh: $failed of $n whole-program runs failed:" >&2
  while IFS=$'\t' read -r index name program how filter seed; do
    [ "$(cat "$WORK/run$index/rc" 2>/dev/null)" = 0 ] || echo "  $name$([ "$seed" != 0 ] && echo " (seed $seed)")" >&2
  done < "$JOBLIST"
  exit 1
fi
echo "test-whole.sh: all $n whole-program runs passed"
exit 0
}
