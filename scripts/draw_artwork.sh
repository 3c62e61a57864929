#!/usr/bin/env bash
# Redraws the views' artwork (title image, file icon, progress pattern, icon set) into views/artwork/ from
# views/artwork/DrawArtwork.cpp. The files are committed; look at the results (scripts/screenshots.sh)
# before committing them again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build_dir=build/test
jobs=${KOLU_JOBS:-4}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLU_WARNINGS_AS_ERRORS=ON
cmake --build "$build_dir" -j "$jobs" --target kolu_draw_artwork
"$build_dir/views/artwork/kolu_draw_artwork" views/artwork
