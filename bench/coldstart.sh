#!/usr/bin/env bash
# Cold start of Sonavire on a private Xvfb screen without a window manager: exec to main window
# mapped, and resident memory 3 s later; median of 5 runs, fresh home each time.
set -eu
cd "$(dirname "$0")/.."
rm -f /tmp/.X97-lock
Xvfb :97 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
trap 'kill $XVFB 2>/dev/null || true' EXIT
for _ in $(seq 100); do xdpyinfo -display :97 >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=:97 ./build/bench/coldstart_probe ./build/src/sonavire "${1:-5}"
