#!/usr/bin/env bash
# jalv opens the built LV2 bundle as a JACK client on a private dummy JACK server, runs it for a
# moment and quits when its input ends; the test fails on any other exit.
set -euo pipefail
bundle_parent="$1"
uri="$2"
server="kolu-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
log="$(mktemp -d)"
trap 'kill "$jack_pid" 2>/dev/null || true; wait "$jack_pid" 2>/dev/null || true; rm -rf "$log"' EXIT

jackd -n "$server" --no-realtime -d dummy -r 48000 -p 512 > "$log/jackd.txt" 2>&1 &
jack_pid=$!
for _ in $(seq 50); do
    JACK_DEFAULT_SERVER="$server" jack_lsp > /dev/null 2>&1 && break
    sleep 0.1
done

status=0
(sleep 2) | JACK_DEFAULT_SERVER="$server" LV2_PATH="$bundle_parent" timeout 30 jalv -x -n kolu "$uri" > "$log/jalv.txt" 2>&1 || status=$?
cat "$log/jalv.txt"
if [ "$status" -ne 0 ]; then
    echo "jalv exited with $status"
    exit 1
fi
grep -q "Plugin: *$uri" "$log/jalv.txt"
grep -q "Exiting" "$log/jalv.txt"
