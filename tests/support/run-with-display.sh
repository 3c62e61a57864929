#!/usr/bin/env bash
# Runs a window test on the current display, or inside a virtual X server of its own when there is none,
# so that window tests pass from plain ctest as well as from scripts/test.sh. Starting the servers one at a
# time keeps parallel runs from picking the same display number.
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
exec flock "${TMPDIR:-/tmp}/kolu-window-tests.lock" xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
