#!/usr/bin/env bash
# take_pictures.sh [BUILD]: takes the course pictures of docs/pictures/
# again on the generated disc a player gets (game_disc_tool's European disc,
# with the full-size course): the time attack's course screen with its
# course map, its race from the chase camera and from the car, and a versus
# race on the split screen. The
# program runs headless from a pad script that waits for the game's screens
# (its jobs), never for a count of fields that a slow machine changes.
# BUILD is a test build's folder (default build/test, as
# `bash tools/test.sh` or a build of the targets korvane-pc and
# game_disc_tool leaves it). The other pictures show no course: they are the
# same on the tests' disc.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build/test}" && pwd)"
for program in korvane-pc game_disc_tool; do
    [ -x "$build/$program" ] || { echo "take_pictures.sh: no $build/$program; build it first" >&2; exit 2; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/game_disc_tool" "$work/disc" >/dev/null

# run NAME SCRIPT: the program on the European disc with the pad script, its
# captures into $work/NAME.
run() {
    local out="$work/$1"
    mkdir -p "$out/bu00"
    printf '%s' "$2" > "$out/script.txt"
    if ! (cd "$out" && env -u KV7_DISC -u KV7_VIDEO -u KV7_LINK -u NUBO_AUDIO_CLOCK -u NUBO_HEADLESS_PACED \
            -u KV7_SETTINGS_SCRIPT -u KV7_FRAME_HASHES NUBO_HEADLESS=1 SDL_VIDEO_DRIVER=offscreen \
            SDL_AUDIO_DRIVER=dummy KV7_CONFIG_HOME="$out" KV7_PAD_SCRIPT="$out/script.txt" KV7_CAPTURE_DIR="$out" \
            "$build/korvane-pc" "$work/disc/europe.cue" > "$out/log.txt" 2>&1); then
        echo "take_pictures.sh: the run for $1 failed:" >&2
        tail -20 "$out/log.txt" >&2
        exit 1
    fi
}

# The main menu's time attack, the course screen, the first car, the race's
# loading and start (the tests' time attack scenario's steps).
to_the_race='until 1.4 900
wait 30
press start
wait 60
press down
wait 10
press circle
until 1.50 600
wait 60
capture course
press circle
until 1.51 600
'
for i in $(seq 6); do to_the_race+='wait 100
press circle
'; done
to_the_race+='until 1.53 2000
wait 300
'
# After the start orbit and the signal, the in-car view; then the view
# button and the first straight at full throttle behind the car.
run time_attack "${to_the_race}wait 100
capture in_car
press triangle
hold cross 200
capture chase
quit
"
# Versus (the main menu's third item): both players confirm their cars, the
# course, laps and computer cars; both to the chase view once the race is
# under way, and down the first straight.
versus='until 1.4 900
wait 30
press start
wait 60
press down
wait 10
press down
wait 10
press circle
until 1.55 900
'
for i in $(seq 16); do versus+='wait 80
press circle 2:circle
'; done
run versus "${versus}until 1.38 900
wait 400
press triangle 2:triangle
hold cross 2:cross 150
capture versus
quit
"
cp "$work/time_attack/course.png" "$root/docs/pictures/time_attack_course.png"
cp "$work/time_attack/in_car.png" "$root/docs/pictures/race_in_car.png"
cp "$work/time_attack/chase.png" "$root/docs/pictures/race_chase.png"
cp "$work/versus/versus.png" "$root/docs/pictures/race_versus.png"
echo "docs/pictures/: time_attack_course.png, race_in_car.png, race_chase.png and race_versus.png taken again"
