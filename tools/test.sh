#!/usr/bin/env bash
# test.sh: installs what is missing, builds and runs every test: once in an
# optimised build with debug information, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs every fuzz target for 30 seconds.
# The sanitizer build and the fuzz targets' build go on, at a lower priority,
# while the first build's tests run (many of those wait on a clock); their
# output goes to build/logs/ and is shown when they fail.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
bash "$root/tools/install-deps.sh"

export VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
export VK_ICD_FILENAMES=$VK_DRIVER_FILES

status=0
bash "$root/tools/build.sh" "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BENCHMARKS=ON

mkdir -p "$root/build/logs"
later_log="$root/build/logs/later-builds.log"
(
    nice -n 10 bash "$root/tools/build.sh" "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug \
        -DKV_SANITIZE=address,undefined -DKV_BENCHMARKS=OFF
    nice -n 10 bash "$root/tools/fuzz.sh" build
) >"$later_log" 2>&1 &
later=$!

ctest --test-dir "$root/build/test" -j "$jobs" --output-on-failure || status=1

if ! wait "$later"; then
    tail -n 60 "$later_log"
    echo "[test] the sanitizer or fuzz build failed (log: $later_log)" >&2
    exit 1
fi
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$root/build/asan" -j "$jobs" --output-on-failure -LE no_sanitize || status=1
bash "$root/tools/fuzz.sh" 30 || status=1

exit $status
