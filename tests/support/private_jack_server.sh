# A private JACK server on the dummy driver for the jalv tests, sourced by their scripts:
#     start_private_jack_server <name> <log file>
# starts `jackd -n <name>` and returns once it answers, or ends the script with the server's log when it never does.
# It leaves the server's process id in jack_pid and exports JACK_DEFAULT_SERVER=<name> and JACK_NO_START_SERVER=1, so
# that every JACK client of the script talks to this server and none starts a server of its own: a client that
# cannot reach the private server fails with JACK's message instead of starting one on the machine's sound card.

# How long the server may take to answer. It answers within a second or two on an idle machine; a busy one with two
# cores has been seen to need more than five, and the deadline only matters when the server never comes up at all.
jack_server_deadline_seconds=60

start_private_jack_server() {
    local name="$1" log="$2"
    export JACK_NO_AUDIO_RESERVATION=1
    export JACK_NO_START_SERVER=1
    export JACK_DEFAULT_SERVER="$name"
    jackd -n "$name" --no-realtime -d dummy -r 48000 -p 512 > "$log" 2>&1 &
    jack_pid=$!
    local deadline=$((SECONDS + jack_server_deadline_seconds))
    # jack_wait -c prints "running" once a client can open on the server, and never starts one itself.
    until [ "$(jack_wait -s "$name" -c 2> /dev/null)" = running ]; do
        if ! kill -0 "$jack_pid" 2> /dev/null; then
            echo "the private JACK server $name ended before it answered; its log:"
            cat "$log"
            exit 1
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "the private JACK server $name did not answer within ${jack_server_deadline_seconds} s; its log:"
            cat "$log"
            exit 1
        fi
        sleep 0.1
    done
}

# Ends the server started above, if any; for the scripts' EXIT traps.
stop_private_jack_server() {
    if [ -n "${jack_pid:-}" ]; then
        kill "$jack_pid" 2> /dev/null || true
        wait "$jack_pid" 2> /dev/null || true
        jack_pid=""
    fi
}
