#!/usr/bin/env bash
# zentrope-render on a small movie of its own: --info prints the header facts and the tags,
# --frames writes one PNG per frame at the stage size, and a file that is no movie fails
# with a one-line reason.
set -uo pipefail
tool="$1"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
movie="$out/steps.swf" # 480x120 pixels, a red bar stepping over a blue stage
python3 "$(dirname "$0")/../e2e/make_test_movie.py" "$movie" 4 12 || fail "no test movie"

info=$("$tool" "$movie" --info) || fail "--info exited with $?"
for want in "signature: " "version: " "stage: 480x120 px" "frame rate: " "frame count: " \
    "background: #" "ShowFrame" "PlaceObject2"; do
    grep -qF -- "$want" <<<"$info" || fail "--info lacks '$want'"
done

"$tool" "$movie" --frames 3 --out "$out/frames" || fail "--frames exited with $?"
# PNG width and height: big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
for n in 0001 0002 0003; do
    [ -f "$out/frames/$n.png" ] || fail "$n.png missing"
    [ "$(png_size "$out/frames/$n.png")" = "480x120" ] || fail "$n.png is $(png_size "$out/frames/$n.png")"
done
[ -e "$out/frames/0004.png" ] && fail "more frames than asked"

"$tool" "$movie" --frames 1 --size 50x40 --out "$out/sized" || fail "--size exited with $?"
[ "$(png_size "$out/sized/0001.png")" = "50x40" ] || fail "--size gave $(png_size "$out/sized/0001.png")"

echo "not a movie" >"$out/bad.swf"
err=$("$tool" "$out/bad.swf" --info 2>&1 >/dev/null) && fail "a text file was accepted"
[ "$(wc -l <<<"$err")" -eq 1 ] || fail "the reason is not one line: $err"
echo "ok"
