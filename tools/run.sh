#!/usr/bin/env bash
# run.sh <disc.cue>: installs what is missing, builds the program and runs it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/install-deps.sh"
bash "$root/tools/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF -DKV_BENCHMARKS=OFF >&2
exec "$root/build/release/korvane-pc" "$@"
