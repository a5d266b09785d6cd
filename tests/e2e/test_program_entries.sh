#!/usr/bin/env bash
# A playlist entry marked to run as a program: with AllowExecute off (the default) it is opened
# as a movie and refused with the loading error (the widget tests check its text); with it on,
# the program runs, the player waits for it to end and then plays the next entry.
source "$(dirname "$0")/lib.sh"

start_x
app="$E2E_TMP/app"
install_player "$app"
work="$E2E_TMP/work"
mkdir -p "$work"
make_movie "$work/next.swf" 60 30
printf '#!/bin/sh\necho started >"%s"\nsleep 2\necho ended >>"%s"\n' \
    "$work/ran.txt" "$work/ran.txt" >"$work/writer.exe"
chmod +x "$work/writer.exe"
printf '[E] writer.exe\nnext.swf\n' >"$work/list.ztr"

# The error box carries the window's caption: the second window of that name.
error_box() {
    local ids
    for _ in $(seq 150); do
        ids=$(xdotool search --onlyvisible --name '^Zentrope 1.5$' 2>/dev/null)
        [ "$(wc -l <<<"$ids")" -ge 2 ] && { tail -1 <<<"$ids"; return 0; }
        sleep 0.2
    done
    return 1
}

start_player "$app/zentrope" "$work/list.ztr"
if box=$(error_box); then
    pass "AllowExecute off: the program entry is opened as a movie and refused"
    xdotool windowactivate --sync "$box" 2>/dev/null
    xdotool key Return
else
    fail "no message for the program entry"
fi
[ -e "$work/ran.txt" ] && fail "the program ran although AllowExecute is off"
kill "$PLAYER_PID"
wait_exit "$PLAYER_PID" 20

printf '[Options]\nAllowExecute=1\n' >"$app/zentrope.ini"
start_player "$app/zentrope" "$work/list.ztr"
if wait_window '^next.swf - Zentrope 1.5$' 40 >/dev/null; then
    if grep -q ended "$work/ran.txt" 2>/dev/null; then
        pass "AllowExecute on: the program ran to its end, then the next movie came"
    else
        fail "the next movie came before the program ended: $(cat "$work/ran.txt" 2>&1)"
    fi
else
    fail "the next movie did not come"
    cat "$E2E_TMP/player.out"
fi
finish
