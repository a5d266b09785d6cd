#!/usr/bin/env bash
# Loads that fail end with the error box within a bounded time and leave the player idle: a
# file of random bytes, an empty file, a file holding only "FWS", a web address nobody
# answers. An "https://" address goes to the network as "http://" does. Save As without a
# movie asks nothing.
source "$(dirname "$0")/lib.sh"

start_x
app="$E2E_TMP/app"
install_player "$app"
movies="$E2E_TMP/movies"
mkdir -p "$movies"
python3 -c 'import random, sys; random.seed(7); sys.stdout.buffer.write(bytes(random.randrange(256) for _ in range(3000)))' >"$movies/noise.swf"
: >"$movies/empty.swf"
printf 'FWS' >"$movies/fws.swf"

# error_box SECONDS: true once the error box stands over the player (both carry the caption
# "Zentrope 1.5").
error_box() {
    local boxes
    for _ in $(seq $(($1 * 5))); do
        boxes=$(xdotool search --onlyvisible --name '^Zentrope 1.5$' 2>/dev/null | wc -l)
        [ "$boxes" -ge 2 ] && return 0
        sleep 0.2
    done
    return 1
}

close_player() {
    local win
    if win=$(wait_window '^Zentrope 1.5$' 10); then
        xdotool windowactivate --sync "$win" 2>/dev/null
        xdotool key alt+F4
    fi
    wait_exit "$PLAYER_PID" 20 || kill "$PLAYER_PID" 2>/dev/null
}

# fails_cleanly WHAT TARGET: the player started with TARGET shows the error box, then stands
# idle with its window.
fails_cleanly() {
    start_player "$app/zentrope" "$2"
    if error_box 20; then
        pass "$1: the error box"
        xdotool key Return
        sleep 0.5
        if kill -0 "$PLAYER_PID" 2>/dev/null && wait_window '^Zentrope 1.5$' 5 >/dev/null; then
            pass "$1: the player stands idle"
        else fail "$1: no idle player after the box"; fi
    else
        fail "$1: no error box within 20 s"
        cat "$E2E_TMP/player.out"
    fi
    close_player
}

fails_cleanly "random bytes" "$movies/noise.swf"
fails_cleanly "an empty file" "$movies/empty.swf"
fails_cleanly "only \"FWS\"" "$movies/fws.swf"
fails_cleanly "a web address nobody answers" "http://127.0.0.1:9/movie.swf"

# https: a listener that only records what arrives; the player's TLS greeting must reach it.
python3 - "$E2E_TMP/port" "$E2E_TMP/seen" <<'PY' &
import socket, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(1)
server.settimeout(60)
open(sys.argv[1] + ".tmp", "w").write(str(server.getsockname()[1]))
import os
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
peer, _ = server.accept()
peer.settimeout(10)
open(sys.argv[2], "wb").write(peer.recv(1024))
peer.close()
PY
E2E_PIDS+=($!)
for _ in $(seq 50); do [ -s "$E2E_TMP/port" ] && break; sleep 0.1; done
fails_cleanly "an https address" "https://127.0.0.1:$(cat "$E2E_TMP/port")/movie.swf"
if [ "$(head -c 1 "$E2E_TMP/seen" 2>/dev/null | od -An -tx1 | tr -d ' ')" = 16 ]; then
    pass "the https address went to the network (a TLS greeting arrived)"
else fail "the https address never reached the network"; fi

# Save As with nothing loaded: the command is disabled; no dialog and no box.
start_player "$app/zentrope"
if win=$(wait_window '^Zentrope 1.5$' 30); then
    sleep 1
    xdotool windowactivate --sync "$win" 2>/dev/null
    xdotool key alt+f
    sleep 0.5
    xdotool key a
    sleep 2
    if wait_window '^Save As$' 1 >/dev/null; then
        fail "Save As asked for a file with no movie loaded"
        xdotool key Escape
    elif error_box 1; then
        fail "Save As with no movie showed a box"
        xdotool key Return
    else pass "Save As with no movie does nothing"; fi
    xdotool key Escape
else fail "no player window"; fi
close_player
finish
