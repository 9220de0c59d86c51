#!/usr/bin/env bash
# Configures and builds everything (program, plug-in, tests, benchmarks) into build/.
# Extra arguments go to the configure step, e.g. scripts/build.sh -DNUVEL_SANITIZE=ON.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${NUVEL_BUILD_DIR:-$root/build}"
jobs="${NUVEL_JOBS:-$(nproc)}"
build_type="${NUVEL_BUILD_TYPE:-Release}"

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
    export CCACHE_NOHASHDIR=1
fi

# A folder already configured this way needs no configure step: the build itself configures
# again when a CMake file or the set of sources has changed.
cache="$build_dir/CMakeCache.txt"
configured_as_asked() {
    [ $# -eq 0 ] && [ -f "$cache" ] || return 1
    [ -f "$build_dir/Makefile" ] || [ -f "$build_dir/build.ninja" ] || return 1
    grep -qE "^CMAKE_BUILD_TYPE:[A-Z]+=$build_type\$" "$cache" || return 1
    if [ ${#launcher[@]} -gt 0 ]; then
        grep -qE '^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]+=ccache$' "$cache" || return 1
    fi
}

if ! configured_as_asked "$@"; then
    cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type" "${launcher[@]}" "$@"
fi

cmake --build "$build_dir" --parallel "$jobs"
