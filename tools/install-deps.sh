#!/usr/bin/env bash
# Installs what building and testing Korvane PC needs on Debian 12, as root.
# Quick and silent when everything is already there.
# install-deps.sh: also looks for a newer SDL3 source (the install step of
#   tools/test.sh; run it by hand to update SDL3).
# install-deps.sh --missing-only: installs only what is missing, SDL3 only
#   when it is not there at all (tools/run.sh).
set -euo pipefail

missing_only=0
case "${1:-}" in
    --missing-only) missing_only=1 ;;
    "") ;;
    *) printf 'install-deps.sh: unknown option "%s"\n' "$1" >&2; exit 2 ;;
esac

log() { printf '[install-deps] %s\n' "$*" >&2; }

PKGS="build-essential cmake ninja-build pkgconf git
 googletest libgtest-dev libgmock-dev libbenchmark-dev
 libstb-dev libwebp-dev fonts-dejavu-core
 glslang-tools mesa-vulkan-drivers vulkan-tools xvfb xauth x11-apps
 clang libclang-rt-14-dev lld
 python3"

SUDO=""
if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null 2>&1 || { log "run as root (or install sudo)"; exit 1; }
    SUDO=sudo
fi

missing=""
for p in $PKGS; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
    log "installing:$missing"
    $SUDO apt-get update -q
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
fi

# SDL3 is built once from Debian's own source package and installed in /usr/local.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -r /usr/local/share/sdl3-debian-source/version ] && [ -e /usr/local/lib/pkgconfig/sdl3.pc ]; then
    [ "$missing_only" = 0 ] || exit 0
    # Already there: look for a newer source, but never fail the build for want of the archive.
    $SUDO bash "$here/install-sdl3.sh" >/tmp/korvane-install-sdl3.log 2>&1 \
        || log "SDL3 $(cat /usr/local/share/sdl3-debian-source/version) kept (newer source not reachable; see /tmp/korvane-install-sdl3.log)"
else
    $SUDO bash "$here/install-sdl3.sh"
fi
