#!/usr/bin/env bash
# run.sh <disc.cue> [program arguments...]: installs what is missing, builds
# the program and runs it on the disc image.
# run.sh --generated-disc [europe|japan]: the same on the generated game disc,
# which is written into build/generated-disc/ first (again whenever its
# writer has changed).
#
# The install and build steps run only when something is missing or has
# changed since they last succeeded (stamps in build/stamps/): the install
# scripts, the package database, the SDL3 build in /usr/local, the sources.
# A run with nothing changed starts the program at once and runs no package
# tool. Looking for a newer SDL3 source is the install step of tools/test.sh,
# or of `bash tools/install-deps.sh` run by hand; never of a run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
stamps="$root/build/stamps"
jobs="${JOBS:-$(nproc)}"

# What the install step answers for: its scripts, the packages installed
# (the package database's size and time) and the SDL3 build.
install_state() {
    {
        cat "$root/tools/install-deps.sh" "$root/tools/install-sdl3.sh"
        stat -c '%n %s %Y' /var/lib/dpkg/status /usr/local/share/sdl3-debian-source/version \
            /usr/local/lib/pkgconfig/sdl3.pc 2>&1
        cat /usr/local/share/sdl3-debian-source/version 2>/dev/null || true
    } | sha256sum | cut -d' ' -f1
}
# What a build answers for: every file the build reads (names, sizes,
# times), and what it was installed against.
source_state() {
    {
        (cd "$root" && find CMakeLists.txt THIRD_PARTY_NOTICES.txt cmake frontend game sdk src tests tools \
            -type f -printf '%p %s %T@\n' | LC_ALL=C sort)
        cat "$stamps/install" 2>/dev/null || true
    } | sha256sum | cut -d' ' -f1
}
# up_to_date NAME STATE [FILE]: whether stamp NAME holds STATE (and FILE is there).
up_to_date() { [ "$(cat "$stamps/$1" 2>/dev/null)" = "$2" ] && { [ -z "${3:-}" ] || [ -e "$3" ]; }; }
stamp() { mkdir -p "$stamps" && printf '%s\n' "$2" > "$stamps/$1"; }

state="$(install_state)"
if ! up_to_date install "$state" /usr/local/lib/pkgconfig/sdl3.pc; then
    bash "$root/tools/install-deps.sh" --missing-only
    stamp install "$(install_state)"
fi

sources="$(source_state)"
if ! up_to_date release "$sources" "$root/build/release/korvane-pc"; then
    bash "$root/tools/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF -DKV_BENCHMARKS=OFF >&2
    stamp release "$sources"
fi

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
    if ! up_to_date disc-tool "$sources" "$tool_dir/game_disc_tool"; then
        cmake -S "$root" -B "$tool_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=ON -DKV_BENCHMARKS=OFF >/dev/null
        cmake --build "$tool_dir" --target game_disc_tool -j "$jobs" >&2
        stamp disc-tool "$sources"
    fi
    disc="$root/build/generated-disc"
    if [ ! -e "$disc/$release.cue" ] || [ "$tool_dir/game_disc_tool" -nt "$disc/$release.cue" ]; then
        echo "run.sh: writing the generated disc into $disc" >&2
        "$tool_dir/game_disc_tool" "$disc" >/dev/null
    fi
    set -- "$disc/$release.cue" "$@"
fi
exec "$root/build/release/korvane-pc" "$@"
