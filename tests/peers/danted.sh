#!/usr/bin/env bash
# CTest fixture: two dante SOCKS servers on loopback, one without authentication (11080)
# and one with user/password (11081, system user socksuser/sockspass).
set -eu
. "$(dirname "$0")/common.sh"
DIR=${TMPDIR:-/tmp}/sonavire-peers/danted
case "$1" in
start)
    "$0" stop >/dev/null 2>&1 || true
    mkdir -p "$DIR"
    command -v danted >/dev/null || { echo "danted is not installed (scripts/install-deps)"; exit 1; }
    if ! id socksuser >/dev/null 2>&1; then
        useradd -M -s /usr/sbin/nologin socksuser
    fi
    echo socksuser:sockspass | chpasswd
    for variant in "noauth 11080 none" "userpass 11081 username"; do
        set -- $variant
        cat > "$DIR/$1.conf" <<CONF
logoutput: $DIR/$1.log
internal: 127.0.0.1 port = $2
external: 127.0.0.1
clientmethod: none
socksmethod: $3
user.privileged: root
user.unprivileged: nobody
client pass {
    from: 127.0.0.0/8 to: 127.0.0.0/8
}
socks pass {
    from: 127.0.0.0/8 to: 127.0.0.0/8
    command: bind connect udpassociate bindreply udpreply
}
CONF
        danted -D -f "$DIR/$1.conf" -p "$DIR/$1.pid"
        wait_port "$2" danted "$DIR/$1.log"
    done
    ;;
stop)
    stop_pids "$DIR"
    ;;
esac
