// The tables of game data whose contents this program chooses: each is named
// by the game's code and left to us to fill. Every such table lives in
// implementer_data.cpp and nowhere else.
#pragma once

#include <stdint.h>

#include "game/core/game_maths.h"
#include "game/core/scene_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The four racing teams' long names and their initials with points, and the
   four car makers' names in maker order; total_init points team_names,
   team_initials and maker_names at them. */
extern const char *const team_name_texts[4];
extern const char *const team_initial_texts[4];
extern const char *const maker_name_texts[4];

/* The six alignment bytes of the actuator data that the pad library is given:
   for an analog pad's two motors and for the Dialon's command byte. */
extern const uint8_t pad_align_motors[6];
extern const uint8_t pad_align_dial[6];

/* Per front-end panel entry 0..37, the picture numbers that the front texts
   loader reads for it (at most eight, -1 ends a row): the first is the
   panel's picture, which is uploaded; the others are kept for the help
   texts' picture panel. */
extern const int8_t panel_picture_rows[38][8];

/* The five rivals' names of the default record tables (up to 8 characters
   each, blank-padded in the tables), in the rival rows' order. */
extern const char *const rival_name_texts[5];

/* Per grand-prix level 0..15, the one-digit figure that result lines show
   for the level (the chances the level gives). */
extern const uint8_t progress_level_figures[16];

/* The depth limit of a view whose course depth-table entry is negative. */
extern const int16_t view_default_depth_limit;

/* The afterimage's rows of the lamps' mode word: blend mode (0..3) and the
   tint r, g, b (128 = the picture as it is). */
extern const int16_t lamp_mode_afterimage_rows[4][4];

/* The car screens' view windows by layout (0 the 512-line one, 1 the
   480-line one), split mode (0 one car shown, 1 two players' cars side by
   side) and player: left, top, right and bottom (exclusive). */
extern const int16_t car_view_windows[2][2][2][4];

/* Where the grand prix's start objects come from: their table's offset in
   the installed course scene's third part, and its records (128 bytes each,
   record t for racing team t). */
extern const int32_t start_object_table_offset;
extern const int32_t start_object_records;

enum {
    BACKDROP_MODE_ROWS = 4,
    BACKDROP_ORBIT_ROWS = 4,
    BACKDROP_PATH_KEY_ROWS = 4,
    BACKDROP_TIMELINES = 4,
};

/* Per maker 0..3, bit c set for the cars c that stand on the grand-prix
   entry screen's raised floor. */
extern const uint64_t entry_floor_masks[4];
/* The result backdrop's camera rows: the moving camera (first table,
   48-byte rows of three keys, and second table, 32-byte rows of two keys;
   a key is x, y, z and a spare word), the keyed paths (32-byte records) and
   the four timelines (entries of three words: the figure's counter, the
   frames the entry holds and its speed; a negative word ends the entries). */
extern const int32_t backdrop_mode_rows[BACKDROP_MODE_ROWS][12];
extern const int32_t backdrop_orbit_rows[BACKDROP_ORBIT_ROWS][8];
extern const BackdropPathRecord backdrop_path_keys[BACKDROP_PATH_KEY_ROWS];
extern const int32_t backdrop_timelines[BACKDROP_TIMELINES][8];

enum {
    BACKDROP_SCRIPT_END = -1,       /* the kind of the row that closes the backdrop's script */
    MENU_TITLE_IDS = 256,
    MENU_TITLE_PIECES = 24,
    MENU_GUIDE_ITEMS = 7,
    MENU_GUIDE_ICONS = 4,
    MENU_SPRITE_IMAGES = 5,
};

/* A picture of a menu sheet: its top-left texel and size. */
typedef struct MenuPiece {
    uint8_t u, v, w, h;
} MenuPiece;

/* An image of the menu backdrop's sprite: where it stands and its cell. */
typedef struct MenuSpriteImage {
    int16_t x, y;
    uint8_t u, v, w, h;
    uint16_t page, clut;
} MenuSpriteImage;

/* Per screen id, the word pieces of its title (-1 none). */
typedef struct MenuTitleTable {
    int8_t words[MENU_TITLE_IDS][4];
} MenuTitleTable;

/* The menus' two background colours (r, g, b, spare), the frame's line
   colour and the base durations of the backdrop's two scripts. */
