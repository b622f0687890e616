// The tables of game data whose contents this program chooses (see the
// header). Each table says which family of the game leaves it open.
// The readings of the game's code that the program makes on purpose (where
// the code leaves a value's reading open, or reads it in a way that cannot
// work) are listed together in docs/architecture.md, "Readings of our own".
#include "game/core/implementer_data.h"

#include "game/core/label_sheet.h"

#include <array>
#include <initializer_list>

extern "C" {

// Our choice: the names of the four racing teams, each with its initials
// (start-up and total initialisation leaves their wording open).
const char *const team_name_texts[4] = {
    "Aster Velocity Works",
    "Borealis Grand Touring",
    "Cobalt Ridge Motorsport",
    "Dunmore Kestrel Racing",
};
const char *const team_initial_texts[4] = {"A.V.W.", "B.G.T.", "C.R.M.", "D.K.R."};

// Our choice: the names of the four car makers, maker 0 to 3 (start-up and
// total initialisation leaves their wording open).
const char *const maker_name_texts[4] = {"Halvard", "Marisco", "Tennbridge", "Quillon"};

// Our choice: the alignment bytes the actuator set-up gives the pad library
// (the controller family leaves them open). Two motors: motor byte 0 from
// actuator data byte 0 (the small motor's on/off), byte 1 from data byte 1
// (the large motor's level). The dial: motor byte 0 from the command byte.
// 0xFF leaves a motor byte unused.
const uint8_t pad_align_motors[6] = {0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t pad_align_dial[6] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Our choice: the pictures of the front-end panel entries (the text loaders
// leave the rows open). In the grand prix's panel files the first five
// pictures are the large scene pictures and the small ones follow, so each
// row names one scene picture (0 the maker choice, 1 the races, 2 the entry
// with a maker, 3 the later races, 4 the series' end) and then the entry's
// own small picture, which the help text's picture panel shows. Outside the
// grand prix's panels the same numbers count 16 KB pictures from the
// start of the menus' picture file.
const int8_t panel_picture_rows[38][8] = {
    {0, 0, -1, -1, -1, -1, -1, -1},  // entry 0
    {1, 1, -1, -1, -1, -1, -1, -1},  // entry 1
    {1, 2, -1, -1, -1, -1, -1, -1},  // entry 2
    {1, 3, -1, -1, -1, -1, -1, -1},  // entry 3
    {1, 4, -1, -1, -1, -1, -1, -1},  // entry 4
    {1, 5, -1, -1, -1, -1, -1, -1},  // entry 5
    {1, 6, -1, -1, -1, -1, -1, -1},  // entry 6
    {1, 7, -1, -1, -1, -1, -1, -1},  // entry 7
    {1, 8, -1, -1, -1, -1, -1, -1},  // entry 8
    {1, 9, -1, -1, -1, -1, -1, -1},  // entry 9
    {1, 10, -1, -1, -1, -1, -1, -1},  // entry 10
    {1, 11, -1, -1, -1, -1, -1, -1},  // entry 11
    {1, 12, -1, -1, -1, -1, -1, -1},  // entry 12
    {1, 13, -1, -1, -1, -1, -1, -1},  // entry 13
    {1, 14, -1, -1, -1, -1, -1, -1},  // entry 14
    {1, 15, -1, -1, -1, -1, -1, -1},  // entry 15
    {1, 16, -1, -1, -1, -1, -1, -1},  // entry 16
    {1, 17, -1, -1, -1, -1, -1, -1},  // entry 17
    {1, 18, -1, -1, -1, -1, -1, -1},  // entry 18
    {1, 19, -1, -1, -1, -1, -1, -1},  // entry 19
    {1, 20, -1, -1, -1, -1, -1, -1},  // entry 20
    {1, 21, -1, -1, -1, -1, -1, -1},  // entry 21
    {1, 22, -1, -1, -1, -1, -1, -1},  // entry 22
    {1, 23, -1, -1, -1, -1, -1, -1},  // entry 23
    {2, 24, -1, -1, -1, -1, -1, -1},  // entry 24
    {2, 25, -1, -1, -1, -1, -1, -1},  // entry 25
    {2, 26, -1, -1, -1, -1, -1, -1},  // entry 26
    {2, 27, -1, -1, -1, -1, -1, -1},  // entry 27
    {3, 28, -1, -1, -1, -1, -1, -1},  // entry 28
    {3, 29, -1, -1, -1, -1, -1, -1},  // entry 29
    {3, 30, -1, -1, -1, -1, -1, -1},  // entry 30
    {3, 31, -1, -1, -1, -1, -1, -1},  // entry 31
    {3, 32, -1, -1, -1, -1, -1, -1},  // entry 32
    {4, 33, -1, -1, -1, -1, -1, -1},  // entry 33
    {4, 34, -1, -1, -1, -1, -1, -1},  // entry 34
    {4, 35, -1, -1, -1, -1, -1, -1},  // entry 35
    {4, 36, -1, -1, -1, -1, -1, -1},  // entry 36
    {4, 37, -1, -1, -1, -1, -1, -1},  // entry 37
};

// Our choice: the rivals of the default record tables.
const char *const rival_name_texts[5] = {"VOSKA", "TELLIER", "HARMANN", "OKUDA", "BRENNAN"};

// Our choice: the figure of each grand-prix level that the result lines
// show as "*CHANCE n": three chances through the first events, fewer as the
// series goes on.
const uint8_t progress_level_figures[16] = {3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1};

// Our choice: the depth limit of a view whose entry in the course's depth
// table is negative (the course visibility leaves the default open). Course
// polygons of an ordering depth beyond it are drawn as far ones: beyond the
// depth where the item handlers' finest subdivision classes end (1,008),
// with room for the nearer scenery of a long straight.
const int16_t view_default_depth_limit = 1536;

// Our choice: the afterimage's parameter rows of the lamps' mode word
// (blend mode, r, g, b; the game names the four-row table, not its rows):
// the replay's averaged trail, a soft additive glow, a bright quarter-added
// trail and a cool night trail.
const int16_t lamp_mode_afterimage_rows[4][4] = {
    {0, 144, 144, 144},
    {1, 64, 64, 64},
    {3, 128, 128, 128},
    {0, 96, 112, 160},
};

// Our choice: the car screens' view windows (left, top, right, bottom on the
// 320-pixel-wide screen) by layout (512 and 480 lines), split mode and player
// (the game names the table and how it is read, not its rows). One car shown
// takes the whole car view, as the car view itself does; two players' cars
// side by side each take their half.
const int16_t car_view_windows[2][2][2][4] = {
    {{{0, 0, 320, 512}, {0, 0, 320, 512}}, {{0, 0, 160, 512}, {160, 0, 320, 512}}},
    {{{0, 0, 320, 480}, {0, 0, 320, 480}}, {{0, 0, 160, 480}, {160, 0, 320, 480}}},
};


// Our choice: where the grand prix's start objects come from (the race
// introduction reads record n of an object table that the common record
// reaches, and names neither the table's source nor its length nor the word
// n). The table is the course scene's block at part 3 + 2,592, the block
// between the introduction's key tables (+ 0 to + 2,560, and a 32-byte block)
// and the next block at + 3,104 that the course install points the common
// record at and nothing else reads: its 512 bytes hold four 128-byte
// records, and the objects stand on the course, so only the course's own
// data can place them. Four records, one per racing team: the record drawn
// is that of the team whose scene (model sets 8 and 9, the start objects'
// models) the race has loaded.
const int32_t start_object_table_offset = 2592;
const int32_t start_object_records = 4;

// Our choice: per maker 0..3, bit c set for the cars c (0..39) that stand on
// the entry screen's raised floor (the scene set-up leaves the mask table
// open): the tall bodies at the end of each maker's range.
const uint64_t entry_floor_masks[4] = {
    0xF000000000ull,  // maker 0: cars 36..39
    0x0F00000000ull,  // maker 1: cars 32..35
    0x0000000000ull,  // maker 2: none
    0xC000000000ull,  // maker 3: cars 38 and 39
};

// Our choice: the result backdrop's moving-camera rows (the scene set-up
// and the menu backdrop leave both parameter tables open). First table,
// 48-byte rows: three keys {x, y, z, spare} the camera travels round.
const int32_t backdrop_mode_rows[BACKDROP_MODE_ROWS][12] = {
    {-1200, -320, -2400, 0, 1200, -360, -2400, 0, 0, -480, -3000, 0},
    {1400, -360, -2200, 0, -1400, -320, -2200, 0, 0, -600, -2800, 0},
    {0, -600, -3000, 0, 1600, -400, -2600, 0, -1600, -400, -2600, 0},
    {-600, -240, 2600, 0, 600, -240, 2600, 0, 0, -400, 3000, 0},
};
// Second table, 32-byte rows: two keys {x, y, z, spare} the camera swings
// between.
const int32_t backdrop_orbit_rows[BACKDROP_ORBIT_ROWS][8] = {
    {0, -300, -2600, 0, 0, -300, -2000, 0},
    {0, -420, -3200, 0, 800, -420, -3200, 0},
    {0, -260, -2000, 0, 0, -520, -2000, 0},
    {0, -520, -3600, 0, -800, -400, -3000, 0},
};

// Our choice: the backdrop's keyed paths (the scene set-up and the menu
// backdrop leave the path key table open): start point and angle, end point
// and angle, the time word (low byte + 12 x high byte) and the drift flag.
const BackdropPathRecord backdrop_path_keys[BACKDROP_PATH_KEY_ROWS] = {
    {-2000, -400, -2000, 0, 0, 0, -400, 0, 0, 2048, 0x0106, 1, 0},
    {2000, -400, -2000, 0, 1024, 0, -300, 0, 0, 3072, 0x0200, 0, 0},
    {0, -1200, 0, 0, 0, 0, -200, 0, 0, 4096, 0x0010, 1, 0},
    {-2000, -300, 2000, 0, 512, 2000, -300, 2000, 0, 1536, 0x0300, 0, 0},
};

// Our choice: the backdrop's four timelines (the menu backdrop's script
// leaves them open): entries {the figure's counter, frames the entry holds,
// speed}, entry k driving figure k & 1; a negative word restarts the
// timeline.
const int32_t backdrop_timelines[BACKDROP_TIMELINES][8] = {
    {0, 60, 2, 12, 60, 2, -1, 0},
    {4, 90, 3, 20, 90, 1, -1, 0},
    {8, 120, 4, -1, 0, 0, 0, 0},
    {0, 45, 1, 24, 45, 1, -1, 0},
};

// Our choice: the menus' two background colours (the menu frame leaves them
// open): a deep blue and a dark red, each r, g, b, spare.
const uint8_t menu_background_colours[2][4] = {{16, 32, 96, 0}, {96, 24, 24, 0}};
// Our choice: the colour of the menu frame's lines.
const uint8_t menu_frame_colour[4] = {160, 176, 224, 0};
// Our choice: the base durations of the backdrop's two scripts (the step
// kinds scale their frame counts by them; 50 to a frame of a 50-frame
// second).
const int32_t backdrop_base_durations[2] = {1500, 1200};

// Our choice: the five images of the menu backdrop's sprite: position, cell
// on texture page 8 (x 512, y 0), CLUT at (512, 480), beside the screen the
// menus draw (320 x 512 from the top left), which would cover it.
const MenuSpriteImage menu_sprite_images[MENU_SPRITE_IMAGES] = {
    {96, 160, 0, 0, 128, 96, 8, 0x7820},
    {96, 160, 128, 0, 128, 96, 8, 0x7820},
    {32, 120, 0, 96, 128, 96, 8, 0x7820},
    {160, 120, 128, 96, 128, 96, 8, 0x7820},
    {96, 200, 0, 192, 128, 64, 8, 0x7820},
};

}  // extern "C"

namespace {

// The titles this program gives its screens: screen id, then up to four
// word pieces. Every other id has none (the default piece stands there).
struct TitleRow {
    uint8_t id;
    int8_t words[4];
};
constexpr TitleRow kTitleRows[] = {
    {1, {0, 1, -1, -1}},   {2, {2, -1, -1, -1}},  {3, {3, 4, -1, -1}},   {4, {5, 6, -1, -1}},
    {5, {7, -1, -1, -1}},  {6, {8, 9, 10, -1}},   {7, {11, -1, -1, -1}}, {8, {12, 13, -1, -1}},
    {16, {14, 15, -1, -1}}, {17, {16, -1, -1, -1}}, {32, {17, 18, -1, -1}}, {33, {19, 20, 21, 22}},
};

constexpr MenuTitleTable MakeTitleTable() {
    MenuTitleTable t{};
    for (auto &row : t.words) {
        for (int8_t &w : row) w = -1;
    }
    for (const TitleRow &r : kTitleRows) {
        for (int k = 0; k < 4; ++k) t.words[r.id][k] = r.words[k];
    }
    return t;
}

}  // namespace

extern "C" {

// Our choice: the menu header's title table, one per layout (the header
// leaves it open); both layouts name the same pieces, which differ on their
// sheets.
const MenuTitleTable menu_title_tables[2] = {MakeTitleTable(), MakeTitleTable()};
// Our choice: the title's word pieces on the header's sheet (the header
// leaves them open), u, v, width, height; piece 23 is the screen without a
// title. The Japanese sheet's words are narrower.
const MenuPiece menu_title_pieces[2][MENU_TITLE_PIECES] = {
    {{0, 64, 48, 16},   {48, 64, 40, 16},   {88, 64, 56, 16},   {144, 64, 32, 16},  {176, 64, 48, 16},
     {0, 80, 64, 16},   {64, 80, 40, 16},   {104, 80, 72, 16},  {176, 80, 56, 16},  {0, 96, 24, 16},
     {24, 96, 48, 16},  {72, 96, 64, 16},   {136, 96, 40, 16},  {176, 96, 56, 16},  {0, 112, 40, 16},
     {40, 112, 64, 16}, {104, 112, 80, 16}, {184, 112, 48, 16}, {0, 128, 56, 16},  {56, 128, 48, 16},
     {104, 128, 24, 16}, {128, 128, 56, 16}, {184, 128, 40, 16}, {0, 144, 96, 16}},
    {{0, 64, 32, 16},   {32, 64, 32, 16},   {64, 64, 48, 16},   {112, 64, 32, 16},  {144, 64, 32, 16},
     {0, 80, 48, 16},   {48, 80, 32, 16},   {80, 80, 48, 16},   {128, 80, 48, 16},  {176, 80, 16, 16},
     {0, 96, 32, 16},   {32, 96, 48, 16},   {80, 96, 32, 16},   {112, 96, 48, 16},  {160, 96, 32, 16},
     {0, 112, 48, 16},  {48, 112, 64, 16},  {112, 112, 32, 16}, {144, 112, 48, 16}, {0, 128, 32, 16},
     {32, 128, 16, 16}, {48, 128, 48, 16},  {96, 128, 32, 16},  {0, 144, 64, 16}},
};
const int8_t menu_title_default_piece[2] = {23, 23};
// Our choice: the page number's label piece and digit cells (u = 8 x digit).
const int8_t menu_page_label_piece[2] = {20, 20};
const MenuPiece menu_page_digit[2] = {{0, 160, 8, 16}, {0, 160, 8, 16}};
// Our choice: the button guide's item pieces 0..6 on the guide's sheet
// (items 0 and 1 only in the Japanese layout), on lines of the font page
// that its fonts and the race icons leave free: items 2, 5 and 6 from u 32
// of v 32 (beside the title icon), items 0 and 1 from u 80 of v 160 (beside
// the page digits), the buttons 3 and 4 at v 176 right of the race icons,
// each with its other controller's form 20 texels further right. Items 3 and
// 4 are the buttons (x 128 and 200) whose words are items 5 and 6 (x 138
// and 208). The words are as wide as the narrowing takes off (20 and 30
// texels), so that a screen whose button does nothing shows the button with
// the short line after it and no word: the guide names only what works.
const MenuPiece menu_guide_pieces[2][MENU_GUIDE_ITEMS] = {
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {32, 32, 96, 12}, {160, 176, 8, 12}, {192, 176, 8, 12}, {128, 32, 20, 12},
     {176, 32, 30, 12}},
    {{80, 160, 56, 12}, {136, 160, 80, 12}, {32, 32, 96, 12}, {160, 176, 8, 12}, {192, 176, 8, 12},
     {128, 32, 20, 12}, {176, 32, 30, 12}},
};
// Our choice: the guide icons by icon variant 0..3.
const MenuPiece menu_guide_icons[2][MENU_GUIDE_ICONS] = {
    {{224, 176, 16, 12}, {240, 176, 16, 12}, {224, 188, 16, 12}, {240, 188, 16, 12}},
    {{224, 176, 16, 12}, {240, 176, 16, 12}, {224, 188, 16, 12}, {240, 188, 16, 12}},
};

// Our choice: the opening scene's colours (the scene set-up leaves them
// open): the ambient colour, then the colours of its three lights, each
// 0x00BBGGRR.
const uint32_t opening_colour_words[4] = {0x00303030, 0x00A0A0A0, 0x00606878, 0x00383028};
// Our choice: the angles (x, y, z) that turn the three lights of the
// opening scene: a key light from above and in front, a fill light from the
// side and a rim light from behind.
const int16_t opening_light_angles[3][3] = {
    {-512, 256, 0},
    {-128, -1024, 0},
    {256, 2048, 0},
};
// Our choice: how the opening's cloth flag waves and stands: wave speed and
// amplitude, then its angles x, y and z (flat under the downward camera).
const FlagLook opening_flag_look = {64, 40, 0, 0, 0};

// Our choice: the picture-word and picture-text tables of the text drawers
// and the help-text cursor's cell (fonts and text drawing leaves them open:
// their values go with the screens' pictures). Without those pictures the
// values are placeholders on a regular grid that keep every rectangle inside
// its 256 x 256 texture page: pieces of 32 x 16, glyph cells of 8 x 12 in the
// page's top rows, word cells of 64 x 12 from line 64; the Japanese set sits
// lower in its pages. Word n joins pieces 2n and 2n + 1 with a 2-pixel gap.
// The loading-screen and showcase issues give their words their own rows.
const int8_t word_sprite_words[TEXT_LAYOUTS][WORD_SPRITE_WORDS][8] = {
    {  // European
        {0, 1, -1, -1, 0, 2, 0, 0},  // word 0
        {2, 3, -1, -1, 0, 2, 0, 0},  // word 1
        {4, 5, -1, -1, 0, 2, 0, 0},  // word 2
        {6, 7, -1, -1, 0, 2, 0, 0},  // word 3
        {8, 9, -1, -1, 0, 2, 0, 0},  // word 4
        {10, 11, -1, -1, 0, 2, 0, 0},  // word 5
        {12, 13, -1, -1, 0, 2, 0, 0},  // word 6
        {14, 15, -1, -1, 0, 2, 0, 0},  // word 7
        {16, 17, -1, -1, 0, 2, 0, 0},  // word 8
        {18, 19, -1, -1, 0, 2, 0, 0},  // word 9
        {20, 21, -1, -1, 0, 2, 0, 0},  // word 10
        {22, 23, -1, -1, 0, 2, 0, 0},  // word 11
        {24, 25, -1, -1, 0, 2, 0, 0},  // word 12
        {26, 27, -1, -1, 0, 2, 0, 0},  // word 13
        {28, 29, -1, -1, 0, 2, 0, 0},  // word 14
        {30, 31, -1, -1, 0, 2, 0, 0},  // word 15
        {32, 33, -1, -1, 0, 2, 0, 0},  // word 16
        {34, 35, -1, -1, 0, 2, 0, 0},  // word 17
        {36, 37, -1, -1, 0, 2, 0, 0},  // word 18
        {38, 39, -1, -1, 0, 2, 0, 0},  // word 19
        {40, 41, -1, -1, 0, 2, 0, 0},  // word 20
        {42, 43, -1, -1, 0, 2, 0, 0},  // word 21
        {44, 45, -1, -1, 0, 2, 0, 0},  // word 22
        {46, 47, -1, -1, 0, 2, 0, 0},  // word 23
    },
    {  // Japanese
        {0, 1, -1, -1, 0, 2, 0, 0},  // word 0
        {2, 3, -1, -1, 0, 2, 0, 0},  // word 1
        {4, 5, -1, -1, 0, 2, 0, 0},  // word 2
        {6, 7, -1, -1, 0, 2, 0, 0},  // word 3
        {8, 9, -1, -1, 0, 2, 0, 0},  // word 4
        {10, 11, -1, -1, 0, 2, 0, 0},  // word 5
        {12, 13, -1, -1, 0, 2, 0, 0},  // word 6
        {14, 15, -1, -1, 0, 2, 0, 0},  // word 7
        {16, 17, -1, -1, 0, 2, 0, 0},  // word 8
        {18, 19, -1, -1, 0, 2, 0, 0},  // word 9
        {20, 21, -1, -1, 0, 2, 0, 0},  // word 10
        {22, 23, -1, -1, 0, 2, 0, 0},  // word 11
        {24, 25, -1, -1, 0, 2, 0, 0},  // word 12
        {26, 27, -1, -1, 0, 2, 0, 0},  // word 13
        {28, 29, -1, -1, 0, 2, 0, 0},  // word 14
        {30, 31, -1, -1, 0, 2, 0, 0},  // word 15
        {32, 33, -1, -1, 0, 2, 0, 0},  // word 16
        {34, 35, -1, -1, 0, 2, 0, 0},  // word 17
        {36, 37, -1, -1, 0, 2, 0, 0},  // word 18
        {38, 39, -1, -1, 0, 2, 0, 0},  // word 19
        {40, 41, -1, -1, 0, 2, 0, 0},  // word 20
        {42, 43, -1, -1, 0, 2, 0, 0},  // word 21
        {44, 45, -1, -1, 0, 2, 0, 0},  // word 22
        {46, 47, -1, -1, 0, 2, 0, 0},  // word 23
    },
};
const uint8_t word_sprite_pieces[TEXT_LAYOUTS][WORD_SPRITE_PIECES][4] = {
    {  // European
        {0, 0, 32, 16}, {32, 0, 32, 16}, {64, 0, 32, 16}, {96, 0, 32, 16},  // 0-3
        {128, 0, 32, 16}, {160, 0, 32, 16}, {192, 0, 32, 16}, {224, 0, 32, 16},  // 4-7
        {0, 16, 32, 16}, {32, 16, 32, 16}, {64, 16, 32, 16}, {96, 16, 32, 16},  // 8-11
        {128, 16, 32, 16}, {160, 16, 32, 16}, {192, 16, 32, 16}, {224, 16, 32, 16},  // 12-15
        {0, 32, 32, 16}, {32, 32, 32, 16}, {64, 32, 32, 16}, {96, 32, 32, 16},  // 16-19
        {128, 32, 32, 16}, {160, 32, 32, 16}, {192, 32, 32, 16}, {224, 32, 32, 16},  // 20-23
        {0, 48, 32, 16}, {32, 48, 32, 16}, {64, 48, 32, 16}, {96, 48, 32, 16},  // 24-27
        {128, 48, 32, 16}, {160, 48, 32, 16}, {192, 48, 32, 16}, {224, 48, 32, 16},  // 28-31
        {0, 64, 32, 16}, {32, 64, 32, 16}, {64, 64, 32, 16}, {96, 64, 32, 16},  // 32-35
        {128, 64, 32, 16}, {160, 64, 32, 16}, {192, 64, 32, 16}, {224, 64, 32, 16},  // 36-39
        {0, 80, 32, 16}, {32, 80, 32, 16}, {64, 80, 32, 16}, {96, 80, 32, 16},  // 40-43
        {128, 80, 32, 16}, {160, 80, 32, 16}, {192, 80, 32, 16}, {224, 80, 32, 16},  // 44-47
    },
    {  // Japanese
        {0, 8, 32, 16}, {32, 8, 32, 16}, {64, 8, 32, 16}, {96, 8, 32, 16},  // 0-3
        {128, 8, 32, 16}, {160, 8, 32, 16}, {192, 8, 32, 16}, {224, 8, 32, 16},  // 4-7
        {0, 24, 32, 16}, {32, 24, 32, 16}, {64, 24, 32, 16}, {96, 24, 32, 16},  // 8-11
        {128, 24, 32, 16}, {160, 24, 32, 16}, {192, 24, 32, 16}, {224, 24, 32, 16},  // 12-15
        {0, 40, 32, 16}, {32, 40, 32, 16}, {64, 40, 32, 16}, {96, 40, 32, 16},  // 16-19
        {128, 40, 32, 16}, {160, 40, 32, 16}, {192, 40, 32, 16}, {224, 40, 32, 16},  // 20-23
        {0, 56, 32, 16}, {32, 56, 32, 16}, {64, 56, 32, 16}, {96, 56, 32, 16},  // 24-27
        {128, 56, 32, 16}, {160, 56, 32, 16}, {192, 56, 32, 16}, {224, 56, 32, 16},  // 28-31
        {0, 72, 32, 16}, {32, 72, 32, 16}, {64, 72, 32, 16}, {96, 72, 32, 16},  // 32-35
        {128, 72, 32, 16}, {160, 72, 32, 16}, {192, 72, 32, 16}, {224, 72, 32, 16},  // 36-39
        {0, 88, 32, 16}, {32, 88, 32, 16}, {64, 88, 32, 16}, {96, 88, 32, 16},  // 40-43
        {128, 88, 32, 16}, {160, 88, 32, 16}, {192, 88, 32, 16}, {224, 88, 32, 16},  // 44-47
    },
};
const uint8_t picture_glyph_cells[TEXT_LAYOUTS][PICTURE_GLYPH_CELLS][4] = {
    {  // European
        {0, 0, 8, 12}, {8, 0, 8, 12}, {16, 0, 8, 12}, {24, 0, 8, 12},  // 0-3
        {32, 0, 8, 12}, {40, 0, 8, 12}, {48, 0, 8, 12}, {56, 0, 8, 12},  // 4-7
        {64, 0, 8, 12}, {72, 0, 8, 12}, {80, 0, 8, 12}, {88, 0, 8, 12},  // 8-11
        {96, 0, 8, 12}, {104, 0, 8, 12}, {112, 0, 8, 12}, {120, 0, 8, 12},  // 12-15
        {128, 0, 8, 12}, {136, 0, 8, 12}, {144, 0, 8, 12}, {152, 0, 8, 12},  // 16-19
        {160, 0, 8, 12}, {168, 0, 8, 12}, {176, 0, 8, 12}, {184, 0, 8, 12},  // 20-23
        {192, 0, 8, 12}, {200, 0, 8, 12}, {208, 0, 8, 12}, {216, 0, 8, 12},  // 24-27
        {224, 0, 8, 12}, {232, 0, 8, 12}, {240, 0, 8, 12}, {248, 0, 8, 12},  // 28-31
        {0, 12, 8, 12}, {8, 12, 8, 12}, {16, 12, 8, 12}, {24, 12, 8, 12},  // 32-35
        {32, 12, 8, 12}, {40, 12, 8, 12}, {48, 12, 8, 12}, {56, 12, 8, 12},  // 36-39
        {64, 12, 8, 12}, {72, 12, 8, 12}, {80, 12, 8, 12}, {88, 12, 8, 12},  // 40-43
        {96, 12, 8, 12}, {104, 12, 8, 12}, {112, 12, 8, 12}, {120, 12, 8, 12},  // 44-47
        {128, 12, 8, 12}, {136, 12, 8, 12}, {144, 12, 8, 12}, {152, 12, 8, 12},  // 48-51
        {160, 12, 8, 12}, {168, 12, 8, 12}, {176, 12, 8, 12}, {184, 12, 8, 12},  // 52-55
        {192, 12, 8, 12}, {200, 12, 8, 12}, {208, 12, 8, 12}, {216, 12, 8, 12},  // 56-59
        {224, 12, 8, 12}, {232, 12, 8, 12}, {240, 12, 8, 12}, {248, 12, 8, 12},  // 60-63
    },
    {  // Japanese: below the 8 x 16 font's two rows and its choice marks
        {0, 48, 8, 12}, {8, 48, 8, 12}, {16, 48, 8, 12}, {24, 48, 8, 12},  // 0-3
        {32, 48, 8, 12}, {40, 48, 8, 12}, {48, 48, 8, 12}, {56, 48, 8, 12},  // 4-7
        {64, 48, 8, 12}, {72, 48, 8, 12}, {80, 48, 8, 12}, {88, 48, 8, 12},  // 8-11
        {96, 48, 8, 12}, {104, 48, 8, 12}, {112, 48, 8, 12}, {120, 48, 8, 12},  // 12-15
        {128, 48, 8, 12}, {136, 48, 8, 12}, {144, 48, 8, 12}, {152, 48, 8, 12},  // 16-19
        {160, 48, 8, 12}, {168, 48, 8, 12}, {176, 48, 8, 12}, {184, 48, 8, 12},  // 20-23
        {192, 48, 8, 12}, {200, 48, 8, 12}, {208, 48, 8, 12}, {216, 48, 8, 12},  // 24-27
        {224, 48, 8, 12}, {232, 48, 8, 12}, {240, 48, 8, 12}, {248, 48, 8, 12},  // 28-31
        {0, 60, 8, 12}, {8, 60, 8, 12}, {16, 60, 8, 12}, {24, 60, 8, 12},  // 32-35
        {32, 60, 8, 12}, {40, 60, 8, 12}, {48, 60, 8, 12}, {56, 60, 8, 12},  // 36-39
        {64, 60, 8, 12}, {72, 60, 8, 12}, {80, 60, 8, 12}, {88, 60, 8, 12},  // 40-43
        {96, 60, 8, 12}, {104, 60, 8, 12}, {112, 60, 8, 12}, {120, 60, 8, 12},  // 44-47
        {128, 60, 8, 12}, {136, 60, 8, 12}, {144, 60, 8, 12}, {152, 60, 8, 12},  // 48-51
        {160, 60, 8, 12}, {168, 60, 8, 12}, {176, 60, 8, 12}, {184, 60, 8, 12},  // 52-55
        {192, 60, 8, 12}, {200, 60, 8, 12}, {208, 60, 8, 12}, {216, 60, 8, 12},  // 56-59
        {224, 60, 8, 12}, {232, 60, 8, 12}, {240, 60, 8, 12}, {248, 60, 8, 12},  // 60-63
    },
};
// The word pictures' cells on the 4-bit page at VRAM (320, 0), the same in
// both layouts. The page is shared: the help-text cursor (u 240, v 0,
// 16 x 16), the idle warning (u 128, v 64, 68 x 8), the dot logo's dot
// (u 60, v 72, 8 x 16), the HUD's gear frame (u 0, v 72, 20 x 32), the
// colour tables at (352, 104) to (352, 111) (u 128 to 191), the course
// map's car dots (u 232, v 104), the tachometer's dial and the course map
// (v 108 to 167, u 0 to 127), the pause panel (v 160) and the HUD's fonts
// (from v 168) have their places there, so the cells fill what is left:
// four whole rows from v 16, three cells at v 0, the right half's rows
// under the idle warning and under the colour tables, and one cell at
// (64, 88).
const uint8_t picture_word_cells[PICTURE_WORD_CELLS][4] = {
    {0, 16, 64, 12}, {64, 16, 64, 12}, {128, 16, 64, 12}, {192, 16, 64, 12},     // 0-3
    {0, 28, 64, 12}, {64, 28, 64, 12}, {128, 28, 64, 12}, {192, 28, 64, 12},     // 4-7
    {0, 40, 64, 12}, {64, 40, 64, 12}, {128, 40, 64, 12}, {192, 40, 64, 12},     // 8-11
    {0, 52, 64, 12}, {64, 52, 64, 12}, {128, 52, 64, 12}, {192, 52, 64, 12},     // 12-15
    {0, 0, 64, 12}, {64, 0, 64, 12}, {128, 0, 64, 12}, {128, 72, 64, 12},        // 16-19
    {192, 72, 64, 12}, {128, 84, 64, 12}, {192, 84, 64, 12}, {128, 112, 64, 12}, // 20-23
    {192, 112, 64, 12}, {128, 124, 64, 12}, {192, 124, 64, 12}, {128, 136, 64, 12}, // 24-27
    {192, 136, 64, 12}, {128, 148, 64, 12}, {192, 148, 64, 12}, {64, 88, 64, 12}, // 28-31
};
const uint8_t text_cursor_uv[4] = {240, 0, 16, 16};

const TextPictureTables text_picture_defaults[TEXT_LAYOUTS] = {
    {word_sprite_words[0], WORD_SPRITE_WORDS, word_sprite_pieces[0], WORD_SPRITE_PIECES, picture_glyph_cells[0],
     PICTURE_GLYPH_CELLS, picture_word_cells, PICTURE_WORD_CELLS, text_cursor_uv},
    {word_sprite_words[1], WORD_SPRITE_WORDS, word_sprite_pieces[1], WORD_SPRITE_PIECES, picture_glyph_cells[1],
     PICTURE_GLYPH_CELLS, picture_word_cells, PICTURE_WORD_CELLS, text_cursor_uv},
};


// Our choice: the word-sprite fonts of the race loading screen. Font 0's
// glyph cells are 8 pixels wide with narrow punctuation and a 6-pixel
// space; font 1 (the smaller one) is 6 wide; the word pictures are the
// 64-pixel cells they are drawn from (their words centred in them), the
// first 13 of the word cells below; the Japanese cells are 12 wide.
namespace {
constexpr uint8_t kGlyphCells0[][4] = {
    {0, 0, 6, 12},  {8, 0, 4, 12},  {16, 0, 8, 12}, {24, 0, 8, 12}, {32, 0, 8, 12}, {40, 0, 8, 12},
    {48, 0, 8, 12}, {56, 0, 4, 12}, {64, 0, 8, 12}, {72, 0, 8, 12}, {80, 0, 8, 12}, {88, 0, 8, 12},
};
constexpr uint8_t kGlyphCells1[][4] = {
    {0, 16, 4, 8},  {6, 16, 3, 8},  {12, 16, 6, 8}, {18, 16, 6, 8}, {24, 16, 6, 8}, {30, 16, 6, 8},
    {36, 16, 6, 8}, {42, 16, 3, 8}, {48, 16, 6, 8}, {54, 16, 6, 8}, {60, 16, 6, 8}, {66, 16, 6, 8},
};
constexpr uint8_t kWordPictureCells[][4] = {
    {0, 16, 64, 12},  {64, 16, 64, 12}, {128, 16, 64, 12}, {192, 16, 64, 12}, {0, 28, 64, 12},
    {64, 28, 64, 12}, {128, 28, 64, 12}, {192, 28, 64, 12}, {0, 40, 64, 12},  {64, 40, 64, 12},
    {128, 40, 64, 12}, {192, 40, 64, 12}, {0, 52, 64, 12},
};
constexpr uint8_t kJapaneseCells0[][4] = {
    {0, 64, 12, 12}, {12, 64, 12, 12}, {24, 64, 12, 12}, {36, 64, 12, 12}, {48, 64, 12, 12}, {60, 64, 12, 12},
};
constexpr uint8_t kJapaneseCells1[][4] = {
    {0, 80, 10, 10}, {10, 80, 10, 10}, {20, 80, 10, 10}, {30, 80, 10, 10}, {40, 80, 10, 10}, {50, 80, 10, 10},
};
#define Cells(c) WordCellTable{c, (int32_t)(sizeof c / sizeof c[0])}

} // namespace

const WordCellTable word_glyph_cells[2] = {Cells(kGlyphCells0), Cells(kGlyphCells1)};
const WordCellTable word_picture_cells = Cells(kWordPictureCells);
const WordCellTable japanese_word_cells[2] = {Cells(kJapaneseCells0), Cells(kJapaneseCells1)};
// The race loading screen's texts: ours. European titles are word pictures
// (codes from 1024), lines are glyphs; the Japanese layout's codes are cells
// of its own tables. The European word pictures name what is raced: the
// grand prix's events "GRAND PRIX" over "ROUND" ("FINAL ROUND" for the
// last), the other kinds (race-info 8 on: the time attack, versus, the link
// battle, the extra trial's four choices) their mode; the European events'
// second title line and the sub-index lines are left empty.
namespace {

// The European word pictures (codes 1024 + n), and the step between two of
// them: their words stand centred in 64-pixel cells, so the next cell
// starts 20 pixels before the end of the last.
enum : int16_t {
    kWordGrand = 1024, kWordPrix, kWordRound, kWordEvent, kWordRace, kWordFinal, kWordTime, kWordAttack, kWordVs,
    kWordBattle, kWordLink, kWordExtra, kWordTrial,
};
constexpr int16_t kWordGap = -20;

constexpr void Put(LoadingText &t, int16_t y, std::initializer_list<int16_t> pairs) {
    t[0] = 160;
    t[1] = y;
    int i = 2;
    for (int16_t v : pairs) t[i++] = v;
    t[i] = -1;
}

constexpr RaceLoadingTexts MakeLoadingTexts() {
    RaceLoadingTexts t{};
    for (int16_t e = 0; e < LOADING_EVENTS; ++e) {
        Put(t.title_a[0][e], 32, {kWordGrand, kWordGap, kWordPrix, 0});
        Put(t.title_b[0][e], 52, {});
        if (e < LOADING_EVENTS - 1)
            Put(t.line_c[0][e], 84, {kWordRound, 0});
        else
            Put(t.line_c[0][e], 84, {kWordFinal, kWordGap, kWordRound, 0});
        Put(t.title_a[1][e], 32, {(int16_t)(e % 6), 1, (int16_t)((e + 1) % 6), 1, (int16_t)((e + 2) % 6), 0});
        Put(t.title_b[1][e], 50, {(int16_t)((e + 3) % 6), 1, (int16_t)((e + 4) % 6), 0});
        Put(t.line_c[1][e], 68, {(int16_t)((e + 1) % 12), 1, (int16_t)((e + 6) % 12), 1});
        Put(t.line_d[e], 84, {(int16_t)((e + 2) % 12), 1, (int16_t)((e + 7) % 12), 1, (int16_t)((e + 9) % 12), 0});
        for (int16_t l = 0; l < LOADING_EVENT_LINES; ++l)
            Put(t.event_lines[e][l], (int16_t)(144 + 16 * l), {(int16_t)((e + l) % 12), 1, (int16_t)((e + l + 5) % 12), 1});
    }
    // The sub-index lines stay empty: the disc's glyphs spell no words for
    // them.
    for (int16_t j = 0; j < LOADING_SUB_LINES; ++j) Put(t.sub_lines[j], 100, {});
    const int16_t kinds[LOADING_OTHER_KINDS][2] = {{kWordTime, kWordAttack}, {kWordVs, kWordBattle},
                                                   {kWordLink, kWordBattle}, {kWordExtra, kWordTrial},
                                                   {kWordExtra, kWordTrial}, {kWordExtra, kWordTrial},
                                                   {kWordExtra, kWordTrial}};
    for (int16_t k = 0; k < LOADING_OTHER_KINDS; ++k)
        Put(t.kind_titles[k], 36, {kinds[k][0], kWordGap, kinds[k][1], 0});
    for (int16_t c = 0; c < LOADING_COURSES; ++c)
        Put(t.course_lines[c], 144, {(int16_t)(c % 12), 1, (int16_t)((c + 4) % 12), 1, (int16_t)((c + 8) % 12), 0});
    Put(t.fixed_lines[0], 160, {9, 1, 10, 1, 11, 0});
    Put(t.fixed_lines[1], 176, {});
    return t;
}

constexpr int32_t kLoadingTextCount = 4 + 3 * TEXT_LAYOUTS * LOADING_EVENTS + LOADING_EVENTS + LOADING_SUB_LINES +
                                      LOADING_EVENTS * LOADING_EVENT_LINES + LOADING_OTHER_KINDS + LOADING_COURSES + 2;

} // namespace

RaceLoadingTexts race_loading_words = MakeLoadingTexts();

namespace {

// First the four texts whose centring the set-up's checks know, then all.
constexpr std::array<LoadingWordText, kLoadingTextCount> MakeLoadingList() {
    std::array<LoadingWordText, kLoadingTextCount> l{};
    RaceLoadingTexts &t = race_loading_words;
    int n = 0;
    l[n++] = {t.title_a[0][0], 0};
    l[n++] = {t.title_b[0][0], 0};
    l[n++] = {t.sub_lines[0], 1};
    l[n++] = {t.fixed_lines[1], 0};
    for (int k = 0; k < TEXT_LAYOUTS; ++k)
        for (int e = 0; e < LOADING_EVENTS; ++e) {
            l[n++] = {t.title_a[k][e], 0};
            l[n++] = {t.title_b[k][e], 0};
            l[n++] = {t.line_c[k][e], 0};
        }
    for (int e = 0; e < LOADING_EVENTS; ++e) {
        l[n++] = {t.line_d[e], 0};
        for (int i = 0; i < LOADING_EVENT_LINES; ++i) l[n++] = {t.event_lines[e][i], 0};
    }
    for (int j = 0; j < LOADING_SUB_LINES; ++j) l[n++] = {t.sub_lines[j], 1};
    for (int k = 0; k < LOADING_OTHER_KINDS; ++k) l[n++] = {t.kind_titles[k], 0};
    for (int c = 0; c < LOADING_COURSES; ++c) l[n++] = {t.course_lines[c], 0};
    for (int f = 0; f < 2; ++f) l[n++] = {t.fixed_lines[f], 0};
    return l;
}
constexpr std::array<LoadingWordText, kLoadingTextCount> kLoadingList = MakeLoadingList();

} // namespace

const LoadingWordText *const race_loading_texts = kLoadingList.data();
const int32_t race_loading_text_count = kLoadingTextCount;
// By CourseIndex, the names that the generated disc's course emblems and
// labels show for the course's place in the order table (CourseIndex 4 holds
// the second place: "COAST"), so that the loading screen names a course as
// the course screens do.
const char course_name_rows[LOADING_COURSES][COURSE_NAME_BYTES] = {
    "CITY", "LAKE", "HILLS", "PORT", "COAST", "RIDGE", "DUNES", "PEAKS", "FINAL ROAD",
};

// The card files' titles: the game's short name in full-width letters, a
// full-width space and "Game Data"; with the bonus car "(BONUS CAR)" after
// it; in the Japanese layout the same in Japanese.
const char save_title_game[SAVE_TITLE_BYTES] =
    "\x82\x6A\x82\x6E\x82\x71\x82\x75\x82\x60\x82\x6D\x82\x64\x81\x40"
    "\x82\x66\x82\x81\x82\x8D\x82\x85\x81\x40\x82\x63\x82\x81\x82\x94\x82\x81";
const char save_title_bonus[SAVE_TITLE_BYTES] =
    "\x82\x6A\x82\x6E\x82\x71\x82\x75\x82\x60\x82\x6D\x82\x64\x81\x40"
    "\x82\x66\x82\x81\x82\x8D\x82\x85\x81\x40\x82\x63\x82\x81\x82\x94\x82\x81"
    "\x81\x69\x82\x61\x82\x6E\x82\x6D\x82\x74\x82\x72\x81\x40\x82\x62\x82\x60\x82\x71\x81\x6A";
const char save_title_game_japanese[SAVE_TITLE_BYTES] =
    "\x83\x52\x83\x8B\x83\x94\x83\x40\x81\x5B\x83\x93\x81\x40\x83\x5A\x81\x5B\x83\x75\x83\x66\x81\x5B\x83\x5E";
const char save_title_bonus_japanese[SAVE_TITLE_BYTES] =
    "\x83\x52\x83\x8B\x83\x94\x83\x40\x81\x5B\x83\x93\x81\x40\x83\x5A\x81\x5B\x83\x75\x83\x66\x81\x5B\x83\x5E"
    "\x81\x69\x83\x7B\x81\x5B\x83\x69\x83\x58\x83\x4A\x81\x5B\x81\x6A";
// "KORVANE MARK 1" to "3" in full-width letters; in Japanese "... mark 1" to "3".
const char save_title_marks[3][SAVE_TITLE_BYTES] = {
    "\x82\x6A\x82\x6E\x82\x71\x82\x75\x82\x60\x82\x6D\x82\x64\x81\x40\x82\x6C\x82\x60\x82\x71\x82\x6A\x81\x40\x82\x50",
    "\x82\x6A\x82\x6E\x82\x71\x82\x75\x82\x60\x82\x6D\x82\x64\x81\x40\x82\x6C\x82\x60\x82\x71\x82\x6A\x81\x40\x82\x51",
    "\x82\x6A\x82\x6E\x82\x71\x82\x75\x82\x60\x82\x6D\x82\x64\x81\x40\x82\x6C\x82\x60\x82\x71\x82\x6A\x81\x40\x82\x52",
};
const char save_title_marks_japanese[3][SAVE_TITLE_BYTES_JAPANESE] = {
    "\x83\x52\x83\x8B\x83\x94\x83\x40\x81\x5B\x83\x93\x81\x40\x83\x7D\x81\x5B\x83\x4E\x82\x50",
    "\x83\x52\x83\x8B\x83\x94\x83\x40\x81\x5B\x83\x93\x81\x40\x83\x7D\x81\x5B\x83\x4E\x82\x51",
    "\x83\x52\x83\x8B\x83\x94\x83\x40\x81\x5B\x83\x93\x81\x40\x83\x7D\x81\x5B\x83\x4E\x82\x52",
};

// A framed car for the game file; a framed flag with one, two or three bars
// for the mark files.
const uint8_t save_icon_game[SAVE_ICON_BYTES] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,
    0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,
    0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,
    0x01, 0xFE, 0x07, 0x80, 0x01, 0x01, 0x08, 0x80, 0x81, 0x98, 0x11, 0x80, 0x41, 0x98, 0x21, 0x80,
    0xF9, 0xFF, 0xFF, 0x9F, 0x09, 0x00, 0x00, 0x90, 0xC9, 0x01, 0xE0, 0x90, 0x39, 0xFE, 0x3F, 0x9E,
    0xC1, 0x01, 0xC0, 0x81, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,
    0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,
    0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF,
};
const uint8_t save_icon_marks[3][SAVE_ICON_BYTES] = {
    {
    0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,
    0x01, 0x00, 0x00, 0x80, 0xC1, 0x7F, 0x00, 0x80, 0x41, 0x66, 0x00, 0x80, 0xC1, 0x7F, 0x00, 0x80,
    0xC1, 0x4C, 0x00, 0x80, 0xC1, 0x7F, 0x00, 0x80, 0x41, 0x00, 0x00, 0x80, 0x41, 0x00, 0x00, 0x80,
    0x41, 0x00, 0x00, 0x80, 0x41, 0x00, 0x00, 0x80, 0x41, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,
    0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,
    0x81, 0x0F, 0x00, 0x80, 0x81, 0x0F, 0x00, 0x80, 0x81, 0x0F, 0x00, 0x80, 0x81, 0x0F, 0x00, 0x80,
    0x81, 0x0F, 0x00, 0x80, 0x81, 0x0F, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,
    0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF,
    },
    {
    0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,
    0x01, 0x00, 0x00, 0x80, 0xC1, 0x7F, 0x00, 0x80, 0x41, 0x66, 0x00, 0x80, 0xC1, 0x7F, 0x00, 0x80,
    0xC1, 0x4C, 0x00, 0x80, 0xC1, 0x7F, 0x00, 0x80, 0x41, 0x00, 0x00, 0x80, 0x41, 0x00, 0x00, 0x80,
    0x41, 0x00, 0x00, 0x80, 0x41, 0x00, 0x00, 0x80, 0x41, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,
    0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,
    0x81, 0x8F, 0x0F, 0x80, 0x81, 0x8F, 0x0F, 0x80, 0x81, 0x8F, 0x0F, 0x80, 0x81, 0x8F, 0x0F, 0x80,
    0x81, 0x8F, 0x0F, 0x80, 0x81, 0x8F, 0x0F, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,
    0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF,
    },
    {
    0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,
    0x01, 0x00, 0x00, 0x80, 0xC1, 0x7F, 0x00, 0x80, 0x41, 0x66, 0x00, 0x80, 0xC1, 0x7F, 0x00, 0x80,
    0xC1, 0x4C, 0x00, 0x80, 0xC1, 0x7F, 0x00, 0x80, 0x41, 0x00, 0x00, 0x80, 0x41, 0x00, 0x00, 0x80,
    0x41, 0x00, 0x00, 0x80, 0x41, 0x00, 0x00, 0x80, 0x41, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,
    0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,
    0x81, 0x8F, 0x8F, 0x8F, 0x81, 0x8F, 0x8F, 0x8F, 0x81, 0x8F, 0x8F, 0x8F, 0x81, 0x8F, 0x8F, 0x8F,
    0x81, 0x8F, 0x8F, 0x8F, 0x81, 0x8F, 0x8F, 0x8F, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,
    0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF,
    },
};

// The handheld application file: "SC", one colour frame, two blocks and the
// title "KORVANE PDA"; the rest of the two blocks is empty.
const uint8_t handheld_app_image[HANDHELD_IMAGE_BYTES] = {
    'S', 'C', 0x11, 2,
    0x82, 0x6A, 0x82, 0x6E, 0x82, 0x71, 0x82, 0x75, 0x82, 0x60, 0x82, 0x6D, 0x82, 0x64, 0x81, 0x40,
    0x82, 0x6F, 0x82, 0x63, 0x82, 0x60,
};

// Levels 0..6 lead to the next; the eighth level (7) ends the grand prix,
// as its result job expects, and so does every level after it.
const uint8_t progress_next_level[PROGRESS_LEVELS] = {
    1, 2, 3, 4, 5, 6, 7, PROGRESS_LAST,
    PROGRESS_LAST, PROGRESS_LAST, PROGRESS_LAST, PROGRESS_LAST,
    PROGRESS_LAST, PROGRESS_LAST, PROGRESS_LAST, PROGRESS_LAST,
};

const uint8_t rank_code_keys[11] = {'Q', '7', 'm', '#', 'c', 'R', '2', 'x', '@', 'h', '5'};
const uint8_t rank_code_mask = 0x5A;
}

