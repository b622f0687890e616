// Race set-up: which car records race and in which order, each driven car's
// record from its car package, the grid of a grand prix, the pads and the
// mirror at the start, the course view's constants, and the race music that
// the loading job chooses before a race.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    GAME_KINDS = 7,            /* GameModeType 0..6 */
    GRID_TEAMS = 4,            /* byte 0 of a selection row: the team 0..3 */
    GP_TRACK_COURSES = 8,      /* entries of a grand-prix track table */
    GEAR_ENTRY_BYTES = 60,
    CAR_SPEC_GEAR_TABLE = 456, /* where a car data record's gear table starts */
    CAR_SPEC_LIMIT = 478,      /* the car data's 16-bit limit word */
    SPECIAL_CAR_TEAM = 2,      /* the special car: team 2, maker 0, car 39 */
    SPECIAL_CAR_MAKER = 0,
    SPECIAL_CAR = 39,
    SPECIAL_CAR_TRACK = 15,
    MUSIC_TRACK_BASE = 11,     /* the music track word is the track number + 11 */
    WORD_TEXT_CENTRE = 160,
};

/* The game kind that indexes the per-kind tables: kinds outside 0..6 (a
   replay or the link can carry any value) count as kind 0, with a warning. */
int32_t race_kind_index(void);

/* Grid order by the player's team: bytes 0 of selection rows 1 to 7. */
extern const uint8_t grid_order_table[GRID_TEAMS][7];
/* Each team's default maker. */
extern const uint8_t default_makers[GRID_TEAMS];
/* The grand prix's track tables: per team, per course the track number - 1. */
extern const uint8_t gp_track_tables[GRID_TEAMS][GP_TRACK_COURSES];

/* Set by race_init: 0 at each set-up; the race's counter of set-ups since. */
extern int32_t race_counter;

/* The race music words, shared with the race loading screen. */
typedef struct RaceMusicWords {
    int32_t info_index;        /* init_soundtrack's arguments */
    int32_t sub_index;
    int32_t exit_countdown;    /* -1 while loading */
    int32_t idle_counter;
    int32_t selector;          /* 0 no change yet, 1 changed, -1 no selector */
    int32_t music_track;       /* the music the race starts: track number + 11 */
} RaceMusicWords;
extern RaceMusicWords race_music;

/* A word-sprite text: {x, y, then pairs (code, extra step)} ended by a
   negative code. */
typedef int16_t WordText;

void race_init(int32_t kind);
/* Fills race_cars and NumCars for a kind of race and resets the first
   NumCars order slots. */
void init_car_slots(int32_t kind);
void setup_car_record(car_record *car, int32_t slot, int32_t grid_index);
/* Converts a car data record's gear table in place (count, then count + 1 entries
   of 60 bytes) and answers the drive force limit from the last entry; a
   negative count changes nothing and answers `unchanged`. `room` is the bytes
   from the table's start that belong to the record (0: not known, not
   checked); a count whose entries would pass them ends the program with a
   message naming the car of race slot `slot`. */
int32_t convert_gear_table(uint8_t *table, int32_t unchanged, uint32_t room, int32_t slot);
void init_track_grid(void);
void init_race_pads(void);
void init_course_view(void);
int32_t init_mirror(void);
void reset_race_context_words(void);
void init_soundtrack(int32_t info_index, int32_t sub_index);
/* Centres a word-sprite text at x = 160 - its width / 2. */
void centre_word_text(WordText *text, int32_t japanese, int32_t font);

/* The rear-view mirror's start words and its vertical slide in pixels (-36
   closed, 18 open), which the mirror's view adds to its top and bottom. */
extern int32_t mirror_switch;
extern int32_t mirror_started;
extern int32_t mirror_offset;

#ifdef __cplusplus
}
#endif
