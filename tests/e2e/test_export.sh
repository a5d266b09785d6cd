#!/usr/bin/env bash
# zentrope-render --export: a 48-frame movie at 24 fps with MP3 stream sound becomes an MP4 of
# 2.0 s with 48 video frames and one AAC stream, whose frames match the pictures of --out;
# PNG export writes the same pictures; a movie that stops on its last frame ends the export
# there, a one-frame movie runs 60 s by default, and failures leave no file behind.
source "$(dirname "$0")/lib.sh"

need_tools ffmpeg ffprobe compare python3
render="$E2E_BUILD/zentrope-render"
t="$E2E_TMP"
maker="$(dirname "$0")/make_test_movie.py"

ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=440:sample_rate=44100 -t 3 -ac 2 \
    -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -f mp3 "$t/tone.mp3"
python3 "$maker" "$t/bar.swf" 48 24 "$t/tone.mp3"

# probe FILE: "duration frames audio-codecs" (audio codecs joined by commas).
probe() {
    local json
    json=$(ffprobe -v error -count_frames -show_entries \
        format=duration:stream=codec_type,codec_name,nb_read_frames -of json "$1")
    python3 -c 'import json, sys
d = json.loads(sys.argv[1])
v = [s for s in d["streams"] if s["codec_type"] == "video"]
a = [s["codec_name"] for s in d["streams"] if s["codec_type"] == "audio"]
print("%.1f" % float(d["format"]["duration"]), v[0]["nb_read_frames"] if v else 0,
      ",".join(a) or "none")' "$json"
}
# rmse A B: the normalised root mean square difference of two pictures (0 equal, 1 opposite).
rmse() { compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'; }
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a != "" && a < b) }'; }

# The MP4 and its probe.
if "$render" "$t/bar.swf" --export "$t/bar.mp4" >"$t/out.txt" 2>"$t/err.txt"; then
    read -r duration frames audio < <(probe "$t/bar.mp4")
    [ "$duration $frames $audio" = "2.0 48 aac" ] &&
        pass "MP4: 2.0 s, 48 video frames, one AAC stream" ||
        fail "MP4 probes as ${duration}s, $frames frames, audio '$audio'"
    grep -q "stopped after 2.0 s" "$t/err.txt" && pass "a looping movie says why it stopped" ||
        fail "no stop message: $(cat "$t/err.txt")"
else
    fail "--export to MP4 failed: $(cat "$t/err.txt")"
fi

# Frames of the video against the pictures of --out (lossy: a small tolerance). A neighbour
# frame differs by about 0.17, so 0.03 tells frames apart.
"$render" "$t/bar.swf" --frames 48 --out "$t/ref" >/dev/null
for n in 1 24 48; do
    ffmpeg -nostdin -loglevel error -y -i "$t/bar.mp4" -vf "select=eq(n\,$((n - 1)))" \
        -frames:v 1 "$t/v$n.png"
    d=$(rmse "$t/v$n.png" "$t/ref/$(printf %04d "$n").png")
    below "$d" 0.03 && pass "video frame $n matches its picture (RMSE $d)" ||
        fail "video frame $n differs from its picture by '$d'"
done
d=$(rmse "$t/v24.png" "$t/ref/0025.png")
below "$d" 0.03 && fail "frame 24 also matches frame 25: the comparison is blind"

# PNG pictures: numbered from 000001, the same pictures as --out.
if "$render" "$t/bar.swf" --export "$t/pics/" --quiet >"$t/out.txt" 2>&1; then
    count=$(ls "$t/pics" | grep -c '^[0-9]\{6\}\.png$')
    [ "$count" = 48 ] && [ -f "$t/pics/000048.png" ] && pass "48 numbered pictures" ||
        fail "$count pictures: $(ls "$t/pics" | head -3)"
    d=$(compare -metric AE "$t/pics/000024.png" "$t/ref/0024.png" null: 2>&1)
    [ "$d" = 0 ] && pass "picture 24 equals --out's" || fail "picture 24 differs in $d pixels"
    [ -s "$t/out.txt" ] && fail "--quiet still printed: $(cat "$t/out.txt")"
else
    fail "--export to pictures failed: $(cat "$t/out.txt")"
fi

# A movie that stops on its last frame ends the export there, whatever length is asked;
# a movie of one frame runs 60 s by default.
python3 - "$maker" "$t/stops.swf" "$t/still.swf" <<'EOF'
import importlib.util, struct, sys
spec = importlib.util.spec_from_file_location("maker", sys.argv[1])
maker = importlib.util.module_from_spec(spec)
spec.loader.exec_module(maker)
m = maker.movie(12, 12)
# DoAction { stop } before the last ShowFrame (and the End tag).
m = m[:-4] + maker.tag(12, b"\x07\x00") + m[-4:]
open(sys.argv[2], "wb").write(m[:4] + struct.pack("<I", len(m)) + m[8:])
open(sys.argv[3], "wb").write(maker.movie(1, 2))
EOF
"$render" "$t/stops.swf" --export "$t/stops.mp4" --seconds 5 >/dev/null 2>"$t/err.txt"
read -r duration frames audio < <(probe "$t/stops.mp4")
[ "$frames" = 12 ] && ! grep -q "stopped after" "$t/err.txt" &&
    pass "a movie stopping on its last frame ends the export there" ||
    fail "the stopping movie gave $frames frames; $(cat "$t/err.txt")"
"$render" "$t/stops.swf" --export "$t/quiet.mp4" --quiet >"$t/out.txt" 2>&1 && [ ! -s "$t/out.txt" ] &&
    pass "--quiet MP4 export prints nothing, the encoder's statistics included" ||
    fail "--quiet MP4 export printed: $(head -c 300 "$t/out.txt")"
"$render" "$t/still.swf" --export "$t/still.mp4" >/dev/null 2>"$t/err.txt"
read -r duration frames audio < <(probe "$t/still.mp4")
[ "$duration $frames" = "60.0 120" ] && grep -q "stopped after 60.0 s" "$t/err.txt" &&
    pass "a one-frame movie: 60 s by default, with the reason" ||
    fail "the one-frame movie gave ${duration}s, $frames frames; $(cat "$t/err.txt")"

# Failures: a clear message, exit code 1, and nothing left under the name or beside it.
head -c 300 "$t/bar.swf" >"$t/cut.swf"
echo 'not a movie' >"$t/bad.swf"
mkdir -p "$t/fail"
while IFS='|' read -r movie output want; do
    if "$render" "$t/$movie" --export "$t/fail/$output" >/dev/null 2>"$t/err.txt"; then
        [ "$movie" = cut.swf ] && continue # a cut movie plays what it has
        fail "$movie to $output succeeded"
    else
        grep -q "$want" "$t/err.txt" && pass "$movie to $output: $(head -1 "$t/err.txt")" ||
            fail "$movie to $output: unclear message '$(cat "$t/err.txt")'"
    fi
done <<'EOF'
bar.swf|nowhere/x.mp4|does not exist
bar.swf|x.avi|cannot tell the format
bad.swf|x.mp4|bad.swf
cut.swf|cut.mp4|cut.swf
EOF
leftover=$(ls -A "$t/fail" | grep -v '^cut\.mp4$')
[ -z "$leftover" ] && pass "no partial files after failures" || fail "left behind: $leftover"

finish
