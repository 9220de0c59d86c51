#!/usr/bin/env bash
# Fresh machine to running program: installs what is needed, builds, starts the standalone program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build_dir="${NUVEL_BUILD_DIR:-$root/build}"
exec "$build_dir/Nuvel_artefacts/${NUVEL_BUILD_TYPE:-Release}/Standalone/Nuvel-LiltWarden" "$@"
