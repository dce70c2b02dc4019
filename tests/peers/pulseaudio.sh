#!/usr/bin/env bash
# CTest fixture: a PulseAudio server with a null sink (a real output device that consumes
# audio at real-time rate) on the socket /tmp/sonavire-peers/pulse/socket.
set -eu
. "$(dirname "$0")/common.sh"
DIR=${TMPDIR:-/tmp}/sonavire-peers/pulse
case "$1" in
start)
    "$0" stop >/dev/null 2>&1 || true
    command -v pulseaudio >/dev/null || { echo "pulseaudio is not installed (scripts/install-deps)"; exit 1; }
    mkdir -p -m700 "$DIR/runtime"
    printf 'load-module module-null-sink sink_name=nullsink\nload-module module-native-protocol-unix auth-anonymous=1 socket=%s/socket\nset-default-sink nullsink\n' "$DIR" > "$DIR/null.pa"
    XDG_RUNTIME_DIR="$DIR/runtime" pulseaudio -n -F "$DIR/null.pa" --daemonize=no --exit-idle-time=-1 \
        --disallow-exit >"$DIR/log" 2>&1 &
    echo $! > "$DIR/pulseaudio.pid"
    for _ in $(seq 100); do
        PULSE_SERVER="unix:$DIR/socket" pactl list short sinks 2>/dev/null | grep -q nullsink && exit 0
        sleep 0.1
    done
    echo "pulseaudio did not start"; cat "$DIR/log"; exit 1
    ;;
stop)
    stop_pids "$DIR"
    ;;
esac
