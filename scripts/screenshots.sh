#!/usr/bin/env bash
# Renders every view into a PNG under build/screenshots/, with or without a display: the views are painted
# into images, never into windows. Then runs the built normaliser program through one whole workflow on a
# virtual display of its own and grabs its window at each of the five steps (normaliser-run-*.png).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build_dir=build/test
jobs=${KOLU_JOBS:-4}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLU_WARNINGS_AS_ERRORS=ON
cmake --build "$build_dir" -j "$jobs" --target kolu_view_screenshots kolu_analyser_screenshots kolu_normaliser_program_tests

mkdir -p build/screenshots
"$build_dir/tests/views/kolu_view_screenshots" build/screenshots
"$build_dir/tests/analyser/editor/kolu_analyser_screenshots" build/screenshots

KOLU_PROGRAM_SCREENSHOTS="$PWD/build/screenshots" bash tests/support/run-with-display.sh \
    "$build_dir/tests/normaliser/app/kolu_normaliser_program_tests" \
    --gtest_filter='ProgramTest.ANormalisedExportMeetsThePresetAndKeepsTheFormat'
