// The settings menu drawn over the paused game: its state record, its pages
// and row geometry, the setting items of the Graphics, Controls and Audio
// pages, the Controls page's bindings, and the CUE file dialog.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frontend/prefs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Keeps the live preferences record and the start-up disc path for the life of the process. */
void settings_menu_install(struct preferences *live, char *disc_path);
/* The replay operations the Replays page calls (null until the replays are installed). */
typedef struct ReplayMenuOps ReplayMenuOps;
extern const ReplayMenuOps *settings_replay_ops;
void settings_set_replay_ops(const ReplayMenuOps *ops);
/* The start-up's modal open-file dialog for the image's CUE file: 1 with the
   chosen path in the buffer, 0 when it was cancelled, failed, another dialog
   is open or the path does not fit. */
int choose_cue_file_dialog(char *path, size_t size);

/* ---- Pages, rows and sizes ---- */

enum {
    SETTINGS_PAGE_GRAPHICS = 0,
    SETTINGS_PAGE_CONTROLS = 1,
    SETTINGS_PAGE_AUDIO = 2,
    SETTINGS_PAGE_DISC = 3,
    SETTINGS_PAGE_LINK = 4,
    SETTINGS_PAGE_REPLAYS = 5,
    SETTINGS_PAGE_COUNT = 6,
};

/* The three action rows that follow every page's item rows, counted from its first. */
enum {
    SETTINGS_ACTION_RESTORE = 0,
    SETTINGS_ACTION_RESUME = 1,
    SETTINGS_ACTION_QUIT = 2,
    SETTINGS_ACTION_ROWS = 3,
};

/* Row kinds of SettingsRowInfo. */
enum {
    SETTINGS_ROW_ACTION = 0, /* an action or a plain entry */
    SETTINGS_ROW_CHOICE = 1, /* a choice between arrows */
    SETTINGS_ROW_FIELD = 2,  /* a value field: a text field or a binding */
    SETTINGS_ROW_INFO = 3,   /* information only */
};

/* Renderer features, the bits of the presentation layer's feature mask. */
enum {
    SETTINGS_FEATURE_RESOLUTION = 0x01,
    SETTINGS_FEATURE_ANTIALIASING = 0x02,
    SETTINGS_FEATURE_FILTERING = 0x04,
    SETTINGS_FEATURE_GEOMETRY = 0x08,
    SETTINGS_FEATURE_ASPECT = 0x10,
    SETTINGS_FEATURE_INTERPOLATION = 0x20,
    SETTINGS_FEATURE_ALL = 0x3F,
};

/* Panel geometry in design units of the 600-unit-wide panel. */
enum {
    SETTINGS_PANEL_WIDTH = 600,
    SETTINGS_ROW_HEIGHT = 46,
    SETTINGS_FIRST_ROW_Y = 128,  /* title and tabs above the rows */
    SETTINGS_ACTION_GAP = 14,    /* between the last shown item row and the action rows */
    SETTINGS_PAGE_BASE_HEIGHT = 354, /* everything but the shown item rows */
    SETTINGS_VALUE_CENTRE_X = 443,
    SETTINGS_TABS_TOP = 62,
    SETTINGS_TABS_BOTTOM = 96,
    SETTINGS_MAX_SHOWN_ROWS = 9,
};

/* Sizes of the state's texts. */
enum {
    SETTINGS_UNAVAILABLE_SIZE = 256,
    SETTINGS_EDIT_SIZE = 256,
    SETTINGS_LINK_STATUS_SIZE = 48,
    SETTINGS_LINK_DETAIL_SIZE = 192,
    SETTINGS_NOTICE_SIZE = 192,
    SETTINGS_REPLAY_MAX = 64,
    SETTINGS_REPLAY_NAME_SIZE = 64,
    SETTINGS_REPLAY_INFO_SIZE = 48,
    SETTINGS_REPLAY_HELP_SIZE = 192,
};

/* Input devices whose bindings the Controls page lists. */
enum {
    SETTINGS_DEVICE_KEYBOARD = 0,
    SETTINGS_DEVICE_CONTROLLER = 1,
};

