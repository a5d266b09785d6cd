#!/usr/bin/env bash
# Open from web loads a movie from a local web server and plays it; an address that answers
# 404 shows a message naming it. Every Help item hands an existing page shipped with the
# player to the desktop's opener, the About dialog opens, and the plugin report names the
# engine's file and version.
source "$(dirname "$0")/lib.sh"

start_x
app="$E2E_TMP/app"
install_player "$app"
[ -d "$E2E_BUILD/site" ] && cp -r "$E2E_BUILD/site" "$app/site"
www="$E2E_TMP/www"
mkdir -p "$www"
make_movie "$www/steps.swf" 120 12

# A stand-in opener first on the path records what it is given.
opened="$E2E_TMP/opened.txt"
mkdir -p "$E2E_TMP/bin"
cat >"$E2E_TMP/bin/xdg-open" <<SH
#!/bin/sh
echo "\$1" >>"$opened"
SH
chmod +x "$E2E_TMP/bin/xdg-open"
export PATH="$E2E_TMP/bin:$PATH"
unset BROWSER DEFAULT_BROWSER

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$www" >/dev/null 2>&1 &
E2E_PIDS+=($!)
for _ in $(seq 50); do
    python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
    sleep 0.1
done

start_player "$app/zentrope"
if ! win=$(wait_window '^Zentrope 1.5$' 30); then
    fail "the player did not start"; cat "$E2E_TMP/player.out"; finish
fi
key() { xdotool windowactivate --sync "$win" 2>/dev/null; xdotool key "$@"; }

# open_url ADDRESS: types the address into Open from web and presses OK.
open_url() {
    key ctrl+shift+o
    local dlg
    dlg=$(wait_window '^Open from web$' 10) || { fail "no \"Open from web\" dialog"; return 1; }
    xdotool windowactivate --sync "$dlg" 2>/dev/null
    xdotool key ctrl+a
    xdotool type --delay 5 "$1"
    xdotool key Return
}

open_url "http://127.0.0.1:$port/steps.swf"
sleep 3
f1=$(movie_frame "$win" 120)
sleep 1.5
f2=$(movie_frame "$win" 120)
if [ "$f1" -ge 0 ] && [ "$f2" -gt "$f1" ]; then pass "web movie plays ($f1 -> $f2)"
else fail "web movie does not play ($f1 -> $f2)"; fi
grep -q "^1=http://127.0.0.1:$port/steps.swf" "$app/zentrope.ini" &&
    pass "address remembered in RecentUrls" || fail "address not in the settings file"

# A missing movie: a message box, and its text (copied with Ctrl+C) names the address. The box
# carries the main window's title, so it is the other window of that name.
open_url "http://127.0.0.1:$port/missing.swf"
box=""
for _ in $(seq 75); do
    box=$(xdotool search --onlyvisible --name 'Zentrope' 2>/dev/null | grep -vx "$win" | head -1)
    [ -n "$box" ] && break
    sleep 0.2
done
if [ -n "$box" ]; then
    xdotool windowactivate --sync "$box" 2>/dev/null
    xdotool key ctrl+c; sleep 0.3
    text=$(xclip -selection clipboard -o 2>/dev/null)
    if echo "$text" | grep -q "missing.swf"; then pass "404 reported: $(echo "$text" | tr '\r\n' '  ' | cut -c1-120)"
    else fail "the failure message does not name the address: $text"; fi
    xdotool key Return
else
    fail "no failure message for a missing web movie"
fi
sleep 0.5

# Help pages: F1 and the two items of the Help menu.
: >"$opened"
key F1; sleep 1
key alt+h; sleep 0.4; xdotool key v; sleep 1
key alt+h; sleep 0.4; xdotool key c; sleep 1
mapfile -t pages <"$opened"
[ "${#pages[@]}" -eq 3 ] && pass "three help pages opened" || fail "opened: ${pages[*]}"
for page in "${pages[@]}"; do
    file="${page#file://}"
    case "$page" in
    file://*) [ -f "$file" ] && pass "page exists: ${file#$app/}" || fail "missing page: $page" ;;
    *) fail "not a shipped page: $page" ;;
    esac
done

# The plugin report names the engine's file and version.
key alt+F1
if box=$(wait_window '^Installed Flash Information$' 10); then
    xdotool windowactivate --sync "$box" 2>/dev/null
    xdotool key ctrl+c; sleep 0.3
    text=$(xclip -selection clipboard -o 2>/dev/null)
    if echo "$text" | grep -q "libzentrope-swf.so" && echo "$text" | grep -q "Version: 1.5"; then
        pass "plugin report names the file and the version"
    else fail "plugin report: $text"; fi
    xdotool key Return
else
    fail "no plugin report"
fi

key ctrl+F1
if about=$(wait_window '^About Zentrope$' 10); then
    pass "About dialog shown"
    xdotool windowactivate --sync "$about" 2>/dev/null
    xdotool key Return
else
    fail "no About dialog"
fi

xdotool windowactivate --sync "$win" 2>/dev/null
xdotool key alt+F4
wait_exit "$PLAYER_PID" 20
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
finish
