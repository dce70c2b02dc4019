#!/usr/bin/env bash
# Starts the program as a user would: a second start hands over to the first and exits 0;
# a socket left by a killed instance does not block the next start.
set -u
PROG=$1
WORK=$(mktemp -d)
export XDG_RUNTIME_DIR=$WORK/run XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data
mkdir -p "$XDG_RUNTIME_DIR"
SOCK=$XDG_RUNTIME_DIR/sonavire.instance
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null; done; rm -rf "$WORK"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

wait_socket() { for _ in $(seq 200); do [ -S "$SOCK" ] && return 0; sleep 0.05; done; return 1; }

"$PROG" & FIRST=$!; PIDS+=($FIRST)
wait_socket || fail "first instance never listened"
timeout 10 "$PROG"; rc=$?
[ $rc -eq 0 ] || fail "second start exited $rc"
kill -0 $FIRST 2>/dev/null || fail "first instance died"

kill -9 $FIRST; wait $FIRST 2>/dev/null
[ -S "$SOCK" ] || fail "expected a stale socket after kill -9"
"$PROG" & THIRD=$!; PIDS+=($THIRD)
sleep 1
kill -0 $THIRD 2>/dev/null || fail "a stale socket blocked start-up"
timeout 10 "$PROG"; rc=$?
[ $rc -eq 0 ] || fail "start after recovery exited $rc"
kill -0 $THIRD 2>/dev/null || fail "recovered instance died"

# A quit signal (logout, a closed terminal, Ctrl+C) closes the program the normal way: it
# exits 0 and writes its lists, in the user's data folder, not beside a built program.
for sig in TERM HUP INT; do
    rm -f "$XDG_DATA_HOME/sonavire/SonavireGenres.txt"
    if [ "$sig" != TERM ]; then
        "$PROG" & THIRD=$!; PIDS+=($THIRD)
        wait_socket || fail "no instance before SIG$sig"
        sleep 0.5
    fi
    kill -$sig $THIRD
    for _ in $(seq 100); do kill -0 $THIRD 2>/dev/null || break; sleep 0.05; done
    kill -0 $THIRD 2>/dev/null && fail "SIG$sig did not close the program"
    wait $THIRD; rc=$?
    [ $rc -eq 0 ] || fail "SIG$sig: exit code $rc"
    [ -f "$XDG_DATA_HOME/sonavire/SonavireGenres.txt" ] || fail "SIG$sig: genres not written"
done
[ -e "$(dirname "$PROG")/SonavireGenres.txt" ] && fail "data written beside the built program"
echo "ok"
