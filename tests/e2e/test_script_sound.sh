#!/usr/bin/env bash
# A sound started by a script (attachSound and start from the first frame) is heard through
# the player's mixer, and the Mute command silences it as it does the timelines' sounds.
source "$(dirname "$0")/lib.sh"

need_tools pulseaudio pactl parec sox

start_sound_test
python3 "$(dirname "$0")/make_script_sound_movie.py" "$movies/scripted.swf"

loud() { awk -v r="$1" 'BEGIN { exit !(r > 0.05) }'; }
quiet() { awk -v r="$1" 'BEGIN { exit !(r < 0.001) }'; }
key() { xdotool windowactivate --sync "$win" 2>/dev/null; xdotool key "$@"; }

start_player "$app/zentrope" "$movies/scripted.swf"
if ! win=$(wait_window '^scripted.swf - Zentrope 1.5$' 30); then
    fail "the movie did not open"; cat "$E2E_TMP/player.out"; finish
fi
sleep 1.5
r=$(sink_rms 0.5)
loud "$r" && pass "the script's sound is heard (RMS $r)" || fail "the script's sound: RMS $r"
key ctrl+m
sleep 0.5
r=$(sink_rms 0.3)
quiet "$r" && pass "Ctrl+M silences the script's sound (RMS $r)" || fail "muted, yet RMS $r"
key ctrl+m
sleep 0.5
r=$(sink_rms 0.3)
loud "$r" && pass "Ctrl+M again: the script's sound is back (RMS $r)" || fail "unmuted, yet RMS $r"
key alt+F4
wait_exit "$PLAYER_PID" 20
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
finish