extern const uint8_t menu_background_colours[2][4];
extern const uint8_t menu_frame_colour[4];
extern const int32_t backdrop_base_durations[2];
/* The images the backdrop's sprite shows, 1..5 (image n at index n - 1). */
extern const MenuSpriteImage menu_sprite_images[MENU_SPRITE_IMAGES];
/* By layout (0 European, 1 Japanese): the title table, the title's word
   pieces, the piece of a screen without a title, the page number's label
   piece and digit cell (u = 8 x the digit), the button guide's item pieces
   and the guide icons by icon variant. */
extern const MenuTitleTable menu_title_tables[2];
extern const MenuPiece menu_title_pieces[2][MENU_TITLE_PIECES];
extern const int8_t menu_title_default_piece[2];
extern const int8_t menu_page_label_piece[2];
extern const MenuPiece menu_page_digit[2];
extern const MenuPiece menu_guide_pieces[2][MENU_GUIDE_ITEMS];
extern const MenuPiece menu_guide_icons[2][MENU_GUIDE_ICONS];

/* How a cloth flag waves and stands (16 bytes). */
typedef struct FlagLook {
    int16_t wave_speed, amplitude;
    int32_t angle_x, angle_y, angle_z;
} FlagLook;

/* The opening scene's ambient and three light colours (0x00BBGGRR), the
   angles that turn its three lights, and its cloth flag's look. */
extern const uint32_t opening_colour_words[4];
extern const int16_t opening_light_angles[3][3];
extern const FlagLook opening_flag_look;

/* ---- the picture tables of the text drawers, one set per layout ---- */

enum {
    WORD_SPRITE_WORDS = 24,       /* words of the picture-word drawer */
    WORD_SPRITE_PIECES = 48,      /* the pieces the words are cut from */
    PICTURE_GLYPH_CELLS = 64,     /* glyph cells of the picture-text lines */
    PICTURE_WORD_CELLS = 32,      /* word-picture cells of the picture-text lines */
    TEXT_LAYOUTS = 2,             /* 0 European, 1 Japanese */
};

/* What the text drawers read of one layout. A word is 8 bytes: four piece
   numbers (-1 ends the word early) and four signed x steps; pieces and cells
   are {u, v, w, h} inside their texture page. On the Japanese layout the
   picture-text lines take the glyph cells without the flag and the word
   cells with it. */
typedef struct TextPictureTables {
    const int8_t (*words)[8];
    int32_t word_count;
    const uint8_t (*pieces)[4];
    int32_t piece_count;
    const uint8_t (*glyph_cells)[4];
    int32_t glyph_cell_count;
    const uint8_t (*word_cells)[4];
    int32_t word_cell_count;
    const uint8_t *cursor_uv;     /* {u, v, w, h} of the help-text cursor */
} TextPictureTables;

extern const int8_t word_sprite_words[TEXT_LAYOUTS][WORD_SPRITE_WORDS][8];
extern const uint8_t word_sprite_pieces[TEXT_LAYOUTS][WORD_SPRITE_PIECES][4];
extern const uint8_t picture_glyph_cells[TEXT_LAYOUTS][PICTURE_GLYPH_CELLS][4];
extern const uint8_t picture_word_cells[PICTURE_WORD_CELLS][4];   /* both layouts */
extern const uint8_t text_cursor_uv[4];
/* The tables above, gathered per layout. */
extern const TextPictureTables text_picture_defaults[TEXT_LAYOUTS];

/* A table of 4-byte cell entries of a word-sprite font or of the word
   pictures: u, v, width (byte 2), height. */
typedef struct WordCellTable {
    const uint8_t (*cells)[4];
    int32_t count;
} WordCellTable;
/* The race loading screen's word-sprite fonts: the European glyph cells of
   fonts 0 and 1, the European word pictures (codes from 1024) and the
   Japanese cells of fonts 0 and 1. */
extern const WordCellTable word_glyph_cells[2];
extern const WordCellTable word_picture_cells;
extern const WordCellTable japanese_word_cells[2];

/* The race loading screen's texts (values ours): word-sprite records {x, y,
   then (code, extra step) pairs, a negative code ending them}, each in a
   row of LOADING_TEXT_HALFWORDS; x is set by the race music's set-up, which
   centres them. By race-info index i (0..7 the grand prix's events), by the
   sub-index j, by the other race kinds (i - 8), by course. */
