#!/usr/bin/env bash
# The player starts with a fresh settings file, shows its window with the idle movie, closes
# through the window manager and leaves its settings; a second start restores the placement.
source "$(dirname "$0")/lib.sh"

start_x
app="$E2E_TMP/app"
install_player "$app"
ini="$app/zentrope.ini"

start_player "$app/zentrope"
if ! win=$(wait_window '^Zentrope 1.5$' 30); then
    fail "no window titled \"Zentrope 1.5\""; cat "$E2E_TMP/player.out"; finish
fi
pass "window \"Zentrope 1.5\""
sleep 2
colours=$(shot_colours "$win" 20 60 200 150)
if [ "${colours:-0}" -gt 1 ]; then pass "movie area shows the idle movie ($colours colours)"
else fail "movie area is a single colour"; fi

# Move and size the window, then close it through the window manager.
xdotool windowsize --sync "$win" 760 560 2>/dev/null
xdotool windowmove --sync "$win" 120 90 2>/dev/null
sleep 0.5
read -r x1 y1 w1 h1 <<<"$(window_geometry "$win")"
xdotool windowactivate --sync "$win" 2>/dev/null
xdotool key alt+F4
wait_exit "$PLAYER_PID" 20
[ "$EXIT_CODE" -eq 0 ] && pass "closed with exit code 0" || fail "exit code $EXIT_CODE after close"

for key in WS H W T L; do
    grep -A8 '^\[PlayerForm\]' "$ini" | grep -q "^$key=" || fail "PlayerForm key $key missing"
done
for key in OpenInNewPlayer LangFile Quality2 ScaleMode BackColor OnTop Repeat GameMode \
    FullScreen Dock ShowList ListWidth SnapFormat SnapFolder SnapAsk Mute; do
    grep -q "^$key=" "$ini" || fail "Options key $key missing"
done
grep -q '^\[Options\]' "$ini" && pass "settings file written" || fail "no [Options] section"

# Second start: same size and position.
start_player "$app/zentrope"
if ! win=$(wait_window '^Zentrope 1.5$' 30); then fail "no window on second start"; finish; fi
sleep 1
read -r x2 y2 w2 h2 <<<"$(window_geometry "$win")"
if [ "$w1" = "$w2" ] && [ "$h1" = "$h2" ]; then
    pass "size restored (${w2}x${h2})"
else fail "size ${w2}x${h2}, expected ${w1}x${h1}"; fi
if [ "$x1" = "$x2" ] && [ "$y1" = "$y2" ]; then pass "position restored ($x2,$y2)"
else fail "position $x2,$y2, expected $x1,$y1"; fi
xdotool windowactivate --sync "$win" 2>/dev/null
xdotool key alt+F4
wait_exit "$PLAYER_PID" 20
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE after second close"
finish
