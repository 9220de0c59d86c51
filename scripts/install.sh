#!/usr/bin/env bash
# Builds (when needed) and installs for the current user, where hosts and desktops look:
#   VST3 plug-in   ~/.vst3/Nuvel-LiltWarden.vst3
#   CLAP plug-in   ~/.clap/Nuvel-LiltWarden.clap
#   program        ~/.local/bin/Nuvel-LiltWarden, with a menu entry in
#                  ${XDG_DATA_HOME:-~/.local/share}/applications/nuvel-liltwarden.desktop
# NUVEL_SKIP_BUILD=1 installs what build/ already holds without building first.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${NUVEL_BUILD_DIR:-$root/build}"
artefacts="$build_dir/Nuvel_artefacts/${NUVEL_BUILD_TYPE:-Release}"

if [ "${NUVEL_SKIP_BUILD:-0}" != "1" ]; then
    "$root/scripts/install-deps.sh"
    "$root/scripts/build.sh"
fi

vst3="$artefacts/VST3/Nuvel-LiltWarden.vst3"
clap="$artefacts/CLAP/Nuvel-LiltWarden.clap"
program="$artefacts/Standalone/Nuvel-LiltWarden"

for built in "$vst3" "$clap" "$program"; do
    if [ ! -e "$built" ]; then
        echo "install: $built has not been built" >&2
        exit 1
    fi
done

# Each copy goes in beside its target first and then replaces it, so a host that scans while
# this runs never finds half a module.
replace() {
    local from="$1" to="$2"
    local staging
    staging="$(dirname "$to")/.$(basename "$to").installing.$$"
    rm -rf "$staging"
    cp -R "$from" "$staging"
    rm -rf "$to"
    mv "$staging" "$to"
    echo "Installed $to"
}

mkdir -p "$HOME/.vst3" "$HOME/.clap" "$HOME/.local/bin"
replace "$vst3" "$HOME/.vst3/Nuvel-LiltWarden.vst3"
replace "$clap" "$HOME/.clap/Nuvel-LiltWarden.clap"
replace "$program" "$HOME/.local/bin/Nuvel-LiltWarden"

applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$applications"
desktop_entry="$applications/nuvel-liltwarden.desktop"
cat > "$desktop_entry.installing.$$" <<ENTRY
[Desktop Entry]
Type=Application
Name=Nuvel-LiltWarden
Comment=Compose short MIDI phrases with a language model
Exec="$HOME/.local/bin/Nuvel-LiltWarden"
Terminal=false
Categories=AudioVideo;Audio;Music;
ENTRY
mv "$desktop_entry.installing.$$" "$desktop_entry"
echo "Installed $desktop_entry"
