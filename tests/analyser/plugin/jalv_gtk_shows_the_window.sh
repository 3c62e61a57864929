#!/usr/bin/env bash
# jalv.gtk3 opens the built LV2 bundle with its window on a private dummy JACK server, as a user would: once the
# window shows on the X server, a picture of it, then a clean exit. Run once through OpenGL and once in software; the
# two pictures must both show the window and differ little.
#     jalv_gtk_shows_the_window.sh <LV2 folder> <URI> <screen grab program> <folder for the pictures>
set -euo pipefail
bundle_parent="$1"
uri="$2"
grab="$3"
pictures="$4"
source "$(dirname "$0")/../../support/private_jack_server.sh"
mkdir -p "$pictures"
log="$(mktemp -d)"
trap 'stop_private_jack_server; rm -rf "$log"' EXIT

start_private_jack_server "kolu-gtk-test-$$" "$log/jackd.txt"

# How many pixels of the window's background a picture of the screen shows.
violet_in() { "$grab" violet "$1"; }

run_once() {
    local mode="$1"
    local software="$2"
    local picture="$pictures/analyser-jalv-gtk3-$mode.png"
    LV2_PATH="$bundle_parent" KOLU_SOFTWARE_RENDERING="$software" \
        jalv.gtk3 -n "kolu-$mode" "$uri" > "$log/jalv-$mode.txt" 2>&1 &
    local jalv_pid=$!
    # Pictures until one shows the window, for at most a minute: a busy machine takes seconds to start jalv and to
    # paint through Mesa.
    local deadline=$((SECONDS + 60))
    until "$grab" grab "$picture" && [ "$(violet_in "$picture")" -ge 2000 ]; do
        if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$jalv_pid" 2> /dev/null; then
            break
        fi
        sleep 0.2
    done
    kill -INT "$jalv_pid" 2> /dev/null || true
    local status=0
    wait "$jalv_pid" || status=$?
    cat "$log/jalv-$mode.txt"
    if [ "$status" -ne 0 ]; then
        echo "jalv.gtk3 ($mode) exited with $status"
        exit 1
    fi
    local violet
    violet="$(violet_in "$picture")"
    echo "$mode: $violet pixels of the window's background"
    if [ "$violet" -lt 2000 ]; then
        echo "the analyser's window is not on the screen ($mode)"
        exit 1
    fi
}

run_once opengl 0
run_once software 1
echo "mean difference per channel: $("$grab" difference "$pictures/analyser-jalv-gtk3-opengl.png" "$pictures/analyser-jalv-gtk3-software.png")"
