// Scripted play for unattended runs: a small text file (KV7_PAD_SCRIPT) that
// drives the controllers field by field through the host controller path,
// waits for the game to reach a screen (a job pair), captures the displayed
// picture as PNG files at named points and ends the run; with KV7_FRAME_HASHES
// the CPU rasterizer's VRAM is hashed after every field, one line a field.
//
// A script holds one command a line ('#' starts a comment):
//   wait N                      N fields with nothing pressed
//   press BUTTON...             the buttons down 4 fields, then up 4 fields
//   hold BUTTON... N            the buttons down N fields
//   until MODE.STATE [N] [BUTTON...] [every K]
//                               until the job pair is MODE.STATE (at most N
//                               fields, 3000 when not given; the run ends with
//                               status 3 after that), the buttons held meanwhile
//                               or, with "every K", pressed again and again:
//                               down for the first half of every K fields
//   until race PHASE.FRAME [N] [BUTTON...] [every K]
//                               the same, until the race's phase is PHASE and
//                               the job's frame counter (the start signal's
//                               count) is at least FRAME: a moment of the race
//                               however many fields a slow machine takes
//   capture NAME                NAME.png of the displayed picture (letters,
//                               digits, '-' and '_'), in KV7_CAPTURE_DIR or
//                               the working folder
//   settings KEY...             the settings menu's keys (up down left right
//                               tab enter escape backspace; escape opens it),
//                               the first at the next present, each next one
//                               PLAY_SETTINGS_GAP presents later (the game is
//                               paused while the menu is open); a headless
//                               run whose script has such lines has the
//                               menu without KV7_SETTINGS_SCRIPT (a run
//                               without the menu ends with status 3)
//   screens                     from here on, a capture of every screen the
//                               run enters, once it has come to rest (see
//                               below), named screen-NNN-M_S (NNN the
//                               visit's number from 001, M.S its job pair)
//   quit                        an orderly end of the program (status 0)
// A screen is at rest once its picture has stayed calm (at most
// PLAY_SCREEN_CALM pixels changed from one field to the next) for PLAY_SCREEN_REST
// fields after a change of job, the menus' frame not opening and their
// background colour not blending, and it shows a picture that was on
// display already in the last PLAY_SCREEN_REPEAT fields: a fade, a wipe or
// a slide (which never shows a picture twice) is over, while a blinking
// cursor or a pulsing word does not hold the capture back. A
// screen that does not come to rest in PLAY_SCREEN_LATEST fields is
// captured then (the log says so); one left before either is not captured
// (the log says so). A screen that changes more than calmly after its
// capture (a page turned, a panel opened, a race paused) is captured again
// once at rest, as a visit of its own, up to PLAY_SCREEN_STAGES times a job.
// A press or hold of the first controller's buttons on a screen captured
// at rest is reported once the screen is left ("job changed") or after
// PLAY_SCREEN_REACT fields (how many pixels differ from the picture at the
// press): the log line "play: field F press BUTTONS on screen N: ...".
// A count of fields is the console's time. Where the fields come from a
// real clock (a window, or a paced headless run, not emulated time), a
// machine too busy for the game's pace makes the game fall behind: the clock
// then hands over the fields it missed at once, with no frame of the game
// between them, and a press or a wait counted in those fields would be over
// before the game saw it. So such a field, one that comes less than
// PLAY_LATE_GAP_US after the field before it, counts only toward the slow
// limit: a step ends after its count of the other fields, or after
// PLAY_SLOW_FACTOR times its count of all fields.
// While the script has steps left, the run's log has a line
// "play: field N" every PLAY_PROGRESS_FIELDS fields, or at the first field
// after PLAY_PROGRESS_US microseconds without one (besides the lines of the
// screens entered, "play: field N job M.S"): whoever watches an unattended
// run tells one that advances, however slowly, from one that hangs. Once
// the script is over the lines stop: the run is to end.
// Buttons: l2 r2 l1 r1 triangle circle cross square select l3 r3 start up
// right down left; "2:" before a name means the second controller. A port
// that the script names is present even with no gamepad or keyboard.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    PLAY_STEPS_MAX = 32768,
    PLAY_NAME_MAX = 48,
    PLAY_UNTIL_FIELDS = 3000,
    PLAY_PRESS_FIELDS = 4,
    PLAY_LATE_GAP_US = 4000,
    PLAY_SLOW_FACTOR = 8,
    PLAY_KEYS_MAX = 16,
    PLAY_SETTINGS_GAP = 10,
    PLAY_SCREEN_CALM = 256,
    PLAY_SCREEN_REST = 12,
    PLAY_SCREEN_LATEST = 150,
    PLAY_SCREEN_REACT = 40,
    PLAY_SCREEN_STAGES = 8,
    PLAY_SCREEN_REPEAT = 256,
    PLAY_PROGRESS_FIELDS = 250,
    PLAY_PROGRESS_US = 1000000,
};

enum PlayOp : uint8_t { PLAY_HOLD, PLAY_UNTIL, PLAY_CAPTURE, PLAY_SETTINGS, PLAY_SCREENS, PLAY_QUIT };

struct PlayStep {
    PlayOp op;
    uint16_t mode, state;        // PLAY_UNTIL's job pair, or race phase and frame
    bool race;                   // PLAY_UNTIL: the race's phase and frame, not a job pair
    int32_t fields;              // PLAY_HOLD: fields held; PLAY_UNTIL: the most fields waited
    int32_t every;               // PLAY_UNTIL: the buttons' period when they are pressed again and again
    uint32_t buttons[2];         // per port, bit order of the host input (L2 first)
    char name[PLAY_NAME_MAX];    // PLAY_CAPTURE
    int32_t keys[PLAY_KEYS_MAX]; // PLAY_SETTINGS: scancodes, `fields` of them
    int32_t line;                // in the script, for messages
};

struct PlayScript {
    PlayStep steps[PLAY_STEPS_MAX];
    int32_t count;
    bool ports[2];               // the ports the script names
};

// Reads a script's text into `script`; 0, or -1 with a message naming the
// line in `error`.
int32_t play_script_parse(const char *text, PlayScript *script, char *error, size_t error_size);

// The clock that tells a late field (microseconds; null: the host's), for
// tests.
void play_script_set_clock(uint64_t (*now_us)(void));

// Start-up: reads KV7_PAD_SCRIPT and KV7_FRAME_HASHES (nothing when neither
// is set) and puts the script into the controllers' path; 0, or -1 after
// logging why (a file that cannot be read or a bad line).
int32_t play_script_install(void);

// Whether the installed script has settings lines (start-up then puts the
// settings menu in place in a headless run as well).
int32_t play_script_has_settings(void);
