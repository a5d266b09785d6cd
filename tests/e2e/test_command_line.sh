#!/usr/bin/env bash
# Several files named relative to the working folder: they become one playlist of absolute,
# clean paths with the first playing, and its keys reach the movie without a click. On a
# read-only install the settings and the recent list land in ~/.config/zentrope.
source "$(dirname "$0")/lib.sh"

start_x
app="$E2E_TMP/app"
install_player "$app"
# Read-only for this user; root writes anywhere, so there the folder is made immutable.
chmod a-w "$app"
if [ "$(id -u)" -eq 0 ] && ! chattr +i "$app" 2>/dev/null; then
    echo "SKIP: the player's folder cannot be made read-only for root here"; exit 0
fi
trap 'chattr -i "$app" 2>/dev/null; chmod -R u+w "$app"; e2e_cleanup' EXIT
work="$E2E_TMP/work"
mkdir -p "$work/movies/sub"
make_movie --wait-key "$work/movies/a.swf" 40 12
make_movie "$work/movies/b.swf" 40 12
make_movie "$work/c.swf" 40 12

cd "$work"
start_player "$app/zentrope" movies/a.swf movies/sub/../b.swf ./c.swf
cd - >/dev/null
if ! win=$(wait_window '^a.swf - Zentrope 1.5$' 30); then
    fail "the first file does not play"; cat "$E2E_TMP/player.out"; finish
fi
pass "the first of three files plays"

# The movie stands still on its second frame until "a" reaches it; no click goes before.
sleep 1
xdotool windowactivate --sync "$win" 2>/dev/null
before=$(movie_frame "$win" 40)
xdotool key a
sleep 1.5
after=$(movie_frame "$win" 40)
if [ "$before" -ge 0 ] && [ "$before" -le 2 ] && [ "$after" -gt $((before + 3)) ]; then
    pass "a key reaches the movie at once ($before -> $after)"
else fail "the key did not reach the movie (frame $before -> $after)"; fi

# Next movie (Ctrl+Right) walks the playlist the command line made.
for name in b c; do
    xdotool windowactivate --sync "$win" 2>/dev/null
    xdotool key ctrl+Right
    if wait_window "^$name.swf - Zentrope 1.5\$" 15 >/dev/null; then pass "next entry: $name.swf"
    else fail "Next movie did not reach $name.swf"; fi
done
xdotool windowactivate --sync "$win" 2>/dev/null
xdotool key alt+F4
wait_exit "$PLAYER_PID" 20
[ "$EXIT_CODE" -eq 0 ] && pass "closed with exit code 0" || fail "exit code $EXIT_CODE after close"

ini="$XDG_CONFIG_HOME/zentrope/zentrope.ini"
if [ -f "$ini" ]; then pass "settings written to $ini"
else fail "no settings in ~/.config/zentrope"; fi
[ -e "$app/zentrope.ini" ] && fail "settings written beside a read-only executable"
for entry in "Item0=$work/c.swf" "Item1=$work/movies/b.swf" "Item2=$work/movies/a.swf"; do
    if grep -A4 '^\[Recent\]' "$ini" 2>/dev/null | grep -qxF "$entry"; then pass "recent: $entry"
    else fail "recent list lacks $entry"; fi
done
finish
