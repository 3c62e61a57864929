#!/usr/bin/env bash
# Fails when a C++ source of ours is not laid out as .clang-format says. The test command runs it first.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
