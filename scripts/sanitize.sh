#!/usr/bin/env bash
# Builds and runs the tests under sanitizers.
#   scripts/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer, every test
#   scripts/sanitize.sh thread    ThreadSanitizer, the tests labelled "threading"
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-address}
shift || true
case "$kind" in
    address) sanitizers="address,undefined"; ctest_args=() ;;
    thread)  sanitizers="thread";            ctest_args=(-L threading) ;;
    *) echo "usage: $0 address|thread [ctest arguments]" >&2; exit 2 ;;
esac

bash scripts/setup.sh
build_dir=build/$kind
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLU_SANITIZERS="$sanitizers" -DKOLU_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir" -j "${KOLU_JOBS:-$(nproc)}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# Mesa's software driver is unloaded before the leak check runs, so the blocks it keeps for its contexts would be
# reported from an unknown module; kept loaded, they stay reachable from its globals and are no leak.
preload=()
mesa_driver=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
if [ "$kind" = address ] && [ -e "$mesa_driver" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"
    preload=(env "LD_PRELOAD=$mesa_driver")
fi
cd "$build_dir"
if [ -z "${DISPLAY:-}" ]; then
    # -noreset: see scripts/test.sh.
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "${preload[@]}" ctest --output-on-failure -j "${KOLU_JOBS:-$(nproc)}" "${ctest_args[@]}" "$@"
fi
exec "${preload[@]}" ctest --output-on-failure -j "${KOLU_JOBS:-$(nproc)}" "${ctest_args[@]}" "$@"
