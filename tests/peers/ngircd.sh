#!/usr/bin/env bash
# CTest fixture: an ngircd IRC server on loopback, plain on 16667 and TLS on 16697 (with a
# self-signed certificate made here), with PAM, ident and DNS off, and an IRC operator
# "sonavire" / "operpass" who may set modes in any channel.
set -eu
. "$(dirname "$0")/common.sh"
DIR=${TMPDIR:-/tmp}/sonavire-peers/ngircd
PORT=16667
TLSPORT=16697
# An IRC operator, for tests that give a client voice in a channel made by another one.
IRC_OPER_NAME=sonavire
IRC_OPER_PASSWORD=operpass
case "$1" in
start)
    "$0" stop >/dev/null 2>&1 || true
    mkdir -p "$DIR"
    command -v ngircd >/dev/null || { echo "ngircd is not installed (scripts/install-deps)"; exit 1; }
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=irc.test.local" \
        -keyout "$DIR/key.pem" -out "$DIR/cert.pem" >/dev/null 2>&1
    chmod 644 "$DIR/key.pem" "$DIR/cert.pem" # read after ngircd drops to nobody
    cat > "$DIR/ngircd.conf" <<CONF
[Global]
    Name = irc.test.local
    Info = Sonavire test server
    AdminInfo1 = Sonavire tests
    AdminInfo2 = loopback
    AdminEMail = tests@localhost
    Listen = 127.0.0.1
    Ports = $PORT
    MotdPhrase = Welcome to the test server
[Limits]
    MaxConnectionsIP = 0
    MaxJoins = 0
    MaxNickLength = 30
    MaxPenaltyTime = 0
    MaxListSize = 1000
[Options]
    DNS = no
    Ident = no
    PAM = no
    OperCanUseMode = yes
[Operator]
    Name = $IRC_OPER_NAME
    Password = $IRC_OPER_PASSWORD
[SSL]
    CertFile = $DIR/cert.pem
    KeyFile = $DIR/key.pem
    Ports = $TLSPORT
CONF
    ngircd -n -f "$DIR/ngircd.conf" > "$DIR/ngircd.log" 2>&1 &
    echo $! > "$DIR/ngircd.pid"
    wait_port "$PORT" ngircd "$DIR/ngircd.log"
    wait_port "$TLSPORT" ngircd "$DIR/ngircd.log"
    ;;
stop)
    stop_pids "$DIR"
    ;;
esac
