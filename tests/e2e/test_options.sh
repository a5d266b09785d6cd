#!/usr/bin/env bash
# The options dialog from its menu item: a background colour chosen there shows in the movie
# area after OK and is in the settings file after exit; Cancel leaves the file as it was.
source "$(dirname "$0")/lib.sh"

start_x
app="$E2E_TMP/app"
install_player "$app"
printf '[Options]\nLangFile=\n' >"$app/zentrope.ini"
ini="$app/zentrope.ini"

# orange_share WIN: the share of the window's pixels in the chosen orange, in per cent.
orange_share() {
    local out="$E2E_TMP/shot-$RANDOM.png"
    import -window "$1" "$out" 2>/dev/null || { echo 0; return; }
    convert "$out" -fuzz 8% -fill black +opaque '#ff8000' -fill white -opaque '#ff8000' \
        -format '%[fx:int(mean*100)]' info: 2>/dev/null || echo 0
}

# open_options WIN: the dialog through "&View" and its last item, "Options...".
open_options() {
    xdotool windowactivate --sync "$1" 2>/dev/null
    xdotool key alt+v
    sleep 0.5
    xdotool key Up Return
    wait_window '^Zentrope options$' 10
}

# click WIN X Y: a left click at client coordinates of the fixed-size dialog.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.3; }

start_player "$app/zentrope"
win=$(wait_window '^Zentrope 1.5$' 30) || { fail "no player window"; finish; }
sleep 1
[ "$(orange_share "$win")" -lt 1 ] || fail "orange before any choice"

if dlg=$(open_options "$win"); then
    pass "the options dialog opens from the View menu"
    click "$dlg" 60 18              # the first tree node, "General"
    xdotool key Down Down           # "Colors"
    sleep 0.3
    click "$dlg" 222 86             # "Custom color"
    click "$dlg" 367 122            # "Change.."
    if cdlg=$(wait_window 'Select Color' 10); then
        xdotool key alt+h ctrl+a
        xdotool type '#ff8000'
        xdotool key Return
        sleep 0.5
    else
        fail "no colour dialog"
    fi
    click "$dlg" 434 370            # OK
    sleep 1
    share=$(orange_share "$win")
    [ "$share" -ge 20 ] && pass "the movie area shows the chosen colour ($share%)" ||
        fail "the movie area is orange on $share% only"
else
    fail "no options dialog"
fi

# Cancel: the file stays as it was, the colour too.
cp "$ini" "$E2E_TMP/before.ini"
if dlg=$(open_options "$win"); then
    click "$dlg" 60 18
    xdotool key Down Down
    sleep 0.3
    click "$dlg" 222 56             # "Default movie color"
    click "$dlg" 537 370            # Cancel
    sleep 1
    cmp -s "$ini" "$E2E_TMP/before.ini" && pass "Cancel leaves the settings file unchanged" ||
        fail "Cancel changed the settings file"
    [ "$(orange_share "$win")" -ge 20 ] || fail "Cancel changed the colour"
else
    fail "no options dialog the second time"
fi

xdotool windowactivate --sync "$win" 2>/dev/null
xdotool key alt+F4
wait_exit "$PLAYER_PID" 20
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
grep -q '^BackColor=16744448' "$ini" && pass "BackColor=16744448 (#ff8000) after exit" ||
    fail "BackColor after exit: $(grep BackColor "$ini")"
finish
