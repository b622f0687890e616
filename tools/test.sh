#!/usr/bin/env bash
# test.sh: installs what is missing, builds and runs every test: once in an
# optimised build with debug information, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs every fuzz target for 30 seconds.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
bash "$root/tools/install-deps.sh"

export VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
export VK_ICD_FILENAMES=$VK_DRIVER_FILES

status=0
bash "$root/tools/build.sh" "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BENCHMARKS=ON
ctest --test-dir "$root/build/test" -j "$jobs" --output-on-failure || status=1

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
bash "$root/tools/build.sh" "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=address,undefined -DKV_BENCHMARKS=OFF
ctest --test-dir "$root/build/asan" -j "$jobs" --output-on-failure -LE no_sanitize || status=1
bash "$root/tools/fuzz.sh" 30 || status=1

exit $status
