// The screen loaders: the load scripts that the loading job runs one loader
// step at a time while it shows the loading screen, with the set-up routine
// that each script names; the loader steps themselves (mode modules, the
// race's course and cars, the menus' art, texts and messages, the race's
// sounds and scene, the title's front end, the icon sheets, the result
// screens' data, the pools, the emblem file); the loaders that jobs of the
// title, the menus and the modes call directly; and the front-end panel
// record with the message table that the help texts read.
//
// Every loader step is called once a frame and answers 0 while it works and
// 1 when it is done (load_grid_cars answers its own count in between); it
// keeps its progress in the loader state of game/core/pack_file.h. Every
// offset and count inside a loaded file is checked against the file's
// length before it is used: a damaged file ends the program with a message
// naming the file and the field.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/core/reloc.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    LOAD_SCRIPTS = 11,
    LOAD_STEPS = 12,
    SETUP_KINDS = 12,                 /* slot 0 is never named */
    PANEL_RECORD_BYTES = 856,
    PANEL_TEXTS_AT = 840,             /* the panel's texts are read from here on */
    PANEL_ENTRIES = 38,               /* panel entries 0..37 have picture rows */
    PANEL_PICTURES = 8,               /* picture numbers a row holds at most */
    MESSAGE_TEXTS = 40,
    MESSAGE_PAGE_COUNTS_AT = 80,      /* the 40-byte table after the offsets */
    MESSAGE_TEXT_RECORDS_AT = 120,
    MESSAGE_TEXTS_AT = 440,           /* text i at 440 + 2 x offset i */
    MESSAGE_BUFFER_BYTES = 262144,    /* the menu art and the message pictures */
    LANGUAGE_BUFFER_BYTES = 65536,    /* the message texts in the player's language */
    SOUND_SET_BUFFER_BYTES = 131072,  /* the title's sound-set bank header */
    EMBLEM_PICTURE_BYTES = 2112,
};

/* ---- load scripts ---- */

/* load_script (with the game words): the load kind while a script runs;
   once it has ended, the set-up kind (1..11) its last byte named. */

/* The index of the script's next byte; -1 once the script has ended. */
extern int8_t load_step;
/* How the loading job shows the load: 0 the title backdrop, 1 the race
   loading screen, 2 and 3 nothing. */
extern uint16_t load_kind;
/* Which message block the text loaders read: 1 the grand prix's panels,
   2 the menus', 3 the card dialog's, 4 the opening's captions. */
extern int32_t message_set;

typedef int32_t (*LoadStep)(void);
typedef void (*SetupRoutine)(void);

/* Each script: loader step numbers, then the negated set-up kind. */
extern const int8_t load_scripts[LOAD_SCRIPTS][5];
extern const LoadStep load_steps[LOAD_STEPS];
extern const SetupRoutine setup_table[SETUP_KINDS];

/* One frame of the script of load_script at load_step: the step it names is
   called, and when that answers 1 the loader step byte is cleared and the
   script moves on; at its last byte (at once for a script without steps)
   load_step becomes -1, load_script the set-up kind, and with load kind 0
   the title backdrop starts its ending. Answers 1 once the script has
   ended, else 0. */
int32_t run_load_script(void);
/* After the script: the set-up routine of kind load_script, then job_arg 0
   and the job that the routine wrote to setup_next_job. */
void enter_load_setup(void);

/* Set-up kind 1: nothing to prepare. */
void setup_none(void);

/* ---- loader steps ---- */
int32_t load_mode_module(void);
int32_t load_course_step(void);
int32_t load_grid_cars(void);
int32_t load_menu_art(void);
int32_t load_front_texts(void);
int32_t load_race_data(void);
int32_t load_title_front(void);
int32_t load_icon_sheets(void);
int32_t load_results(void);
int32_t load_reset_pools(void);
int32_t load_messages(void);
int32_t load_emblem_file(void);

