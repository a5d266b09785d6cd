#!/usr/bin/env bash
# File associations in a fresh home: the options box and REG make the player the default of
# .swf (xdg-mime says so and xdg-open starts it with the movie); REGL declares the playlist
# type; unchecking the box and UNREG bring the previous default back.
source "$(dirname "$0")/lib.sh"

for tool in xdg-mime xdg-open update-mime-database; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing (scripts/setup.sh)"; exit 0; }
done
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
start_x
app="$E2E_TMP/app"
install_player "$app"
printf '[Options]\nLangFile=\n' >"$app/zentrope.ini"
flash=application/x-shockwave-flash

# The viewer that was the default before.
mkdir -p "$XDG_DATA_HOME/applications"
printf '[Desktop Entry]\nType=Application\nName=Viewer\nExec=/bin/true %%f\n' \
    >"$XDG_DATA_HOME/applications/viewer.desktop"
printf '# mine\n[Default Applications]\n%s=viewer.desktop;\ntext/html=firefox.desktop;\n' "$flash" \
    >"$XDG_CONFIG_HOME/mimeapps.list"
default_of() { xdg-mime query default "$1" 2>/dev/null; }

# The options dialog's check box.
start_player "$app/zentrope"
win=$(wait_window '^Zentrope 1.5$' 30) || { fail "no player window"; finish; }
options_box() {
    local dlg="" try
    # A busy machine may open the menu after the keys meant for it: then it is tried again.
    for try in 1 2 3; do
        xdotool windowactivate --sync "$win" 2>/dev/null
        xdotool key alt+v; sleep $((try)); xdotool key Up Return
        dlg=$(wait_window '^Zentrope options$' 10) && break
        xdotool key Escape Escape
    done
    [ -n "$dlg" ] || { fail "no options dialog"; return 1; }
    xdotool mousemove --window "$dlg" 205 29 click 1; sleep 0.3     # the .swf box
    xdotool mousemove --window "$dlg" 434 370 click 1; sleep 1      # OK
}
options_box
[ "$(default_of $flash)" = zentrope.desktop ] && pass "the options box makes zentrope.desktop the default" ||
    fail "default after the options box: '$(default_of $flash)'"
options_box
[ "$(default_of $flash)" = viewer.desktop ] && pass "unchecking the box restores viewer.desktop" ||
    fail "default after unchecking: '$(default_of $flash)'"
xdotool windowactivate --sync "$win" 2>/dev/null; xdotool key alt+F4
wait_exit "$PLAYER_PID" 20

# The installer words.
"$app/zentrope" REGL && "$app/zentrope" REG || fail "REGL/REG exit code $?"
[ "$(default_of $flash)" = zentrope.desktop ] && pass "REG: xdg-mime query default prints zentrope.desktop" ||
    fail "default after REG: '$(default_of $flash)'"
[ "$(default_of application/x-zentrope-playlist)" = zentrope.desktop ] &&
    grep -q 'ztr' "$XDG_DATA_HOME/mime/globs2" && pass "REGL declares and takes the playlist type" ||
    fail "playlist type after REGL: '$(default_of application/x-zentrope-playlist)'"
grep -q '^PrevAssoc=viewer.desktop' "$app/zentrope.ini" && pass "PrevAssoc keeps viewer.desktop" ||
    fail "PrevAssoc: $(grep PrevAssoc "$app/zentrope.ini")"
grep -q '^# mine$' "$XDG_CONFIG_HOME/mimeapps.list" && grep -q '^text/html=firefox.desktop;$' \
    "$XDG_CONFIG_HOME/mimeapps.list" || fail "other lines of mimeapps.list changed"
for icon in 256x256/apps/zentrope.png scalable/apps/zentrope.svg; do
    [ -s "$XDG_DATA_HOME/icons/hicolor/$icon" ] || fail "icon $icon not installed"
done

# xdg-open starts the player with the movie.
make_movie "$E2E_TMP/some.swf" 24 12
start_player xdg-open "$E2E_TMP/some.swf"
if w=$(wait_window '^some.* - Zentrope 1.5$' 30); then
    pass "xdg-open some.swf starts the player with the movie"
    xdotool windowactivate --sync "$w" 2>/dev/null; xdotool key alt+F4
    wait_exit "$PLAYER_PID" 20
else
    fail "xdg-open did not show the movie"; cat "$E2E_TMP/player.out"
fi

"$app/zentrope" UNREG || fail "UNREG exit code $?"
[ "$(default_of $flash)" = viewer.desktop ] && pass "UNREG restores viewer.desktop" ||
    fail "default after UNREG: '$(default_of $flash)'"
# A settings file that refuses "PrevAssoc": REG says so and ends with exit code 1.
ro="$E2E_TMP/ro"
install_player "$ro"
mkdir -p "$ro/zentrope.ini"
env -u DISPLAY "$ro/zentrope" REG 2>"$E2E_TMP/reg.err"
code=$?
[ "$code" -eq 1 ] && grep -q 'Unable to write to' "$E2E_TMP/reg.err" &&
    pass "REG reports a settings file it cannot write (exit code 1)" ||
    fail "REG with an unwritable settings file: exit code $code, $(cat "$E2E_TMP/reg.err")"
finish
