#!/usr/bin/env bash
# CTest fixture: tinyproxy on loopback, open (18888) and with Basic authentication (18889).
set -eu
. "$(dirname "$0")/common.sh"
DIR=${TMPDIR:-/tmp}/sonavire-peers/tinyproxy
case "$1" in
start)
    "$0" stop >/dev/null 2>&1 || true
    command -v tinyproxy >/dev/null || { echo "tinyproxy is not installed (scripts/install-deps)"; exit 1; }
    mkdir -p "$DIR"
    chown nobody:nogroup "$DIR"
    for variant in "open 18888" "auth 18889"; do
        set -- $variant
        {
            echo "User nobody"
            echo "Group nogroup"
            echo "Port $2"
            echo "Listen 127.0.0.1"
            echo "LogFile \"$DIR/$1.log\""
            echo "PidFile \"$DIR/$1.pid\""
            echo "Allow 127.0.0.0/8"
            echo "DisableViaHeader Yes"
            echo "MaxClients 50"
            [ "$1" = auth ] && echo "BasicAuth proxyuser proxypass"
        } > "$DIR/$1.conf"
        tinyproxy -c "$DIR/$1.conf"
        wait_port "$2" tinyproxy "$DIR/$1.log"
    done
    ;;
stop)
    stop_pids "$DIR"
    ;;
esac
