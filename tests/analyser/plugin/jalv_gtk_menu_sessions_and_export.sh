#!/usr/bin/env bash
# jalv.gtk3 opens the built LV2 bundle with its window on a private dummy JACK server, and the window is used as a
# user would, with pointer and keyboard events sent to the X server (xdotool): metering a tone for a few seconds, the
# menu's Save Session (a name typed into the chooser), Export CSV, Load Session of the saved file and Settings, then
# a clean exit. The files written are checked. Run once through OpenGL and once in software.
#     jalv_gtk_menu_sessions_and_export.sh <LV2 folder> <URI> <screen grab program> <folder for the pictures>
#
# Every place clicked is worked out from the window's layout: the header's buttons sit 20 px square at y 10, the
# menu button 56 px from the right edge; the menu slides in 200 px wide with a 15 px shadow and a 40 px title, its
# entries 20 px high every 30 px from 30; the file chooser is a 500 x 400 box in the window's middle, the settings
# panel fills the window with its buttons below the middle. Each step waits for what the screen shows, not for a time.
set -euo pipefail
bundle_parent="$1"
uri="$2"
grab="$3"
pictures="$4"
server="kolu-menu-test-$$"
source "$(dirname "$0")/../../support/private_jack_server.sh"
mkdir -p "$pictures"
work="$(mktemp -d)"
jalv_pid=""
tone_pid=""
cleanup() {
    for pid in "$tone_pid" "$jalv_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
        [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
    done
    stop_private_jack_server
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED ($mode): $*"
    "$grab" grab "$pictures/analyser-jalv-gtk3-menu-$mode-failure.png" || true
    [ -f "$work/jalv-$mode.txt" ] && cat "$work/jalv-$mode.txt"
    exit 1
}

# Polls a condition every 100 ms for at most the given seconds: generous, for OpenGL through Mesa on a busy machine
# paints slowly, yet each step goes on as soon as the screen shows what it waits for.
wait_until() {
    local seconds="$1"
    shift
    local tries=$((seconds * 10))
    for _ in $(seq "$tries"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Whether the screen's mean colour over a rectangle of the plug-in's window is within 8 of r g b in each channel and,
# when a largest spread is given, the rectangle is that plain.
shows_colour() {
    local x="$1" y="$2" w="$3" h="$4" r="$5" g="$6" b="$7" spread="${8:-255}"
    local mean mr mg mb ms
    mean="$("$grab" mean $((window_x + x)) $((window_y + y)) "$w" "$h")" || return 1
    read -r mr mg mb ms <<< "$mean"
    (( mr - r < 8 && r - mr < 8 && mg - g < 8 && g - mg < 8 && mb - b < 8 && b - mb < 8 && ms <= spread ))
}
# Whether a rectangle of the plug-in's window shows some detail: its spread is above the given one.
shows_detail() {
    local mean mr mg mb ms
    mean="$("$grab" mean $((window_x + $1)) $((window_y + $2)) "$3" "$4")" || return 1
    read -r mr mg mb ms <<< "$mean"
    (( ms > $5 ))
}
shows_other_colour() { ! shows_colour "$@"; }

non_empty_file() { [ -s "$1" ]; }

# Whether the JACK server has the port (jack_lsp succeeds whether or not any port matches).
has_port() { jack_lsp "$1" 2> /dev/null | grep -qxF "$1"; }

# Clicks once at a point and waits until the condition holds: every click is answered, so none is repeated. The
# wait is generous, for a busy machine paints slowly, yet goes on as soon as the screen shows the answer.
click_and_wait() {
    local x="$1" y="$2"
    shift 2
    click_at "$x" "$y"
    wait_until 30 "$@"
}

# A click at a point of the plug-in's window, as a hand makes it: the pointer comes to rest over the point before the
# button goes down, and is held a moment. (xdotool's wait for the move would wait for a move that is not needed.)
click_at() {
    local x=$((window_x + $1)) y=$((window_y + $2))
    if [ "$(xdotool getmouselocation | sed -E 's/^x:([0-9]+) y:([0-9]+) .*/\1 \2/')" != "$x $y" ]; then
        xdotool mousemove --sync "$x" "$y"
    fi
    sleep 0.1
    xdotool mousedown 1
    sleep 0.05
    xdotool mouseup 1
}

# The plug-in's own X window: the deepest window inside jalv's top-level one of at least the window's smallest
# size, with its size and position on the screen.
find_plugin_window() {
    local line=""
    for top in $(xdotool search --onlyvisible --class jalv.gtk3 2>/dev/null); do
        # "     0x400015 (has no name): ()  800x600+0+0  +0+0": size and place in the parent, place on the screen.
        line="$(xwininfo -tree -id "$top" 2>/dev/null | awk '/^ +0x[0-9a-f]+ / {
            for (i = 1; i <= NF; ++i)
                if ($i ~ /^[0-9]+x[0-9]+[+-]/) { split ($i, size, /[x+-]/); if (size[1] >= 475 && size[2] >= 300) found = size[1] " " size[2] " " $NF }
        } END { print found }')"
        [ -n "$line" ] && break
    done
    [ -n "$line" ] || return 1
    local absolute
    read -r window_w window_h absolute <<< "$line"
    absolute="${absolute#+}"
    window_x="${absolute%%+*}"
    window_y="${absolute#*+}"
}

start_private_jack_server "$server" "$work/jackd.txt"

run_once() {
    mode="$1"
    local software="$2"
    local home="$work/home-$mode"
    local config="$work/config-$mode"
    mkdir -p "$home" "$config"
    HOME="$home" XDG_CONFIG_HOME="$config" LV2_PATH="$bundle_parent" \
        KOLU_SOFTWARE_RENDERING="$software" jalv.gtk3 -n "kolu-$mode" "$uri" > "$work/jalv-$mode.txt" 2>&1 &
    jalv_pid=$!

    wait_until 60 find_plugin_window || fail "the plug-in's window did not show"
    echo "$mode: the plug-in's window is ${window_w} x ${window_h} at ${window_x}, ${window_y}"
    local W="$window_w" H="$window_h"

    # A tone into the plug-in's inputs.
    jack_simple_client > "$work/tone-$mode.txt" 2>&1 &
    tone_pid=$!
    wait_until 60 has_port jack_simple_client:output2 || fail "no tone client"
    for channel in 1 2; do
        jack_connect "jack_simple_client:output$channel" "kolu-$mode:audio_in_$channel"
    done

    # The JACK transport stands still, so metering follows the window's own play button: sync off, then play.
    click_at $((W - 112 + 10)) 20
    click_at $((W - 140 + 10)) 20
    # A few seconds of programme before the first save.
    sleep 3

    # The menu, and Save Session: a name typed into the chooser's file box, then Save. An entry's click closes the
    # menu, so before each opening the menu button shows again (its icon), then one click opens the menu (a plain
    # panel below its entries) and one click on the entry opens what it says.
    menu_shows() { shows_colour $((W - 175)) 260 165 60 35 24 62 3; }
    menu_button_shows() { shows_detail $((W - 56)) 10 20 20 8; }
    menu_gone() { ! menu_shows && menu_button_shows; }
    open_menu_entry() {
        wait_until 30 menu_gone || fail "the menu did not close"
        click_and_wait $((W - 46)) 20 menu_shows || fail "the menu did not open at a click"
        click_and_wait $((W - 90)) $((80 + 30 * $1)) "${@:2}" || fail "the menu entry did not open its panel at a click"
    }
    local box_x=$(((W - 500) / 2)) box_y=$(((H - 400) / 2))
    # The chooser's Cancel button: the pointer rests on Save after its click, which lights that one up.
    chooser_shows() { shows_colour $((box_x + 330)) $((box_y + 360)) 60 25 "${chooser_button[@]}"; }
    chooser_gone() { ! chooser_shows; }
    choose_file() {
        local name="$1"
        click_at $((box_x + 260)) $((box_y + 294))
        xdotool key --clearmodifiers ctrl+a
        xdotool type --delay 20 "$name"
        click_and_wait $((box_x + 430)) $((box_y + 372)) chooser_gone || fail "the file chooser did not close at Save"
    }

    open_menu_entry 1 chooser_shows
    choose_file "metering run"
    local session="$home/metering run.lasd"
    wait_until 30 non_empty_file "$session" || fail "no session saved as $session"
    echo "$mode: saved $(stat -c %s "$session") bytes"

    open_menu_entry 3 chooser_shows
    choose_file "metering run"
    local table="$home/metering run.csv"
    wait_until 30 non_empty_file "$table" || fail "no values exported to $table"
    head -1 "$table" | grep -q "^TimeStamp, MaxTruePeak, MaxMomentary" || fail "the export has no header"
    local rows
    rows=$(($(wc -l < "$table") - 1))
    echo "$mode: exported $rows rows"
    [ "$rows" -ge 2 ] || fail "the export holds $rows rows for seconds of programme"
    grep -q $'\r$' "$table" || fail "the export's lines do not end in CR LF"
    head -3 "$table"
    # The tone was metered: a row holds a finite true peak.
    grep -qE '^[0-9]+, -?[0-9]+\.[0-9]' "$table" || fail "no row holds a measured true peak"

    # The saved session loads back: metering stops there, and the same session saved again is the same file.
    open_menu_entry 2 chooser_shows
    choose_file "metering run.lasd"
    open_menu_entry 1 chooser_shows
    choose_file "loaded again"
    wait_until 30 non_empty_file "$home/loaded again.lasd" || fail "no session saved after loading"
    cmp "$session" "$home/loaded again.lasd" || fail "the loaded session saves differently"

    settings_shows() { shows_colour $((W / 2 - 90)) $((H / 2 + 220)) 80 40 "${settings_button[@]}"; }
    settings_gone() { ! settings_shows; }
    open_menu_entry 0 settings_shows
    "$grab" grab "$pictures/analyser-jalv-gtk3-settings-$mode.png"
    # Save stores the settings and rebuilds the meter.
    click_and_wait $((W / 2 - 50)) $((H / 2 + 240)) settings_gone || fail "the settings panel did not close at Save"
    "$grab" grab "$pictures/analyser-jalv-gtk3-menu-$mode.png"
    local stored
    stored="$(find "$config" -type f -newer "$table" | head -1)"
    [ -n "$stored" ] || fail "the settings panel's Save stored nothing under $config"

    kill "$tone_pid"
    wait "$tone_pid" 2>/dev/null || true
    tone_pid=""
    kill -INT "$jalv_pid"
    local status=0
    wait "$jalv_pid" || status=$?
    jalv_pid=""
    [ "$status" -eq 0 ] || fail "jalv.gtk3 exited with $status"
    grep -q "error\|Error" "$work/jalv-$mode.txt" && fail "jalv.gtk3 reported an error"
    echo "$mode: menu, save, export, load and settings done"
}

# What the chooser's buttons and the settings panel's Save button show, in either rendering.
chooser_button=(52 43 74)
settings_button=(43 34 63)
# Both by default; KOLU_RENDERINGS picks one.
for mode in ${KOLU_RENDERINGS:-software opengl}; do
    run_once "$mode" "$([ "$mode" = software ] && echo 1 || echo 0)"
done