// ---- the menu widgets' labels and the area windows' renderers ----
//
// Ours, with the label art of the generated disc (game/core/label_sheet.h):
// every sprite index a screen draws has a cell of its own with its word, so
// no two labels share a cell. The row tables point each label id that is
// drawn through a row (kinds 1 to 4, 8, 9 and 12) at the sprite of its word:
// the courses, the options' and the records' items, the team and maker
// choices' titles and the extra trial's makers; the ids no screen draws
// through a row show nothing. Kind 127's sheet is a grid of 64 x 16 cells
// from v 192 to 239 (L in cell L mod 12: the main menu's nine items). Both
// layouts have the same values, in tables of their own.
namespace {

namespace ls = label_sheet;

struct LabelSheet {
    uint8_t cells[LABEL_IDS][4];
};
struct LabelRows8 {
    uint8_t rows[LABEL_IDS][8];
};
struct LabelRows4 {
    uint8_t rows[LABEL_IDS][4];
};

// The label sheet: the cells of label_sheet.h; an index without a cell
// draws nothing (no width).
constexpr LabelSheet OwnCells() {
    LabelSheet sheet{};
    for (int k = 0; k < ls::kCellCount; k++) {
        const ls::Rect r = ls::CellRect(k);
        uint8_t *const c = sheet.cells[ls::kCells[k].index];
        c[0] = (uint8_t)r.u;
        c[1] = (uint8_t)r.v;
        c[2] = (uint8_t)r.w;
        c[3] = (uint8_t)r.h;
    }
    return sheet;
}

// The 8-byte rows: the team choice's (rows 0 to 3, kind 2: "TEAM" and the
// team's initials), the maker choice's (rows 4 to 7, kind 3: "MAKER", and
// the maker's name after the divider) and the extra trial's makers (rows 8
// to 11, maker 0 to 3).
constexpr LabelRows8 OwnRows8() {
    LabelRows8 t{};
    for (int i = 0; i < LABEL_IDS; i++)
        for (int k = 0; k < 8; k++) t.rows[i][k] = (uint8_t)LABEL_ROW_END;
    const uint8_t teams[4] = {ls::TEAM_A, ls::TEAM_B, ls::TEAM_C, ls::TEAM_D};
    const uint8_t makers[4] = {ls::MAKER_A, ls::MAKER_B, ls::MAKER_C, ls::MAKER_D};
    for (int k = 0; k < 4; k++) {
        t.rows[k][0] = ls::TEAM;
        t.rows[k][1] = ls::BLANK;
        t.rows[k][2] = teams[k];
        t.rows[4 + k][0] = ls::MAKER;
        t.rows[4 + k][4] = makers[k];
        t.rows[8 + k][0] = makers[k];
    }
    return t;
}

// The 4-byte rows: the course row's courses 0 to 7 and the items drawn
// through a row (the grand prix's car, versus' car count, the garage's
// editor, the records' tables and switch, the options' items and the
// controller page's shift callouts).
constexpr LabelRows4 OwnRows4() {
    LabelRows4 t{};
    for (int i = 0; i < LABEL_IDS; i++)
        for (int k = 0; k < 4; k++) t.rows[i][k] = (uint8_t)LABEL_ROW_END;
    for (int c = 0; c < 8; c++) t.rows[c][0] = (uint8_t)(ls::COURSE_FIRST + c);
    const struct {
        int id;
        uint8_t sprite;
    } items[] = {{12, ls::CAR},        {13, ls::CARS},       {15, ls::EDITOR},  {16, ls::BEST_LAP},
                 {17, ls::BEST_TOTAL}, {18, ls::DEMO},       {19, ls::PAD},     {20, ls::SCREEN},
                 {21, ls::TEST_IMAGE}, {22, ls::GEAR_UP},    {23, ls::GEAR_DOWN}, {24, ls::SWITCH},
                 {25, ls::SOUND}};
    for (const auto &item : items) t.rows[item.id][0] = item.sprite;
    return t;
}

constexpr LabelSheet SecondCells() {
    LabelSheet sheet{};
    for (int i = 0; i < LABEL_IDS; i++) {
        const ls::Rect r = ls::SecondCell(i);
        sheet.cells[i][0] = (uint8_t)r.u;
        sheet.cells[i][1] = (uint8_t)r.v;
        sheet.cells[i][2] = (uint8_t)r.w;
        sheet.cells[i][3] = (uint8_t)r.h;
    }
    return sheet;
}

constexpr LabelSheet kLabelSheet[2] = {OwnCells(), OwnCells()};
constexpr LabelSheet kSecondSheet[2] = {SecondCells(), SecondCells()};
constexpr LabelRows8 kLabelRows8[2] = {OwnRows8(), OwnRows8()};
constexpr LabelRows4 kLabelRows4[2] = {OwnRows4(), OwnRows4()};
constexpr uint8_t kLabelCourseFlags[2][LABEL_COURSES] = {{0, 0, 0, 0, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 1, 1, 1, 1, 0}};

// The entrant panel's first line: a margin, the maker's badges, the name's
// caption and the name, the number's caption and the number; its second
// line: a margin, the team's badges, the three-digit figure with its unit,
// and the icon (the separators stand at x + 120 and x + 228): each caption
// as far before its value as it is wide. The progress rows' heads stand
// over their columns (spaced by empty cells), each column as wide as its
// widest word (the makers' up to 53), the ticks between them, all in a
// window 168 wide; the icons are 32 x 32.
constexpr AreaWindowTables kAreaWindowOwnLayout = {
    {8, 88, 32, 108, 20, 0, 8, 120, 24, 80, 4, 0},
    {-1, -1, ls::NAME, -1, ls::NUMBER, -1, -1, -1, -1, ls::SPEED_UNIT, -1, -1},
    {ls::TEAM_A, ls::BLANK, ls::TEAM_B, ls::BLANK, ls::TEAM_C, ls::BLANK, ls::TEAM_D, ls::BLANK,
     ls::MAKER_A, ls::BLANK, ls::MAKER_B, ls::BLANK, ls::MAKER_C, ls::BLANK, ls::MAKER_D, ls::BLANK},
    "BONUS CAR",
    {ls::GAP, ls::TEAM, ls::BLANK, ls::MAKER, ls::GAP, ls::BLANK, ls::BLANK, ls::LEVEL},
    {ls::LEVEL_FIRST, ls::LEVEL_FIRST + 1, ls::LEVEL_FIRST + 2, ls::LEVEL_FIRST + 3, ls::LEVEL_FIRST + 4,
     ls::LEVEL_FIRST + 5, ls::LEVEL_FIRST + 6, ls::LEVEL_FIRST + 7},
    ls::NOW,
    {24, 52, 106, 140, 24},
    16,
    {20, 48, 100, 134, -1, -1},
    ls::LETTER,
    {{0, 0, 32, 32}, {32, 0, 32, 32}, {64, 0, 32, 32}, {96, 0, 32, 32}, {128, 0, 32, 32}, {160, 0, 32, 32},
     {192, 0, 32, 32}},
    0x7FA4,
    72,
};

} // namespace

