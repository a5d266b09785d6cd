#!/usr/bin/env bash
# The first sound of a movie is heard on time: a movie of 48 frames at 12 fps with a short
# tone on frames 1 and 25 (it loops) is recorded from the sink, and its tones start 2 s apart,
# the first one included.
source "$(dirname "$0")/lib.sh"

need_tools pulseaudio pactl parec

start_x
start_sound_server || exit 1
app="$E2E_TMP/app"
install_player "$app"
movie="$E2E_TMP/beeps.swf"
python3 - "$movie" "$(dirname "$0")/../../scripts" <<'PY'
import math, os, struct, sys
sys.path.insert(0, sys.argv[2])
from swfwriter import rect, tag

rate, seconds = 44100, 0.15
samples = b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 880 * i / rate)))
                   for i in range(int(rate * seconds)))
# DefineSound 1: uncompressed little-endian PCM, 44 kHz, 16-bit, mono.
define = tag(14, struct.pack("<HBI", 1, (3 << 4) | (3 << 2) | (1 << 1), len(samples) // 2) + samples)
start = tag(15, struct.pack("<HB", 1, 0))
frames = b""
for f in range(48):
    if f in (0, 24):
        frames += start
    frames += tag(1)
body = rect(0, 2000, 0, 2000) + struct.pack("<BBH", 0, 12, 48) + define + frames + tag(0)
open(sys.argv[1], "wb").write(b"FWS" + bytes([6]) + struct.pack("<I", 8 + len(body)) + body)
PY

# Recording starts before the player: its first tone is in the recording, whenever it comes.
record="$E2E_TMP/record.raw"
timeout 14 parec -d testsink.monitor --raw --format=s16le --rate=44100 --channels=1 \
    --latency-msec=20 >"$record" 2>/dev/null &
E2E_PIDS+=($!)
recorder=$!
sleep 0.5
start_player "$app/zentrope" "$movie"
if ! win=$(wait_window '^beeps.swf - Zentrope 1.5$' 30); then
    fail "the movie did not open"; cat "$E2E_TMP/player.out"; finish
fi
wait "$recorder" 2>/dev/null

# The starts of the tones, in seconds from the start of the recording. The player starts half a
# second in: anything louder before that is the sink settling, not the movie.
onsets=$(python3 - "$record" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
count = len(data) // 2
values = struct.unpack("<%dh" % count, data[:count * 2])
starts, last = [], -10**9
for i, v in enumerate(values):
    if abs(v) > 3000 and i >= 44100 * 0.4:
        if i - last > 44100 // 2:  # after half a second of quiet: a new tone
            starts.append(i / 44100)
        last = i
print(" ".join("%.3f" % s for s in starts))
PY
)
read -r -a t <<<"$onsets"
if [ "${#t[@]}" -lt 3 ]; then
    fail "fewer than three tones recorded (${onsets:-none})"
else
    for i in 0 1; do
        gap=$(awk -v a="${t[$i]}" -v b="${t[$((i + 1))]}" 'BEGIN { printf "%.2f", b - a }')
        what=$([ "$i" -eq 0 ] && echo "first" || echo "second")
        if awk -v g="$gap" 'BEGIN { exit !(g >= 1.8 && g <= 2.2) }'; then
            pass "the $what tone leads the next by $gap s (2 s in the movie)"
        else fail "the $what tone leads the next by $gap s, expected 2 s: the tones at $onsets"; fi
    done
fi
xdotool windowactivate --sync "$win" 2>/dev/null
xdotool key alt+F4
wait_exit "$PLAYER_PID" 20
finish
