#!/usr/bin/env bash
# build.sh [--sanitizers] [--target NAME] DIR [cmake options...]: configures
# and builds Korvane PC into DIR (only NAME with --target).
# --sanitizers: the sanitizer build, the one tools/test.sh and tools/fuzz.sh
# share: clang, a debug build (at -O1, with line tables only) under
# AddressSanitizer and UndefinedBehaviorSanitizer, with the tests and the
# fuzz targets of tests/fuzz, no benchmarks.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset=()
target=()
while [ $# -gt 0 ]; do
    case "$1" in
        --sanitizers)
            preset=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                -DKV_SANITIZE=address,undefined -DKV_FUZZ=ON -DKV_BENCHMARKS=OFF
                -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
            shift ;;
        --target) target=(--target "$2"); shift 2 ;;
        *) break ;;
    esac
done
dir="$1"; shift
jobs="${JOBS:-$(nproc)}"
# A sanitizer build configured with gcc before it moved to clang starts
# afresh: CMake keeps a folder's compiler.
if [ ${#preset[@]} -gt 0 ] && [ -f "$dir/CMakeCache.txt" ] &&
    ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
cmake -S "$root" -B "$dir" -G Ninja "${preset[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$jobs" "${target[@]}"
