// The game's records and words that live across screens (see the header).
#include "game/core/game_words.h"

extern "C" {
uint16_t GameModeType;
int32_t NumLaps;
int32_t computer_level;
int16_t CourseIndex;
int16_t ReverseCourse;
int32_t ScreenFrame;
uint16_t SelectedTeamIndex;
uint16_t SelectedMakerIndex;
int16_t slot_cursor;
int16_t SelectedCourseChoice;
int16_t SelectedCarIndex;
int16_t car_variant;
SelectionRecord SelectionState;
// Zeroed at start, which reads as level 0, not SELECTION_EMPTY (-1), so empty slots must be marked
// explicitly.
SelectionRecord progress_slots[3];
GameOptions game_options;
EntryRecord player_entry;
uint8_t gallery_unlocks[9];
int32_t all_complete_flag;
char name_slots[4][12];
EmblemRecord CustomEmblemBuffers[2];
EmblemRecord garage_emblem;
EmblemRecord *emblem_picture = &CustomEmblemBuffers[0];
// With the -1 end marker, a row's nine entries hold at most eight cars.
CarListEntry selection_car_table[4][CAR_LIST_ENTRIES];
// Null until pointed at a table.
const char *const *team_names;
const char *const *team_initials;
const char *const *maker_names;

// Needs its initialiser: a zeroed word would not read as "no link".
int16_t link_side = -1;
uint16_t message_panel_kind;
uint16_t menu_mode;
int32_t logo_counter;
int16_t report_window_word;
int16_t screen_fade;
uint16_t load_script;
// The zeroed start means own colours and no emblem.
int16_t PlayerCourseChoices[4][2];
uint8_t race_presentation_state[RACE_PRESENTATION_BYTES];
}