enum {
    LOADING_TEXT_HALFWORDS = 14,
    LOADING_EVENTS = 8,
    LOADING_SUB_LINES = 4,          /* j = 3 less the level's offset: 0..3 */
    LOADING_EVENT_LINES = 3,
    LOADING_OTHER_KINDS = 7,        /* race-info indices 8..14 */
    LOADING_COURSES = 9,            /* CourseIndex 0..8 */
    COURSE_NAME_BYTES = 24,
};
typedef int16_t LoadingText[LOADING_TEXT_HALFWORDS];
typedef struct RaceLoadingTexts {
    LoadingText title_a[TEXT_LAYOUTS][LOADING_EVENTS];        /* Ta, per layout */
    LoadingText title_b[TEXT_LAYOUTS][LOADING_EVENTS];        /* Tb, per layout */
    LoadingText line_c[TEXT_LAYOUTS][LOADING_EVENTS];         /* Tc, per layout */
    LoadingText line_d[LOADING_EVENTS];                       /* Td, Japanese layout */
    LoadingText sub_lines[LOADING_SUB_LINES];                 /* Te by j */
    LoadingText event_lines[LOADING_EVENTS][LOADING_EVENT_LINES]; /* Tf */
    LoadingText kind_titles[LOADING_OTHER_KINDS];             /* Tg by i - 8 */
    LoadingText course_lines[LOADING_COURSES];                /* Th by course */
    LoadingText fixed_lines[2];                               /* the two lines under Th */
} RaceLoadingTexts;
extern RaceLoadingTexts race_loading_words;
/* The courses' names (ours), 24-byte rows for CourseIndex 0..8. */
extern const char course_name_rows[LOADING_COURSES][COURSE_NAME_BYTES];

/* Every text above that the race music's set-up centres, each with its font. */
typedef struct LoadingWordText {
    int16_t *text;
    int16_t font;
} LoadingWordText;
extern const LoadingWordText *const race_loading_texts;
extern const int32_t race_loading_text_count;

enum {
    SAVE_TITLE_BYTES = 64,          /* a card file's title, Shift-JIS with its NUL */
    SAVE_TITLE_BYTES_JAPANESE = 60, /* the mark files' titles in the Japanese layout */
    SAVE_ICON_BYTES = 128,          /* a monochrome icon: 32 x 32 pixels of 1 bit */
    HANDHELD_IMAGE_BYTES = 16384,   /* the handheld application's two blocks */
    PROGRESS_LEVELS = 16,
    PROGRESS_LAST = 255,            /* the next-level entry of a level that ends the grand prix */
};
/* The game file's titles (Shift-JIS, NUL-terminated): the short name in
   full-width letters with "Game Data", the longer one with the bonus-car
   note, and the Japanese sentences of the same meaning. */
extern const char save_title_game[SAVE_TITLE_BYTES];
extern const char save_title_bonus[SAVE_TITLE_BYTES];
extern const char save_title_game_japanese[SAVE_TITLE_BYTES];
extern const char save_title_bonus_japanese[SAVE_TITLE_BYTES];
/* The mark files' titles per slot 0..2, and their Japanese titles. */
extern const char save_title_marks[3][SAVE_TITLE_BYTES];
extern const char save_title_marks_japanese[3][SAVE_TITLE_BYTES_JAPANESE];
/* The monochrome icons of the game file and of the three mark files; each
   row of 32 pixels is 4 bytes, bit 0 of a byte its leftmost pixel. */
extern const uint8_t save_icon_game[SAVE_ICON_BYTES];
extern const uint8_t save_icon_marks[3][SAVE_ICON_BYTES];
/* The handheld application's file as the game writes it: a placeholder
   with a valid file header and no program. */
extern const uint8_t handheld_app_image[HANDHELD_IMAGE_BYTES];
/* The grand prix's next level after each level 0..15; PROGRESS_LAST where
   the grand prix ends (after its eighth level). */
extern const uint8_t progress_next_level[PROGRESS_LEVELS];

/* ---- the menu widgets' labels and the area windows' renderers, one set per
   layout (0 European, 1 Japanese) ---- */

