#!/usr/bin/env bash
# A movie named on the command line loads and plays; Space pauses and plays, the arrow keys
# step by 20 and (with Alt) by 1 frame, Stop returns to frame 0. A missing file and a file
# that is no movie show the error box, and a projector plays and is saved.
source "$(dirname "$0")/lib.sh"

start_x
app="$E2E_TMP/app"
install_player "$app"
movies="$E2E_TMP/movies"
mkdir -p "$movies"
make_movie "$movies/steps.swf" 120 12

# frame_is WANT WHAT: the movie shows frame WANT (one frame of slack for the reading).
frame_is() {
    local got
    got=$(movie_frame "$win" 120)
    if [ "$got" -ge $(($1 - 1)) ] && [ "$got" -le $(($1 + 1)) ]; then pass "$2 (frame $got)"
    else fail "$2: frame $got, expected $1"; fi
}
key() { xdotool windowactivate --sync "$win" 2>/dev/null; xdotool key "$@"; sleep 0.6; }

start_player "$app/zentrope" "$movies/steps.swf"
if ! win=$(wait_window '^steps.swf - Zentrope 1.5$' 30); then
    fail "no caption \"steps.swf - Zentrope 1.5\""; cat "$E2E_TMP/player.out"; finish
fi
pass "caption \"steps.swf - Zentrope 1.5\""
sleep 1
f1=$(movie_frame "$win" 120)
sleep 1.5
f2=$(movie_frame "$win" 120)
if [ "$f1" -ge 0 ] && [ "$f2" -gt "$f1" ]; then pass "frames advance ($f1 -> $f2)"
else fail "frames do not advance ($f1 -> $f2)"; fi

key space
p1=$(movie_frame "$win" 120)
sleep 1
p2=$(movie_frame "$win" 120)
[ "$p1" -eq "$p2" ] && pass "Space pauses at $p1" || fail "paused movie moved $p1 -> $p2"
key Right
frame_is $((p1 + 20)) "Right steps 20 forward"
key alt+Right
frame_is $((p1 + 21)) "Alt+Right steps 1 forward"
key alt+Left
key Left
frame_is "$p1" "Alt+Left and Left step back 21"
key space
sleep 1
p3=$(movie_frame "$win" 120)
[ "$p3" -gt "$p1" ] && pass "Space plays on ($p1 -> $p3)" || fail "Space did not play ($p1 -> $p3)"
key period
frame_is 0 "Stop returns to frame 0"
sleep 1
frame_is 0 "stopped movie stays at frame 0"

close_player() {
    xdotool windowactivate --sync "$1" 2>/dev/null
    xdotool key alt+F4
    wait_exit "$PLAYER_PID" 20
    [ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
}
close_player "$win"

# A missing file: the error box over the player (both carry the caption "Zentrope 1.5").
start_player "$app/zentrope" "$movies/missing.swf"
boxes=0
for _ in $(seq 100); do
    boxes=$(xdotool search --onlyvisible --name '^Zentrope 1.5$' 2>/dev/null | wc -l)
    [ "$boxes" -ge 2 ] && break
    sleep 0.2
done
if [ "$boxes" -ge 2 ]; then
    pass "missing file shows the error box"
    xdotool key Return
    sleep 1
else fail "no error box for a missing file"; fi
if win=$(wait_window '^Zentrope 1.5$' 10); then close_player "$win"; fi
kill "$PLAYER_PID" 2>/dev/null

# A file that is no movie: the error box, then the idle caption; the player runs on.
printf 'not a movie' >"$movies/notes.swf"
start_player "$app/zentrope" "$movies/notes.swf"
boxes=0
for _ in $(seq 100); do
    boxes=$(xdotool search --onlyvisible --name '^Zentrope 1.5$' 2>/dev/null | wc -l)
    [ "$boxes" -ge 2 ] && break
    sleep 0.2
done
if [ "$boxes" -ge 2 ]; then
    pass "a file that is no movie shows the error box"
    xdotool key Return
    sleep 1
else fail "no error box for a file that is no movie"; fi
if win=$(wait_window '^Zentrope 1.5$' 10); then
    kill -0 "$PLAYER_PID" 2>/dev/null && pass "player runs on with the idle caption" \
        || fail "player ended after a file that is no movie"
    close_player "$win"
else fail "no player window for a file that is no movie"; fi
kill "$PLAYER_PID" 2>/dev/null

# A projector: a program with the movie appended at a 4096-byte boundary and 8 more bytes.
head -c 4096 "$app/zentrope" >"$movies/game.exe"
cat "$movies/steps.swf" >>"$movies/game.exe"
printf 'TRAILER8' >>"$movies/game.exe"
start_player "$app/zentrope" "$movies/game.exe"
if win=$(wait_window '^game.exe - Zentrope 1.5$' 30); then
    pass "projector plays"
    sleep 1
    f3=$(movie_frame "$win" 120)
    [ "$f3" -ge 0 ] && pass "projector's movie is shown" || fail "projector's movie not shown"
    # Save As through the File menu; the dialog takes a full path.
    xdotool windowactivate --sync "$win" 2>/dev/null
    xdotool key alt+f
    sleep 0.5
    xdotool key a
    if dlg=$(wait_window '^Save As$' 15); then
        xdotool windowactivate --sync "$dlg" 2>/dev/null
        sleep 0.5
        xdotool type --delay 20 "$movies/saved"
        xdotool key Return
        sleep 1.5
        if cmp -s "$movies/saved.swf" "$movies/steps.swf"; then
            pass "Save As wrote the extracted movie"
        else fail "saved.swf differs from the movie in the projector"; fi
    else fail "no Save As dialog"; fi
    close_player "$win"
else fail "projector did not load"; cat "$E2E_TMP/player.out"; fi
finish
