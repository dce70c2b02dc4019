#!/usr/bin/env bash
# CTest fixture: icecast2 on 127.0.0.1:18000 with an MP3 mount /stream fed by ffmpeg from a
# synthetic tone. Titles are set through the admin interface (admin:hackme).
set -eu
. "$(dirname "$0")/common.sh"
DIR=${TMPDIR:-/tmp}/sonavire-peers/icecast
case "$1" in
start)
    "$0" stop >/dev/null 2>&1 || true
    command -v icecast2 >/dev/null || { echo "icecast2 is not installed (scripts/install-deps)"; exit 1; }
    command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed (scripts/install-deps)"; exit 1; }
    mkdir -p "$DIR/log"
    chown -R icecast2:icecast "$DIR/log" 2>/dev/null || true
    cat > "$DIR/icecast.xml" <<XML
<icecast>
  <limits><clients>50</clients><sources>2</sources></limits>
  <authentication>
    <source-password>hackme</source-password>
    <admin-user>admin</admin-user><admin-password>hackme</admin-password>
  </authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>18000</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <paths>
    <basedir>/usr/share/icecast2</basedir><logdir>$DIR/log</logdir>
    <webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot>
  </paths>
  <logging><errorlog>error.log</errorlog><accesslog>access.log</accesslog><loglevel>2</loglevel></logging>
  <security><chroot>0</chroot><changeowner><user>icecast2</user><group>icecast</group></changeowner></security>
</icecast>
XML
    icecast2 -c "$DIR/icecast.xml" >/dev/null 2>&1 &
    echo $! > "$DIR/icecast.pid"
    wait_port 18000 icecast2 "$DIR/log/error.log"
    ffmpeg -nostdin -loglevel error -re -f lavfi -i sine=frequency=440:sample_rate=44100 -ac 2 \
        -c:a libmp3lame -b:a 128k -content_type audio/mpeg -ice_name "Icecast Test" \
        -f mp3 icecast://source:hackme@127.0.0.1:18000/stream >/dev/null 2>&1 &
    echo $! > "$DIR/ffmpeg.pid"
    for _ in $(seq 100); do
        curl -s http://127.0.0.1:18000/status-json.xsl | grep -q listenurl && break
        sleep 0.1
    done
    curl -s http://127.0.0.1:18000/status-json.xsl | grep -q listenurl || { echo "the mount did not come up"; exit 1; }
    curl -s -u admin:hackme -G http://127.0.0.1:18000/admin/metadata --data-urlencode mount=/stream \
        --data-urlencode mode=updinfo --data-urlencode "song=Icecast Artist - First Tune" >/dev/null
    ;;
stop)
    stop_pids "$DIR"
    ;;
esac