extern "C" {

const WidgetLabelTables widget_label_defaults[2] = {
    {kLabelSheet[0].cells, LABEL_IDS, kLabelRows8[0].rows, LABEL_IDS, kLabelRows4[0].rows, LABEL_IDS,
     kSecondSheet[0].cells, LABEL_IDS, {0, 240, 8, 16}, {ls::DASH, ls::BLANK}, {ls::MINIMUM, ls::MAXIMUM},
     kLabelCourseFlags[0], LABEL_COURSES},
    {kLabelSheet[1].cells, LABEL_IDS, kLabelRows8[1].rows, LABEL_IDS, kLabelRows4[1].rows, LABEL_IDS,
     kSecondSheet[1].cells, LABEL_IDS, {0, 240, 8, 16}, {ls::DASH, ls::BLANK}, {ls::MINIMUM, ls::MAXIMUM},
     kLabelCourseFlags[1], LABEL_COURSES},
};

const AreaWindowTables area_window_defaults[2] = {kAreaWindowOwnLayout, kAreaWindowOwnLayout};

// Ours: the early events play the sub-index's own line, the last ones the
// first lines.
const int8_t race_music_level_offsets[8] = {0, 0, 1, 1, 2, 2, 3, 3};

// Our choice: the title backdrop's effects that the title art leaves open.
// The banners' half widths past the first four follow theirs (about three
// pixels a character of the proportional font, quotes included); the star
// caps sit in the logo's second page below its lower piece (16 x 48 cells,
// a cell a shape, the dimmer 12-wide cap beside each end cap), drawn adding
// (page 0x2C); a pale blue and a warm white star; the banner adds (mode 1);
// the Japanese jingle is effect 2 of the third bank.
const int16_t banner_half_widths[TITLE_BANNERS] = {27, 45, 32, 37, 31, 23, 26, 42, 26, 36, 36, 29, 40};
const uint8_t star_cap_cells[STAR_SHAPES][2] = {{0, 72}, {0, 120}, {0, 168}, {32, 72}};
const uint16_t star_cap_page = 0x2C, star_cap_clut = 0x7F38;
const uint8_t star_colours[2][4] = {{160, 200, 255, 0}, {255, 240, 200, 0}};
const int32_t jitter_text_semi_mode = 1;
const int32_t title_jingle_japanese = 2;

} // extern "C"

