#!/usr/bin/env bash
# Installs with apt every package that building, running and testing Zentrope need.
# Idempotent: quiet and quick when everything is already there.
set -euo pipefail

PACKAGES=(
    # build
    cmake g++ pkg-config make
    qt6-base-dev qt6-base-dev-tools libgl-dev
    zlib1g-dev liblzma-dev libjpeg-dev
    libavcodec-dev libavutil-dev libswresample-dev libpulse-dev
    libavformat-dev libswscale-dev
    libgtest-dev libxcb1-dev
    # sanitizers and fuzzing
    clang libclang-rt-14-dev
    # end-to-end tests: a display, a window manager, input and screenshots, sound
    xvfb openbox xdotool imagemagick x11-utils xclip
    pulseaudio pulseaudio-utils sox ffmpeg
    # file associations: the MIME database, its tools, and xdg-open to check them
    shared-mime-info desktop-file-utils xdg-utils file
    # icons and fonts
    adwaita-icon-theme fonts-dejavu-core
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
