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

start_player "$app/zentrope" REG "$E2E_TMP/missing.swf"
if win=$(wait_window '^Zentrope 1.5$' 30); then
    pass "REG with a file starts the player"
    xdotool windowactivate --sync "$win" 2>/dev/null
    xdotool key alt+F4
    wait_exit "$PLAYER_PID" 20
    [ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
else
    fail "REG with a file showed no window"
fi
finish