// ---- the menu's shared panels and elements (values ours) ---------------------------------------------------------

const int8_t course_info_captions[3][4] = {
    {0, 1, 2, 3},     // best times: course, laps, figure, best total ... best lap
    {0, 1, 4, -1},    // the car count and variant
    {0, 1, -1, -1},
};
// {u, v, w, h} on page 89.
const uint8_t course_info_sprites[COURSE_INFO_SPRITES][4] = {
    {0, 128, 24, 16}, {24, 128, 24, 16}, {48, 128, 40, 16}, {88, 128, 40, 16},
    {128, 128, 40, 16}, {168, 128, 16, 16}, {0, 144, 96, 32}, {96, 144, 96, 32},
};
const int16_t course_figures[8] = {3120, 3600, 3600, 3800, 3200, 2600, 2600, 3400};
const int32_t grand_prix_best_times[2][8] = {
    {300000, 290000, 330000, 320000, 280000, 350000, 340000, 360000},
    {70000, 68000, 76000, 74000, 66000, 82000, 79000, 84000},
};

const uint8_t spec_maker_icons[2][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}};
const uint8_t spec_team_icons[3][4] = {{8, 9, 10, 11}, {12, 13, 14, 15}, {16, 17, 18, 19}};

const int8_t select_arrow_shape[3][2] = {{8, -8}, {0, 0}, {8, 8}};   // the tip outermost
const uint8_t select_arrow_colours[4] = {96, 255, 160, 200};

