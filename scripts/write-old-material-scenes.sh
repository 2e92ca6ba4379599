#!/bin/sh
# Writes the scenes of testdata/host/scenes/old-materials/: the light, shadow-catcher and volume
# materials saved under block versions older than, newer than and inside the range each class
# accepts (and under the current one), through the host layer's own scene writer. The tests
# check that loading converts each old value exactly once.
#
# Usage: scripts/write-old-material-scenes.sh [BUILD_DIR]   (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
target="$root/testdata/host/scenes/old-materials"
mkdir -p "$target"
VELMIX_OLD_SCENES_DIR="$target" "$build/bin/VelmixMaxUtils_tests" --gtest_also_run_disabled_tests \
    --gtest_filter='ProductMaterialsTest.DISABLED_WriteOldVersionScenes'
ls -l "$target"
