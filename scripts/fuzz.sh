#!/usr/bin/env bash
# Builds the libFuzzer targets of the file readers (every *_fuzz.cpp: images, IES, settings files,
# UHD cache dumps, irradiance cache files, material libraries, scenes, meshes, pack files) with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer in build-fuzz/, and runs each for a short time with the test
# fixtures as its seed corpus. Not part of scripts/test.sh.
#   scripts/fuzz.sh            every target, 30 seconds each
#   scripts/fuzz.sh 120        every target, 120 seconds each
#   scripts/fuzz.sh 60 Tga     only the targets whose name contains "Tga"
#   FUZZ_JOBS=8 scripts/fuzz.sh 120
#                              8 targets at a time, and 8 build jobs (default: one target at a
#                              time, a build on every core)
# Findings (crash-*, leak-*, timeout-*, oom-*) are written to build-fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-30}
FILTER=${2:-}
JOBS=${FUZZ_JOBS:-}
BUILD=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMIX_FUZZ=ON -DVELMIX_SANITIZE=ON -DVELMIX_TESTS=OFF -DVELMIX_BENCHMARKS=OFF
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target velmix_fuzz_targets

# Seeds per target: the fixtures of its format.
seeds_of() {
  case "$1" in
    ImageRadianceHdr_fuzz) echo testdata/images/hdr ;;
    ImageTga_fuzz) echo testdata/images/tga ;;
    ImageTiff_fuzz) echo testdata/images/tiff ;;
    ImageOpenExr_fuzz) echo testdata/images/exr ;;
    ImagePng_fuzz | ImageJpeg_fuzz | ImageBmp_fuzz | ImageGif_fuzz) echo testdata/images/wx ;;
    ConfParser_fuzz) echo testdata/standalone/app ;;
    UhdCacheDump_fuzz | IcCacheFile_fuzz) echo testdata/core/gi ;;
    IesParser_fuzz) echo testdata/ies ;;
    MtlParserXml_fuzz) echo testdata/standalone ;;
    PackFileVfs_fuzz) echo testdata/standalone/app/packs ;;
    ObjReader_fuzz | VxGeoMeshFile_fuzz | LegacyMeshFile_fuzz | SceneParserXml_fuzz) echo testdata/standalone/scenes ;;
    SceneFile_fuzz) echo testdata/host/scenes ;;
    DrMessages_fuzz | NodeMessages_fuzz) echo testdata/dr ;;
    *) echo testdata ;;
  esac
}

# Options per target: the EXR reader is explored with small inputs only (fast runs).
options_of() {
  case "$1" in
    ImageOpenExr_fuzz) echo -max_len=4096 ;;
    *) echo ;;
  esac
}

# Runs one target; its verdict goes to $BUILD/<target>.summary.
run_target() {
  local exe=$1 name
  name=$(basename "$exe")
  local corpus="$BUILD/corpus/$name" findings="$BUILD/findings/$name" summary="$BUILD/$name.summary"
  mkdir -p "$corpus" "$findings"
  # shellcheck disable=SC2046
  if ! ASAN_OPTIONS=detect_leaks=1 "$exe" $(options_of "$name") -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=20 \
      -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" "$(seeds_of "$name")" 2>"$BUILD/$name.log"; then
    { echo "   FINDING: see $findings/ and $BUILD/$name.log"; tail -n 30 "$BUILD/$name.log"; } >"$summary"
    return 1
  fi
  grep -E "stat::number_of_executed_units|stat::average_exec_per_sec|cov:" "$BUILD/$name.log" | tail -n 3 |
    sed 's/^/   /' >"$summary"
}

targets=()
for exe in "$BUILD"/bin/*_fuzz; do
  name=$(basename "$exe")
  [[ -n "$FILTER" && "$name" != *"$FILTER"* ]] && continue
  targets+=("$exe")
done

status=0
running=0
for exe in "${targets[@]}"; do
  if (( running >= ${JOBS:-1} )); then
    wait -n || status=1
    running=$((running - 1))
  fi
  echo "== $(basename "$exe") for ${SECONDS_EACH}s"
  run_target "$exe" &
  running=$((running + 1))
done
while (( running > 0 )); do
  wait -n || status=1
  running=$((running - 1))
done
for exe in "${targets[@]}"; do
  echo "== $(basename "$exe")"
  cat "$BUILD/$(basename "$exe").summary"
done
exit $status
