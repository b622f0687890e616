// The memory-card save format: the game's lasting state in one 8192-byte
// block behind the card's title frame (the entry record, the options, the
// garage's car list, three saved grand-prix records, the courses' reference
// splits, the two record tables and the player's emblem, with an image
// checksum), the three mark files of the emblem editor's work, and the
// grand-prix record's step from one race to the next. Card files are outside
// input: a loaded image is checked field by field before anything of it is
// used.
#pragma once

#include <stdint.h>

#include "game/core/game_words.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Save kinds: the game file for kinds below 16 and 48. */
enum {
    SAVE_KIND_MENU = 0,          /* the main menu's save and load */
    SAVE_KIND_RACE = 1,          /* save from a race's screens */
    SAVE_KIND_OTHER_PLAYER = 2,  /* load another player's data for a versus or link race */
    SAVE_KIND_GRAND_PRIX = 3,    /* grand-prix progress save */
    SAVE_KIND_GARAGE = 5,
    SAVE_KIND_MARK_VALUE = 16,   /* read only the value of a mark file */
    SAVE_KIND_MARK_FILE = 17,    /* a whole mark file */
    SAVE_KIND_HANDHELD = 32,     /* the handheld application, two blocks */
    SAVE_KIND_STARTUP = 48,      /* the start-up load of the game file */
};

/* The game file's image, European layout (byte offsets). */
enum {
    SAVE_BLOCK_BYTES = 8192,
    CARD_WORK_BYTES = 16384,         /* the work buffer holds the handheld application too */
    SAVE_HEADER_BYTES = 0x280,
    SAVE_AT_ENTRY = 0x280,           /* the player's entry record, 124 bytes */
    SAVE_AT_OPTIONS = 0x2FC,         /* the options record, 64 bytes */
    SAVE_AT_GARAGE = 0x33C,          /* the garage's car list, 9 x 4 bytes */
    SAVE_AT_SLOTS = 0x360,           /* three grand-prix records of 44 bytes */
    SAVE_AT_SPLITS = 0x3E4,          /* reference split rows, 16 x 3 times */
    SAVE_AT_RECORDS_1 = 0x4A4,       /* the total-time record table */
    SAVE_AT_RECORDS_2 = 0x9A4,       /* the lap-time record table */
    SAVE_AT_EMBLEM = 0xEA4,          /* the player's emblem picture */
    SAVE_AT_SUM_WORD = 0x1AA0,       /* 0; the Japanese layout's own sum */
    SAVE_AT_CHECKSUM = 0x1AA4,
    SAVE_SUMMED_BYTES = 0x1AA0,      /* the words the checksum adds */
    /* The Japanese layout drops the options' language word: everything from
       the garage list to the checksum sits 4 bytes lower. */
    SAVE_JAPANESE_MOVED_BYTES = 5992,
    SAVE_JAPANESE_SHIFT = 4,
    /* A mark file: its value and the editor's two layers. */
    MARK_AT_VALUE = 0x280,
    MARK_AT_PICTURE_1 = 0x300,
    MARK_AT_PICTURE_2 = 0xB40,
    MARK_FILES = 3,
    /* The header's read-backs from VRAM as the game makes them. */
    SAVE_PALETTE_X = 592,
    SAVE_PALETTE_Y = 508,
    SAVE_ICON_X = 596,
    SAVE_ICON_Y = 472,
    /* Where a read of the three grand-prix records lands in the work buffer:
       256 bytes from file offset 768 at work buffer + 7936. */
    PROGRESS_READ_AT = 7936,
    PROGRESS_READ_OFFSET = 768,
    PROGRESS_READ_BYTES = 256,
    RECORD_TABLE_ENTRIES = 80,       /* course choice x 5 + rank */
    RECORD_RANKS = 5,
    GARAGE_BONUS_CAR = 359,          /* the car code of the garage's ninth place */
    SELECTION_LEVELS = 16,
};

/* One entry of a record table. */
typedef struct RecordEntry {
    char name[10];          /* up to 8 characters and a NUL */
    int16_t car_code;
    int32_t time;           /* milliseconds */
} RecordEntry;

/* The record tables, entry = course choice x 5 + rank (rank 0 the best;
   course choices 8..15 the reversed courses). */
extern RecordEntry total_record_table[RECORD_TABLE_ENTRIES];
extern RecordEntry lap_record_table[RECORD_TABLE_ENTRIES];

/* The save image buffer that the card access moves (the game file, a mark
   file or the handheld application). */
extern uint8_t card_work_buffer[CARD_WORK_BYTES];

/* The card dialog's words that the save format reads and fills: its slot
   cursor (the grand-prix record or mark file chosen, 0..2) and its working
   copy of the three grand-prix records. */
extern uint16_t card_slot_cursor;
extern SelectionRecord card_progress_copy[3];
/* The entrant whose data a load of another player's save is for: its bit 0
   the player (0 or 1), the whole word the link battle's position 0..3. */
