#!/usr/bin/env bash
# A playlist named on the command line plays its three movies in turn; with Repeat on the end
# of the third loads the first again, Ctrl+Right and Ctrl+Left move through the list; with
# the switch autoclose the program ends after the last movie.
source "$(dirname "$0")/lib.sh"

start_x
app="$E2E_TMP/app"
install_player "$app"
movies="$E2E_TMP/movies"
mkdir -p "$movies"
for name in one two three; do make_movie "$movies/$name.swf" 60 30; done
printf '# Zentrope playlist\n# Version 1.5\n# test\n\none.swf\ntwo.swf\nthree.swf\n' \
    >"$movies/three.ztr"
printf '[Options]\nRepeat=1\n' >"$app/zentrope.ini"

start_player "$app/zentrope" "$movies/three.ztr"
for name in one two three one; do
    if win=$(wait_window "^$name.swf - Zentrope 1.5\$" 30); then pass "$name.swf plays"
    else fail "$name.swf did not come"; cat "$E2E_TMP/player.out"; finish; fi
done
pass "Repeat loaded the first movie again after the third"

xdotool windowactivate --sync "$win" 2>/dev/null
xdotool key ctrl+Right
wait_window '^two.swf - Zentrope 1.5$' 10 >/dev/null && pass "Ctrl+Right loads the next movie" \
    || fail "Ctrl+Right did not load two.swf"
xdotool key ctrl+Left
wait_window '^one.swf - Zentrope 1.5$' 10 >/dev/null && pass "Ctrl+Left loads the previous movie" \
    || fail "Ctrl+Left did not load one.swf"
xdotool key alt+F4
wait_exit "$PLAYER_PID" 20
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE after close"

# With autoclose the end of the last movie ends the program, Repeat or not.
start_player "$app/zentrope" -autoclose "$movies/three.ztr"
wait_window '^three.swf - Zentrope 1.5$' 30 >/dev/null || fail "three.swf did not come"
if wait_exit "$PLAYER_PID" 20; then
    [ "$EXIT_CODE" -eq 0 ] && pass "autoclose ended the program after the last movie" \
        || fail "autoclose ended with exit code $EXIT_CODE"
else fail "program still runs after the last movie with autoclose"; fi
finish
