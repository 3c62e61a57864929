#!/usr/bin/env bash
# What an open plug-in window costs its host: each window (the analyser's, the limiter's and, as the peer,
# x42-dpl's from Debian's x42-plugins) is opened in jalv.gtk3 on a private virtual display and a private JACK
# dummy server, with a tone playing into it and the window metering it, and the host process's CPU time
# (user + system, from /proc/PID/stat) is divided by the wall time it ran. Both renderings of our windows:
# the default one (OpenGL where the display's OpenGL is a real one) and KOLU_SOFTWARE_RENDERING=1. x42-dpl's
# window is measured in each round beside ours, so that every table compares runs made under the same load.
#     scripts/window-cost.sh [seconds per window, default 30]
# KOLU_BUILD_DIR picks the build tree (default build/test); KOLU_JOBS the build's parallel jobs (default 2);
# KOLU_ANALYSER_LV2_DIR and KOLU_LIMITER_LV2_DIR folders with other builds of the bundles (then not built);
# KOLU_WINDOW_PICTURES a folder for a picture of the screen at the end of each run; KOLU_WINDOW_PERF a folder
# for a profile of each host (perf record) over its measured seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
settle_seconds=3
build_dir="${KOLU_BUILD_DIR:-build/test}"
jobs="${KOLU_JOBS:-2}"
pictures="${KOLU_WINDOW_PICTURES:-}"

analyser_uri="https://dravin.audio/plugins/kolu-loudness-suite"
limiter_uri="https://dravin.audio/plugins/kolu-limiter"
peer_uri="http://gareus.org/oss/lv2/dpl#stereo"

# Folders holding other builds of the bundles (a copy kept from before a change) replace the build tree's.
analyser_bundles="${KOLU_ANALYSER_LV2_DIR:-$build_dir/analyser/plugin/kolu_loudness_suite_plugin_artefacts/RelWithDebInfo/LV2}"
limiter_bundles="${KOLU_LIMITER_LV2_DIR:-$build_dir/limiter/plugin/kolu_limiter_plugin_artefacts/RelWithDebInfo/LV2}"
targets=(kolu_screen_grab)
[ -n "${KOLU_ANALYSER_LV2_DIR:-}" ] || targets+=(kolu_loudness_suite_plugin_LV2)
[ -n "${KOLU_LIMITER_LV2_DIR:-}" ] || targets+=(kolu_limiter_plugin_LV2)
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}" > /dev/null
grab="$build_dir/tests/analyser/plugin/kolu_screen_grab"
[ -d "$analyser_bundles" ] && [ -d "$limiter_bundles" ] || { echo "no LV2 bundles under $build_dir"; exit 1; }
[ -d /usr/lib/lv2/dpl.lv2 ] || { echo "x42-dpl is missing: bash scripts/setup.sh installs x42-plugins"; exit 1; }

