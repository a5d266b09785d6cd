#!/usr/bin/env bash
# The playlist entry dialog renames the movie file on disk; the list holds the new name and
# title, and the renamed entry plays.
source "$(dirname "$0")/lib.sh"

start_x
app="$E2E_TMP/app"
install_player "$app"
work="$E2E_TMP/work"
mkdir -p "$work"
make_movie "$work/movie.swf" 60 30
printf 'movie.swf\n' >"$work/one.ztr"
printf '[Options]\nShowList=1\nDock=1\n' >"$app/zentrope.ini"

start_player "$app/zentrope" "$work/one.ztr"
win=$(wait_window '^movie.swf - Zentrope 1.5$' 30) || { fail "movie.swf did not come"; finish; }
xdotool windowactivate --sync "$win" 2>/dev/null
read -r _ _ width _ < <(window_geometry "$win")
# The pop-up menu of the list's first row (the panel is docked on the right).
popup() { xdotool mousemove --window "$win" $((width - 100)) 62 click 3; sleep 0.5; xdotool key "$1"; }

popup e
if wait_window '^Edit playlist entry$' 10 >/dev/null; then
    xdotool key ctrl+a type "Renamed movie"
    xdotool key Tab ctrl+a
    xdotool type renamed.swf
    xdotool key Return
else
    fail "the entry dialog did not open"
fi
for _ in $(seq 50); do [ -e "$work/renamed.swf" ] && break; sleep 0.2; done
[ -e "$work/renamed.swf" ] && [ ! -e "$work/movie.swf" ] && pass "the file was renamed on disk" \
    || fail "the file was not renamed: $(ls "$work")"

# Saved, the list shows the new name and the title.
popup s
for _ in $(seq 50); do grep -q 'renamed.swf|1' "$work/one.ztr" && break; sleep 0.2; done
if grep -q '^renamed.swf|1' "$work/one.ztr" && grep -q '^Renamed movie' "$work/one.ztr"; then
    pass "the list holds the new name and title"
else
    fail "saved list: $(cat "$work/one.ztr")"
fi
xdotool key Return
wait_window '^renamed.swf - Zentrope 1.5$' 20 >/dev/null && pass "the renamed entry plays" \
    || fail "the renamed entry did not play"
finish
