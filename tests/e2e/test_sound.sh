#!/usr/bin/env bash
# Sound through a sound server of the test's own: a movie with an MP3 stream is heard on the
# null sink; "Mute" from the settings starts it silent; Ctrl+M silences and restores it
# without touching the sink volume; the volume bar follows a volume set elsewhere and Ctrl+Up
# and Ctrl+Down move the sink volume from there; "Mute" is written at exit. Without a server
# the player plays on and the Mute command is disabled.
source "$(dirname "$0")/lib.sh"

need_tools ffmpeg pulseaudio pactl parec sox

start_sound_test
ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=440:sample_rate=44100 -af volume=4 \
    -t 40 -ac 2 -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -f mp3 "$movies/tone.mp3"
make_movie "$movies/tone.swf" 480 12 "$movies/tone.mp3"
printf '[Options]\nMute=1\n' >"$app/zentrope.ini"

LOUD=0.05  # the tone measures about 0.35
QUIET=0.001
loud() { awk -v r="$1" -v t="$LOUD" 'BEGIN { exit !(r > t) }'; }
quiet() { awk -v r="$1" -v t="$QUIET" 'BEGIN { exit !(r < t) }'; }
key() { xdotool windowactivate --sync "$win" 2>/dev/null; xdotool key "$@"; }
mute_setting() { grep -i '^Mute=' "$app/zentrope.ini" | tail -1 | cut -d= -f2; }

start_player "$app/zentrope" "$movies/tone.swf"
if ! win=$(wait_window '^tone.swf - Zentrope 1.5$' 30); then
    fail "the movie did not open"; cat "$E2E_TMP/player.out"; finish
fi
sleep 1.5

r=$(sink_rms 0.5)
quiet "$r" && pass "Mute=1 in the settings: the movie starts silent (RMS $r)" ||
    fail "Mute=1 in the settings, yet the sink carries RMS $r"
key ctrl+m
sleep 0.5
r=$(sink_rms 0.5)
loud "$r" && pass "Ctrl+M: the movie is heard (RMS $r)" || fail "unmuted, yet RMS $r"

# The stream sets the pace: the picture neither races nor lags the movie's 12 frames a second.
# timed_frame: "SECONDS FRAME" of the movie now shown (a screenshot may miss the bar: retried).
timed_frame() {
    local f t
    for _ in $(seq 5); do
        t=$(date +%s.%N); f=$(movie_frame "$win" 480)
        [ "$f" -ge 0 ] && { echo "$t $f"; return; }
    done
    echo "$t -1"
}
read -r t1 f1 < <(timed_frame)
sleep 2
read -r t2 f2 < <(timed_frame)
fps=$(awk -v a="$t1" -v b="$t2" -v f="$f1" -v g="$f2" 'BEGIN { printf "%.1f", (g - f) / (b - a) }')
if [ "$f1" -ge 0 ] && awk -v r="$fps" 'BEGIN { exit !(r >= 9 && r <= 15) }'; then
    pass "with sound the movie keeps its pace ($fps frames a second)"
else fail "with sound the movie ran at $fps frames a second ($f1 -> $f2), expected 12"; fi

volume=$(sink_volume)
key ctrl+m
sleep 0.5
r=$(sink_rms 0.3)
quiet "$r" && pass "Ctrl+M: silent within half a second (RMS $r)" || fail "muted, yet RMS $r"
[ "$(sink_volume)" = "$volume" ] && pass "mute leaves the sink volume at $volume" ||
    fail "mute changed the sink volume $volume -> $(sink_volume)"
key ctrl+m
sleep 0.5
r=$(sink_rms 0.3)
loud "$r" && pass "Ctrl+M again: the sound is back (RMS $r)" || fail "unmuted again, yet RMS $r"

# 50% (32768) shows as 128 on the bar; a step of 4 is 4 * 256 in the server's scale, so
# from a bar that did not follow, Ctrl+Up would leave the sink near 100%.
pactl set-sink-volume testsink 50%
sleep 1
key ctrl+Up
sleep 0.3
v=$(sink_volume)
if [ "$v" -ge $((32768 + 1000)) ] && [ "$v" -le $((32768 + 1050)) ]; then
    pass "the bar followed the server's 50% and Ctrl+Up raised the sink to $v"
else fail "after 50% and Ctrl+Up the sink volume is $v, expected about 33792"; fi
key ctrl+Down
sleep 0.3
v=$(sink_volume)
if [ "$v" -ge 32760 ] && [ "$v" -le 32780 ]; then pass "Ctrl+Down lowered it to $v"
else fail "after Ctrl+Down the sink volume is $v, expected about 32768"; fi

key alt+F4
wait_exit "$PLAYER_PID" 20
[ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE"
[ "$(mute_setting)" = 0 ] && pass "Mute=0 written at exit" || fail "Mute=$(mute_setting) at exit"

# No sound server: the movie still plays, Ctrl+M does nothing, nothing fails.
stop_sound_server
start_player "$app/zentrope" "$movies/tone.swf"
if ! win=$(wait_window '^tone.swf - Zentrope 1.5$' 30); then
    fail "without a sound server the movie did not open"; cat "$E2E_TMP/player.out"; finish
fi
# The first picture may come late on a busy machine.
for _ in $(seq 10); do read -r _ f1 < <(timed_frame); [ "$f1" -ge 0 ] && break; done
key ctrl+m
sleep 1
read -r _ f2 < <(timed_frame)
[ "$f1" -ge 0 ] && [ "$f2" -gt "$f1" ] && pass "without a server the movie plays ($f1 -> $f2)" ||
    fail "without a server the movie does not play ($f1 -> $f2)"
key alt+F4
wait_exit "$PLAYER_PID" 20
[ "$EXIT_CODE" -eq 0 ] && pass "without a server the player ends normally" ||
    fail "without a server: exit code $EXIT_CODE"
[ "$(mute_setting)" = 0 ] && pass "without a server Ctrl+M is disabled (Mute=0 kept)" ||
    fail "without a server Ctrl+M muted (Mute=$(mute_setting))"
finish
