#!/usr/bin/env bash
# Installs dependencies, builds everything and runs all tests.
#   scripts/test.sh              full build + all tests, then a compile check of the legacy build
#   scripts/test.sh --sanitize   the same under AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/test.sh --tsan       the same under ThreadSanitizer (in build-tsan/), but for the
#                                whole-render entry and the wall-clock tests (see below)
#   scripts/test.sh --no-slow    leave out the whole-render entry (label "slow"), as CI's
#                                sanitizer stage does (which also runs the multi-machine network
#                                renders only as CTest entries, not again in the whole runs)
#   scripts/test.sh --no-legacy  skip the legacy compile check
#   scripts/test.sh --no-whole   run the tests as CTest entries only, not the programs whole as well
#                                (CI's sanitizer stage: the normal build's whole runs check the
#                                cases' order; the full sanitizer runs run them whole too)
# VELMIX_TEST_JOBS=N (environment) sets how many tests CTest and the whole-program runs run at a
# time (default: every processor), for a machine shared with others or short of memory; the build
# keeps every processor.
# Besides one CTest entry per case, every test program also runs whole, in order and shuffled
# (scripts/test-whole.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

SANITIZE=OFF
TSAN=OFF
LEGACY=1
SLOW=1
WHOLE_RUNS=1
for arg in "$@"; do
  case "$arg" in
    --sanitize) SANITIZE=ON ;;
    --tsan) TSAN=ON ;;
    --no-slow) SLOW=0 ;;
    --no-legacy) LEGACY=0 ;;
    --no-whole) WHOLE_RUNS=0 ;;
    *) echo "unknown argument: $arg" >&2; exit 2 ;;
  esac
done

if [ "$SANITIZE" = ON ] && [ "$TSAN" = ON ]; then
  echo "--sanitize and --tsan cannot be combined" >&2
  exit 2
fi

JOBS=$(nproc)
TEST_JOBS=${VELMIX_TEST_JOBS:-$JOBS}
if ! [[ "$TEST_JOBS" =~ ^[1-9][0-9]*$ ]]; then
  echo "VELMIX_TEST_JOBS must be a positive number, not '$TEST_JOBS'" >&2
  exit 2
fi
scripts/install-deps.sh

BUILD=build
[ "$SANITIZE" = ON ] && BUILD=build-asan
[ "$TSAN" = ON ] && BUILD=build-tsan
# Every option that decides what is tested is given, so a build folder configured otherwise before
# cannot leave tests out; a build without tests is a failure, not a pass.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMIX_SANITIZE=$SANITIZE -DVELMIX_TSAN=$TSAN \
  -DVELMIX_TESTS=ON -DVELMIX_LIBS_ONLY=OFF -DVELMIX_LEGACY_CPU=OFF -DVELMIX_FUZZ=OFF
cmake --build "$BUILD" -j "$JOBS"
# Under ThreadSanitizer the whole-render entry (label "slow") runs far past any sensible time limit,
# and the few tests that hold the renderer to wall-clock figures (time limits, stop within a pass,
# importance rebuilt by time) cannot hold at its speed; every other test, renders of small frames
# included, runs there.
TSAN_WALL_CLOCK=(RenderFrame.TimeLimitStopsTheRender RenderFrame.TimeLimitEndsEveryEngineSoonAfterIt
                 RenderFrame.StopAndCancelEndTheFrameWithinOnePass RenderFrame.ImportancePutsTheSamplesWhereTheNoiseIs)
EXCLUDE=()
WHOLE=()
if [ "$TSAN" = ON ]; then
  wall_clock_regex=$(IFS='|'; echo "${TSAN_WALL_CLOCK[*]}")
  EXCLUDE=(-LE slow -E "(${wall_clock_regex//./\\.})\$")
  WHOLE=(--no-slow --exclude "$(IFS=':'; echo "${TSAN_WALL_CLOCK[*]}")")
elif [ "$SLOW" = 0 ]; then
  EXCLUDE=(-LE slow)
  WHOLE=(--no-slow)
  # CI's sanitizer stage: the renders over a private network of several machines (each a few
  # minutes there) run as CTest entries but not again in the whole runs, where they would run one
  # after another for a quarter of an hour; the normal build's whole runs check their order.
  if [ "$SANITIZE" = ON ]; then
    WHOLE+=(--exclude "DrNetworkTest.*:HostDrNetworkTest.*")
  fi
fi
# The time limit of one test is a guard against hangs. Tests allow the sanitizer builds more time
# for their work (base/system/TestTiming.h), about 3 times under AddressSanitizer and 10 times
# under ThreadSanitizer; the guard grows with them.
TIMEOUT=600
[ "$SANITIZE" = ON ] && TIMEOUT=1800
[ "$TSAN" = ON ] && TIMEOUT=6000
# Under the sanitizers a test or whole-program run that fails is run once more and fails the run
# only when it fails again: at a process's exit LeakSanitizer's tracer now and then faults on a
# thread that is ending ("Tracer caught signal 11", seen on a loaded machine in fakehost's
# interactive sessions), which is the checker's, not the test's; a fault of the code repeats.
RETRY=()
WHOLE_RETRY=()
if [ "$SANITIZE" = ON ] || [ "$TSAN" = ON ]; then
  RETRY=(--repeat until-pass:2)
  WHOLE_RETRY=(--retry)
fi
ctest --test-dir "$BUILD" --output-on-failure -j "$TEST_JOBS" --timeout "$TIMEOUT" --no-tests=error "${EXCLUDE[@]}" "${RETRY[@]}"
# Then every test program once more with all its cases in one process, in order and shuffled
# (scripts/test-whole.sh), so that a case that passes only alone fails the run. The shuffle seeds
# are fixed, so that a run can be repeated as it ran: two, and one in the sanitizer builds, whose
# runs take the machine's every processor already; VELMIX_TEST_SEEDS gives others ("17 4242"),
# VELMIX_TEST_SEEDS=random draws them (and prints them).
SEEDS="11 7404"
if [ "$SANITIZE" = ON ] || [ "$TSAN" = ON ]; then
  SEEDS="11"
fi
SEEDS=${VELMIX_TEST_SEEDS:-$SEEDS}
SEED_ARGS=(--seeds "$SEEDS")
[ "$SEEDS" = random ] && SEED_ARGS=(--shuffles 2)
if [ "$WHOLE_RUNS" = 1 ]; then
  scripts/test-whole.sh "$BUILD" --jobs "$TEST_JOBS" --timeout "$((TIMEOUT * 3))" "${SEED_ARGS[@]}" "${WHOLE[@]}" \
    "${WHOLE_RETRY[@]}"
fi

if [ "$LEGACY" = 1 ] && [ "$SANITIZE" = OFF ] && [ "$TSAN" = OFF ]; then
  cmake -S . -B build-legacy -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMIX_LEGACY_CPU=ON -DVELMIX_LIBS_ONLY=ON
  cmake --build build-legacy -j "$JOBS"
fi
echo "test.sh: all tests passed"
