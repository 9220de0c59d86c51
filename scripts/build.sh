#!/usr/bin/env bash
# Configures and builds everything (program, plug-in, tests, benchmarks) into build/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${NUVEL_BUILD_DIR:-$root/build}"
jobs="${NUVEL_JOBS:-$(nproc)}"

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
    export CCACHE_NOHASHDIR=1
fi

cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="${NUVEL_BUILD_TYPE:-Release}" "${launcher[@]}" "$@"
cmake --build "$build_dir" --parallel "$jobs"
