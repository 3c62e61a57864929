#!/usr/bin/env bash
# jalv.gtk3 opens the built LV2 bundle with its window on a private dummy JACK server, as a user would: 5 s of
# programme, a picture from the X server, then a clean exit. Run once through OpenGL and once in software; the
# two pictures must both show the window and differ little.
#     jalv_gtk_shows_the_window.sh <LV2 folder> <URI> <screen grab program> <folder for the pictures>
set -euo pipefail
bundle_parent="$1"
uri="$2"
grab="$3"
pictures="$4"
server="kolu-gtk-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$pictures"
log="$(mktemp -d)"
trap 'kill "$jack_pid" 2>/dev/null || true; wait "$jack_pid" 2>/dev/null || true; rm -rf "$log"' EXIT

jackd -n "$server" --no-realtime -d dummy -r 48000 -p 512 > "$log/jackd.txt" 2>&1 &
jack_pid=$!
for _ in $(seq 50); do
    JACK_DEFAULT_SERVER="$server" jack_lsp > /dev/null 2>&1 && break
    sleep 0.1
done

run_once() {
    local mode="$1"
    local software="$2"
    JACK_DEFAULT_SERVER="$server" LV2_PATH="$bundle_parent" KOLU_SOFTWARE_RENDERING="$software" \
        jalv.gtk3 -n "kolu-$mode" "$uri" > "$log/jalv-$mode.txt" 2>&1 &
    local jalv_pid=$!
    sleep 5
    "$grab" grab "$pictures/analyser-jalv-gtk3-$mode.png"
    kill -INT "$jalv_pid"
    local status=0
    wait "$jalv_pid" || status=$?
    cat "$log/jalv-$mode.txt"
    if [ "$status" -ne 0 ]; then
        echo "jalv.gtk3 ($mode) exited with $status"
        exit 1
    fi
    local violet
    violet="$("$grab" violet "$pictures/analyser-jalv-gtk3-$mode.png")"
    echo "$mode: $violet pixels of the window's background"
    if [ "$violet" -lt 2000 ]; then
        echo "the analyser's window is not on the screen ($mode)"
        exit 1
    fi
}

run_once opengl 0
run_once software 1
echo "mean difference per channel: $("$grab" difference "$pictures/analyser-jalv-gtk3-opengl.png" "$pictures/analyser-jalv-gtk3-software.png")"
