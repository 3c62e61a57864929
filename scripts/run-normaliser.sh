#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts the Kolu Loudness Normaliser.
set -euo pipefail
# Files named on the command line are taken from where the script was called.
caller_directory=$PWD
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build_dir=build/release
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOLU_BUILD_TESTS=OFF -DKOLU_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir" -j "${KOLU_JOBS:-$(nproc)}"

program=$(find "$build_dir" -type f -perm -u+x -name kolu-normaliser 2>/dev/null | head -n 1)
if [ -z "$program" ]; then
    echo "The build produced no kolu-normaliser program in $build_dir." >&2
    exit 1
fi
program=$(realpath "$program")
cd "$caller_directory"
exec "$program" "$@"
