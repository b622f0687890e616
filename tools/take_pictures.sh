#!/usr/bin/env bash
# take_pictures.sh [BUILD]: takes the pictures of docs/pictures/ again on
# the generated disc a player gets (game_disc_tool's European disc, with the
# full-size course): the title, the main menu, the options menu, the time
# attack's course screen with its course map and its car screen, its race
# from the chase camera, from the car and paused on the pause panel, a time
# attack driven to its results and the record table after the card with its
# record is read, a versus race on the split screen, a grand prix race with
# the rear-view mirror open and a grand prix race's introduction from the
# fourth event on.
# The program runs headless from pad scripts that wait for the game's
# screens (its jobs) and for moments of its races (race frames), never for
# a count of fields that a slow machine changes. BUILD is a test build's
# folder (default build/test, as `bash tools/test.sh` or a build of the
# targets korvane-pc and game_disc_tool leaves it). The settings menu over
# the title is drawn by the window's GPU layer, which a headless run has
# not: docs/pictures/settings_overlay.png is taken in a window.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build/test}" && pwd)"
for program in korvane-pc game_disc_tool; do
    [ -x "$build/$program" ] || { echo "take_pictures.sh: no $build/$program; build it first" >&2; exit 2; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/game_disc_tool" "$work/disc" >/dev/null

# run NAME SCRIPT [CARD]: the program on the European disc with the pad
# script, its captures into $work/NAME; the files of the folder CARD on the
# memory card in the first port.
run() {
    local out="$work/$1"
    mkdir -p "$out/bu00"
    [ $# -lt 3 ] || cp "$3"/* "$out/bu00/"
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

# down N: N steps of the cursor down a menu column, ten fields apart.
down() {
    local i
    for ((i = 0; i < $1; i++)); do printf 'press down\nwait 10\n'; done
}

# On the card screen (job 1.72) with the cursor on its item to save: the
# item taken, the question's YES (left of NO) confirmed, the save let
# finish, and the run's end.
save_and_quit='press circle
wait 300
press left
wait 10
press circle
wait 300
quit
'

# The title once its logo has slid up, the main menu after START (the
# cursor's item lit), and the options menu (the mode column's seventh item).
run menus 'until 1.4 900
wait 400
capture title
press start
wait 150
capture main_menu
'"$(down 6)"'
press circle
until 2.2 600
wait 150
capture options
quit
'

# The main menu's time attack, the course screen, the car screen with the
# first car, the race's loading (the tests' time attack scenario's steps).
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
wait 60
capture car
wait 40
press circle
'
for i in $(seq 5); do to_the_race+='wait 100
press circle
'; done
to_the_race+='until 1.53 2000
'
# After the start orbit and the signal (the race is under way from its
# frame 175 or so), the in-car view; then the view button and the first
# straight at full throttle behind the car; there the race paused, the
# pause panel open on its first row.
run time_attack "${to_the_race}until race 2.257 600
capture in_car
press triangle
until race 2.361 600 cross
capture chase
press start
wait 20
capture paused
quit
"
grep -q '^pause 1 0 ' "$work/time_attack/paused.txt" ||
    { echo "take_pictures.sh: the race was not paused on the panel's first row at its capture" >&2; exit 1; }

# The time attack's three laps driven out. Each step holds its buttons
# until the race frame it names (the race's own clock, 25 frames a second,
# which the game's state gives whatever the machine's speed), as
# `tools/find_drive.py` finds them on course 0 of this disc (run it again
# when the race or the course changes and this run stops on the way).
# Then to the line at full throttle, the replay after the race left with
# START, and the results; their record steps confirmed, the results'
# second line goes to the course screen, whose second item saves the
# record to the card in port 1. A step is FRAME:BUTTONS, its buttons
# joined by '+'.
drive='
250:cross 400:cross+left 450:cross+right 550:cross+left 600:cross 650:cross+left 700:cross+right 750:cross
800:cross+left 900:cross 1050:cross+right 1100:cross 1350:cross+left 1450:cross 1500:cross+left 1550:cross
1600:cross+left 1650:cross+right 1700:cross+left 1800:cross 1900:cross+left 2100:cross+right 2300:cross+left 2350:cross
2400:cross+left 2500:cross 2600:cross+left 2650:cross+right 2750:cross 2800:cross+left 2850:cross+right 2950:cross+left
3000:cross 3200:cross+right 3250:cross 3500:cross+left 3550:cross+right 3650:cross+left 3700:cross 3750:cross+left
3800:cross+right 3900:cross+left 4000:cross 4200:cross+right 4350:cross+left 4450:cross 4550:cross+left 4600:cross
4650:cross+left 4700:cross 4800:cross+left 4850:cross+right 4900:cross+left 4950:cross 5000:cross+right 5100:cross+left
5200:cross 5350:cross+right 5400:cross 5450:cross+right 5700:cross+left 5800:cross 5900:cross+left 5950:cross
6000:cross+right 6150:cross+left 6400:cross+right 6500:cross+left
'
race_to_results="$to_the_race"
for step in $drive; do
    buttons="${step#*:}"
    race_to_results+="until race 2.${step%%:*} 3000 ${buttons//+/ }
"
done
run results "${race_to_results}until 1.22 3000 cross
wait 100
press start
wait 20
press circle
until 1.54 3000
wait 200
capture results
press circle
wait 100
press circle
wait 100
press circle
wait 100
press down
wait 10
press circle
until 1.50 1000
wait 100
press down
wait 10
press circle
until 1.72 600
wait 100
${save_and_quit}"
saved=("$work/results/bu00"/*)
[ -f "${saved[0]}" ] || { echo "take_pictures.sh: the time attack's record was not saved" >&2; exit 1; }
# The record table (records, the mode column's fifth item; its second
# line, the lap records) on that card, which the start-up reads.
run records 'until 1.4 900
wait 30
press start
wait 60
'"$(down 4)"'
press circle
until 1.74 600
wait 150
press down
wait 10
press circle
until 1.75 600
wait 150
press circle
wait 150
capture records
quit
' "$work/results/bu00"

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
until race 2.511 900
press triangle 2:triangle
until race 2.590 600 cross 2:cross
capture versus
quit
"

# The grand prix (the mode column's first item) on a new record: its
# opening show left with START, the team choice, the notices, the new car,
# the entry lobby and the information screen before the first race. The
# race opens in the in-car view, whose rear-view mirror slides open once
# the race is under way: away from the grid and into the first bend, the
# mirror open.
grand_prix='until 1.4 900
wait 30
press start
wait 60
press circle
until 0.2 600
wait 60
press start
until 1.8 900
wait 100
'
for i in $(seq 11); do grand_prix+='press circle
wait 100
'; done
run grand_prix "${grand_prix}until 1.18 600
wait 100
press circle
until 1.47 1000
until race 2.250 3000 cross
until race 2.310 3000 cross left
until race 2.420 3000 cross
capture mirror
quit
"
grep -q '^mirror 18$' "$work/grand_prix/mirror.txt" ||
    { echo "take_pictures.sh: the rear-view mirror was not open at its capture" >&2; exit 1; }

# From the fourth event on a grand prix race opens with the course's keyed
# introduction round the start line. A game file saved from the main
# menu's card item (its sixth item) gets a first grand prix record that
# stands after the fifth event (first in the five, team 2's car of maker 0,
# no new car to present) and is sealed again; the main menu's grand prix
# continues that record to the sixth event's race, whose introduction is
# captured a little after it has faded in.
run card 'until 1.4 900
wait 30
press start
wait 60
'"$(down 5)"'
press circle
until 1.72 600
wait 100
press up
wait 10
press up
wait 10
press up
wait 10
'"$save_and_quit"
card=("$work/card/bu00"/*)
[ ${#card[@]} -eq 1 ] && [ -f "${card[0]}" ] || { echo "take_pictures.sh: no game file saved to the card" >&2; exit 1; }
python3 - "${card[0]}" <<'PYTHON'
import struct, sys
# The European game file: three grand prix records of 44 bytes from 0x360,
# each with the 16-bit sum of its other halfwords at its byte 16; at 0x1AA4
# the file's checksum, the 32-bit sum of the words before it.
path = sys.argv[1]
image = bytearray(open(path, 'rb').read())
record = bytearray(44)
record[0:8] = bytes([0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF])      # the place reached per event, 0 the first
record[8:16] = bytes([3] * 8)                               # continues
record[21] = 2                                              # level class
record[23] = 4                                              # level: the fifth event, cleared
record[25] = 1                                              # last place
struct.pack_into('<H', record, 26, 4)                       # panel state: cleared
record[28] = 2                                              # the player's row: team 2, maker 0, car 0
struct.pack_into('<H', record, 16, sum(struct.unpack('<22H', bytes(record))) & 0xFFFF)
image[0x360:0x360 + 44] = record
words = struct.unpack('<%dI' % (0x1AA4 // 4), bytes(image[:0x1AA4]))
struct.pack_into('<I', image, 0x1AA4, sum(words) & 0xFFFFFFFF)
open(path, 'wb').write(image)
PYTHON
run intro 'until 1.4 900
wait 30
press start
wait 60
press circle
until 1.6 600
wait 100
press circle
until 1.14 600
wait 150
press circle
until 1.47 8000 circle every 60
until race 0.60 300
capture intro
quit
' "$work/card/bu00"
# The capture's state: the keyed introduction (kind 1), not the camera's
# close-in that a record before the fourth event gets.
grep -q '^intro 1 ' "$work/intro/intro.txt" ||
    { echo "take_pictures.sh: the grand prix race opened without its keyed introduction" >&2; exit 1; }

pictures="$root/docs/pictures"
cp "$work/menus/title.png" "$pictures/title.png"
cp "$work/menus/main_menu.png" "$pictures/main_menu.png"
cp "$work/menus/options.png" "$pictures/options_menu.png"
cp "$work/time_attack/course.png" "$pictures/time_attack_course.png"
cp "$work/time_attack/car.png" "$pictures/time_attack_car.png"
cp "$work/time_attack/in_car.png" "$pictures/race_in_car.png"
cp "$work/time_attack/chase.png" "$pictures/race_chase.png"
cp "$work/time_attack/paused.png" "$pictures/race_paused.png"
cp "$work/results/results.png" "$pictures/results.png"
cp "$work/records/records.png" "$pictures/record_table.png"
cp "$work/versus/versus.png" "$pictures/race_versus.png"
cp "$work/grand_prix/mirror.png" "$pictures/race_mirror.png"
cp "$work/intro/intro.png" "$pictures/race_intro.png"
echo "docs/pictures/: every picture but settings_overlay.png taken again"
