#!/usr/bin/env bash
# jalv opens the built LV2 bundle as a JACK client on a private dummy JACK server, runs it for a moment and quits
# when its input ends; the test fails on any other exit.
set -euo pipefail
bundle_parent="$1"
uri="$2"
source "$(dirname "$0")/../../support/private_jack_server.sh"
log="$(mktemp -d)"
trap 'stop_private_jack_server; rm -rf "$log"' EXIT

start_private_jack_server "kolu-test-$$" "$log/jackd.txt"

status=0
(sleep 2) | LV2_PATH="$bundle_parent" timeout 60 jalv -x -n kolu "$uri" > "$log/jalv.txt" 2>&1 || status=$?
cat "$log/jalv.txt"
if [ "$status" -ne 0 ]; then
    echo "jalv exited with $status; the JACK server's log:"
    cat "$log/jackd.txt"
    exit 1
fi
grep -q "Plugin: *$uri" "$log/jalv.txt"
grep -q "Exiting" "$log/jalv.txt"
