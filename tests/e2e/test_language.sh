#!/usr/bin/env bash
# The interface language: chosen from the locale on the first start and remembered; a missing
# language file runs in English and keeps the setting; a damaged one never stops the start.
source "$(dirname "$0")/lib.sh"

start_x
shots="$E2E_BUILD/e2e-output"
mkdir -p "$shots"

# run_once DIR LOCALE SHOT: starts the player in DIR under LOCALE, saves a picture of the
# menu bar to SHOT (when given), and closes it through the window manager.
run_once() {
    local dir="$1" locale="$2" shot="${3:-}" win
    start_player env LANG="$locale" LC_ALL= LC_MESSAGES= LANGUAGE= "$dir/zentrope"
    if ! win=$(wait_window '^Zentrope 1.5$' 30); then
        fail "no window under $locale in $dir"; cat "$E2E_TMP/player.out"; return 1
    fi
    sleep 1.5
    if [ -n "$shot" ]; then
        import -window "$win" -crop 400x40+0+0 +repage "$shot" 2>/dev/null
    fi
    xdotool windowactivate --sync "$win" 2>/dev/null
    xdotool key alt+F4
    wait_exit "$PLAYER_PID" 20
    [ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE under $locale"
}

lang_setting() { grep -m1 -i '^LangFile=' "$1/zentrope.ini" | cut -d= -f2- | tr -d '\r'; }

# First start under a Russian locale: the Russian file, remembered, Cyrillic menus.
ru="$E2E_TMP/ru"; install_player "$ru"
run_once "$ru" ru_RU.UTF-8 "$shots/language-russian-menu.png"
[ "$(lang_setting "$ru")" = "russian.lng" ] && pass "Russian locale picks russian.lng" ||
    fail "LangFile is '$(lang_setting "$ru")' under a Russian locale"

# First start under an English locale: no language file, an empty setting written.
en="$E2E_TMP/en"; install_player "$en"
run_once "$en" en_US.UTF-8 "$shots/language-english-menu.png"
if grep -qi '^LangFile=$' "$en/zentrope.ini"; then pass "English locale writes an empty LangFile"
else fail "LangFile under an English locale: '$(lang_setting "$en")'"; fi

# The Russian menu bar is not the English one.
if [ -s "$shots/language-russian-menu.png" ] && [ -s "$shots/language-english-menu.png" ]; then
    diff_pixels=$(compare -metric AE "$shots/language-russian-menu.png" \
        "$shots/language-english-menu.png" null: 2>&1 | cut -d' ' -f1)
    if [ "${diff_pixels%.*}" -gt 50 ] 2>/dev/null; then
        pass "Russian menus differ from English ($diff_pixels pixels; $shots/language-russian-menu.png)"
    else fail "Russian and English menu bars look alike ($diff_pixels)"; fi
fi

# A setting naming a missing file: English, and the key is left as it was.
missing="$E2E_TMP/missing"; install_player "$missing"
printf '[Options]\r\nLangFile=klingon.lng\r\n' >"$missing/zentrope.ini"
run_once "$missing" ru_RU.UTF-8
[ "$(lang_setting "$missing")" = "klingon.lng" ] && pass "missing language file keeps the key" ||
    fail "LangFile became '$(lang_setting "$missing")'"

# Damaged language files: garbage, a byte-order mark, a truncated line.
for kind in garbage bom truncated; do
    bad="$E2E_TMP/bad-$kind"; install_player "$bad"
    case "$kind" in
        garbage) head -c 4096 /dev/urandom >"$bad/language/broken.lng" ;;
        bom) printf '\xef\xbb\xbf[Lang]\r\nCode=xx\r\n[PlayerForm]\r\nOpenCmd.Caption=Auf\r\n' \
            >"$bad/language/broken.lng" ;;
        truncated) printf '[Lang]\r\nCode=xx\r\n[PlayerForm]\r\nOpenCmd.Capt' >"$bad/language/broken.lng" ;;
    esac
    printf '[Options]\r\nLangFile=broken.lng\r\n' >"$bad/zentrope.ini"
    run_once "$bad" en_US.UTF-8 && pass "damaged language file ($kind) starts and closes"
done
finish
