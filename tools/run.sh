#!/usr/bin/env bash
# run.sh <disc.cue> [program arguments...]: installs what is missing, builds
# the program and runs it on the disc image.
# run.sh --generated-disc [europe|japan]: the same on the generated game disc,
# which is written into build/generated-disc/ first (again whenever its
# writer has changed).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/install-deps.sh"
bash "$root/tools/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF -DKV_BENCHMARKS=OFF >&2

if [ "${1:-}" = "--generated-disc" ]; then
    shift
    release=europe
    case "${1:-}" in
        europe|japan) release="$1"; shift ;;
        "") ;;
        *) echo "run.sh: --generated-disc takes europe or japan, not \"$1\"" >&2; exit 2 ;;
    esac
    # The disc writer lives with the tests' generated data: a build of its own
    # with the tests configured, of that one program only.
    tool_dir="$root/build/disc-tool"
    cmake -S "$root" -B "$tool_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=ON -DKV_BENCHMARKS=OFF >/dev/null
    cmake --build "$tool_dir" --target game_disc_tool -j "${JOBS:-$(nproc)}" >&2
    disc="$root/build/generated-disc"
    if [ ! -e "$disc/$release.cue" ] || [ "$tool_dir/game_disc_tool" -nt "$disc/$release.cue" ]; then
        echo "run.sh: writing the generated disc into $disc" >&2
        "$tool_dir/game_disc_tool" "$disc" >/dev/null
    fi
    set -- "$disc/$release.cue" "$@"
fi
exec "$root/build/release/korvane-pc" "$@"
