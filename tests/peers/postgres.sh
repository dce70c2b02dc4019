#!/usr/bin/env bash
# CTest fixture: a PostgreSQL server on loopback port 15432 in a data folder of its own, made
# with initdb (superuser "sonavire", no password, loopback only). As root the server runs as
# the "postgres" user, since PostgreSQL refuses to run as root.
set -eu
. "$(dirname "$0")/common.sh"
# As root the server runs as "postgres", which must reach the folder: a private $TMPDIR will
# not do, so root keeps it in /tmp.
if [ "$(id -u)" -eq 0 ]; then
    DIR=/tmp/sonavire-peers-postgres
else
    DIR=${TMPDIR:-/tmp}/sonavire-peers/postgres
fi
PORT=15432
BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "$1" in
start)
    "$0" stop >/dev/null 2>&1 || true
    [ -x "$BIN/initdb" ] || { echo "PostgreSQL is not installed (scripts/install-deps)"; exit 1; }
    rm -rf "$DIR"
    mkdir -p "$DIR"
    if [ "$(id -u)" -eq 0 ]; then chown postgres "$DIR"; fi
    as_owner "$BIN/initdb" -D "$DIR/data" -U sonavire -A trust -E UTF8 --no-sync \
        > "$DIR/initdb.log" 2>&1 || { cat "$DIR/initdb.log"; exit 1; }
    as_owner "$BIN/pg_ctl" -D "$DIR/data" -l "$DIR/server.log" -w -t 30 start \
        -o "-p $PORT -c listen_addresses=127.0.0.1 -c unix_socket_directories=$DIR -c fsync=off -c max_connections=200" \
        > "$DIR/pg_ctl.log" 2>&1 || { cat "$DIR/pg_ctl.log" "$DIR/server.log"; exit 1; }
    wait_port "$PORT" postgresql "$DIR/server.log"
    ;;
restart)
    # A restart as an operator does it: sessions are cut, the data stays.
    as_owner "$BIN/pg_ctl" -D "$DIR/data" -l "$DIR/server.log" -m fast -w -t 30 restart \
        > "$DIR/pg_ctl.log" 2>&1 || { cat "$DIR/pg_ctl.log" "$DIR/server.log"; exit 1; }
    wait_port "$PORT" postgresql "$DIR/server.log"
    ;;
stop)
    if [ -d "$DIR/data" ]; then
        as_owner "$BIN/pg_ctl" -D "$DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    ;;
esac
