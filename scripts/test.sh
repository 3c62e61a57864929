#!/usr/bin/env bash
# Installs what is missing, builds everything (warnings as errors) and runs every test with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# The layout of every C++ file is checked first: a formatting difference fails the run.
bash scripts/check-format.sh

build_dir=build/test
jobs=${KOLU_JOBS:-$(nproc)}
# Optimised as released, with line tables only (-g1): a crash's backtrace still names functions, files and lines,
# and the compiler skips the full type and variable information that made up a quarter of every unit's time.
optimised_with_lines=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
cmake -S . -B "$build_dir" -G Ninja "${optimised_with_lines[@]}" -DKOLU_WARNINGS_AS_ERRORS=ON
cmake --build "$build_dir" -j "$jobs"

# The measurement core and its tests are built by clang as well, warnings as errors too, so that the
# core keeps to what both compilers take; the programs, plug-ins and benchmarks are left out.
clang_build_dir=build/clang
cmake -S . -B "$clang_build_dir" -G Ninja "${optimised_with_lines[@]}" -DKOLU_WARNINGS_AS_ERRORS=ON \
    -DKOLU_CORE_ONLY=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$clang_build_dir" -j "$jobs"

# Window tests need a display; without one, ctest runs inside a virtual X server. -noreset: by default
# the server resets each time its last client leaves, and refuses the next test's connection meanwhile.
run_tests() {
    if [ -z "${DISPLAY:-}" ]; then
        (cd "$1" && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure -j "$jobs" "${@:2}")
    else
        (cd "$1" && ctest --output-on-failure -j "$jobs" "${@:2}")
    fi
}

# Both runs take the same ctest arguments; the run fails if either does.
status=0
run_tests "$build_dir" "$@" || status=$?
echo "== The core's tests built by clang ($clang_build_dir)"
run_tests "$clang_build_dir" "$@" || status=$?
exit "$status"