enum {
    LABEL_IDS = 256,              /* every byte value of a label id or sprite index */
    LABEL_ROW_END = 0xFF,         /* ends a label row */
    LABEL_COURSES = 9,            /* the courses 0..7 and the epilogue */
    ENTRANT_COLUMNS = 12,
    ENTRANT_BADGES = 16,          /* team t: 2t, 2t + 1; maker m: 2m + 8, 2m + 9 */
    PROGRESS_HEADER_SPRITES = 8,
    PROGRESS_LEVEL_BADGES = 8,    /* by level / 2 */
    PROGRESS_TICKS = 6,
    AREA_ICON_STRIP = 7,          /* the option's icons 0..4, then the two further icons */
};

/* What the widgets' labels read of one layout. Cells are {u, v, w, h} on the
   label page (4-bit, page word 56); a row holds sprite indices of the sheet,
   LABEL_ROW_END ending it early. */
typedef struct WidgetLabelTables {
    const uint8_t (*sheet)[4];
    int32_t sheet_count;
    const uint8_t (*rows8)[8];
    int32_t rows8_count;
    const uint8_t (*rows4)[4];
    int32_t rows4_count;
    const uint8_t (*second_sheet)[4];   /* kind 127, with its own CLUT */
    int32_t second_sheet_count;
    uint8_t digit_strip[4];             /* its u becomes 8 x the digit */
    uint8_t captions[2];                /* the number's captions of kinds 5, 6 and 7 */
    uint8_t level_sprites[2];           /* the two fixed sprites of kinds 10 and 11 */
    const uint8_t *course_flags;        /* kind 12: 1 shows the row's seventh sprite */
    int32_t course_flag_count;
} WidgetLabelTables;

/* What the area windows' renderers read of one layout; sprite numbers are
   those of the layout's label sheet, -1 none. */
typedef struct AreaWindowTables {
    /* the entrant panel: per column its x step and its sprite (the columns
       that hold values draw no sprite), the badges and the bonus car's name */
    int16_t entrant_steps[ENTRANT_COLUMNS];
    int16_t entrant_sprites[ENTRANT_COLUMNS];
    int16_t entrant_badges[ENTRANT_BADGES];
    const char *bonus_name;
    /* the progress rows: the header's sprites (-1 ends), the level badges,
       the marker, the x of the team, maker, level and marker sprites and of
       the dashes, the number of dashes and the ticks' x */
    int16_t progress_header[PROGRESS_HEADER_SPRITES];
    int16_t progress_level_badges[PROGRESS_LEVEL_BADGES];
    int16_t progress_marker;
    int16_t progress_columns[5];
    int16_t progress_dashes;
    int16_t progress_ticks[PROGRESS_TICKS];
    /* the card-letter panel's label */
    int16_t letter_label;
    /* the icon strip: cells {u, v, w, h} on the icon page (page word 57), its
       CLUT and the y of the two further icons below the window's top */
    uint8_t icons[AREA_ICON_STRIP][4];
    uint16_t icon_clut;
    int16_t icon_row_y;
} AreaWindowTables;

extern const WidgetLabelTables widget_label_defaults[2];
extern const AreaWindowTables area_window_defaults[2];

/* The record code's key table (printable bytes) and its mask. */
extern const uint8_t rank_code_keys[11];
extern const uint8_t rank_code_mask;

/* Per grand-prix level 0..7, what the race music takes off its sub-index 3
   (values ours; they keep the sub-index inside the loading screen's seven
   lines). */
extern const int8_t race_music_level_offsets[8];

/* ---- the menu's shared panels and elements ---- */

enum {
    COURSE_INFO_SPRITES = 8,   /* 0..5 captions (5 the extra one), 6 and 7 the course badges */
    LOBBY_LEVELS = 16,
    PANEL_BAR_STYLES = 19,
};

/* A sprite of a panel: the cell {u, v, w, h}, its page word and CLUT. */
typedef struct PanelSprite {
    uint8_t u, v, w, h;
    uint16_t page, clut;
} PanelSprite;

/* The course-information panel: per mode 0, 1 and other its caption row
   (sprite indices, -1 ends), the sprites, the courses' four-digit figures and the grand prix's own
   best times of its two tables (milliseconds). */
