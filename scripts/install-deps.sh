#!/usr/bin/env bash
# Installs the Debian packages the build and the test suite need. Idempotent: asks apt
# only when something is missing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache git patch
    juce-modules-source juce-tools
    libflac-dev libvorbis-dev libogg-dev libcurl4-openssl-dev zlib1g-dev libpng-dev libjpeg-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libxext-dev libxcb1-dev libasound2-dev
    librubberband-dev libsqlite3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth fonts-dejavu-core fonts-ipafont-gothic fonts-noto-cjk
    openbox xsettingsd
    python3-mido sox libsox-fmt-all vorbis-tools curl sqlite3
    jackd2 libasound2-plugins
)

# One query for all of them, matched without a process per package: a query per package took
# seconds on every run.
installed=$'\n'"$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)"$'\n'
missing=()
for p in "${packages[@]}"; do
    [[ "$installed" == *$'\n'"$p install ok installed"$'\n'* ]] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
