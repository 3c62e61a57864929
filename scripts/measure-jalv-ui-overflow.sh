#!/usr/bin/env bash
# Runs an LV2 plug-in in jalv.gtk3 with its window open while audio plays through it, and counts
# the lines in which jalv reports that the plug-in sent its window more than jalv's plug-in => UI
# buffer holds ("Plugin => UI buffer overflow!"). The audio is a loud click track (jack_metro,
# near full scale, so a limiter limits and its meters move) into both inputs, with JACK's transport
# rolling, on a private dummy JACK server; without a display it runs inside a virtual X server.
#     scripts/measure-jalv-ui-overflow.sh <folder holding the .lv2 bundle> <plug-in URI> [seconds, default 300]
# Prints "overflow lines: N in S s" and, with the dump of jalv's plug-in => UI traffic, how many
# messages reached the window per second. Exits 1 when jalv fails or any overflow line appears.
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi
bundle_parent="$1"
uri="$2"
seconds="${3:-300}"
server="kolu-overflow-$$"
export JACK_NO_AUDIO_RESERVATION=1 JACK_DEFAULT_SERVER="$server"
log="$(mktemp -d)"
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    [ -n "${KOLU_KEEP_LOG:-}" ] && cp -r "$log" "$KOLU_KEEP_LOG"
    rm -rf "$log"
}
trap cleanup EXIT

jackd -n "$server" --no-realtime -d dummy -r 48000 -p 512 > "$log/jackd.txt" 2>&1 &
pids+=($!)
JACK_DEFAULT_SERVER="$server" jack_wait -w -t 10 > /dev/null

# jalv's -d prints every message it hands the window, which is how the rate is measured.
LV2_PATH="$bundle_parent" jalv.gtk3 --jack-name kolu-measured -d "$uri" > "$log/jalv.txt" 2>&1 &
jalv_pid=$!
pids+=($jalv_pid)
for _ in $(seq 100); do
    jack_lsp 2>/dev/null | grep -q '^kolu-measured:' && break
    sleep 0.1
done
inputs=($(jack_lsp 2>/dev/null | grep '^kolu-measured:' | grep -i 'in' | grep -v -i 'control\|midi\|events' || true))

jack_metro -n clicks -b 300 -f 1000 -A 0.99 -D 40 > "$log/metro.txt" 2>&1 &
pids+=($!)
for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^clicks:' && break; sleep 0.1; done
for port in "${inputs[@]}"; do
    jack_connect "clicks:120_bpm" "$port" 2>/dev/null || jack_connect "$(jack_lsp | grep '^clicks:' | head -1)" "$port"
done
printf 'play\nquit\n' | jack_transport > /dev/null 2>&1 || true

start=$(date +%s)
sleep "$seconds"
elapsed=$(($(date +%s) - start))
if ! kill -0 "$jalv_pid" 2>/dev/null; then
    cat "$log/jalv.txt" | grep -v '^\(UI\|Plugin\) ' | tail -20
    echo "jalv.gtk3 ended early"
    exit 1
fi
overflows="$(grep -c 'buffer overflow' "$log/jalv.txt" || true)"
messages="$(grep -c '^## Plugin => UI' "$log/jalv.txt" || true)"
echo "inputs: ${inputs[*]}"
echo "overflow lines: $overflows in $elapsed s"
echo "plug-in => UI messages delivered: $messages in $elapsed s ($((messages / (elapsed > 0 ? elapsed : 1))) per second)"
[ "$overflows" -eq 0 ]
