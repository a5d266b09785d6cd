#!/usr/bin/env bash
# The single parameter reg (any case) ends the run with exit code 0 without a window; REG with
# a second parameter is an ordinary file name and the player starts.
source "$(dirname "$0")/lib.sh"

start_x
app="$E2E_TMP/app"
install_player "$app"

for word in reg REGL Unreg; do
    start_player "$app/zentrope" "$word"
    seen=0
    for _ in $(seq 25); do
        kill -0 "$PLAYER_PID" 2>/dev/null || break
        xdotool search --onlyvisible --name 'Zentrope' >/dev/null 2>&1 && seen=1
        sleep 0.2
    done
    wait_exit "$PLAYER_PID" 10
    [ "$EXIT_CODE" -eq 0 ] && [ "$seen" -eq 0 ] && pass "$word: exit code 0, no window" \
        || fail "$word: exit code $EXIT_CODE, window seen $seen"
done

make_movie "$E2E_TMP/reg.swf" 24 12
start_player "$app/zentrope" REG "$E2E_TMP/reg.swf"
if win=$(wait_window 'Zentrope 1.5$' 30); then
    pass "REG with a file starts the player"
    # "REG" itself is a missing file here: its error box closes first, then the window.
    for _ in 1 2 3; do
        for w in $(xdotool search --onlyvisible --name 'Zentrope' 2>/dev/null); do
            xdotool windowactivate --sync "$w" 2>/dev/null && xdotool key alt+F4
            break
        done
        wait_exit "$PLAYER_PID" 5 && break
    done
    [ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
else
    fail "REG with a file showed no window"
fi

# A screen-saver copy: without parameters an ordinary player with its own settings file; the
# preview switch ends the run without the main window.
cp "$app/zentrope" "$app/ztr.scr"
start_player "$app/ztr.scr"
if win=$(wait_window '^Zentrope 1.5$' 30); then
    pass "ztr.scr without parameters runs as a player"
    xdotool windowactivate --sync "$win" 2>/dev/null
    xdotool key alt+F4
    wait_exit "$PLAYER_PID" 20
    grep -q '^\[PlayerForm\]' "$app/ztr.ini" && pass "ztr.scr keeps ztr.ini" || fail "no ztr.ini"
else
    fail "ztr.scr showed no window"
fi
start_player "$app/ztr.scr" /p 12345
wait_exit "$PLAYER_PID" 10
[ "$EXIT_CODE" -eq 0 ] && ! xdotool search --onlyvisible --name '^Zentrope 1.5$' >/dev/null 2>&1 \
    && pass "/p ends with exit code 0" || fail "/p: exit code $EXIT_CODE"
finish
