#!/usr/bin/env bash
# Shared helpers of the end-to-end tests: a private X server with a window manager, a
# throw-away home, a copy of the player whose settings file sits beside it, xdotool helpers and
# screenshots. Everything started here is killed by its PID when the script ends.

set -uo pipefail

E2E_BUILD="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
E2E_TMP="$(mktemp -d /tmp/zt-e2e.XXXXXX)"
E2E_PIDS=()
E2E_FAILED=0

e2e_cleanup() {
    local pid
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        pid="${E2E_PIDS[$i]}"
        kill "$pid" 2>/dev/null && { timeout 5 tail --pid="$pid" -f /dev/null 2>/dev/null || kill -9 "$pid" 2>/dev/null; }
    done
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT INT TERM

fail() { echo "FAIL: $*" >&2; E2E_FAILED=1; }
pass() { echo "ok: $*"; }
finish() { [ "$E2E_FAILED" -eq 0 ] && echo "PASSED" || echo "FAILED"; exit "$E2E_FAILED"; }

# A fresh home and runtime folder, so nothing of the real user is read or written.
export HOME="$E2E_TMP/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$E2E_TMP/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
# No browser may start from a test.
export BROWSER=true
# No sound server may start by itself: a test has the one it starts, or none.
printf 'autospawn = no\n' >"$E2E_TMP/pulse-client.conf"
export PULSE_CLIENTCONFIG="$E2E_TMP/pulse-client.conf"

# start_x: an X server on a free display, and openbox.
start_x() {
    local fdfile="$E2E_TMP/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
    [ -s "$fdfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(tr -d '\n' <"$fdfile")"
    openbox --sm-disable >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    for _ in $(seq 50); do xdotool getactivewindow >/dev/null 2>&1 && break; \
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
}

# need_tools TOOL...: ends the test as skipped when one of them is not installed.
need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
    done
}

# wait_window_manager ATOM: waits until the window manager announces ATOM in _NET_SUPPORTED;
# a window mapped before that stays undecorated.
wait_window_manager() {
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTED 2>/dev/null | grep -q "$1" && return 0
        sleep 0.2
    done
    return 1
}

# install_player DIR [with-plugin]: a copy of the player in DIR (its settings file lands there).
install_player() {
    local dir="$1" plugin="${2:-with-plugin}"
    mkdir -p "$dir"
    cp "$E2E_BUILD/zentrope" "$dir/zentrope"
    if [ "$plugin" = with-plugin ] && [ -d "$E2E_BUILD/plugins" ]; then
        cp -r "$E2E_BUILD/plugins" "$dir/plugins"
    fi
    [ -d "$E2E_BUILD/language" ] && cp -r "$E2E_BUILD/language" "$dir/language"
    return 0
}

# start_player EXE ARGS...: runs it in the background; PLAYER_PID holds its PID.
start_player() {
    "$@" >"$E2E_TMP/player.out" 2>&1 &
    PLAYER_PID=$!
    E2E_PIDS+=("$PLAYER_PID")
}

# wait_window NAME_REGEX [SECONDS]: prints the id of a visible window with that title.
wait_window() {
    local name="$1" secs="${2:-20}" id
    for _ in $(seq $((secs * 5))); do
        id=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}

# close_player WIN PID: ends the player as a user would, with Alt+F4 on its window; the keys
# are sent again when a busy machine lost them. False when it is still running after that.
close_player() {
    for _ in 1 2 3; do
        xdotool windowactivate --sync "$1" 2>/dev/null
        xdotool key alt+F4
        wait_exit "$2" 10 && return 0
    done
    return 1
}

# wait_exit PID SECONDS: waits for the process to end; EXIT_CODE is its exit code, 124 when
# it did not end in time.
wait_exit() {
    local pid="$1" secs="$2"
    EXIT_CODE=124
    for _ in $(seq $((secs * 5))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" 2>/dev/null
            EXIT_CODE=$?
            return 0
        fi
        sleep 0.2
    done
    return 1
}

# window_geometry ID: prints "X Y W H" of the window's client area.
window_geometry() {
    xdotool getwindowgeometry --shell "$1" | awk -F= '/^(X|Y|WIDTH|HEIGHT)=/{printf "%s ", $2}'
}

# shot_colours ID X Y W H: the number of distinct colours in that part of the window.
shot_colours() {
    local id="$1" out="$E2E_TMP/shot-$RANDOM.png"
    import -window "$id" -crop "${4}x${5}+${2}+${3}" +repage "$out" 2>/dev/null || { echo 0; return; }
    convert "$out" -format '%k' info: 2>/dev/null || echo 0
}

# movie_frame ID TOTAL: the frame now shown by a movie of make_test_movie.py (a red bar
# stepping across a blue stage), read from a screenshot; -1 when no bar is seen.
movie_frame() {
    local id="$1" total="$2" out="$E2E_TMP/frame-$RANDOM.png" w h
    import -window "$id" "$out" 2>/dev/null || { echo -1; return; }
    read -r w h < <(identify -format '%w %h' "$out" 2>/dev/null)
    convert "$out" -crop "${w}x1+0+$((h * 35 / 100))" +repage txt:- 2>/dev/null | awk \
        -F'[ ,:()]+' -v total="$total" '
        BEGIN { bx0 = bx1 = rx0 = rx1 = -1 }
        NR > 1 {
            x = $1; r = $3; g = $4; b = $5
            if (b > 180 && r < 80 && g < 80) { if (bx0 < 0) bx0 = x; bx1 = x }
            if (r > 180 && g < 80 && b < 80) { if (rx0 < 0) rx0 = x; rx1 = x }
        }
        END {
            if (rx0 < 0) { print -1; exit }
            lo = (bx0 >= 0 && bx0 < rx0) ? bx0 : rx0
            hi = (bx1 > rx1) ? bx1 : rx1
            printf "%d\n", ((rx0 + rx1) / 2 - lo) * total / (hi - lo + 1)
        }'
}

# make_movie OUT FRAMES [FPS]: a test movie whose frame movie_frame can read.
make_movie() {
    python3 "$(dirname "${BASH_SOURCE[0]}")/make_test_movie.py" "$@"
}

# start_sound_server: a PulseAudio server of this test alone (in its own runtime folder) with
# the null sink "testsink" as default; SOUND_PID holds its PID.
start_sound_server() {
    cat >"$XDG_RUNTIME_DIR/test.pa" <<PA
load-module module-null-sink sink_name=testsink rate=44100 channels=2
load-module module-native-protocol-unix auth-anonymous=1
set-default-sink testsink
PA
    pulseaudio --daemonize=no -n -F "$XDG_RUNTIME_DIR/test.pa" --disable-shm=yes \
        --use-pid-file=no --exit-idle-time=-1 --log-target=stderr >"$E2E_TMP/pulse.log" 2>&1 &
    SOUND_PID=$!
    E2E_PIDS+=("$SOUND_PID")
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && return 0; sleep 0.2; done
    echo "the sound server did not start" >&2; cat "$E2E_TMP/pulse.log" >&2
    return 1
}

# start_sound_test: X, openbox and a sound server of the test's own, the player installed in
# $app, and an empty folder $movies for the test's movies.
start_sound_test() {
    start_x
    start_sound_server || exit 1
    app="$E2E_TMP/app"
    install_player "$app"
    movies="$E2E_TMP/movies"
    mkdir -p "$movies"
}

# stop_sound_server: ends the server of start_sound_server.
stop_sound_server() {
    kill "$SOUND_PID" 2>/dev/null
    wait "$SOUND_PID" 2>/dev/null
    for _ in $(seq 25); do pactl info >/dev/null 2>&1 || return 0; sleep 0.2; done
}

# sink_rms SECONDS: the RMS amplitude (0..1) of what the test sink plays over that time.
sink_rms() {
    local bytes out="$E2E_TMP/rec-$RANDOM.raw"
    bytes=$(awk -v s="$1" 'BEGIN { printf "%d", s * 44100 * 4 }')
    timeout 10 parec -d testsink.monitor --raw --format=s16le --rate=44100 --channels=2 \
        --latency-msec=20 2>/dev/null | head -c "$bytes" >"$out"
    sox -t raw -r 44100 -e signed -b 16 -c 2 "$out" -n stat 2>&1 |
        awk '/RMS +amplitude/ { print $3; found = 1 } END { if (!found) print 0 }'
}

# sink_volume: the raw volume of the test sink's first channel (65536 is 100%).
sink_volume() {
    pactl get-sink-volume testsink | awk -F'[:/]' '/Volume/ { gsub(/ /, "", $3); print $3; exit }'
}
