#!/usr/bin/env bash
# Runs the pinger's no-answer and no-permission tests in private network namespaces, where
# loopback ignores echo requests or ICMP sockets are refused, without touching the host.
set -eu
TESTS=$1
command -v unshare >/dev/null || { echo "unshare missing"; exit 1; }
unshare -n sh -c "ip link set lo up && sysctl -q -w net.ipv4.icmp_echo_ignore_all=1 && \
    exec '$TESTS' --gtest_filter='SilentNet.*'"
# As an unprivileged user with ping sockets refused: neither a ping nor a raw socket opens.
chmod o+rx "$(dirname "$TESTS")"
unshare -n sh -c "ip link set lo up && sysctl -q -w net.ipv4.ping_group_range='1 0' && \
    exec setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all \
    env HOME=/tmp XDG_RUNTIME_DIR= '$TESTS' --gtest_filter='NoIcmp.*'"
