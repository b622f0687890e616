// The game's records and words that live across screens, that the mode
// modules share and that the saves and replays keep under these names: the
// game kind, laps, course, the player's selection and progress records, the
// options, the player's entry record and names, the emblem pictures and the
// selection screens' car lists.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The player's grand-prix progress and selection (44 bytes); the current
   record and three saved copies. */
typedef struct SelectionRecord {
    uint8_t places[8];      /* place reached per level; 0xFF not raced */
    int8_t continues[8];    /* 3 each in a new record */
    uint16_t sum;           /* 16-bit sum of the other 21 halfwords */
    uint8_t series;
    uint8_t series_count;
    uint8_t opponent_band;
    uint8_t level_class;    /* level / 2, at most 2 */
    uint8_t progress22;
    int8_t level;           /* the stage 0..15; -1 (255) an empty record */
    uint8_t entry_copy;     /* a copy of byte 0x61 of the player's entry record */
    uint8_t last_place;
    uint16_t panel_state;   /* 4 cleared, 5 failed */
    uint8_t rows[4][4];     /* the player's selection row, then three saved rows */
} SelectionRecord;

enum { SELECTION_EMPTY = -1 }; /* the level byte of a record that holds nothing */

/* The player's entry record (124 bytes), also stored in the save file. */
typedef struct EntryRecord {
    char name[12];          /* the entry name, NUL-terminated */
    uint32_t courses_reached;
    uint32_t progress[16];  /* word 4 x team + maker: bit c for each car c won */
    int32_t bonus_car;
    uint32_t flags;
    uint8_t team_flags[4];
    uint8_t maker_flags[4]; /* per maker: 1 once its extra-trial challenge was won */
    uint8_t series_counters[12];
    uint8_t results[4][4];  /* four result slots of one selection row each */
} EntryRecord;

/* The Twirlon settings of one port. */
typedef struct TwirlonSettings {
    int16_t centre, base_i, base_ii, base_l;
    int16_t play;           /* dead-zone setting 0..3 */
    int16_t range;          /* 0..3 */
    int16_t layout;         /* 0..7 */
    int16_t spare;
} TwirlonSettings;

/* The options record (64 bytes), saved with the game. */
typedef struct GameOptions {
    struct {
        int16_t layout;     /* pad button layout 0..7 */
        int16_t vibration_off;
    } pad[2];
    TwirlonSettings twirlon[2];
    int8_t dialon[2][4];    /* dead zone, range, force, layout */
    uint8_t music_volume;   /* 0..16 */
    uint8_t effect_volume;  /* 0..16 */
    int16_t mono;
    int32_t screen_x;
    int32_t screen_y;
    int32_t language;
} GameOptions;

/* An emblem picture: a 4-bit TIM image of 64 x 64 pixels with its CLUT. */
typedef struct EmblemRecord {
    uint32_t id;            /* 0x10 */
    uint32_t flags;         /* 8: 4-bit pixels with a CLUT */
    uint32_t clut_bytes;    /* 44 */
    int16_t clut_x, clut_y, clut_width, clut_height;
    uint16_t colours[16];
    uint32_t pixel_bytes;   /* 2060 */
    int16_t x, y, width, height;
    uint8_t pixels[2048];
} EmblemRecord;

/* One entry of a selection screen's car list. */
typedef struct CarListEntry {
    int16_t code;           /* car code; -1 ends the list */
    uint8_t option;
    uint8_t car_class;
} CarListEntry;

enum { CAR_LIST_ENTRIES = 9 };

extern uint16_t GameModeType;       /* 0 time attack, 1 grand prix, 2 and 3 versus, 4 link battle,
                                       5 attract race, 6 extra trial */
extern int32_t NumLaps;
/* The versus computer cars' level 0..3 (the row of the computer car table). */
extern int32_t computer_level;
extern int16_t CourseIndex;         /* 0..7, 8 the epilogue */
extern int16_t ReverseCourse;
extern int32_t ScreenFrame;         /* frame counter of the current screen or race */
extern uint16_t SelectedTeamIndex;  /* the chosen racing team 0..3 (the team choice's cursor) */
extern uint16_t SelectedMakerIndex; /* the chosen maker 0..3 (the maker choice's cursor) */
/* The progress slot 0..2 under the cursor of the grand prix's slot choice. */
extern int16_t slot_cursor;
extern int16_t SelectedCourseChoice; /* course choice 0..15; above 7 the course runs reversed */
extern int16_t SelectedCarIndex;    /* the chosen car 0..39 of the team and maker */
extern int16_t car_variant;         /* the grand-prix car's variant, shown + 1 by the entry screen */
extern SelectionRecord SelectionState;
extern SelectionRecord progress_slots[3];
extern GameOptions game_options;
extern EntryRecord player_entry;
/* The picture gallery: one unlock byte per picture 0..8 (0 locked, else the
   value the gallery shows with it). */
extern uint8_t gallery_unlocks[9];
/* Set once every car of the grand prix is won: the race music's last track
   becomes choosable. */
extern int32_t all_complete_flag;
extern char name_slots[4][12];
extern EmblemRecord CustomEmblemBuffers[2];
extern EmblemRecord garage_emblem;  /* the garage's third picture */
extern EmblemRecord *emblem_picture;
extern CarListEntry selection_car_table[4][CAR_LIST_ENTRIES];
/* The teams' long names, their initials and the makers' names, 0..3. */
extern const char *const *team_names;
extern const char *const *team_initials;
extern const char *const *maker_names;

/* Words of other families that the start-up and the screen layouts reset. */
extern int16_t link_side;           /* this console's link side; -1 without a link */
extern uint16_t message_panel_kind; /* which message texts the screens load */
extern uint16_t menu_mode;          /* the main menu's chosen mode */
extern int32_t logo_counter;        /* the title's start-up logo frame counter */
extern int16_t report_window_word;  /* the screen word the standard bottom window clears */
extern int16_t screen_fade;         /* the menu jobs' shared fade counter; 0 or -1: no fade */
extern uint16_t load_script;        /* the transition hub's load script, then the set-up it names */
/* Per car slot 0..3: the car's colour set (0 its own colours, 1..16 colour
   choice 0..15) and its emblem (0 none, 1 the player's own, 2.. a picture of
   the emblem file). */
extern int16_t PlayerCourseChoices[4][2];
/* The race presentation state block; the sound layer's start-up clears it. */
enum { RACE_PRESENTATION_BYTES = 1536 };
extern uint8_t race_presentation_state[RACE_PRESENTATION_BYTES];

#ifdef __cplusplus
}
#include <stddef.h>
static_assert(sizeof(SelectionRecord) == 44 && offsetof(SelectionRecord, level) == 23 &&
                  offsetof(SelectionRecord, rows) == 28,
              "selection record");
static_assert(sizeof(EntryRecord) == 124 && offsetof(EntryRecord, bonus_car) == 80 &&
                  offsetof(EntryRecord, series_counters) == 96 && offsetof(EntryRecord, results) == 108,
              "entry record");
static_assert(sizeof(GameOptions) == 64 && offsetof(GameOptions, twirlon) == 8 &&
                  offsetof(GameOptions, dialon) == 40 && offsetof(GameOptions, music_volume) == 48 &&
                  offsetof(GameOptions, screen_y) == 56 && offsetof(GameOptions, language) == 60,
              "options record");
static_assert(sizeof(EmblemRecord) == 2112 && offsetof(EmblemRecord, pixel_bytes) == 52 &&
                  offsetof(EmblemRecord, pixels) == 64,
              "emblem picture");
static_assert(sizeof(CarListEntry) == 4, "car list entry");
#endif
