#!/usr/bin/env bash
# "Set as screen saver" copies the player to ztr.scr with screensaver.ztr beside it and adds
# it to the programs of ~/.xscreensaver (the rest of the file kept); ztr.scr /s covers the
# screen, plays the playlist and ends when the mouse moves more than 5 pixels; inside the
# window named by XSCREENSAVER_WINDOW it plays there; /p draws its icon in the middle of a
# window another program made.
source "$(dirname "$0")/lib.sh"

start_x
app="$E2E_TMP/app"
install_player "$app"
make_movie "$E2E_TMP/steps.swf" 120 12
saver="$XDG_DATA_HOME/zentrope"
head='! my settings'$'\n''mode:		one'$'\n''programs:	\'$'\n''		maze -root	\n\'$'\n''- GL:		"Old" /opt/old/zentrope/ztr.scr /s \n\'$'\n'
tail=$'\n''timeout:	0:10:00'$'\n'
printf '%s\n%s' "$head" "$tail" >"$HOME/.xscreensaver"
cp "$HOME/.xscreensaver" "$E2E_TMP/xscreensaver.orig"

start_player "$app/zentrope" "$E2E_TMP/steps.swf"
if ! win=$(wait_window '^steps.swf - Zentrope 1.5$' 30); then
    fail "movie did not load"; cat "$E2E_TMP/player.out"; finish
fi
# File menu from the bottom: Exit, the movie among the recent files, Set as screen saver.
xdotool windowactivate --sync "$win" 2>/dev/null
xdotool key alt+f
sleep 0.5
xdotool key Up Up Up Return
if dlg=$(wait_window '^Confirm$' 10); then
    xdotool windowactivate --sync "$dlg" 2>/dev/null; xdotool key Return
    if ok=$(wait_window '^OK$' 10); then
        pass "question and success message"
        xdotool windowactivate --sync "$ok" 2>/dev/null; xdotool key Return
    else fail "no success message"; fi
else fail "no question \"Confirm\""; fi
sleep 0.5
[ -x "$saver/ztr.scr" ] && cmp -s "$saver/ztr.scr" "$app/zentrope" &&
    pass "ztr.scr is a copy of the player" || fail "no executable copy $saver/ztr.scr"
grep -q 'steps.swf' "$saver/screensaver.ztr" 2>/dev/null &&
    pass "screensaver.ztr holds the playlist" || fail "no screensaver.ztr with the movie"
# The old entry of ztr.scr gives way to the new one; every other byte stays.
if python3 - "$HOME/.xscreensaver" "$E2E_TMP/xscreensaver.orig" "$saver/ztr.scr" <<'PY'
import sys
got = open(sys.argv[1], 'rb').read()
want = open(sys.argv[2], 'rb').read().replace(
    b'- GL:\t\t"Old" /opt/old/zentrope/ztr.scr /s',
    b'"Zentrope Screen Saver"\t' + sys.argv[3].encode() + b' /s')
sys.exit(0 if got == want else 1)
PY
then pass "programs: entry replaced, the rest kept"
else fail "~/.xscreensaver: $(cat -A "$HOME/.xscreensaver")"; fi
xdotool windowactivate --sync "$win" 2>/dev/null
xdotool key alt+F4
wait_exit "$PLAYER_PID" 20

# The screen-saver run: full screen, the playlist plays, a small move is ignored, a larger
# one ends it.
xdotool mousemove 400 300
start_player "$saver/ztr.scr" /s
if win=$(wait_window '^steps.swf - Zentrope 1.5$' 30); then
    # The window manager may apply full screen a moment after the window appears.
    for _ in $(seq 50); do
        read -r x y w h <<<"$(window_geometry "$win")"
        [ "$w" = 1280 ] && [ "$h" = 800 ] && break
        sleep 0.2
    done
    [ "$w" = 1280 ] && [ "$h" = 800 ] && pass "covers the screen" || fail "geometry $x $y $w $h"
    f1=$(movie_frame "$win" 120); sleep 1; f2=$(movie_frame "$win" 120)
    [ "$f1" -ge 0 ] && [ "$f2" -gt "$f1" ] && pass "plays the playlist ($f1 -> $f2)" ||
        fail "playlist does not play ($f1 -> $f2)"
    xdotool mousemove 405 295
    sleep 1
    kill -0 "$PLAYER_PID" 2>/dev/null && pass "a 5-pixel move is ignored" || fail "ended on a 5-pixel move"
    xdotool mousemove 406 300
    wait_exit "$PLAYER_PID" 10
    [ "$EXIT_CODE" -eq 0 ] && pass "a 6-pixel move ends it" || fail "still running or exit $EXIT_CODE"
else fail "ztr.scr /s shows no movie"; cat "$E2E_TMP/player.out"; fi

# A window another program made: xev's, whose id it prints. It must not take over the
# mapping of its children (no substructure events), as XScreenSaver's window does not.
xev -event expose -event structure -geometry 301x201+40+40 >"$E2E_TMP/xev.out" 2>&1 &
xev_pid=$!
E2E_PIDS+=("$xev_pid")
for _ in $(seq 50); do grep -q 'Outer window is' "$E2E_TMP/xev.out" && break; sleep 0.1; done
host=$(sed -n 's/.*Outer window is \(0x[0-9a-f]*\).*/\1/p' "$E2E_TMP/xev.out" | head -1)
[ -n "$host" ] || { fail "xev made no window"; finish; }

# As XScreenSaver starts it: inside the window it names.
XSCREENSAVER_WINDOW="$host" "$saver/ztr.scr" /s >"$E2E_TMP/embedded.out" 2>&1 &
embedded_pid=$!
E2E_PIDS+=("$embedded_pid")
seen=-1
for _ in $(seq 40); do
    sleep 0.5
    seen=$(movie_frame "$host" 120)
    [ "$seen" -ge 0 ] && break
done
[ "$seen" -ge 0 ] && pass "plays inside XSCREENSAVER_WINDOW (frame $seen)" ||
    { fail "nothing played inside XSCREENSAVER_WINDOW"; cat "$E2E_TMP/embedded.out"; }
kill "$embedded_pid"
wait_exit "$embedded_pid" 10

# The picture drawn in the middle: blue where the icon is, xev's white beside it.
colour_at() { convert "$1" -crop "1x1+$2+$3" -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info: 2>/dev/null; }
"$saver/ztr.scr" /p "$host" >"$E2E_TMP/preview.out" 2>&1 &
preview_pid=$!
E2E_PIDS+=("$preview_pid")
sleep 1.5
import -window "$host" "$E2E_TMP/preview.png" 2>/dev/null
read -r r g b <<<"$(colour_at "$E2E_TMP/preview.png" 139 99)"
read -r r2 g2 b2 <<<"$(colour_at "$E2E_TMP/preview.png" 125 99)"
if [ "${b:-0}" -gt 90 ] && [ "${r:-255}" -lt 80 ] && [ "${r2:-0}" -gt 200 ]; then
    pass "preview icon centred in the window ($r $g $b inside, $r2 $g2 $b2 beside)"
else fail "preview not seen: ($r $g $b) inside, ($r2 $g2 $b2) beside"; fi
kill "$xev_pid"
wait_exit "$preview_pid" 10
[ "$EXIT_CODE" -eq 0 ] && pass "preview ends with its window" || fail "preview: exit $EXIT_CODE"
"$saver/ztr.scr" /p 0 && pass "/p 0 ends at once" || fail "/p 0 failed"
finish
