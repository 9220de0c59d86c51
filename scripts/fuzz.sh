#!/usr/bin/env bash
# Runs one fuzz target of tests/fuzz with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer for a given time.
#
#   scripts/fuzz.sh <Target> [seconds] [extra libFuzzer flags...]   e.g. scripts/fuzz.sh MidiFile 600
#   scripts/fuzz.sh HostState 600 -max_len=8388608                  inputs of up to 8 MB
#   scripts/fuzz.sh --list                                          the targets there are
#
# Builds build-fuzz/ with clang (installing clang and its fuzzer runtime when missing), seeds a
# working corpus in build-fuzz/corpus/<Target> from tests/fuzz/corpus/<Target>, and writes
# every crashing, hanging or leaking input to build-fuzz/artifacts/<Target>/. Copy such an input
# into tests/fuzz/corpus/<Target>/ once it is fixed, so the suite replays it from then on.
# Inputs are up to NUVEL_FUZZ_MAX_LEN bytes (default 4194304, 4 MB: readers whose time grows
# with the square of their input only show it at such sizes); one taking longer than
# NUVEL_FUZZ_TIMEOUT seconds (default 10) counts as a hang. Extra flags come after these and
# win over them (-max_len=..., -timeout=...). NUVEL_JOBS (default 2) sets the build's parallel
# jobs; NUVEL_FUZZ_BUILD_DIR the build folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${NUVEL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${NUVEL_JOBS:-2}"
max_len="${NUVEL_FUZZ_MAX_LEN:-4194304}"
timeout="${NUVEL_FUZZ_TIMEOUT:-10}"

list_targets() {
    for f in "$root"/tests/fuzz/*Fuzz.cpp; do
        basename "$f" Fuzz.cpp
    done
}

if [ $# -lt 1 ] || [ "$1" = "--help" ] || [ "$1" = "-h" ]; then
    sed -n '2,17p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
    exit 1
fi

if [ "$1" = "--list" ]; then
    list_targets
    exit 0
fi

target="$1"
shift
seconds=60
# The seconds may be left out before the flags ("scripts/fuzz.sh HostState -max_len=8388608").
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
    seconds="$1"
    shift
fi

for value in "$max_len" "$timeout"; do
    if ! [[ "$value" =~ ^[0-9]+$ ]]; then
        echo "NUVEL_FUZZ_MAX_LEN and NUVEL_FUZZ_TIMEOUT take whole numbers (bytes, seconds), not '$value'" >&2
        exit 1
    fi
done

if [ ! -f "$root/tests/fuzz/${target}Fuzz.cpp" ]; then
    echo "No fuzz target '$target'. Targets:" >&2
    list_targets >&2
    exit 1
fi

# clang and its sanitizer and fuzzer runtimes.
runtime_missing() {
    ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1
}
if ! command -v clang++ >/dev/null 2>&1 || runtime_missing; then
    echo "Installing clang and libclang-rt-14-dev"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
    export CCACHE_NOHASHDIR=1
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNUVEL_FUZZ=ON -DNUVEL_SANITIZE=ON -DNUVEL_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build_dir" --target "NuvelFuzz_${target}" --parallel "$jobs"

program="$build_dir/tests/fuzz/NuvelFuzz_${target}"
work_corpus="$build_dir/corpus/$target"
artifacts="$build_dir/artifacts/$target"
seeds="$root/tests/fuzz/corpus/$target"
mkdir -p "$work_corpus" "$artifacts"

dict=()
[ -f "$root/tests/fuzz/dict/${target}.dict" ] && dict=(-dict="$root/tests/fuzz/dict/${target}.dict")

# Undefined behaviour ends the run like a memory fault does; leaks are not what these look for
# (the framework keeps singletons until exit).
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

# libFuzzer takes the last of a flag given twice, so the caller's flags (in "$@") win.
exec "$program" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=3072 -max_len="$max_len" \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "${dict[@]}" "$@" "$work_corpus" "$seeds"