extern const int8_t course_info_captions[3][4];
extern const uint8_t course_info_sprites[COURSE_INFO_SPRITES][4];
extern const int16_t course_figures[8];
extern const int32_t grand_prix_best_times[2][8];

/* The car grid of a selection row: the two icons of each maker and the
   three of each team. */
extern const uint8_t spec_maker_icons[2][4];
extern const uint8_t spec_team_icons[3][4];

/* The selector arrow: three {dx, dy} points and the four grey levels of its
   colour index. */
extern const int8_t select_arrow_shape[3][2];
extern const uint8_t select_arrow_colours[4];

/* The showcase banners of kinds 0..2 and the digit cell of kind 1 (u is
   8 x the digit). */
extern const PanelSprite shaking_logo_banners[3];
extern const PanelSprite shaking_logo_digit;

/* The lobby gauge: the two steps between its three bars and the first bar's
   y; per level its badge (x offset from 52, and y) and the bar styles
   {r, g, b, height}. */
extern const int16_t lobby_gauge_steps[2];
extern const int16_t lobby_gauge_base;
extern const int16_t lobby_badge_offsets[LOBBY_LEVELS];
extern const PanelSprite lobby_badge_sprites[LOBBY_LEVELS];
extern const int16_t lobby_badge_y;
extern const uint8_t panel_bar_styles[PANEL_BAR_STYLES][4];

/* The grand-prix entry screen's row labels, per layout: the word piece
   {u, v, w, h} (page 74, CLUT word 11816) of row r's window k at r x 8 + k;
   a width of 0 draws nothing. */
enum { ENTRY_LABEL_ROWS = 19 };
extern const uint8_t entry_row_labels[TEXT_LAYOUTS][ENTRY_LABEL_ROWS * 8][4];

/* The course map's start-line label: the start line's top and bottom
   (lines from the start point) and the label's two sprites on page 0x19,
   placed from the start point; one record for the forward courses, one for
   the reversed ones. */
typedef struct CourseMapLabelSprite {
    int8_t dx, dy;
    uint8_t u, v, w, h;
    uint16_t clut;
} CourseMapLabelSprite;
typedef struct CourseMapLabel {
    int8_t line_top, line_bottom;
    CourseMapLabelSprite sprites[2];
} CourseMapLabel;
extern const CourseMapLabel course_map_labels[2];

/* The car showcase: the car's yaw and the stand's pose words c, d, e and f
   over the path count (timed value tables, key frames of 12 game frames at
   60 Hz, 10 at 50 Hz); its two banner sprites; the title words (word
   pictures, -1 none) of each showcase kind and of each team. */
enum { SHOWCASE_POSE_KEYS = 6, SHOWCASE_KINDS = 3, SHOWCASE_TEAMS = 4 };
extern const ValueKey showcase_yaw_keys[SHOWCASE_POSE_KEYS];
extern const ValueKey showcase_pose_keys[4][SHOWCASE_POSE_KEYS];
extern const PanelSprite showcase_banner_sprites[2];
extern const int8_t showcase_kind_words[SHOWCASE_KINDS][2];
extern const int8_t showcase_team_words[SHOWCASE_TEAMS][2];

/* The help texts' "next" marker, and the picture panel's picture cell. */
extern const PanelSprite help_next_marker;
extern const PanelSprite help_picture_sprite;

/* ---- the title backdrop's effects ---- */

enum {
    TITLE_BANNERS = 13,             /* the mode banners' texts, kinds 0..12 */
    STAR_SHAPES = 4,                /* shape heights 2, 4, 6 and 8 */
};

/* Half the drawn width of each banner text (kinds 0..3 are the game's own:
   27, 45, 32, 37), which centres it. */
extern const int16_t banner_half_widths[TITLE_BANNERS];
/* The cell {u, v} of a star's 16 x 48 end cap by shape height (index
   height / 2 - 1); the dimmer 12-wide outer cap is the cell 16 texels to its
   right. The page word and CLUT the caps are drawn with. */
extern const uint8_t star_cap_cells[STAR_SHAPES][2];
extern const uint16_t star_cap_page, star_cap_clut;
/* The two colours a new pair of stars takes one of (r, g, b, spare). */
extern const uint8_t star_colours[2][4];
/* The semi-transparency mode (0..3) of the jittering banner text. */
extern const int32_t jitter_text_semi_mode;
/* The title jingle's effect number (counted from the third effect bank) in
   the Japanese layout; the European layout plays effect 1. */
