#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures and builds Korvane PC into DIR.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$1"; shift
jobs="${JOBS:-$(nproc)}"
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
