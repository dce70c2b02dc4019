#!/usr/bin/env bash
# CTest fixture: vsftpd on loopback (12121), anonymous only and read-only, serving pub/ with a
# 300 KiB file (update.bin), an empty file (empty.bin); passive ports 31000-31099.
set -eu
. "$(dirname "$0")/common.sh"
DIR=${TMPDIR:-/tmp}/sonavire-peers/vsftpd
case "$1" in
start)
    "$0" stop >/dev/null 2>&1 || true
    command -v vsftpd >/dev/null || { echo "vsftpd is not installed (scripts/install-deps)"; exit 1; }
    mkdir -p "$DIR/root/pub" /var/run/vsftpd/empty
    # The same bytes every run: a test compares what it downloads with this file.
    awk 'BEGIN { for (i = 0; i < 307200 / 8; i++) printf "%07d\n", i }' > "$DIR/root/pub/update.bin"
    : > "$DIR/root/pub/empty.bin"
    chmod -R a+rX,go-w "$DIR/root"
    cat > "$DIR/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=12121
background=NO
anonymous_enable=YES
anon_root=$DIR/root
local_enable=NO
write_enable=NO
pasv_enable=YES
pasv_address=127.0.0.1
pasv_min_port=31000
pasv_max_port=31099
port_enable=YES
connect_from_port_20=NO
secure_chroot_dir=/var/run/vsftpd/empty
nopriv_user=nobody
seccomp_sandbox=NO
max_clients=100
max_per_ip=100
xferlog_enable=NO
CONF
    vsftpd "$DIR/vsftpd.conf" 0<>"$DIR/errors.log" >/dev/null 2>&1 &
    echo $! > "$DIR/vsftpd.pid"
    wait_port 12121 vsftpd "$DIR/errors.log"
    ;;
stop)
    stop_pids "$DIR"
    ;;
esac