const PanelSprite shaking_logo_banners[3] = {
    {0, 0, 192, 32, 0x209, 0x7F38}, {0, 32, 160, 32, 0x209, 0x7F38}, {0, 64, 224, 32, 0x209, 0x7F38},
};
const PanelSprite shaking_logo_digit = {0, 96, 8, 16, 0x209, 0x7F38};

// Our own: the entry screen's row labels, four pieces a row on the label
// sheet's 64-texel columns, rows 16 lines apart (repeating every 8 rows).
const uint8_t entry_row_labels[TEXT_LAYOUTS][ENTRY_LABEL_ROWS * 8][4] = {
    {  // European
        {0, 96, 56, 16}, {64, 96, 56, 16}, {128, 96, 56, 16}, {192, 96, 56, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 0
        {0, 112, 56, 16}, {64, 112, 56, 16}, {128, 112, 56, 16}, {192, 112, 56, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 1
        {0, 128, 56, 16}, {64, 128, 56, 16}, {128, 128, 56, 16}, {192, 128, 56, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 2
        {0, 144, 56, 16}, {64, 144, 56, 16}, {128, 144, 56, 16}, {192, 144, 56, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 3
        {0, 160, 56, 16}, {64, 160, 56, 16}, {128, 160, 56, 16}, {192, 160, 56, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 4
        {0, 176, 56, 16}, {64, 176, 56, 16}, {128, 176, 56, 16}, {192, 176, 56, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 5
        {0, 192, 56, 16}, {64, 192, 56, 16}, {128, 192, 56, 16}, {192, 192, 56, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 6
        {0, 208, 56, 16}, {64, 208, 56, 16}, {128, 208, 56, 16}, {192, 208, 56, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 7
        {0, 96, 56, 16}, {64, 96, 56, 16}, {128, 96, 56, 16}, {192, 96, 56, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 8
        {0, 112, 56, 16}, {64, 112, 56, 16}, {128, 112, 56, 16}, {192, 112, 56, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 9
        {0, 128, 56, 16}, {64, 128, 56, 16}, {128, 128, 56, 16}, {192, 128, 56, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 10
        {0, 144, 56, 16}, {64, 144, 56, 16}, {128, 144, 56, 16}, {192, 144, 56, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 11
        {0, 160, 56, 16}, {64, 160, 56, 16}, {128, 160, 56, 16}, {192, 160, 56, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 12
        {0, 176, 56, 16}, {64, 176, 56, 16}, {128, 176, 56, 16}, {192, 176, 56, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 13
        {0, 192, 56, 16}, {64, 192, 56, 16}, {128, 192, 56, 16}, {192, 192, 56, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 14
        {0, 208, 56, 16}, {64, 208, 56, 16}, {128, 208, 56, 16}, {192, 208, 56, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 15
        {0, 96, 56, 16}, {64, 96, 56, 16}, {128, 96, 56, 16}, {192, 96, 56, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 16
        {0, 112, 56, 16}, {64, 112, 56, 16}, {128, 112, 56, 16}, {192, 112, 56, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 17
        {0, 128, 56, 16}, {64, 128, 56, 16}, {128, 128, 56, 16}, {192, 128, 56, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 18
    },
    {  // Japanese
        {0, 96, 48, 16}, {64, 96, 48, 16}, {128, 96, 48, 16}, {192, 96, 48, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 0
        {0, 112, 48, 16}, {64, 112, 48, 16}, {128, 112, 48, 16}, {192, 112, 48, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 1
        {0, 128, 48, 16}, {64, 128, 48, 16}, {128, 128, 48, 16}, {192, 128, 48, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 2
        {0, 144, 48, 16}, {64, 144, 48, 16}, {128, 144, 48, 16}, {192, 144, 48, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 3
        {0, 160, 48, 16}, {64, 160, 48, 16}, {128, 160, 48, 16}, {192, 160, 48, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 4
        {0, 176, 48, 16}, {64, 176, 48, 16}, {128, 176, 48, 16}, {192, 176, 48, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 5
        {0, 192, 48, 16}, {64, 192, 48, 16}, {128, 192, 48, 16}, {192, 192, 48, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 6
        {0, 208, 48, 16}, {64, 208, 48, 16}, {128, 208, 48, 16}, {192, 208, 48, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 7
        {0, 96, 48, 16}, {64, 96, 48, 16}, {128, 96, 48, 16}, {192, 96, 48, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 8
        {0, 112, 48, 16}, {64, 112, 48, 16}, {128, 112, 48, 16}, {192, 112, 48, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 9
        {0, 128, 48, 16}, {64, 128, 48, 16}, {128, 128, 48, 16}, {192, 128, 48, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 10
        {0, 144, 48, 16}, {64, 144, 48, 16}, {128, 144, 48, 16}, {192, 144, 48, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 11
        {0, 160, 48, 16}, {64, 160, 48, 16}, {128, 160, 48, 16}, {192, 160, 48, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 12
        {0, 176, 48, 16}, {64, 176, 48, 16}, {128, 176, 48, 16}, {192, 176, 48, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 13
        {0, 192, 48, 16}, {64, 192, 48, 16}, {128, 192, 48, 16}, {192, 192, 48, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 14
        {0, 208, 48, 16}, {64, 208, 48, 16}, {128, 208, 48, 16}, {192, 208, 48, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 15
        {0, 96, 48, 16}, {64, 96, 48, 16}, {128, 96, 48, 16}, {192, 96, 48, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 16
        {0, 112, 48, 16}, {64, 112, 48, 16}, {128, 112, 48, 16}, {192, 112, 48, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 17
        {0, 128, 48, 16}, {64, 128, 48, 16}, {128, 128, 48, 16}, {192, 128, 48, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},  // row 18
    },
};

// Our own: the course map's start labels, a flag and a word above the line
// (forward) or below it (reversed).
const CourseMapLabel course_map_labels[2] = {
    {-12, 2, {{4, -22, 0, 176, 16, 16, 0x7F38}, {20, -18, 16, 176, 40, 8, 0x7F38}}},
    {-2, 12, {{4, 6, 0, 176, 16, 16, 0x7F38}, {20, 10, 16, 184, 40, 8, 0x7F38}}},
};

// Our own: the showcase's car turns once round in 60 key frames while the
// stand rises and its second part lifts; the stand spins with it.
const ValueKey showcase_yaw_keys[SHOWCASE_POSE_KEYS] = {{0, 0}, {1024, 15}, {2048, 30}, {3072, 45}, {4096, 60}, {4096, -1}};
const ValueKey showcase_pose_keys[4][SHOWCASE_POSE_KEYS] = {
    {{0, 0}, {0, 60}, {0, -1}, {0, -1}, {0, -1}, {0, -1}},               // c
    {{0, 0}, {-64, 10}, {-128, 20}, {-128, 60}, {-128, -1}, {-128, -1}}, // d: y grows downwards, so
    {{0, 0}, {0, 20}, {-48, 30}, {-48, 60}, {-48, -1}, {-48, -1}},       // e: the lifts are negative
    {{0, 0}, {32, 30}, {64, 60}, {64, -1}, {64, -1}, {64, -1}},          // f
};
const PanelSprite showcase_banner_sprites[2] = {{0, 208, 48, 24, 0x19, 0x7F38}, {48, 208, 48, 24, 0x19, 0x7F38}};
const int8_t showcase_kind_words[SHOWCASE_KINDS][2] = {{18, -1}, {19, -1}, {20, -1}};
const int8_t showcase_team_words[SHOWCASE_TEAMS][2] = {{21, -1}, {22, -1}, {23, -1}, {21, 22}};

const int16_t lobby_gauge_steps[2] = {24, 24};
const int16_t lobby_gauge_base = 160;
const int16_t lobby_badge_offsets[LOBBY_LEVELS] = {0, 0, 4, 4, 8, 8, 12, 12, 16, 16, 20, 20, 24, 24, 28, 28};
// The badges lie on the entry screen's own page (74) under its row labels,
// level n at u 16 n, in its label colours (CLUT word 11816).
const PanelSprite lobby_badge_sprites[LOBBY_LEVELS] = {
    {0, 144, 16, 16, 74, 11816}, {16, 144, 16, 16, 74, 11816}, {32, 144, 16, 16, 74, 11816},
    {48, 144, 16, 16, 74, 11816}, {64, 144, 16, 16, 74, 11816}, {80, 144, 16, 16, 74, 11816},
    {96, 144, 16, 16, 74, 11816}, {112, 144, 16, 16, 74, 11816}, {128, 144, 16, 16, 74, 11816},
    {144, 144, 16, 16, 74, 11816}, {160, 144, 16, 16, 74, 11816}, {176, 144, 16, 16, 74, 11816},
    {192, 144, 16, 16, 74, 11816}, {208, 144, 16, 16, 74, 11816}, {224, 144, 16, 16, 74, 11816},
    {240, 144, 16, 16, 74, 11816},
};
const int16_t lobby_badge_y = 168;   // the 16 lines between the first bar (8 lines from 160) and the second (184)
// {r, g, b, height}: 0..2 the first bar by level class, 3..18 the second by
// level, 11..13 also the third by level class.
const uint8_t panel_bar_styles[PANEL_BAR_STYLES][4] = {
    {64, 160, 255, 8},  {64, 255, 160, 8},  {255, 200, 64, 8},  {40, 120, 200, 6},  {48, 136, 208, 6},
    {56, 152, 216, 6},  {64, 168, 224, 6},  {72, 184, 232, 6},  {80, 200, 240, 6},  {88, 216, 248, 6},
    {96, 232, 255, 6},  {255, 96, 64, 8},   {255, 128, 64, 8},  {255, 160, 64, 8},  {104, 240, 255, 6},
    {112, 248, 255, 6}, {120, 255, 255, 6}, {128, 255, 240, 6}, {136, 255, 224, 6},
};

const PanelSprite help_next_marker = {232, 0, 16, 16, 0x3A, 0x7FA4};
const PanelSprite help_picture_sprite = {48, 0, 80, 180, 189, 16360};

// The card dialog's menu rows of the Japanese layout: the same questions
// lead to the same rows as in the European layout.
extern "C" const uint8_t card_menu_rows_japanese[12][3] = {
    {0, 3, 0},   {0, 5, 0},   {20, 9, 0},  {0, 17, 0},  {0, 27, 24}, {0, 29, 24},
    {0, 36, 33}, {0, 46, 42}, {0, 48, 42}, {0, 53, 42}, {0, 61, 0},  {0, 63, 0},
};

// Our choice: the opening and start-up screens' sprite rows, art coordinates
// of our own start-up images {x | y << 16, w | h << 16, u | v << 8 | CLUT << 16};
// the Japanese rows 19, 21, 23, 27, 30 and 33 have narrower label cells and
// rows 37-38 and 47-48 sit at y 96 and 128 instead of 200 and 232. The
// picture show's rows 37-46 take their colour tables from (384, 509) to
// (432, 509), beside the European layout's 512-line picture, which would
// overwrite tables at x 0 to 319.
const uint32_t opening_sprite_rows[2][OPENING_ROWS][3] = {
    {
        {0x00180018, 0x000C0030, 0x7F400000}, {0x00180050, 0x000C0030, 0x7F410030}, {0x00180088, 0x000C0030, 0x7F420060},
        {0x001800C0, 0x000C0030, 0x7F430090}, {0x001800F8, 0x000C0030, 0x7F4000C0}, {0x00280018, 0x000C0030, 0x7F410C00},
        {0x00280050, 0x000C0030, 0x7F420C30}, {0x00280088, 0x000C0030, 0x7F430C60}, {0x002800C0, 0x000C0030, 0x7F400C90},
        {0x002800F8, 0x000C0030, 0x7F410CC0}, {0x00380018, 0x000C0030, 0x7F421800}, {0x00380050, 0x000C0030, 0x7F431830},
        {0x00380088, 0x000C0030, 0x7F401860}, {0x003800C0, 0x000C0030, 0x7F411890}, {0x003800F8, 0x000C0030, 0x7F4218C0},
        {0x00480018, 0x000C0030, 0x7F432400}, {0x00480050, 0x000C0030, 0x7F402430}, {0x00480088, 0x000C0030, 0x7F412460},
        {0x004800C0, 0x000C0030, 0x7F422490}, {0x004800F8, 0x000C0030, 0x7F4324C0}, {0x00580018, 0x000C0030, 0x7F403000},
        {0x00580050, 0x000C0030, 0x7F413030}, {0x00580088, 0x000C0030, 0x7F423060}, {0x005800C0, 0x000C0030, 0x7F433090},
        {0x005800F8, 0x000C0030, 0x7F4030C0}, {0x00680018, 0x000C0030, 0x7F413C00}, {0x00680050, 0x000C0030, 0x7F423C30},
        {0x00680088, 0x000C0030, 0x7F433C60}, {0x006800C0, 0x000C0030, 0x7F403C90}, {0x006800F8, 0x000C0030, 0x7F413CC0},
        {0x00780018, 0x000C0030, 0x7F424800}, {0x00780050, 0x000C0030, 0x7F434830}, {0x00780088, 0x000C0030, 0x7F404860},
        {0x007800C0, 0x000C0030, 0x7F414890}, {0x007800F8, 0x000C0030, 0x7F4248C0}, {0x00880018, 0x000C0030, 0x7F435400},
        {0x00880050, 0x000C0030, 0x7F405430}, {0x00C80040, 0x001800C0, 0x7F595460}, {0x00E80040, 0x001800C0, 0x7F5A5490},
        {0x008800F8, 0x000C0030, 0x7F5B54C0}, {0x00980018, 0x000C0030, 0x7F586000}, {0x00980050, 0x000C0030, 0x7F596030},
        {0x00980088, 0x000C0030, 0x7F5A6060}, {0x009800C0, 0x000C0030, 0x7F5B6090}, {0x009800F8, 0x000C0030, 0x7F5860C0},
        {0x00A80018, 0x000C0030, 0x7F596C00}, {0x00A80050, 0x000C0030, 0x7F5A6C30}, {0x00C80040, 0x001800C0, 0x7F436C60},
        {0x00E80040, 0x001800C0, 0x7F406C90}, {0x00A800F8, 0x000C0030, 0x7F416CC0}, {0x00B80018, 0x000C0030, 0x7F427800},
        {0x00B80050, 0x000C0030, 0x7F437830}, {0x00B80088, 0x000C0030, 0x7F407860}, {0x00B800C0, 0x000C0030, 0x7F417890},
        {0x00B800F8, 0x000C0030, 0x7F4278C0},
    },
    {
        {0x00180018, 0x000C0030, 0x7F400000}, {0x00180050, 0x000C0030, 0x7F410030}, {0x00180088, 0x000C0030, 0x7F420060},
        {0x001800C0, 0x000C0030, 0x7F430090}, {0x001800F8, 0x000C0030, 0x7F4000C0}, {0x00280018, 0x000C0030, 0x7F410C00},
        {0x00280050, 0x000C0030, 0x7F420C30}, {0x00280088, 0x000C0030, 0x7F430C60}, {0x002800C0, 0x000C0030, 0x7F400C90},
        {0x002800F8, 0x000C0030, 0x7F410CC0}, {0x00380018, 0x000C0030, 0x7F421800}, {0x00380050, 0x000C0030, 0x7F431830},
        {0x00380088, 0x000C0030, 0x7F401860}, {0x003800C0, 0x000C0030, 0x7F411890}, {0x003800F8, 0x000C0030, 0x7F4218C0},
        {0x00480018, 0x000C0030, 0x7F432400}, {0x00480050, 0x000C0030, 0x7F402430}, {0x00480088, 0x000C0030, 0x7F412460},
        {0x004800C0, 0x000C0030, 0x7F422490}, {0x004800F8, 0x000C0024, 0x7F4324C0}, {0x00580018, 0x000C0030, 0x7F403000},
        {0x00580050, 0x000C0024, 0x7F413030}, {0x00580088, 0x000C0030, 0x7F423060}, {0x005800C0, 0x000C0024, 0x7F433090},
        {0x005800F8, 0x000C0030, 0x7F4030C0}, {0x00680018, 0x000C0030, 0x7F413C00}, {0x00680050, 0x000C0030, 0x7F423C30},
        {0x00680088, 0x000C0024, 0x7F433C60}, {0x006800C0, 0x000C0030, 0x7F403C90}, {0x006800F8, 0x000C0030, 0x7F413CC0},
        {0x00780018, 0x000C0024, 0x7F424800}, {0x00780050, 0x000C0030, 0x7F434830}, {0x00780088, 0x000C0030, 0x7F404860},
        {0x007800C0, 0x000C0024, 0x7F414890}, {0x007800F8, 0x000C0030, 0x7F4248C0}, {0x00880018, 0x000C0030, 0x7F435400},
        {0x00880050, 0x000C0030, 0x7F405430}, {0x00600040, 0x001800C0, 0x7F595460}, {0x00800040, 0x001800C0, 0x7F5A5490},
        {0x008800F8, 0x000C0030, 0x7F5B54C0}, {0x00980018, 0x000C0030, 0x7F586000}, {0x00980050, 0x000C0030, 0x7F596030},
        {0x00980088, 0x000C0030, 0x7F5A6060}, {0x009800C0, 0x000C0030, 0x7F5B6090}, {0x009800F8, 0x000C0030, 0x7F5860C0},
        {0x00A80018, 0x000C0030, 0x7F596C00}, {0x00A80050, 0x000C0030, 0x7F5A6C30}, {0x00600040, 0x001800C0, 0x7F436C60},
        {0x00800040, 0x001800C0, 0x7F406C90}, {0x00A800F8, 0x000C0030, 0x7F416CC0}, {0x00B80018, 0x000C0030, 0x7F427800},
        {0x00B80050, 0x000C0030, 0x7F437830}, {0x00B80088, 0x000C0030, 0x7F407860}, {0x00B800C0, 0x000C0030, 0x7F417890},
        {0x00B800F8, 0x000C0030, 0x7F4278C0},
    },
};

// Our choice: the music tracks' titles, 32-byte rows (the track order
// names rows up to 25).
const char track_title_rows[TRACK_TITLES][32] = {
    "SKYLINE RUN", "MIDNIGHT CIRCUIT", "CHROME HORIZON",
    "NEON OVERPASS", "RED ZONE", "LAST LAP FEVER",
    "HARBOUR LIGHTS", "APEX HUNTER", "SILVER STREAK",
    "DUST AND THUNDER", "COASTAL DRIFT", "FULL THROTTLE",
    "AFTERBURN", "VELOCITY", "NIGHT SHIFT",
    "TURBO HEART", "SLIPSTREAM", "GRID WALK",
    "OVERDRIVE", "FINAL STRAIGHT", "HEAT HAZE",
    "PIT LANE", "CHEQUERED SKY", "RAIN CHASE",
    "GOLD RUSH", "SUNSET BOULEVARD",
};

// ---- the track objects' drawing ----

namespace {
// Two zones on every course, four on courses 2 and 3 (the second pair for
// the western half, below x = 139,000). A zone runs from its start x down
// to its end x: full level between them, fading over 10,800 units outside.
constexpr SoundZone kZonesPlain[2] = {{126000, 118000}, {146000, 136000}};
constexpr SoundZone kZonesSplit[4] = {{129000, 121000}, {150000, 140000}, {112000, 104000}, {134000, 126000}};
} // namespace

extern "C" {

const SoundZoneList course_sound_zones[SOUND_ZONE_COURSES] = {
    {kZonesPlain, 2}, {kZonesPlain, 2}, {kZonesSplit, 4}, {kZonesSplit, 4}, {kZonesPlain, 2},
    {kZonesPlain, 2}, {kZonesPlain, 2}, {kZonesPlain, 2}, {kZonesPlain, 2},
};
// A warm white pair and no third light, as most courses have.
const int16_t object_light_colours_epilogue[3][4] = {{300, 290, 240, 0}, {300, 290, 240, 0}, {0, 0, 0, 0}};
// Depth indices 8-15, 16-23, ... lower the levels one step each.
const int32_t object_level_depth_shift = 3;

} // extern "C"

// ---- the options screen's controller page ----

extern "C" {

// The digital tables alternate between the layout-0 order (shift buttons
// on both shoulders) and the layout-1 order (both on the right shoulder);
// the Twirlon and Dialon keep the layout-0 order.
#define KV_LABELS_EVEN {1, 23, 0, 109, 1, 22, 0, 110, 0, 111}
#define KV_LABELS_ODD {0, 109, 1, 23, 1, 22, 0, 110, 0, 111}
const int16_t options_label_layouts[OPTIONS_LABEL_TABLES][OPTIONS_LAYOUTS][2 * OPTIONS_CALLOUTS] = {
    {KV_LABELS_EVEN, KV_LABELS_ODD, KV_LABELS_EVEN, KV_LABELS_ODD, KV_LABELS_EVEN, KV_LABELS_ODD, KV_LABELS_EVEN,
     KV_LABELS_ODD},
    {KV_LABELS_EVEN, KV_LABELS_EVEN, KV_LABELS_EVEN, KV_LABELS_EVEN, KV_LABELS_EVEN, KV_LABELS_EVEN, KV_LABELS_EVEN,
     KV_LABELS_EVEN},
    {KV_LABELS_EVEN, KV_LABELS_EVEN, KV_LABELS_EVEN, KV_LABELS_EVEN, KV_LABELS_EVEN, KV_LABELS_EVEN, KV_LABELS_EVEN,
     KV_LABELS_EVEN},
};
#undef KV_LABELS_EVEN
#undef KV_LABELS_ODD

// Each line leaves its widget (top row down from y 192, bottom row up from
// y 360), turns on a lane of its own (y 204, 210, 216 above the model, 348
// and 342 below it) and ends on the button. The buttons as the models place
// them on the screen: the pad at L2 (112, 236), L1 (112, 244), R2 (208,
// 236), R1 (208, 244), Triangle (212, 268), Square (198, 284), Circle (226,
// 284), Cross (212, 300), Up (110, 270), Down (110, 298); the Twirlon at L
// (104, 252), R (216, 252), Triangle (214, 270), Square (200, 286), Circle
// (228, 286), Cross (214, 302), Up (104, 276), Down (104, 304); the Dialon
// at L2 (108, 300), L1 (108, 308), R2 (212, 300), R1 (212, 308), Triangle
// (214, 318), Square (200, 326), Circle (228, 326), Cross (214, 334), Up
// (100, 318), Down (100, 334). A mask of two buttons points between them.
const CalloutSegment options_callout_lines[OPTIONS_CALLOUT_TABLES][OPTIONS_LAYOUTS][OPTIONS_CALLOUTS]
                                          [CALLOUT_SEGMENTS] = {
    // the digital pad and the DualShock
    {
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 24}, {CALLOUT_DOWN, 36}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 52}, {CALLOUT_DOWN, 90}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 24}, {CALLOUT_DOWN, 24}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 74}, {CALLOUT_UP, 64}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 16}, {CALLOUT_UP, 74}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 124}, {CALLOUT_DOWN, 96}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 48}, {CALLOUT_DOWN, 26}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 24}, {CALLOUT_DOWN, 28}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 74}, {CALLOUT_UP, 64}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 16}, {CALLOUT_UP, 74}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 24}, {CALLOUT_DOWN, 36}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 38}, {CALLOUT_DOWN, 74}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 24}, {CALLOUT_DOWN, 24}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 88}, {CALLOUT_UP, 48}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 16}, {CALLOUT_UP, 74}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 110}, {CALLOUT_DOWN, 80}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 48}, {CALLOUT_DOWN, 26}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 24}, {CALLOUT_DOWN, 28}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 88}, {CALLOUT_UP, 48}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 16}, {CALLOUT_UP, 74}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 24}, {CALLOUT_DOWN, 36}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 66}, {CALLOUT_DOWN, 74}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 24}, {CALLOUT_DOWN, 24}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 88}, {CALLOUT_UP, 48}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 16}, {CALLOUT_UP, 74}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 138}, {CALLOUT_DOWN, 80}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 48}, {CALLOUT_DOWN, 26}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 24}, {CALLOUT_DOWN, 28}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 88}, {CALLOUT_UP, 48}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 16}, {CALLOUT_UP, 74}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 24}, {CALLOUT_DOWN, 36}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 52}, {CALLOUT_DOWN, 90}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 24}, {CALLOUT_DOWN, 24}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 102}, {CALLOUT_UP, 64}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 16}, {CALLOUT_UP, 74}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 124}, {CALLOUT_DOWN, 96}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 48}, {CALLOUT_DOWN, 26}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 24}, {CALLOUT_DOWN, 28}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 102}, {CALLOUT_UP, 64}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 16}, {CALLOUT_UP, 74}, {CALLOUT_END, 0}}},
    },
    // the Dialon as a pad (digital layouts)
    {
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 20}, {CALLOUT_DOWN, 100}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 54}, {CALLOUT_DOWN, 124}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 20}, {CALLOUT_DOWN, 88}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 76}, {CALLOUT_UP, 22}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 24}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 126}, {CALLOUT_DOWN, 130}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 52}, {CALLOUT_DOWN, 90}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 20}, {CALLOUT_DOWN, 92}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 76}, {CALLOUT_UP, 22}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 24}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 20}, {CALLOUT_DOWN, 100}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 40}, {CALLOUT_DOWN, 116}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 20}, {CALLOUT_DOWN, 88}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 90}, {CALLOUT_UP, 14}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 24}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 112}, {CALLOUT_DOWN, 122}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 52}, {CALLOUT_DOWN, 90}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 20}, {CALLOUT_DOWN, 92}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 90}, {CALLOUT_UP, 14}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 24}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 20}, {CALLOUT_DOWN, 100}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 68}, {CALLOUT_DOWN, 116}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 20}, {CALLOUT_DOWN, 88}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 90}, {CALLOUT_UP, 14}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 24}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 140}, {CALLOUT_DOWN, 122}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 52}, {CALLOUT_DOWN, 90}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 20}, {CALLOUT_DOWN, 92}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 90}, {CALLOUT_UP, 14}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 24}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 20}, {CALLOUT_DOWN, 100}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 54}, {CALLOUT_DOWN, 124}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 20}, {CALLOUT_DOWN, 88}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 104}, {CALLOUT_UP, 22}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 24}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 126}, {CALLOUT_DOWN, 130}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 52}, {CALLOUT_DOWN, 90}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 20}, {CALLOUT_DOWN, 92}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 104}, {CALLOUT_UP, 22}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 24}, {CALLOUT_END, 0}}},
    },
    // the Twirlon
    {
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 16}, {CALLOUT_DOWN, 72}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 54}, {CALLOUT_DOWN, 92}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 128}, {CALLOUT_DOWN, 88}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 76}, {CALLOUT_UP, 62}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 72}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 16}, {CALLOUT_DOWN, 72}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 40}, {CALLOUT_DOWN, 76}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 128}, {CALLOUT_DOWN, 88}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 90}, {CALLOUT_UP, 46}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 72}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 16}, {CALLOUT_DOWN, 72}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 56}, {CALLOUT_DOWN, 42}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 128}, {CALLOUT_DOWN, 88}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_LEFT, 20}, {CALLOUT_UP, 96}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 72}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 16}, {CALLOUT_DOWN, 72}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 40}, {CALLOUT_DOWN, 76}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 128}, {CALLOUT_DOWN, 88}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_LEFT, 20}, {CALLOUT_UP, 96}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 72}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 16}, {CALLOUT_DOWN, 72}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 68}, {CALLOUT_DOWN, 76}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 128}, {CALLOUT_DOWN, 88}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 90}, {CALLOUT_UP, 78}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 4}, {CALLOUT_UP, 56}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 16}, {CALLOUT_DOWN, 48}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 54}, {CALLOUT_DOWN, 92}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 16}, {CALLOUT_DOWN, 36}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 76}, {CALLOUT_UP, 62}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 72}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 16}, {CALLOUT_DOWN, 48}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 40}, {CALLOUT_DOWN, 76}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 16}, {CALLOUT_DOWN, 36}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 90}, {CALLOUT_UP, 46}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 72}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 16}, {CALLOUT_DOWN, 48}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 54}, {CALLOUT_DOWN, 60}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 16}, {CALLOUT_DOWN, 36}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 104}, {CALLOUT_UP, 62}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 4}, {CALLOUT_UP, 56}, {CALLOUT_END, 0}}},
    },
    // the Dialon
    {
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 12}, {CALLOUT_DOWN, 114}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 52}, {CALLOUT_DOWN, 94}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 132}, {CALLOUT_DOWN, 118}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_LEFT, 16}, {CALLOUT_UP, 44}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 24}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 112}, {CALLOUT_DOWN, 122}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 52}, {CALLOUT_DOWN, 94}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 18}, {CALLOUT_DOWN, 118}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_LEFT, 16}, {CALLOUT_UP, 44}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 24}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 20}, {CALLOUT_DOWN, 96}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 52}, {CALLOUT_DOWN, 98}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 124}, {CALLOUT_DOWN, 92}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 88}, {CALLOUT_UP, 48}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 24}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 124}, {CALLOUT_DOWN, 96}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_LEFT, 52}, {CALLOUT_DOWN, 98}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 20}, {CALLOUT_DOWN, 92}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_LEFT, 16}, {CALLOUT_UP, 48}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 24}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 12}, {CALLOUT_DOWN, 114}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_LEFT, 52}, {CALLOUT_DOWN, 98}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 132}, {CALLOUT_DOWN, 118}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_LEFT, 16}, {CALLOUT_UP, 48}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 24}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 124}, {CALLOUT_DOWN, 96}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 54}, {CALLOUT_DOWN, 124}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 20}, {CALLOUT_DOWN, 92}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 76}, {CALLOUT_UP, 22}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 24}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 112}, {CALLOUT_DOWN, 122}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 52}, {CALLOUT_DOWN, 98}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 18}, {CALLOUT_DOWN, 118}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 88}, {CALLOUT_UP, 48}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 24}, {CALLOUT_END, 0}}},
        {{{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 20}, {CALLOUT_DOWN, 100}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 18}, {CALLOUT_RIGHT, 54}, {CALLOUT_DOWN, 124}, {CALLOUT_END, 0}},
         {{CALLOUT_DOWN, 24}, {CALLOUT_LEFT, 20}, {CALLOUT_DOWN, 88}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 12}, {CALLOUT_RIGHT, 76}, {CALLOUT_UP, 22}, {CALLOUT_END, 0}},
         {{CALLOUT_UP, 18}, {CALLOUT_RIGHT, 18}, {CALLOUT_UP, 24}, {CALLOUT_END, 0}}},
    },
};

} // extern "C"
