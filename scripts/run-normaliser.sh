#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts the Kolu Loudness Normaliser.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build_dir=build/release
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOLU_BUILD_TESTS=OFF -DKOLU_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir" -j "${KOLU_JOBS:-$(nproc)}"

program=$(find "$build_dir" -type f -perm -u+x -name 'Kolu Loudness Normaliser' 2>/dev/null | head -n 1)
if [ -z "$program" ]; then
    echo "The measurement core is built; the normaliser program itself is not part of the suite yet."
    exit 0
fi
exec "$program" "$@"