/* Controls page rows. */
enum {
    SETTINGS_CONTROLS_ITEMS = 4,        /* rows 0 to 3 are setting items */
    SETTINGS_CONTROLS_DEVICE_ROW = 4,   /* "Input device" */
    SETTINGS_CONTROLS_FIRST_BINDING = 5,
    SETTINGS_CONTROLS_LAST_BINDING = 20,
};

/* Binding ranges: a key is an SDL scancode, a controller binding an SDL
   gamepad button or one of the two triggers. */
enum {
    SETTINGS_SCANCODE_FIRST = 1,
    SETTINGS_SCANCODE_LAST = 511,
    SETTINGS_SCANCODE_ESCAPE = 41,
    SETTINGS_GAMEPAD_SDL_LAST = 25,
    SETTINGS_GAMEPAD_LEFT_TRIGGER = 26,
    SETTINGS_GAMEPAD_RIGHT_TRIGGER = 27,
};

/* ---- The state ---- */

/* One saved replay as the Replays page lists it. */
typedef struct SettingsReplayRow {
    char name[SETTINGS_REPLAY_NAME_SIZE];
    char info[SETTINGS_REPLAY_INFO_SIZE];
    char help[SETTINGS_REPLAY_HELP_SIZE];
    uint32_t playable;
} SettingsReplayRow;

/* Answers 1 when a chosen image can be used, else 0 with the reason in message. */
typedef int (*SettingsImageCheck)(const char *path, char *message, size_t size);

/* What holds the run's video timing whatever the preferences ask. */
enum {
    SETTINGS_TIMING_FREE = 0,        /* nothing: the preferences chose it */
    SETTINGS_TIMING_RELEASE = 1,     /* the Japanese release runs at 60 Hz */
    SETTINGS_TIMING_ENVIRONMENT = 2, /* KV7_VIDEO chose it */
};

/* The menu's whole state: zeroed and filled each time the menu opens. */
typedef struct SettingsMenuState {
    preferences prefs;    /* the working copy every row reads and writes */
    uint32_t open;        /* 1 while the menu runs; 0 ends it after this turn */
    uint32_t unavailable; /* SETTINGS_FEATURE_* bits this run lacks */
    const char *unavailable_text; /* why they are missing; null when unknown */
    uint32_t timing_fixed; /* SETTINGS_TIMING_*: what holds this run's video timing, if anything */
    uint32_t timing_ntsc;  /* this run's video timing: 1 NTSC 60 Hz, 0 PAL 50 Hz */
    int32_t page;   /* SETTINGS_PAGE_* */
    int32_t row;    /* selected row: item rows, then the action rows */
    int32_t scroll; /* first shown item row */
    uint32_t input_device; /* SETTINGS_DEVICE_* */
    uint32_t capturing;    /* a binding row waits for a key or button */
    /* Requests to the modal loop. */
    uint32_t redraw;
    uint32_t apply_request;
    uint32_t save_request;
    uint32_t quit_request;
    uint32_t dialog_request; /* the CUE file dialog */
    const char *mounted_image; /* path of the image in the drive */
    SettingsImageCheck image_check;
    uint32_t editing; /* a text field of the Link cable page is edited */
    char edit_text[SETTINGS_EDIT_SIZE];
    char link_status[SETTINGS_LINK_STATUS_SIZE];
    char link_detail[SETTINGS_LINK_DETAIL_SIZE];
    char notice[SETTINGS_NOTICE_SIZE]; /* one-off help line message; empty when none */
    /* Replays page. */
    uint32_t replays_available;
    uint32_t can_save_replay;
    char replay_save_reason[SETTINGS_NOTICE_SIZE];
    int32_t replay_count;
    SettingsReplayRow replays[SETTINGS_REPLAY_MAX];
    uint32_t replay_action; /* 0 none, 1 save, 2 play */
    int32_t replay_index;
} SettingsMenuState;

/* One row of a table of setting items. */
typedef struct SettingsItem {
    const char *label;
    const char *help;
    uint32_t choice_count;
    const char *const *choices;
    int32_t (*get)(const SettingsMenuState *state); /* current choice index */
    void (*set)(SettingsMenuState *state, int32_t index);
    uint32_t clamp;      /* 1: stepping stops at the ends instead of wrapping */
    uint32_t next_start; /* 1: takes effect at the next start */
    uint32_t feature;    /* SETTINGS_FEATURE_* bit it needs, 0 none */
    /* Why the running release keeps the setting at the value shown; null
       (or no function) when it can be changed. */
    const char *(*fixed)(const SettingsMenuState *state);
} SettingsItem;

