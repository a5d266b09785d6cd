#!/usr/bin/env bash
# The playlist panel under a window manager: dragged by its caption bar to the left edge, then
# away from the window to float, hidden and shown again with Alt+E; after a restart the same
# layout, width and floating place come back from the settings file. The recent movies: a
# movie opened again is listed once, and with ten listed an eleventh drops the oldest.
source "$(dirname "$0")/lib.sh"

start_x
wait_window_manager _NET_ACTIVE_WINDOW
app="$E2E_TMP/app"
install_player "$app"
movies="$E2E_TMP/movies"
mkdir -p "$movies"
for i in $(seq 0 10); do make_movie "$movies/m$i.swf" 12 12; done
ini="$app/zentrope.ini"
{
    printf '[Options]\nListWidth=260\n[PlayerForm]\nL=20\nT=20\nW=700\nH=480\n'
    printf '[Recent]\nCount=10\n'
    for i in $(seq 0 9); do printf 'Item%d=%s\n' "$i" "$movies/m$i.swf"; done
} >"$ini"

# client_geometry ID: "X Y W H" of a window's client area in screen coordinates.
client_geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
        /^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{printf "%s %s %s %s", x, y, w, h}'
}

# bright_at X Y: true when the screen pixel there is near white (the list's background).
bright_at() {
    local hex
    hex=$(import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null |
        grep -o '#[0-9A-Fa-f]\{6\}' | head -1)
    [ -n "$hex" ] && [ $((16#${hex:1:2})) -gt 200 ] && [ $((16#${hex:3:2})) -gt 200 ] &&
        [ $((16#${hex:5:2})) -gt 200 ]
}

ini_value() { sed -n "/^\[$1\]/,/^\[/{s/^$2=//p}" "$ini" | head -1; }

# drag FROM_X FROM_Y TO_X TO_Y: a slow left-button drag in screen coordinates.
drag() {
    xdotool mousemove "$1" "$2"; sleep 0.3
    xdotool mousedown 1; sleep 0.3
    local steps=12
    for k in $(seq 1 $steps); do
        xdotool mousemove $(($1 + ($3 - $1) * k / steps)) $(($2 + ($4 - $2) * k / steps))
        sleep 0.08
    done
    sleep 0.4
    xdotool mouseup 1; sleep 0.8
}

# An eleventh movie on the command line.
start_player "$app/zentrope" "$movies/m10.swf"
win=$(wait_window '^m10.swf - Zentrope 1.5$' 30) || { fail "m10.swf did not open"; cat "$E2E_TMP/player.out"; finish; }
xdotool windowactivate --sync "$win" 2>/dev/null
sleep 1
read -r wx wy ww wh < <(client_geometry "$win")
pass "window at $wx,$wy size ${ww}x$wh"

# The panel is docked at the right: its caption bar sits right below the menu bar.
caption_y=$((wy + 32))
bright_at $((wx + 100)) $((wy + 200)) && fail "the list was at the left before the drag"
bright_at $((wx + ww - 100)) $((wy + 200)) && pass "docked at the right at first" \
    || fail "no list at the right at first"
drag $((wx + ww - 120)) "$caption_y" $((wx + 25)) $((wy + wh / 2))
bright_at $((wx + 100)) $((wy + 200)) && ! bright_at $((wx + ww - 100)) $((wy + 200)) \
    && pass "dragged by its caption bar to the left edge" || fail "not docked at the left"
drag $((wx + 100)) "$caption_y" $((wx + ww + 150)) $((wy + 120))
float=$(wait_window '^Playlist$' 5) && pass "the panel floats in a window of its own" \
    || fail "no floating playlist window"
read -r fx fy fw fh < <(client_geometry "$float")

# Hidden and shown again by Alt+E: the floating window comes back at its place.
xdotool windowactivate --sync "$win" 2>/dev/null
xdotool key alt+e; sleep 0.8
xdotool search --onlyvisible --name '^Playlist$' >/dev/null 2>&1 && fail "Alt+E did not hide the panel" \
    || pass "Alt+E hid the panel"
xdotool key alt+e; sleep 0.8
again=$(wait_window '^Playlist$' 5) || fail "Alt+E did not show the panel again"
[ "$(client_geometry "$again")" = "$fx $fy $fw $fh" ] && pass "shown again at its place" \
    || fail "shown at $(client_geometry "$again") instead of $fx $fy $fw $fh"

xdotool windowactivate --sync "$win" 2>/dev/null
xdotool key alt+F4
wait_exit "$PLAYER_PID" 20 || fail "the program did not end"

[ "$(ini_value Options Dock)" = 2 ] && pass "Dock=2 written" || fail "Dock=$(ini_value Options Dock)"
[ "$(ini_value Options ShowList)" = 1 ] && pass "ShowList=1 written" || fail "ShowList=$(ini_value Options ShowList)"
[ "$(ini_value Options ListWidth)" = 260 ] && [ "$fw" = 260 ] \
    && pass "the width was kept through the moves" \
    || fail "ListWidth=$(ini_value Options ListWidth)"
floatx=$(ini_value Options FloatX); floaty=$(ini_value Options FloatY); floath=$(ini_value Options FloatH)
[ -n "$floatx" ] && [ -n "$floaty" ] && [ "$floath" -gt 100 ] 2>/dev/null \
    && pass "floating place written ($floatx,$floaty height $floath)" || fail "float keys missing"
[ "$(ini_value Recent Count)" = 10 ] && pass "ten recent movies kept" || fail "Recent Count=$(ini_value Recent Count)"
[ "$(ini_value Recent Item0)" = "$movies/m10.swf" ] && pass "the eleventh movie is first" \
    || fail "Item0=$(ini_value Recent Item0)"
[ "$(ini_value Recent Item9)" = "$movies/m8.swf" ] && pass "the oldest movie dropped" \
    || fail "Item9=$(ini_value Recent Item9)"

# Started again with a listed movie: the same layout and place, the movie listed once.
start_player "$app/zentrope" "$movies/m5.swf"
wait_window '^m5.swf - Zentrope 1.5$' 30 >/dev/null || fail "m5.swf did not open"
if float=$(wait_window '^Playlist$' 10); then
    [ "$(client_geometry "$float")" = "$fx $fy $fw $fh" ] && pass "the floating place came back" \
        || fail "floating at $(client_geometry "$float") instead of $fx $fy $fw $fh"
else fail "the panel did not float after the restart"; fi
win=$(wait_window '^m5.swf - Zentrope 1.5$' 5)
xdotool windowactivate --sync "$win" 2>/dev/null
xdotool key alt+F4
wait_exit "$PLAYER_PID" 20 || fail "the program did not end the second time"
[ "$(ini_value Options FloatX),$(ini_value Options FloatY),$(ini_value Options FloatH)" = "$floatx,$floaty,$floath" ] \
    && pass "the same floating place written again" || fail "float keys changed"
[ "$(ini_value Recent Item0)" = "$movies/m5.swf" ] && [ "$(grep -c "/m5.swf$" "$ini")" = 1 ] \
    && [ "$(ini_value Recent Count)" = 10 ] && pass "a movie opened again is listed once, at the top" \
    || fail "recent list: $(sed -n '/^\[Recent\]/,/^\[/p' "$ini" | tr '\n' ' ')"
finish
