#!/usr/bin/env bash
# On a built tree that has not changed, the build script rebuilds nothing and does not even
# configure again, and a configure that does run (as after a change to a CMake file) leaves
# nothing to rebuild. Checked with dry runs on the suite's own build folder, so nothing is
# built here.
#   BuildScriptTest.sh <source folder> <build folder> <build type>
set -euo pipefail
root="$1"
build="$2"
type="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

cached_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
[ "$cached_type" = "$type" ] || fail "the build folder is configured as '$cached_type', not '$type'"

# Only a folder the script configured can show that it is left alone: the script configures
# one made otherwise (without its compiler cache, say) again, as it should. The suite then
# runs in such a folder (a developer's own cmake -S . -B dir), and there is nothing to check.
if command -v ccache > /dev/null 2>&1 && ! grep -qE '^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]+=ccache$' "$build/CMakeCache.txt"; then
    echo "SKIPPED: $build was not configured by scripts/build.sh (it has no ccache compiler launcher), which would configure it again"
    # CI builds with scripts/build.sh: there a folder made otherwise is a fault, not a reason to skip.
    [ "${CI:-}" = "true" ] && exit 1
    exit 77
fi

# Whatever would be compiled, linked or generated; a dry run lists it without doing it.
work_to_do() {
    grep -E 'juceaide|touch_nocreate|cmake_link_script| -c [^ ]+\.(c|cc|cpp)( |$)|tar cf|^\[[0-9]+/[0-9]+\]' "$1" || true
}

# A cmake that logs how it was called and turns a build into a dry run.
real_cmake="$(command -v cmake)"
mkdir -p "$work/bin"
cat > "$work/bin/cmake" <<SHIM
#!/usr/bin/env bash
echo "\$*" >> "$work/cmake-calls.txt"
if [ "\${1:-}" = "--build" ]; then
    exec "$real_cmake" "\$@" -- -n > "$work/dry-run.txt" 2>&1
fi
exec "$real_cmake" "\$@"
SHIM
chmod +x "$work/bin/cmake"

PATH="$work/bin:$PATH" NUVEL_BUILD_DIR="$build" NUVEL_BUILD_TYPE="$type" NUVEL_JOBS=1 "$root/scripts/build.sh" > "$work/build.log" 2>&1 \
    || fail "build script: $(cat "$work/build.log")"

configure_calls="$(grep -v '^--build' "$work/cmake-calls.txt" || true)"
[ -z "$configure_calls" ] || fail "the build script configured an unchanged tree: $configure_calls"
[ -z "$(work_to_do "$work/dry-run.txt")" ] || fail "the build script would rebuild an unchanged tree: $(work_to_do "$work/dry-run.txt" | cut -c1-300)"

# A configure of its own, as after an edit to a CMake file, and then the dry run.
"$real_cmake" -S "$root" -B "$build" > "$work/configure.log" 2>&1 || fail "configure: $(cat "$work/configure.log")"
"$real_cmake" --build "$build" -- -n > "$work/dry-run-after-configure.txt" 2>&1 || fail "dry run: $(cat "$work/dry-run-after-configure.txt")"
[ -z "$(work_to_do "$work/dry-run-after-configure.txt")" ] \
    || fail "a configure of an unchanged tree left this to rebuild: $(work_to_do "$work/dry-run-after-configure.txt" | cut -c1-300)"

echo "Nothing to rebuild in $build"