enum {
    SETTINGS_ROW_VALUE_SIZE = 160,
    SETTINGS_ROW_HELP_SIZE = 256,
};

/* What one row shows; label, value and help may point into the two buffers. */
typedef struct SettingsRowInfo {
    uint32_t kind; /* SETTINGS_ROW_* */
    const char *label;
    const char *value; /* may be null */
    const char *help;
    uint32_t warning;  /* label in the warning colour */
    uint32_t busy;     /* being edited, or waiting for a key or button */
    uint32_t disabled; /* needs a renderer feature this run lacks, or the release fixes it */
    char value_buffer[SETTINGS_ROW_VALUE_SIZE];
    char help_buffer[SETTINGS_ROW_HELP_SIZE];
} SettingsRowInfo;

/* ---- The item tables (settings_items.cpp) ---- */

enum {
    SETTINGS_GRAPHICS_ITEMS = 11,
    SETTINGS_AUDIO_ITEMS = 2,
};

extern const SettingsItem settings_graphics_items[SETTINGS_GRAPHICS_ITEMS];
extern const SettingsItem settings_controls_items[SETTINGS_CONTROLS_ITEMS];
extern const SettingsItem settings_audio_items[SETTINGS_AUDIO_ITEMS];
/* "Restore page defaults", "Resume game", "Quit game". */
extern const char *const settings_action_labels[SETTINGS_ACTION_ROWS];
/* The help of one action row on a page. */
const char *settings_action_help(int32_t page, int32_t action);
/* The page's table of setting items and its length; null and 0 for pages without one. */
const SettingsItem *settings_page_items(int32_t page, int32_t *count);

/* ---- Pages and geometry (settings_model.cpp) ---- */

/* The page's name; "" outside 0 to 5. */
const char *settings_page_name(int32_t page);
/* Of the state's page: */
int32_t settings_item_rows(const SettingsMenuState *state);
int32_t settings_shown_item_rows(const SettingsMenuState *state);
int32_t settings_total_rows(const SettingsMenuState *state);
int32_t settings_largest_scroll(const SettingsMenuState *state);
int32_t settings_page_height(const SettingsMenuState *state);
/* The row's top in design units; -1 for a hidden item row or no row. */
int32_t settings_row_y(const SettingsMenuState *state, int32_t row);

/* ---- Rows, values and state changes (settings_model.cpp) ---- */

/* Sets unavailable to the features missing from the renderer's mask and
   unavailable_text to the reason naming renderer (none when it is null). */
void settings_set_unavailable(SettingsMenuState *state, uint32_t feature_mask, const char *renderer);
void settings_row_info(const SettingsMenuState *state, int32_t row, SettingsRowInfo *out);
/* The help line: the notice, else the selected row's help, else "". Valid until the next call. */
const char *settings_help_text(const SettingsMenuState *state);
void settings_step_item(SettingsMenuState *state, int32_t row, int32_t step);
void settings_restore_page_defaults(SettingsMenuState *state);
void settings_select_row(SettingsMenuState *state, int32_t row);
void settings_scroll(SettingsMenuState *state, int32_t delta);
void settings_set_page(SettingsMenuState *state, int32_t page);
void settings_menu_close(SettingsMenuState *state);

/* ---- Controls page bindings (settings_bindings.cpp) ---- */

/* Console button of a Controls row 5 to 20; -1 for any other row. */
int32_t settings_binding_button(int32_t row);
/* "L2" ... "Left" for the console buttons 0 to 15; "" beyond. */
const char *binding_button_label(int32_t button);
/* A gamepad binding's name; "Unbound" when it has none. */
const char *gamepad_button_label(int32_t binding);
/* A key's name; "Unbound" when it has none. Valid until the next call. */
const char *keyboard_key_label(int32_t scancode);
/* Row info of Controls rows 4 to 20. */
void settings_binding_row_info(const SettingsMenuState *state, int32_t row, SettingsRowInfo *out);
/* A key or button taken by a waiting binding row: 1 when it was taken. */
int settings_capture_key_binding(SettingsMenuState *state, int32_t scancode);
int settings_capture_controller_binding(SettingsMenuState *state, int32_t binding);
/* Puts the selected binding row's binding of the listed device back to its default. */
void settings_restore_binding_default(SettingsMenuState *state);