extern int16_t entrant_cursor;
/* The versus mode's car lists, [player][list]; a load of another player's
   save fills the player's list 1. */
extern CarListEntry versus_car_lists[2][2][CAR_LIST_ENTRIES];
/* The link battle's car lists, [local player][page]; a load of another
   player's save fills the player's page 1. */
extern CarListEntry link_car_lists[2][2][CAR_LIST_ENTRIES];
/* The emblem editor's work as the mark files keep it: the value of each of
   the three files (-1 none), the current work's value and its two layers. */
extern int32_t mark_table[MARK_FILES];
extern int32_t mark_value;
extern EmblemRecord mark_pictures[2];
/* The backup of the player's emblem that the main menu and the name entry
   keep. */
extern EmblemRecord emblem_backup;

/* The garage's car list, the player's own cars: the second list of the
   selection screens' car table (read as the player's own cars by the time
   attack's other list, the versus and link screens and the extra trial).
   The first list keeps the cars the game starts with, car 39 of each maker
   in team and maker order, as the records screen reads it. */
extern CarListEntry *const garage_list;

/* Fills the 640-byte title frame at `buffer`: "SC", the icon flag and block
   count, the title, the palette and the colour icon read back from VRAM
   (the Japanese layout: three colour frames), and the monochrome icon. */
void card_make_header(uint8_t *buffer, const char *title, int32_t palette_x, int32_t palette_y, int32_t icon_x,
                      int32_t icon_y, const uint8_t *monochrome_icon);
/* The title and monochrome icon of a save kind's file (the mark files'
   by the dialog's slot cursor). */
const char *save_kind_title(int32_t kind);
const uint8_t *save_kind_icon(int32_t kind);
/* Fills the work buffer's image after its header for any kind but 32. */
void build_save_data(int32_t kind);
/* Checks and applies the loaded image in the work buffer: 1, or 0 (nothing
   applied, a log line naming the fault) for a wrong checksum or a field out
   of its range. */
int32_t apply_save_data(int32_t kind);
/* The music levels and the mono or stereo output from the options. */
void apply_sound_options(void);
/* The player's emblem into its backup, and back. */
void card_copy_block(void);
void copy_emblem_back(void);
/* The filled places of a nine-entry garage list: the index of the first
   empty entry (-1) among the first eight; with all eight filled 9 when the
   ninth holds the bonus car, else 8. */
int32_t count_slots(const CarListEntry *list);
/* Moves SelectionState on to its next level before a race set-up (a new
   record at level 0, with no place yet, when it holds none) and sets the
   selection words from it. */
void advance_progress(void);
/* The name of the first field of a grand-prix record that lies outside the
   range the game indexes with (level, place, opponent band, class, series,
   selection row), or null when every field is in range. */
const char *selection_record_fault(const SelectionRecord *record);
/* The 16-bit sum of a grand-prix record's halfwords but its sum. */
uint16_t selection_record_sum(const SelectionRecord *record);
/* The three grand-prix records read from the card (at their place in the
   work buffer) into the game's: a record whose sum or fields are wrong
   becomes empty; a failed read (read_ok 0) empties all three. */
void check_progress_slots(int32_t read_ok);
/* The Japanese layout's image conversion: on load, the sum check and the
   move back up with the current language word; after a build, the move
   down and the sum. Both do nothing in the European layout. */
void save_list_check(void);
void save_list_sum(void);

#ifdef __cplusplus
}
static_assert(sizeof(RecordEntry) == 16, "record table entry");
static_assert(SAVE_AT_ENTRY + sizeof(EntryRecord) == SAVE_AT_OPTIONS &&
                  SAVE_AT_OPTIONS + sizeof(GameOptions) == SAVE_AT_GARAGE &&
                  SAVE_AT_GARAGE + CAR_LIST_ENTRIES * sizeof(CarListEntry) == SAVE_AT_SLOTS &&
                  SAVE_AT_SLOTS + 3 * sizeof(SelectionRecord) == SAVE_AT_SPLITS &&
                  SAVE_AT_SPLITS + 16 * 3 * 4 == SAVE_AT_RECORDS_1 &&
                  SAVE_AT_RECORDS_1 + RECORD_TABLE_ENTRIES * sizeof(RecordEntry) == SAVE_AT_RECORDS_2 &&
                  SAVE_AT_RECORDS_2 + RECORD_TABLE_ENTRIES * sizeof(RecordEntry) == SAVE_AT_EMBLEM &&
                  SAVE_AT_EMBLEM + sizeof(EmblemRecord) <= SAVE_AT_SUM_WORD,
              "game file image");
static_assert(SAVE_AT_GARAGE + SAVE_JAPANESE_MOVED_BYTES == SAVE_AT_CHECKSUM, "Japanese layout move");
static_assert(MARK_AT_PICTURE_1 + sizeof(EmblemRecord) == MARK_AT_PICTURE_2 &&
                  MARK_AT_PICTURE_2 + sizeof(EmblemRecord) <= SAVE_BLOCK_BYTES,
              "mark file image");
#endif
