#!/usr/bin/env bash
# Builds everything with sanitizers and runs the whole suite under them.
#
#   scripts/sanitize.sh asan [ctest arguments...]   AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/
#   scripts/sanitize.sh tsan [ctest arguments...]   ThreadSanitizer, in build-tsan/
#
# Every report stops the test that made it (and fails it). The suppression files in
# tests/sanitizers/ hold the few reports that lie wholly outside our code, each with its reason.
# NUVEL_JOBS (default 2) sets the build's parallel jobs; NUVEL_TEST_JOBS (default 4) the tests run
# at once; NUVEL_SANITIZE_TIMEOUT (default 1800) each test's time limit in seconds, as the
# sanitizers slow the program down several times.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:-}"
[ $# -gt 0 ] && shift

# ThreadSanitizer slows the program most: -O1 with line tables keeps its build quick and its
# reports exact.
case "$kind" in
    asan) options=(-DNUVEL_SANITIZE=ON -DNUVEL_TSAN=OFF) ;;
    tsan) options=(-DNUVEL_TSAN=ON -DNUVEL_SANITIZE=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
                   "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG") ;;
    *)
        sed -n '2,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
        exit 1 ;;
esac

build_dir="${NUVEL_SANITIZE_BUILD_DIR:-$root/build-$kind}"
jobs="${NUVEL_JOBS:-2}"
test_jobs="${NUVEL_TEST_JOBS:-4}"
timeout="${NUVEL_SANITIZE_TIMEOUT:-1800}"
supp="$root/tests/sanitizers"

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
    export CCACHE_NOHASHDIR=1
fi

cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" \
    -DNUVEL_TEST_TIMEOUT="$timeout" "${launcher[@]}"
cmake --build "$build_dir" --parallel "$jobs"

if [ "$kind" = asan ]; then
    # Leak checking is off by default (NUVEL_SANITIZE_LEAKS=1 turns it on): see tests/sanitizers/lsan.supp.
    export ASAN_OPTIONS="detect_leaks=${NUVEL_SANITIZE_LEAKS:-0}:halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
else
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
fi

# One X server for the whole run, as in scripts/test.sh.
exec xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" \
    ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$test_jobs" "$@"
