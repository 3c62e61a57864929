#!/usr/bin/env bash
# Runs the core's tests on emulated processors without AVX-512 (qemu-user, run by hand): Haswell (AVX2 and FMA)
# and Nehalem (SSE4.2, the baseline level). KOLU_SIMD is left unset, so the detection must pick the level by
# itself; an instruction the emulated processor lacks ends the run with SIGILL.
#   bash scripts/emulated-levels.sh [test executable] [gtest filter]
# Builds build/test first when the executable is missing. Needs Debian's qemu-user.
set -euo pipefail
cd "$(dirname "$0")/.."

tests=${1:-build/test/tests/core/kolu_core_tests}
filter=${2:-*}
if ! command -v qemu-x86_64 > /dev/null; then
    echo "qemu-x86_64 is missing: sudo apt-get install -y qemu-user" >&2
    exit 1
fi
if [ ! -x "$tests" ]; then
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLU_WARNINGS_AS_ERRORS=ON
    cmake --build build/test -j "${KOLU_JOBS:-$(nproc)}" --target "$(basename "$tests")"
fi

status=0
for cpu in Haswell Nehalem; do
    echo "== $(basename "$tests") on an emulated $cpu"
    if ! env -u KOLU_SIMD qemu-x86_64 -cpu "$cpu" "$tests" --gtest_brief=1 --gtest_filter="$filter"; then
        echo "== failed on $cpu" >&2
        status=1
    fi
done
exit $status