/* ---- loaders called by jobs ---- */
int32_t load_front_sounds(void);
int32_t load_sound_set(void);
int32_t load_save_data(int32_t flag);
int32_t load_title_art(void);
int32_t load_overlay(void);
int32_t load_extra_image(int32_t n);
int32_t load_netlobby(int32_t a, int32_t b);
int32_t load_ui_tables(void);
int32_t load_result_data(void);
int32_t load_intro_course(void);
int32_t load_car(int32_t n, int32_t count);

/* ---- the race's sounds and scene ---- */
/* The race's sound and scene chain, one step a call on loader_step: the
   replay and race-sound set-up, the race's sounds, then the course scene
   (course 7's for the courses above it). 1 once the scene is in. */
int32_t load_race_chain(void);
int32_t load_race_sounds(void);
/* Engine bank `file` (group 2, file + 3) for engine channel 0 or 1; a
   negative file loads nothing. */
int32_t load_car_engine(int32_t file, int32_t channel);
/* The opponents' engine bank (group 2, file + 12); nothing for a negative file. */
int32_t load_opponent_engines(int32_t file);

/* ---- the panel and its texts ---- */

/* The front-end panel record (856 bytes at work base + 716,800) and the
   message record share this layout; bytes not named are the panel
   drawers'. */
typedef struct PanelRecord {
    uint8_t spare0[8];
    uint8_t entry;                 /* 8: selects the entry's texts and pictures */
    uint8_t entry_high;            /* 9 */
    uint8_t spare10;
    uint8_t state11;               /* 11 */
    uint8_t spare12[14];
    uint16_t word26;               /* 26 */
    uint8_t spare28[6];
    uint8_t byte34;                /* 34 */
    uint8_t spare35[5];
    const uint8_t *texts;          /* 40: the panel's text block */
    uint8_t spare48[PANEL_RECORD_BYTES - 48];
} PanelRecord;

/* The record the text loaders fill: the front-end panel record or the
   message record. */
extern PanelRecord *panel_record;
extern PanelRecord message_record;
/* Where the front-end texts, pictures and the emblem file are read next. */
extern uint8_t *front_text_ptr;

/* The installed texts: text i, the 40-byte page-count table and the
   320 bytes that follow it. */
typedef struct MessageTable {
    const uint8_t *texts[MESSAGE_TEXTS];
    const uint8_t *page_counts;
    const uint8_t *text_records;
    const uint8_t *end;            /* the block's end: texts are read only before it */
} MessageTable;
extern MessageTable message_table;

/* The game's fixed buffers of the text and sound loaders. */
extern uint8_t message_buffer[MESSAGE_BUFFER_BYTES];
extern uint8_t language_buffer[LANGUAGE_BUFFER_BYTES];
extern uint8_t sound_set_buffer[SOUND_SET_BUFFER_BYTES];

/* Installs the message block `block` (as it lies in memory, checked against
   its length): its 40 offsets, the page counts and the text records. */
void install_message_table(LoadedFile block);
/* Clears the record, sets its 16-bit word at 8 to 0xFF00 and, in message
   set 1, chooses its entry (select_panel_entry). */
void init_panel_record(PanelRecord *record);
/* The grand prix's panel entry of panel_record and the job after the panel,
   from SelectionState. */
void select_panel_entry(void);

/* ---- what the loaders leave for the screens ---- */
extern const uint8_t *loaded_emblem_file;   /* the disc's emblem pictures; null before */
extern size_t loaded_emblem_bytes;
extern const uint8_t *records_table;        /* the records screens' table */
extern size_t records_table_bytes;
extern const RelocTripleTable *result_table;
extern const RelocTripleTable *lobby_table;
extern const uint8_t *lobby_text_block;
extern size_t lobby_text_bytes;            /* from lobby_text_block to the file's end */

#ifdef __cplusplus
}
#include <stddef.h>
static_assert(sizeof(PanelRecord) == PANEL_RECORD_BYTES && offsetof(PanelRecord, entry) == 8 &&
                  offsetof(PanelRecord, state11) == 11 && offsetof(PanelRecord, word26) == 26 &&
                  offsetof(PanelRecord, byte34) == 34 && offsetof(PanelRecord, texts) == 40,
              "panel record");
#endif
