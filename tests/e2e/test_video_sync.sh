#!/usr/bin/env bash
# A one-minute FLV with sound, played through NetStream on a Video object, keeps its picture
# within one frame of its sound. The stream's pictures show their frame number in binary (ten
# black or white blocks); the movie shows under them the stream's time, which the sound sets,
# in binary too. Each screenshot reads both: the picture must be the one of the sound's time,
# give or take a frame, and the sound's time must run at the pace of the clock on the wall.
# The movie seeks forward three times, so that the whole minute is seen in about 20 seconds.
source "$(dirname "$0")/lib.sh"

need_tools ffmpeg pulseaudio pactl parec import
encoders=$(ffmpeg -hide_banner -encoders 2>/dev/null)
if ! grep -q ' flv ' <<<"$encoders" || ! grep -q ' libmp3lame ' <<<"$encoders"; then
    echo "SKIP: ffmpeg has no Sorenson H.263 or MP3 encoder"; exit 0
fi

start_sound_test
python3 "$(dirname "$0")/make_video_sync_movie.py" "$movies/sync.swf"
# 60 s at 12 pictures a second, a key frame each second; a 440 Hz tone in MP3.
code="lum='if(mod(floor(N/pow(2\,floor(X/32)))\,2)\,255\,0)'"
if ! ffmpeg -nostdin -v error -y \
    -f lavfi -i "color=c=black:s=320x120:r=12:d=60,format=gray,geq=$code,format=yuv420p" \
    -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=60" \
    -c:v flv1 -q:v 3 -g 12 -c:a libmp3lame -b:a 32k -ar 22050 -ac 1 "$movies/clip.flv"; then
    fail "ffmpeg could not make the FLV file"; finish
fi

record="$E2E_TMP/record.raw"
timeout 90 parec -d testsink.monitor --raw --format=s16le --rate=22050 --channels=1 \
    --latency-msec=50 >"$record" 2>/dev/null &
E2E_PIDS+=($!)
start_player "$app/zentrope" "$movies/sync.swf"
if ! win=$(wait_window '^sync.swf - Zentrope 1.5$' 30); then
    fail "the movie did not open"; cat "$E2E_TMP/player.out"; finish
fi

# Screenshots until the stream's time passes 59 s (or 90 s went by); each line of the output
# is a verdict.
python3 - "$win" "$E2E_TMP" <<'PY' >"$E2E_TMP/verdicts"
import subprocess, sys, time

win, tmp = sys.argv[1], sys.argv[2]
FPS = 12


def shot():
    data = subprocess.run(['import', '-window', win, '-depth', '8', 'ppm:-'], capture_output=True).stdout
    if not data.startswith(b'P6'):
        return None
    fields, pos = [], 2
    while len(fields) < 3:  # width, height, maximum: whitespace-separated after P6
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(int(data[pos:end]))
        pos = end
    w, h = fields[0], fields[1]
    if fields[2] != 255 or len(data) < pos + 1 + 3 * w * h:
        return None
    return w, h, data[pos + 1:]


def reading(image):
    """(picture frame, sound ms) from a screenshot, or None when the stage is not readable."""
    w, h, px = image
    rgb = lambda x, y: tuple(px[3 * (y * w + x):3 * (y * w + x) + 3])
    green = lambda c: c[1] > 180 and c[0] < 90 and c[2] < 90
    xs, ys = [], []
    for y in range(0, h, 2):
        for x in range(0, w, 4):
            if green(rgb(x, y)):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    x0, x1, y0, y1 = min(xs), max(xs) + 4, min(ys), max(ys) + 2
    sx, sy = (x1 - x0) / 640, (y1 - y0) / 400
    at = lambda x, y: rgb(min(w - 1, int(x0 + x * sx)), min(h - 1, int(y0 + y * sy)))
    frame = 0
    for k in range(10):
        c = at(64 * k + 32, 160)
        if min(c) > 170:
            frame |= 1 << k
        elif max(c) > 80:
            return None
    ms = 0
    for i in range(16):
        c = at(40 * i + 20, 330)
        if c[0] > 170 and c[1] < 90 and c[2] < 90:
            ms |= 1 << i
        elif not (c[2] > 170 and c[0] < 90 and c[1] < 90):
            return None
    return frame, ms


readings, mismatches, start = [], 0, time.monotonic()
while time.monotonic() - start < 90:
    before = time.monotonic()
    image = shot()
    now = (before + time.monotonic()) / 2
    r = image and reading(image)
    if not r:
        continue
    frame, ms = r
    readings.append((now, frame, ms))
    sound_frame = ms * FPS // 1000
    if abs(frame - sound_frame) > 1:
        mismatches += 1
        # A screenshot may fall between two parts of one redraw: only a second one in a row
        # is a fault.
        if mismatches >= 2:
            print('FAIL picture %d (%.3f s) while the sound is at %.3f s' %
                  (frame, frame / FPS, ms / 1000))
    else:
        mismatches = 0
    if ms >= 59000:
        break

spans = [(0, 5), (18, 23), (36, 41), (54, 60)]
for lo, hi in spans:
    seen = [r for r in readings if lo * 1000 <= r[2] <= hi * 1000 + 100]
    if len(seen) < 2:
        print('FAIL %d screenshots read while the sound was between %d and %d s' % (len(seen), lo, hi))
        continue
    worst = max(abs(f - ms * FPS // 1000) for _, f, ms in seen)
    print('ok %d screenshots between %d and %d s: picture within %d frame(s) of the sound' %
          (len(seen), lo, hi, worst))
    # Within a span the sound plays on at the clock's pace.
    wall = seen[-1][0] - seen[0][0]
    heard = (seen[-1][2] - seen[0][2]) / 1000
    if abs(heard - wall) > 0.6 + 0.2 * wall:
        print('FAIL the sound moved %.2f s in %.2f s on the clock' % (heard, wall))
    else:
        print('ok the sound moved %.2f s in %.2f s on the clock' % (heard, wall))
PY
while read -r verdict rest; do
    if [ "$verdict" = ok ]; then pass "$rest"; else fail "$rest"; fi
done <"$E2E_TMP/verdicts"
[ -s "$E2E_TMP/verdicts" ] || fail "no screenshot could be read"

# The sound was heard: the recording is far from silent.
rms=$(python3 - "$record" <<'PY'
import array, math, sys
data = open(sys.argv[1], 'rb').read()
samples = array.array('h', data[:len(data) // 2 * 2])[::10]
print('%.4f' % (math.sqrt(sum(s * s for s in samples) / max(1, len(samples))) / 32768))
PY
)
if awk -v r="$rms" 'BEGIN { exit !(r > 0.02) }'; then pass "the stream's sound is heard (RMS $rms)"
else fail "the stream's sound is not heard (RMS $rms)"; fi

xdotool windowactivate --sync "$win" 2>/dev/null
xdotool key alt+F4
wait_exit "$PLAYER_PID" 20
finish
