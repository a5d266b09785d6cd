#!/usr/bin/env bash
# View modes under a window manager: Alt+Enter covers the whole screen without menu, caption,
# status line or playlist, the pointer on the bottom strip brings the tool bar and slider and
# the movie takes them away, Esc gives back the exact bounds and the playlist; Ctrl+T sets and
# clears the "above" state; "200%" makes the picture larger; Alt+S writes a JPEG, and after a
# restart a BMP, into a folder two levels of which did not exist, matching the screen.
source "$(dirname "$0")/lib.sh"

start_x
wait_window_manager _NET_WM_STATE_ABOVE
app="$E2E_TMP/app"
install_player "$app"
make_movie "$E2E_TMP/steps.swf" 2 12
snaps="$E2E_TMP/shots/one/two"
mkdir -p "$E2E_TMP/shots"
ini="$app/zentrope.ini"
printf '[Options]\nShowList=1\nSnapAsk=0\nSnapFormat=1\nSnapFolder=%s\n[PlayerForm]\nL=60\nT=50\nW=640\nH=420\n' \
    "$snaps" >"$ini"

client_geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
        /^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{printf "%s %s %s %s", x, y, w, h}'
}
# pixels W H X Y: "x y r g b" lines for that area of the screen.
pixels() {
    import -window root -crop "${1}x${2}+${3}+${4}" +repage -depth 8 txt:- 2>/dev/null |
        sed -n 's/^\([0-9]*\),\([0-9]*\): *( *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4 \5/p'
}
pixel() { pixels 1 1 "$1" "$2" | awk '{ print $3, $4, $5 }'; }
bright_at() { local r g b; read -r r g b < <(pixel "$1" "$2"); [ "${r:-0}" -gt 200 ] && [ "$g" -gt 200 ] && [ "$b" -gt 200 ]; }
red_at() { local r g b; read -r r g b < <(pixel "$1" "$2"); [ "${r:-0}" -gt 180 ] && [ "$g" -lt 80 ] && [ "$b" -lt 80 ]; }
blue_at() { local r g b; read -r r g b < <(pixel "$1" "$2"); [ "${b:-0}" -gt 180 ] && [ "$r" -lt 80 ] && [ "$g" -lt 80 ]; }
# red_pixels X Y W H: how many pixels of that screen area are the movie's red.
red_pixels() { pixels "$3" "$4" "$1" "$2" | awk '$3 > 180 && $4 < 80 && $5 < 80 { n++ } END { print n + 0 }'; }
key() { xdotool windowactivate --sync "$win" 2>/dev/null; xdotool key "$@"; sleep 0.3; }
# soon COMMAND...: true once the command succeeds, tried for up to four seconds.
soon() { for _ in $(seq 20); do "$@" && return 0; sleep 0.2; done; return 1; }
geometry_is() { [ "$(client_geometry "$win")" = "$1" ]; }
movie_at() { blue_at "$@" || red_at "$@"; }
# movie_area: "X Y" of the movie control's top-left corner on the screen: the first blue or
# red pixel below the window's menu, inside its two-pixel frame.
movie_area() {
    local gx gy gw gh
    read -r gx gy gw gh < <(client_geometry "$win")
    pixels 1 80 $((gx + 40)) "$gy" | awk -v gx="$gx" -v gy="$gy" '
        ($5 > 180 && $3 < 80) || ($3 > 180 && $5 < 80) { print gx + 2, gy + $2; exit }'
}
# matches_screen FILE: the picture has the control's size (the movie ends at its right and
# bottom edge) and equals the screen there within a tolerance.
matches_screen() {
    local x y w h err
    read -r x y < <(movie_area)
    read -r w h < <(identify -format '%w %h' "$1" 2>/dev/null)
    movie_at $((x + w - 1)) $((y + h - 1)) && ! movie_at $((x + w)) "$y" && ! movie_at "$x" $((y + h)) ||
        { echo "not the control's size: ${w}x$h at $x,$y"; return 1; }
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$E2E_TMP/screen.png" 2>/dev/null
    err=$(compare -metric RMSE "$1" "$E2E_TMP/screen.png" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')
    echo "control ${w}x$h at $x,$y, RMSE $err"
    awk -v e="${err:-1}" 'BEGIN { exit !(e < 0.03) }'
}

start_player "$app/zentrope" "$E2E_TMP/steps.swf"
win=$(wait_window '^steps.swf - Zentrope 1.5$' 30) || { fail "the movie did not open"; cat "$E2E_TMP/player.out"; finish; }
xdotool windowactivate --sync "$win" 2>/dev/null
sleep 0.5
before=$(client_geometry "$win")
read -r wx wy ww wh <<<"$before"
bright_at $((wx + ww - 60)) $((wy + wh / 2)) && pass "playlist shown at first" || fail "no playlist at first"

# Stopped on frame 0 the red bar covers the stage's left half only; a playing movie would move
# it to the right half every other frame, in step with the checks below on a slow machine.
key period
key alt+Return
soon geometry_is "0 0 1280 800" && pass "Alt+Enter covers the screen" \
    || fail "full screen at $(client_geometry "$win")"
soon blue_at 5 5 && pass "no menu in full screen" || fail "menu or caption at the top: $(pixel 5 5)"
soon blue_at 640 790 && pass "no status line or bars in full screen" || fail "bottom shows $(pixel 640 790)"
soon blue_at 1220 400 && pass "playlist hidden in full screen" || fail "right side shows $(pixel 1220 400)"
xdotool mousemove 640 798
soon bright_at 900 782 && pass "the strip brings the tool bar" || fail "no tool bar over the strip: $(pixel 900 782)"
blue_at 900 756 && fail "the slider did not come" || pass "the slider came"
xdotool mousemove 640 300
soon blue_at 900 782 && pass "the movie takes the bars away" || fail "bars stay: $(pixel 900 782)"
key Escape
soon geometry_is "$before" && pass "Esc restores the bounds $before" \
    || fail "bounds $(client_geometry "$win") instead of $before"
soon bright_at $((wx + ww - 60)) $((wy + wh / 2)) && pass "the playlist is back" || fail "no playlist after Esc"

not_above() { ! above; }
above() { xprop -id "$win" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_ABOVE; }
above && fail "above before Ctrl+T"
key ctrl+t
soon above && pass "Ctrl+T sets _NET_WM_STATE_ABOVE" || fail "no _NET_WM_STATE_ABOVE: $(xprop -id "$win" _NET_WM_STATE)"
key ctrl+t
soon not_above && pass "the second Ctrl+T clears it" || fail "the second Ctrl+T left _NET_WM_STATE_ABOVE"
[ "$(client_geometry "$win")" = "$before" ] && pass "on top without moving" || fail "moved to $(client_geometry "$win")"

# Still stopped on frame 0; 200% shows the bar about twice as big.
read -r mx my < <(movie_area)
red1=$(red_pixels "$mx" "$my" 400 300)
# The menu is walked by keys alone: activating the window again would close it.
xdotool key alt+v; sleep 0.5
for k in Down Down Right Down Return; do xdotool key "$k"; sleep 0.3; done
sleep 0.5
red2=$(red_pixels "$mx" "$my" 400 300)
[ "$red1" -gt 1000 ] && [ $((red2 * 2)) -gt $((red1 * 3)) ] && pass "200% enlarges the picture ($red1 -> $red2 red pixels)" \
    || fail "200% gave $red1 -> $red2 red pixels"

key alt+s
jpg="$snaps/steps-0.jpg"
if soon test -f "$jpg"; then
    pass "Alt+S wrote $(basename "$jpg") into a new folder"
    [ "$(identify -format '%m' "$jpg" 2>/dev/null)" = JPEG ] && pass "it is a JPEG" || fail "not a JPEG"
    out=$(matches_screen "$jpg") && pass "JPEG matches the screen ($out)" || fail "JPEG differs ($out)"
else fail "no $jpg: $(ls -R "$E2E_TMP/shots")"; fi

key alt+F4
wait_exit "$PLAYER_PID" 20 || fail "the player did not end"
sed -i 's/^SnapFormat=.*/SnapFormat=0/' "$ini"
start_player "$app/zentrope" "$E2E_TMP/steps.swf"
win=$(wait_window '^steps.swf - Zentrope 1.5$' 30) || { fail "the movie did not open again"; finish; }
xdotool windowactivate --sync "$win" 2>/dev/null
sleep 0.5
key period
key alt+s
bmp="$snaps/steps-0.bmp"
if soon test -f "$bmp"; then
    [[ "$(identify -format '%m' "$bmp" 2>/dev/null)" = BMP* ]] && pass "Alt+S wrote a BMP" || fail "not a BMP"
    out=$(matches_screen "$bmp") && pass "BMP matches the screen ($out)" || fail "BMP differs ($out)"
else fail "no $bmp"; fi
key alt+F4
wait_exit "$PLAYER_PID" 20 || fail "the player did not end the second time"
grep -q '^SnapFormat=0$' "$ini" && grep -q "^SnapFolder=$snaps$" "$ini" && grep -q '^SnapAsk=0$' "$ini" \
    && pass "snapshot settings written back" || fail "settings: $(grep '^Snap' "$ini" | tr '\n' ' ')"
finish