extern const int32_t title_jingle_japanese;

/* The Japanese layout's copy of the card dialog's two-answer menu rows
   (per entry the status asked for and the rows of answers 0 and 1; see
   game/ui/card_dialog.h): ours, the European rows. */
extern const uint8_t card_menu_rows_japanese[12][3];
/* The opening and start-up screens' sprite rows per layout (0 European, 1
   Japanese): {x | y << 16, w | h << 16, u | v << 8 | CLUT << 16}. */
enum { OPENING_ROWS = 55, TRACK_TITLES = 26 };
extern const uint32_t opening_sprite_rows[2][OPENING_ROWS][3];
/* The music tracks' titles, 32-byte rows. */
extern const char track_title_rows[TRACK_TITLES][32];

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(WORD_SPRITE_WORDS >= 18, "room for the entry screen's words 14-17 and the texts after them");
static_assert(WORD_SPRITE_PIECES >= 2 * 8 && WORD_SPRITE_PIECES <= 127, "piece numbers are signed bytes");
static_assert(PICTURE_GLYPH_CELLS <= 1024 && PICTURE_WORD_CELLS >= 16, "picture-text cell tables");
#endif

/* ---- the track objects' drawing ---- */

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SOUND_ZONE_COURSES = 9,         /* CourseIndex 0..8 */
};

/* A stretch of a course's x axis that a stereo ambience object sounds
   along: start x and the lower end x (world units); full level between
   them, fading out over 10,800 units beyond either. */
typedef struct SoundZone {
    int32_t start_x, end_x;
} SoundZone;
typedef struct SoundZoneList {
    const SoundZone *zones;
    int32_t count;
} SoundZoneList;

/* Per course the sound zones that ambience objects name by their descriptor
   word 9 (on courses 2 and 3 also word 9 + 2, the zone of the course's
   western half). */
extern const SoundZoneList course_sound_zones[SOUND_ZONE_COURSES];
/* The three light colours (i16 r, g, b, pad; 4096 full) of lit track
   objects on course 8. */
extern const int16_t object_light_colours_epilogue[3][4];
/* A subdivided object quad's levels are lowered by its depth index shifted
   right by this amount. */
extern const int32_t object_level_depth_shift;

#ifdef __cplusplus
}
#endif

/* ---- the options screen's controller page ---- */

#ifdef __cplusplus
extern "C" {
#endif

enum {
    OPTIONS_CALLOUTS = 5,           /* the callout widgets 0..4, each with its line */
    OPTIONS_LAYOUTS = 8,            /* button layouts 0..7 */
    OPTIONS_LABEL_TABLES = 3,       /* digital (and the DualShock), Twirlon, Dialon */
    OPTIONS_CALLOUT_TABLES = 4,     /* digital, the Dialon as a pad, Twirlon, Dialon */
    CALLOUT_SEGMENTS = 4,           /* segments of a line, its end mark included */
    CALLOUT_END = -1,               /* the direction that ends a line */
    CALLOUT_UP = 0,
    CALLOUT_DOWN = 1,
    CALLOUT_LEFT = 2,
    CALLOUT_RIGHT = 3,
};

/* One straight piece of a callout line: its direction and its length in
   pixels. */
typedef struct CalloutSegment {
    int16_t direction;
    int16_t length;
} CalloutSegment;

/* Per table and layout the {style, label} of callout widgets 0..4. The
   labels name functions: 22 shift up, 23 shift down, 109 accelerate, 110
   brake, 111 view change; the digital layout 0 is the game's own and its
   layout 1 swaps the first two, the rest is ours. */
extern const int16_t options_label_layouts[OPTIONS_LABEL_TABLES][OPTIONS_LAYOUTS][2 * OPTIONS_CALLOUTS];
/* Per table and layout the five lines from under the callout widgets to the
   button of the model that has the widget's function in that layout (ours). */
extern const CalloutSegment options_callout_lines[OPTIONS_CALLOUT_TABLES][OPTIONS_LAYOUTS][OPTIONS_CALLOUTS]
                                                  [CALLOUT_SEGMENTS];

#ifdef __cplusplus
}
#endif
