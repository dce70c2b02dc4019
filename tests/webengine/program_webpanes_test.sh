#!/usr/bin/env bash
# The program as a user starts it: the web engine is not loaded at start-up; a link that shows
# a station's page loads it (the engine's library mapped, its page process running), and the
# program still closes the normal way.
set -u
PROG=$1
WORK=$(mktemp -d)
export XDG_RUNTIME_DIR=$WORK/run XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
SOCK=$XDG_RUNTIME_DIR/sonavire.instance
PID=
cleanup() { [ -n "$PID" ] && kill -9 "$PID" 2>/dev/null; pkill -9 -P "$PID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
engine_loaded() { grep -q libQt6WebEngineCore "/proc/$PID/maps"; }
page_process() { pgrep -P "$PID" -f QtWebEngineProcess >/dev/null; }

[ -f "$(dirname "$PROG")/libsonavire-webpanes.so" ] || fail "no web panes' plugin beside $PROG"
"$PROG" & PID=$!
for _ in $(seq 200); do [ -S "$SOCK" ] && break; sleep 0.05; done
[ -S "$SOCK" ] || fail "the program never listened"
sleep 1
engine_loaded && fail "the web engine was loaded at start-up"
echo "resident at start: $(grep VmRSS /proc/$PID/status)"

timeout 10 "$PROG" 'sonavire:`fieldcount`4`type`action`ip`hostname`0`showinfo`127.0.0.1:9`Info FM`' ||
    fail "handing the link over failed"
for _ in $(seq 200); do engine_loaded && page_process && break; sleep 0.1; done
engine_loaded || fail "the station info tab did not load the web engine"
page_process || fail "no page process of the web engine"
sleep 2
echo "resident with one pane: $(grep VmRSS /proc/$PID/status)"

kill -TERM $PID
for _ in $(seq 100); do kill -0 $PID 2>/dev/null || break; sleep 0.1; done
kill -0 $PID 2>/dev/null && fail "the program did not close"
wait $PID; rc=$?
PID=
[ $rc -eq 0 ] || fail "exit code $rc"
echo "ok"
