#!/usr/bin/env bash
# test.sh: installs what is missing, builds and runs every test twice, in two
# builds: build/test, an optimised gcc build with line tables (where it also
# links each module with its DEPS alone), and build/asan, the sanitizer build
# (tools/build.sh --sanitizers): clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, with the fuzz targets of tests/fuzz built
# beside the tests from the same module objects (compiled with the fuzzer's
# coverage). Then it runs every fuzz target for 30 seconds (tools/fuzz.sh,
# from build/asan). Both builds keep line tables only (-g1): enough for a
# backtrace's files and lines, at two thirds of the compile time of full
# debug information.
#
# Once the first build is done, three lines of work run side by side, by
# priority:
# - the paced tests (label `paced`: windows under Xvfb, programs linked over
#   loopback), which run on the wall clock at the console's pace and mostly
#   wait on it: first, at the normal priority, a few at a time;
# - the tests that only compute, a step lower;
# - the sanitizer build (with the fuzz targets) and the modules' link check,
#   lower still.
# Each line takes the sanitizer build's tests once that build is done. Each
# writes to build/logs/; the logs are shown at the end, a failed line's in
# full. The fuzz targets run last, on an otherwise idle machine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
# The paced tests each keep about one core busy at the console's pace; even
# a small machine runs two at a time, since they mostly wait on the clock.
paced_jobs=$(( jobs * 3 / 8 ))
[ "$paced_jobs" -ge 2 ] || paced_jobs=2
bash "$root/tools/install-deps.sh"

export VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
export VK_ICD_FILENAMES=$VK_DRIVER_FILES

bash "$root/tools/build.sh" "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BENCHMARKS=ON \
    -DKV_CHECK_MODULE_DEPS=ON "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"

logs="$root/build/logs"
rm -rf "$logs"
mkdir -p "$logs"
sanitizer_env() {
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
}
# Waits until the sanitizer build is done; fails if it failed.
await_asan() {
    while [ ! -e "$logs/asan-built" ] && kill -0 "$builds" 2>/dev/null; do sleep 5; done
    [ -e "$logs/asan-built" ]
}

# The builds: the sanitizer build, its tests' and fuzz targets'; then every
# module's archive linked with its DEPS alone (one small program each, in the
# first build's folder; the tests running meanwhile use none of them).
(
    nice -n 19 bash "$root/tools/build.sh" --sanitizers "$root/build/asan"
    touch "$logs/asan-built"
    nice -n 19 cmake --build "$root/build/test" -j "$jobs" --target module_deps_check
) >"$logs/builds.log" 2>&1 &
builds=$!

# The paced tests of both builds.
(
    st=0
    ctest --test-dir "$root/build/test" -j "$paced_jobs" --output-on-failure -L paced || st=1
    await_asan || exit 1
    sanitizer_env
    ctest --test-dir "$root/build/asan" -j "$paced_jobs" --output-on-failure -L paced -LE no_sanitize || st=1
    exit $st
) >"$logs/paced.log" 2>&1 &
paced=$!

# The tests that only compute, of both builds.
(
    st=0
    nice -n 10 ctest --test-dir "$root/build/test" -j "$jobs" --output-on-failure -LE paced || st=1
    await_asan || exit 1
    sanitizer_env
    nice -n 10 ctest --test-dir "$root/build/asan" -j "$jobs" --output-on-failure -LE 'no_sanitize|paced' || st=1
    exit $st
) >"$logs/compute.log" 2>&1 &
compute=$!

status=0
built=0
for line in compute paced builds; do
    if wait "${!line}"; then
        echo "=== $line: done (build/logs/$line.log)"
        [ "$line" = builds ] && built=1
        grep -E 'tests passed|tests failed|Total Test time' "$logs/$line.log" || true
    else
        status=1
        echo "=== $line: FAILED (build/logs/$line.log)"
        cat "$logs/$line.log"
    fi
done

# The fuzz targets last, on a machine otherwise idle: their time-outs are
# on the clock.
if [ "$built" = 1 ]; then
    bash "$root/tools/fuzz.sh" 30 || status=1
fi

# One closing line over every ctest run.
passed=0 failed=0
for f in "$logs/paced.log" "$logs/compute.log"; do
    while read -r pct fail total; do
        passed=$((passed + total - fail)); failed=$((failed + fail))
    done < <(sed -nE 's/^([0-9]+)% tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1 \2 \3/p' "$f")
done
echo "tests: $passed passed, $failed failed"
exit $status
