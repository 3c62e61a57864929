#!/usr/bin/env bash
# Installs what is missing, builds everything (warnings as errors) and runs every test with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# The layout of every C++ file is checked first: a formatting difference fails the run.
bash scripts/check-format.sh

build_dir=build/test
jobs=${KOLU_JOBS:-$(nproc)}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLU_WARNINGS_AS_ERRORS=ON
cmake --build "$build_dir" -j "$jobs"

# Window tests need a display; without one, ctest runs inside a virtual X server. -noreset: by default
# the server resets each time its last client leaves, and refuses the next test's connection meanwhile.
cd "$build_dir"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure -j "$jobs" "$@"
fi
exec ctest --output-on-failure -j "$jobs" "$@"