/* ---- Disc, Link cable and Replays pages (settings_pages.cpp) ---- */

/* Row info of the Disc, Link cable and Replays pages' item rows. */
void settings_page_row_info(const SettingsMenuState *state, int32_t row, SettingsRowInfo *out);
/* 1 when the disc check accepts the image, else 0 with its message. The state's image_check. */
int disc_image_usable(const char *path, char *message, size_t size);
/* The link's status ("Connected, 12.3 ms", "Waiting", ...) and its detail line. */
void link_status_text(char *status, size_t status_size, char *detail, size_t detail_size);
/* Stores both texts when either changed; redraws when the Link cable page is shown. */
void settings_set_link_status(SettingsMenuState *state, const char *status, const char *detail);
/* Lists the saved replays (at each opening and after a save). */
void settings_replays_refresh(SettingsMenuState *state);
/* Runs the Replays page's waiting action (save or play), once per turn. */
void settings_replays_run_action(SettingsMenuState *state);

/* Where the link's status comes from; the tests put a fake link here. */
typedef struct SettingsLinkSource {
    int32_t (*status_text)(char *detail, size_t size); /* 0 off, 1 waiting, 2 connected, 3 error */
    void (*stats)(uint32_t *round_trip_us, int32_t *sent, int32_t *received);
    int32_t (*mode)(void); /* the link mode in effect: 0 off, 1 host, 2 join */
} SettingsLinkSource;

/* Replaces the link source; null puts the link's own back. */
void settings_set_link_source(const SettingsLinkSource *source);

/* ---- The CUE file dialog (settings_dialog.cpp) ---- */

enum { SETTINGS_DIALOG_PATH_SIZE = 4096 };

struct SDL_Window;

/* Checks a path chosen in the dialog (null when none) and takes it as the image at start. */
void settings_validate_cue_choice(SettingsMenuState *state, const char *path);
/* The dialog's completion: the request's id and the chosen files (null on an error). */
void settings_file_dialog_done(int32_t id, const char *const *files);
/* The modal loop's turn: opens the dialog the state asks for, in front of window. */
void settings_dialog_start(SettingsMenuState *state, struct SDL_Window *window);
/* The modal loop's turn: takes the answer of the menu's open request once it is there. */
void settings_dialog_poll(SettingsMenuState *state);
/* The menu closes: an answer still to come is ignored. */
void settings_dialog_abandon(void);

/* SDL's name look-ups that the labels use. */
typedef struct SettingsNameLookups {
    uint32_t (*key_from_scancode)(int32_t scancode); /* the key without modifiers */
    const char *(*key_name)(uint32_t key);
    const char *(*scancode_name)(int32_t scancode);
    const char *(*gamepad_button_name)(int32_t button);
} SettingsNameLookups;

/* Replaces the look-ups; null puts SDL's back. */
void settings_set_name_lookups(const SettingsNameLookups *lookups);

#ifdef __cplusplus
}

#include <SDL3/SDL_dialog.h>

#include <atomic>

/* The file dialog's state, shared by the menu and the start-up chooser. The
   callback writes the path before it stores its id in settings_dialog_done;
   the path is read only after that id has been seen there. */
extern std::atomic<int32_t> settings_dialog_busy;   /* 1 while a dialog is open */
extern std::atomic<int32_t> settings_dialog_serial; /* counts requests; an id is the count after its own */
extern std::atomic<int32_t> settings_dialog_done;   /* the id of the last answered request */
extern char settings_dialog_path[SETTINGS_DIALOG_PATH_SIZE]; /* the chosen file; empty when none */

/* The one filter the dialog offers. */
extern const SDL_DialogFileFilter settings_dialog_filter;

/* Shows an open-file dialog: SDL_ShowOpenFileDialog's own arguments. */
typedef void (*SettingsOpenDialog)(SDL_DialogFileCallback callback, void *userdata, SDL_Window *window,
                                   const SDL_DialogFileFilter *filters, int filter_count,
                                   const char *default_location, bool allow_many);
/* Replaces the dialog (the tests answer it themselves); null puts SDL's back. */
void settings_set_open_dialog(SettingsOpenDialog show);
#endif
