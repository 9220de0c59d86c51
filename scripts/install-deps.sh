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
    jackd2 libasound2-plugins locales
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

# The tests run parts of the program under the locales a host may set (Turkish case mapping,
# a decimal comma). Generated only when missing: locale-gen rebuilds every listed locale.
test_locales=(tr_TR.UTF-8 de_DE.UTF-8)
available_locales="$(locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]' | tr -d '-')"
wanted_locales=()
for l in "${test_locales[@]}"; do
    normalised="$(printf '%s' "$l" | tr '[:upper:]' '[:lower:]' | tr -d '-')"
    grep -qxF "$normalised" <<< "$available_locales" || wanted_locales+=("$l")
done

if [ ${#wanted_locales[@]} -gt 0 ]; then
    echo "Generating locales: ${wanted_locales[*]}"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    for l in "${wanted_locales[@]}"; do
        line="$l UTF-8"
        if ! grep -qxF "$line" /etc/locale.gen 2>/dev/null; then
            # An uncommented copy of the line the package lists (or a new one where it lists none).
            if grep -qxF "# $line" /etc/locale.gen 2>/dev/null; then
                $sudo_cmd sed -i "s/^# $line\$/$line/" /etc/locale.gen
            else
                echo "$line" | $sudo_cmd tee -a /etc/locale.gen >/dev/null
            fi
        fi
    done
    $sudo_cmd locale-gen
fi