work="$(mktemp -d)"
xvfb_pid=""
jack_pid=""
tone_pid=""
host_pid=""
cleanup() {
    for pid in "$host_pid" "$tone_pid" "$jack_pid" "$xvfb_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
        [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

wait_until() {
    local tries=$(($1 * 10))
    shift
    for _ in $(seq "$tries"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# A display of our own: the server writes the number it chose, so that runs side by side never share one.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp > "$work/xvfb.txt" 2>&1 &
xvfb_pid=$!
exec 3>&-
has_display_number() { [ -s "$work/display" ]; }
wait_until 20 has_display_number || { echo "Xvfb did not start"; cat "$work/xvfb.txt"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"

server="kolu-window-cost-$$"
export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1
jackd -n "$server" --no-realtime -d dummy -r 48000 -p 512 > "$work/jackd.txt" 2>&1 &
jack_pid=$!
wait_until 10 jack_lsp > /dev/null 2>&1 || { echo "jackd did not start"; cat "$work/jackd.txt"; exit 1; }

# A tone for every window.
jack_simple_client > "$work/tone.txt" 2>&1 &
tone_pid=$!
wait_until 10 jack_lsp jack_simple_client:output2 > /dev/null 2>&1 || { echo "no tone client"; exit 1; }

ticks_per_second="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# The client's audio inputs, one a line.
audio_inputs() {
    jack_lsp -p "$1:" 2>/dev/null | awk '/^[^\t ]/ { port = $0 } /properties: input/ { print port }'
}
window_is_open() { xdotool search --onlyvisible --class jalv.gtk3 > /dev/null 2>&1; }

# The plug-in's own X window: the deepest window inside jalv's top-level one of at least 475 x 300, with its size
# and place on the screen (window_w, window_h, window_x, window_y).
find_plugin_window() {
    local line=""
    for top in $(xdotool search --onlyvisible --class jalv.gtk3 2>/dev/null); do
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

# Playing: JUCE's LV2 wrapper sees a position only in blocks where jalv sends one (when the JACK transport
# changes). The limiter limits all the time in a host without a position; the analyser, following the host,
# waits for a playing one, so it stops following and meters from its own play button: the header's sync button
# (112 px from the right edge), then play/pause (140 px). The pointer then leaves the window, as a user's would
# while the session plays.
start_own_transport() {
    wait_until 20 find_plugin_window || { echo "the plug-in's window did not show" >&2; return 1; }
    for offset in 102 130; do
        xdotool mousemove --sync $((window_x + window_w - offset)) $((window_y + 20))
        sleep 0.2
        xdotool click 1
        sleep 0.3
    done
    xdotool mousemove 1595 995
}

# Opens one window and prints the host's CPU time per wall second, in per cent of one core.
measure() {
    local label="$1" uri="$2" bundles="$3" software="$4"
    local name="cost-$label-$software"
    mkdir -p "$work/$name/home" "$work/$name/config"
    # The default rendering is the one without the switch: "0" would ask for OpenGL whatever the renderer.
    local switch=(-u KOLU_SOFTWARE_RENDERING)
    [ "$software" = 1 ] && switch=(KOLU_SOFTWARE_RENDERING=1)
    env "${switch[@]}" HOME="$work/$name/home" XDG_CONFIG_HOME="$work/$name/config" \
        LV2_PATH="$bundles" jalv.gtk3 -n "$name" "$uri" > "$work/$name.txt" 2>&1 &
    host_pid=$!
    if ! wait_until 30 window_is_open; then
        echo "$label: no window" >&2
        cat "$work/$name.txt" >&2
        return 1
    fi
    local inputs=()
    mapfile -t inputs < <(audio_inputs "$name")
    local channel=1
    for port in "${inputs[@]}"; do
        jack_connect "jack_simple_client:output$channel" "$port" 2> /dev/null || true
        channel=$((3 - channel))
    done
    if [ "$uri" = "$analyser_uri" ]; then
        start_own_transport
    fi
    sleep "$settle_seconds"

    local start_ticks end_ticks start_ns end_ns
    start_ticks="$(cpu_ticks "$host_pid")"
    start_ns="$(date +%s%N)"
    if [ -n "${KOLU_WINDOW_PERF:-}" ]; then
        mkdir -p "$KOLU_WINDOW_PERF"
        perf record -q -g -p "$host_pid" -o "$KOLU_WINDOW_PERF/$name.data" -- sleep "$seconds" > /dev/null 2>&1 || true
    else
        sleep "$seconds"
    fi
    if ! end_ticks="$(cpu_ticks "$host_pid" 2> /dev/null)"; then
        echo "$label: the host ended during the run" >&2
        tail -5 "$work/$name.txt" >&2
        wait "$host_pid" 2> /dev/null || true
        host_pid=""
        return 1
    fi
    end_ns="$(date +%s%N)"
    if [ -n "$pictures" ]; then
        mkdir -p "$pictures"
        "$grab" grab "$pictures/$name.png"
    fi

    kill -INT "$host_pid" 2> /dev/null || true
    wait "$host_pid" 2> /dev/null || true
    host_pid=""
    awk -v t=$((end_ticks - start_ticks)) -v hz="$ticks_per_second" -v ns=$((end_ns - start_ns)) \
        'BEGIN { printf "%.1f", 100 * (t / hz) / (ns / 1e9) }'
}

echo "CPU time of the host (jalv.gtk3) per wall second, % of one core, $seconds s per window, $(nproc) cores,"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the start:"
printf '%-22s %10s %10s\n' "window" "default" "software"
# x42-dpl's bundle alone, so that jalv does not load every other bundle of the system folder.
mkdir -p "$work/peer"
ln -s /usr/lib/lv2/dpl.lv2 "$work/peer/dpl.lv2"

# A host that fails to open its window or ends meanwhile (x42-dpl's window, through Mesa on a busy machine, now
# and then ends jalv with an X error) is given one more run.
measure_twice() { measure "$@" || measure "$@"; }
declare -A cost
for software in 0 1; do
    cost[analyser,$software]="$(measure_twice analyser "$analyser_uri" "$analyser_bundles" "$software")"
    cost[limiter,$software]="$(measure_twice limiter "$limiter_uri" "$limiter_bundles" "$software")"
    cost[peer,$software]="$(measure_twice x42-dpl "$peer_uri" "$work/peer" "$software")"
done
printf '%-22s %9s%% %9s%%\n' "Kolu Loudness Suite" "${cost[analyser,0]}" "${cost[analyser,1]}"
printf '%-22s %9s%% %9s%%\n' "Kolu Limiter" "${cost[limiter,0]}" "${cost[limiter,1]}"
printf '%-22s %9s%% %9s%%\n' "x42-dpl (peer)" "${cost[peer,0]}" "${cost[peer,1]}"
echo "(x42-dpl ignores the switch: its two columns are two runs of the same window, one beside each of ours)"
