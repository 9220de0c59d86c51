#!/usr/bin/env bash
# Fresh machine to test report: installs what is needed, builds everything, runs the whole suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build_dir="${NUVEL_BUILD_DIR:-$root/build}"
# One X server for the whole run: GUI tests need a display, the rest don't mind one.
exec xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" \
    ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "${NUVEL_JOBS:-$(nproc)}" "$@"
