#!/usr/bin/env bash
# A second start hands its movie to the running player and ends; a peer sending junk changes
# nothing; a socket left by a killed player does not stop the next start; with
# OpenInNewPlayer every start gets its own window.
source "$(dirname "$0")/lib.sh"

start_x
app="$E2E_TMP/app"
install_player "$app"
movies="$E2E_TMP/my movies"
mkdir -p "$movies"
make_movie "$movies/first movie.swf" 24 12
make_movie "$movies/second.swf" 24 12
sock="$XDG_RUNTIME_DIR/OnlyOnezentrope"

# second_start ARGS...: a start that must hand over and end with exit code 0.
second_start() {
    local t0 t1
    t0=$(date +%s.%N)
    # Started in the movies' folder, as a shell would start it on a file there.
    (cd "$movies" && exec "$app/zentrope" "$@") >"$E2E_TMP/second.out" 2>&1 &
    local pid=$!
    E2E_PIDS+=("$pid")
    wait_exit "$pid" 10
    t1=$(date +%s.%N)
    if [ "$EXIT_CODE" -eq 0 ]; then
        pass "second start ended with exit code 0 after $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }') s"
    else fail "second start: exit code $EXIT_CODE"; cat "$E2E_TMP/second.out"; fi
}
visible_players() { xdotool search --onlyvisible --name 'Zentrope 1.5$' 2>/dev/null | wc -l; }

start_player "$app/zentrope"
first_pid=$PLAYER_PID
if ! win=$(wait_window '^Zentrope 1.5$' 30); then
    fail "first player shows no window"; cat "$E2E_TMP/player.out"; finish
fi
if [ -S "$sock" ] && [[ "$(stat -c %a "$sock")" =~ ^[0-7]00$ ]]; then pass "socket private to the user"
else fail "socket $sock missing or open to others ($(stat -c %a "$sock" 2>&1))"; fi

second_start "$movies/first movie.swf"
wait_window '^first movie.swf - Zentrope 1.5$' 15 >/dev/null &&
    pass "running player opened the handed-over movie" || fail "caption did not change"
[ "$(visible_players)" -eq 1 ] && pass "one window only" || fail "$(visible_players) windows"

# A peer that sends a malformed record is dropped; the player keeps its movie and listens on.
python3 - "$sock" <<'PY'
import socket, struct, sys
s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1])
s.sendall(struct.pack('>II', 11123, 0) + struct.pack('>II', 11124, 1 << 30) + b'/x.swf')
s.close()
PY
sleep 1
kill -0 "$first_pid" 2>/dev/null && wait_window '^first movie.swf - Zentrope 1.5$' 2 >/dev/null &&
    pass "junk from a peer changed nothing" || fail "junk from a peer had an effect"
second_start second.swf
wait_window '^second.swf - Zentrope 1.5$' 15 >/dev/null &&
    pass "a later hand-off of a relative path still works" || fail "no hand-off after the junk"

# A killed player leaves its socket behind; the next start runs normally and takes it over.
kill -9 "$first_pid"
wait "$first_pid" 2>/dev/null
[ -S "$sock" ] && pass "killed player left its socket" || fail "no stale socket to test with"
start_player "$app/zentrope" "$movies/second.swf"
if win=$(wait_window '^second.swf - Zentrope 1.5$' 30); then pass "start over a stale socket runs"
else fail "no window over a stale socket"; cat "$E2E_TMP/player.out"; finish; fi
second_start "$movies/first movie.swf"
wait_window '^first movie.swf - Zentrope 1.5$' 15 >/dev/null &&
    pass "new player took the socket over" || fail "new player does not receive hand-offs"
close_player "$win" "$PLAYER_PID" || fail "the player did not end"
[ -e "$sock" ] && fail "socket left after a normal end" || pass "socket removed at the end"

# With OpenInNewPlayer every start is a player of its own.
sed -i 's/^OpenInNewPlayer=.*/OpenInNewPlayer=1/' "$app/zentrope.ini"
start_player "$app/zentrope" "$movies/first movie.swf"
wait_window '^first movie.swf - Zentrope 1.5$' 30 >/dev/null
start_player "$app/zentrope" "$movies/second.swf"
if wait_window '^second.swf - Zentrope 1.5$' 30 >/dev/null && [ "$(visible_players)" -eq 2 ]; then
    pass "OpenInNewPlayer: two players"
else fail "OpenInNewPlayer: $(visible_players) windows"; fi
[ -e "$sock" ] && fail "OpenInNewPlayer player made a socket" || pass "no socket with OpenInNewPlayer"
finish
