# Shared by the peer scripts: waiting for a port, and stopping what the pid files name.

# wait_port PORT WHAT LOGFILE: up to 10 s; on failure says so, shows the log and fails.
wait_port() {
    for _ in $(seq 200); do nc -z 127.0.0.1 "$1" && return 0; sleep 0.05; done
    echo "$2 did not start on port $1"
    [ -f "$3" ] && cat "$3"
    exit 1
}

# stop_pids DIR: kills every process named by DIR/*.pid and removes the files.
stop_pids() {
    for f in "$1"/*.pid; do
        [ -f "$f" ] || continue
        kill "$(cat "$f")" 2>/dev/null || true
        rm -f "$f"
    done
}
