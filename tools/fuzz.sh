#!/usr/bin/env bash
# fuzz.sh [seconds | build]: builds the fuzz targets (tests/fuzz) in the
# sanitizer build, build/asan (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, the module objects the tests link compiled with
# the fuzzer's coverage; see tools/build.sh --sanitizers), and runs each
# target for the given time (default 30 seconds) on its seed corpus, up to
# FUZZ_JOBS targets at once (default: one a core; a target runs on one).
# Every target tests/fuzz/targets.cmake declares runs; one without a seed
# folder starts from nothing. Fails when a target finds a crash, a hang, a
# leak or a sanitizer report; the input that shows it is kept in
# build/asan/fuzz/findings/<target>/.
# FUZZ_TARGETS="cue gpu" runs only those targets; FUZZ_BUILD_DIR makes and
# uses a sanitizer build elsewhere (where only the fuzz targets are built);
# "build" only builds them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"
build="${FUZZ_BUILD_DIR:-$root/build/asan}"
runs="$build/fuzz"
cores="$(nproc)"
jobs="${FUZZ_JOBS:-$cores}"

bash "$root/tools/build.sh" --sanitizers --target kv_fuzz_all "$build"
[ "$seconds" = build ] && exit 0

targets="${FUZZ_TARGETS:-$(cat "$build/fuzz_targets.txt")}"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy
mkdir -p "$runs/logs"

# One target: its own growing corpus in build/asan/fuzz/corpus first (new
# inputs go there), the seeds second. The outer time-out catches a target that hangs
# outside an input.
run_one() {
    local t="$1"
    mkdir -p "$runs/corpus/$t" "$runs/findings/$t"
    local seeds=()
    [ -d "$root/tests/fuzz/corpus/$t" ] && seeds=("$root/tests/fuzz/corpus/$t")
    set +e
    timeout -k 10 $((seconds + 120)) "$build/fuzz_$t" \
        -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -close_fd_mask=3 \
        -print_final_stats=1 -artifact_prefix="$runs/findings/$t/" \
        "$runs/corpus/$t" "${seeds[@]}" >"$runs/logs/$t.log" 2>&1
    echo $? >"$runs/logs/$t.status"
}

status=0
for t in $targets; do
    [ -x "$build/fuzz_$t" ] || { echo "[fuzz] no target fuzz_$t" >&2; exit 1; }
    rm -f "$runs/logs/$t.status"
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run_one "$t" &
done
wait
for t in $targets; do
    if [ "$(cat "$runs/logs/$t.status" 2>/dev/null)" = 0 ]; then
        summary="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$runs/logs/$t.log" | tail -1 |
            sed -E 's/^#([0-9]+)[[:space:]]+DONE[[:space:]]+(cov: [0-9]+ ft: [0-9]+).*/\1 executions, \2/' || true)"
        printf '[fuzz] %-12s ok: %s\n' "$t" "$summary"
    else
        status=1
        printf '[fuzz] %-12s FOUND SOMETHING (log: %s)\n' "$t" "$runs/logs/$t.log"
        grep -E 'ERROR|SUMMARY|runtime error|Test unit written|differs|outside|stopped' "$runs/logs/$t.log" | head -20 || true
    fi
done
exit $status
