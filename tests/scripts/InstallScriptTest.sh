#!/usr/bin/env bash
# The install script puts every deliverable where its users look, in a fresh home, and a second
# run replaces them without leaving anything behind.
#   InstallScriptTest.sh <source folder> <build folder> <build type>
set -euo pipefail
root="$1"
build="$2"
type="$3"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

install_into_home() {
    env -u XDG_DATA_HOME HOME="$home" NUVEL_SKIP_BUILD=1 NUVEL_BUILD_DIR="$build" NUVEL_BUILD_TYPE="$type" \
        "$root/scripts/install.sh"
}

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

for round in 1 2; do
    install_into_home > "$home/install.log" || fail "install round $round: $(cat "$home/install.log")"

    [ -f "$home/.vst3/Nuvel-LiltWarden.vst3/Contents/x86_64-linux/Nuvel-LiltWarden.so" ] || fail "no VST3 module in ~/.vst3"
    [ -f "$home/.clap/Nuvel-LiltWarden.clap" ] || fail "no CLAP module in ~/.clap"
    [ -x "$home/.local/bin/Nuvel-LiltWarden" ] || fail "no program in ~/.local/bin"
    grep -q "^Exec=\"$home/.local/bin/Nuvel-LiltWarden\"$" "$home/.local/share/applications/nuvel-liltwarden.desktop" \
        || fail "no menu entry that starts the program"
    cmp -s "$build/Nuvel_artefacts/$type/CLAP/Nuvel-LiltWarden.clap" "$home/.clap/Nuvel-LiltWarden.clap" || fail "CLAP module differs"

    leftovers="$(find "$home" -name '*.installing.*')"
    [ -z "$leftovers" ] || fail "staging copies left behind: $leftovers"
done

echo "Installed twice into $home"
