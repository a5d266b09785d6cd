#!/usr/bin/env bash
# A copy of the player without the engine plugin shows the two plugin messages, one after the
# other, and ends with exit code 0 without showing its main window.
source "$(dirname "$0")/lib.sh"

start_x
app="$E2E_TMP/app"
install_player "$app" without-plugin
start_player "$app/zentrope"

if ! box1=$(wait_window '^Zentrope$' 30); then
    fail "no first message"; cat "$E2E_TMP/player.out"; finish
fi
pass "first message shown"
xdotool windowactivate --sync "$box1" 2>/dev/null
xdotool key Escape   # "No": no web page
box2=""
for _ in $(seq 50); do
    id=$(xdotool search --onlyvisible --name '^Zentrope$' 2>/dev/null | head -1)
    if [ -n "$id" ] && [ "$id" != "$box1" ]; then box2=$id; break; fi
    sleep 0.2
done
[ -n "$box2" ] && pass "second message shown" || fail "no second message"
xdotool search --onlyvisible --name '^Zentrope 1.5$' >/dev/null 2>&1 && fail "main window shown"
[ -n "$box2" ] && { xdotool windowactivate --sync "$box2" 2>/dev/null; xdotool key Return; }
wait_exit "$PLAYER_PID" 20
[ "$EXIT_CODE" -eq 0 ] && pass "exit code 0" || fail "exit code $EXIT_CODE"
grep -q '^\[PlayerForm\]' "$app/zentrope.ini" 2>/dev/null && fail "window placement was saved"
finish
