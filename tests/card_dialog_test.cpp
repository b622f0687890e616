// The memory-card dialog on the runtime's folder-backed cards with instant
// card timing: its script tables, each dialog kind's set-up, walks of the
// script from button presses to the rows passed, the texts shown, the files
// left on the card and the job it returns to; the status texts, the format
// question, failures and damaged files; the closing step's returns; the
// grand-prix save question; the emblem upload read back from VRAM. Buttons
// come through a wrap of the pad reader, the help texts through a wrap of
// their typist (which records each text and shows it whole at once), the
// message loads and the mode modules' widget rebuilds through wraps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/loaders.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/controls.h"
#include "game/race/link_battle.h"
#include "game/saves/card_access.h"
#include "game/saves/save_data.h"
#include "game/ui/area_window.h"
#include "game/ui/card_dialog.h"
#include "game/ui/help_text.h"
#include "game/ui/menu_frame.h"
#include "game/ui/widget.h"
#include "game_harness.h"
#include "nubo/nubo_path.h"
#include "sdk/libcard.h"
#include "sdk/libgpu.h"
#include "test_util.h"

namespace {

const char *const kGameFile = "DIUBADS68877UB0_LDRP";
const char *const kHandheldFile = "BETQESP02291KV7_PDA";
const char *const kMarkFiles[3] = {"BETQESP02291KV7MARK1", "BETQESP02291KV7MARK2", "BETQESP02291KV7MARK3"};

// Scripted buttons: one press a frame, applied by the pad reader.
uint16_t g_press_word;          // pressed and repeat bits
uint32_t g_press_edges;         // bit i: edges[i]
int g_press_port;
std::vector<int> g_texts;       // help texts as they were shown
std::vector<std::string> g_calls;
int g_format_fails;
int g_write_fails, g_read_fails;
bool g_force_changed;

} // namespace

extern "C" {
void __wrap_pad_update(void) {
    for (pad_record &pad : pad_records) {
        pad.pressed = pad.repeat = 0;
        for (uint32_t &e : pad.edges) e = 0;
    }
    pad_record &pad = pad_records[g_press_port];
    pad.pressed = pad.repeat = g_press_word;
    for (int i = 0; i < 4; ++i) pad.edges[i] = (g_press_edges >> i) & 1;
    g_press_word = 0;
    g_press_edges = 0;
}
void __wrap_update_help_text(int32_t, int32_t, help_text *help) {
    if (!help || help->text_id == help->shown_id) return;
    help->shown_id = help->text_id;
    if (help->text_id >= 0) g_texts.push_back(help->text_id);
    help->revealed = 40;
    help->state = 4;
}
int32_t __wrap_load_front_texts(void) {
    g_calls.push_back("messages " + std::to_string(message_set));
    return 1;
}
int32_t __wrap_load_title_art(void) {
    g_calls.push_back("title art");
    return 1;
}
void __wrap_time_attack_items(void) { g_calls.push_back("time_attack_items"); }
void __wrap_versus_items(int32_t p) { g_calls.push_back("versus_items " + std::to_string(p)); }
void __wrap_serial_link_items(int32_t p) { g_calls.push_back("serial_link_items " + std::to_string(p)); }
void __wrap_garage_setup_car_items(void) { g_calls.push_back("garage_setup_car_items"); }
int32_t __wrap_update_link_state(int32_t) { return 0; }
int g_mark_panel_draws;
void *__wrap_emblem_work_list(P_TAG *, void *packet, int32_t n, const struct AreaWindowTables *) {
    if (n == 1) ++g_mark_panel_draws;
    return packet;
}
void __wrap_seq_silence(void) { g_calls.push_back("seq_silence"); }
void __wrap_seq_start(int32_t n) { g_calls.push_back("seq_start " + std::to_string(n)); }
void __wrap_seq_fade_to(int32_t level, int32_t frames) {
    g_calls.push_back("seq_fade_to " + std::to_string(level) + " " + std::to_string(frames));
}
int32_t __real_card_format_slot(int32_t port, int32_t card);
int32_t __wrap_card_format_slot(int32_t port, int32_t card) {
    if (g_format_fails) return 0;
    return __real_card_format_slot(port, card);
}
int32_t __real_file_write(int32_t handle, const void *data, int32_t count);
int32_t __wrap_file_write(int32_t handle, const void *data, int32_t count) {
    if (g_write_fails) return -1;
    return __real_file_write(handle, data, count);
}
int32_t __real_file_read(int32_t handle, void *buffer, int32_t count);
int32_t __wrap_file_read(int32_t handle, void *buffer, int32_t count) {
    if (g_read_fails) return -1;
    return __real_file_read(handle, buffer, count);
}
void __real_poll_card(int32_t port, int32_t slot, int32_t reset);
void __wrap_poll_card(int32_t port, int32_t slot, int32_t reset) {
    __real_poll_card(port, slot, reset);
    if (g_force_changed) card_changed[port] = 1;
}
}

namespace {

kvtest::TempDir *g_cards;

std::string OnCard(int port, const std::string &name) { return g_cards->file(port ? "bu10" : "bu00") + "/" + name; }

std::set<std::string> CardFiles(int port) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(g_cards->file(port ? "bu10" : "bu00"), error))
        names.insert(entry.path().filename().string());
    return names;
}

void EmptyCard(int port) {
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(g_cards->file(port ? "bu10" : "bu00"), error))
        std::filesystem::remove_all(entry.path(), error);
}

void WriteSparse(const std::string &path, off_t size) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0666);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(ftruncate(fd, size), 0) << path;
    close(fd);
}
void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    ASSERT_TRUE(kvtest::WriteFile(path, std::string(bytes.begin(), bytes.end()))) << path;
}
std::vector<uint8_t> ReadBytes(const std::string &path) {
    const std::string s = kvtest::ReadFile(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

void EmblemHeader(EmblemRecord *e) {
    e->id = 0x10;
    e->flags = 8;
    e->clut_bytes = 44;
    e->clut_width = 16;
    e->clut_height = 1;
    e->pixel_bytes = 2060;
    e->width = 16;
    e->height = 64;
}

// The game's records in their ranges, the player named `name`; grand-prix
// record 1 at level 3, the others empty; SelectionState at level 6.
void FillRecords(const char *name) {
    memset(&player_entry, 0, sizeof player_entry);
    strcpy(player_entry.name, name);
    memset(&game_options, 0, sizeof game_options);
    for (int i = 0; i < CAR_LIST_ENTRIES; ++i) garage_list[i].code = -1;
    for (SelectionRecord &slot : progress_slots) {
        memset(&slot, 0, sizeof slot);
        slot.level = SELECTION_EMPTY;
    }
    memset(progress_slots[1].places, 0xFF, sizeof progress_slots[1].places);
    progress_slots[1].level = 3;
    progress_slots[1].level_class = 1;
    memset(total_record_table, 0, sizeof(RecordEntry) * RECORD_TABLE_ENTRIES);
    memset(lap_record_table, 0, sizeof(RecordEntry) * RECORD_TABLE_ENTRIES);
    for (EmblemRecord &e : CustomEmblemBuffers) {
        memset(&e, 0, sizeof e);
        EmblemHeader(&e);
    }
    for (EmblemRecord &e : mark_pictures) {
        memset(&e, 0x11, sizeof e);
        EmblemHeader(&e);
    }
    memset(&SelectionState, 0, sizeof SelectionState);
    memset(SelectionState.places, 0xFF, sizeof SelectionState.places);
    SelectionState.level = 6;
    SelectionState.level_class = 2;
}

// The image a save of `kind` writes, from the game's records now.
std::vector<uint8_t> BuiltImage(int32_t kind) {
    memset(card_work_buffer, 0, sizeof card_work_buffer);
    card_make_header(card_work_buffer, save_kind_title(kind), 592, 508, 596, 472, save_kind_icon(kind));
    build_save_data(kind);
    return std::vector<uint8_t>(card_work_buffer, card_work_buffer + 8192);
}

// A game file of a player named `name` on the card in `port`.
void PutGameFile(int port, const char *name) {
    FillRecords(name);
    WriteBytes(OnCard(port, kGameFile), BuiltImage(0));
}

void PutMarkFile(int port, int index, int32_t value) {
    mark_value = value;
    card_slot_cursor = (uint16_t)index;
    memset(card_work_buffer, 0, sizeof card_work_buffer);
    card_make_header(card_work_buffer, save_kind_title(SAVE_KIND_MARK_FILE), 592, 508, 596, 472,
                     save_kind_icon(SAVE_KIND_MARK_FILE));
    build_save_data(SAVE_KIND_MARK_FILE);
    WriteBytes(OnCard(port, kMarkFiles[index]), std::vector<uint8_t>(card_work_buffer, card_work_buffer + 8192));
    card_slot_cursor = 0;
}

uint16_t Job() { return (uint16_t)(job_mode << 8 | job_state); }

// ---- walking the script ----

constexpr uint16_t kJobDialogInit = 0x0147, kJobDialog = 0x0148;

void Press(char button, int port) {
    g_press_port = port;
    switch (button) {
    case 'C': g_press_edges = 1 | 4; break;           // confirm
    case 'X': g_press_edges = 2 | 8; break;           // cancel
    case 'S': g_press_word = PAD_START; g_press_edges = 1; break;
    case 'L': g_press_word = PAD_LEFT; break;
    case 'R': g_press_word = PAD_RIGHT; break;
    case 'U': g_press_word = PAD_UP; break;
    case 'D': g_press_word = PAD_DOWN; break;
    default: break;
    }
}

// What a walk saw.
struct Walk {
    std::vector<int> rows;      // the rows in the order they were current
    std::vector<int> texts;     // the help texts in the order shown
    uint16_t job = 0;           // the job when the walk ended
};

// The dialog settled: the same row, card status and port widget for
// `quiet` frames.
struct Settle {
    std::vector<int> last;
    int quiet = 0;
    bool Step() {
        std::vector<int> now = {card_row, card_status[card_port & 1], (int)Job()};
        for (int n : {0, (int)CARD_WIDGET_FIRST_CHOICE, (int)CARD_WIDGET_FIRST_CHOICE + 1, (int)CARD_WIDGET_PORT})
            now.push_back(n < widget_count ? widget_pool[n].state : -1);
        now.push_back(area_window_count > 0 ? area_window_pool[0].state : -1);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
        // Not while the dialog closes, a card check or an animation is under way.
        if (Job() == kJobDialog && card_row == CARD_ROW_FINISH) return false;
        const int status = card_status[card_port & 1];
        const bool polls = Job() == kJobDialog && card_row < CARD_SCRIPT_ROWS && (card_script[card_row].row_flags & 1);
        if (polls && (status == CARD_STATUS_UNCHECKED || status == CARD_STATUS_NEW)) return false;
        // Rows whose step goes on by itself.
        if (Job() == kJobDialog && card_row < CARD_SCRIPT_ROWS && quiet < 300) {
            const int step = card_script[card_row].step;
            if (step != 0 && step != 1 && step != 4 && step != 7) return false;
        }
        const bool question = Job() == 0x012B;
        if ((question && job_arg != 0) || Job() == kJobDialogInit) return false;
        for (size_t i = question ? 3 : 4; i < (question ? 4u : 7u); ++i)
            if (now[i] == WIDGET_START || now[i] == WIDGET_OPENING || now[i] == WIDGET_CLOSING ||
                now[i] == WIDGET_CLOSED_PAUSE)
                return false;
        if (now[7] != AREA_WINDOW_OPEN && now[7] != AREA_WINDOW_CLOSED && now[7] >= 0 && quiet < 200) return false;
        return quiet >= 12;
    }
};

// Runs the current job, pressing the buttons of `presses` one after the
// other each time the dialog has settled ('.' presses nothing), until the
// presses are used up and the dialog has settled once more or left the
// dialog's jobs. `between` runs before each press (index of the press).
Walk RunWalk(const std::string &presses, int port = 0,
             const std::function<void(size_t)> &between = nullptr, int limit = 6000) {
    Walk walk;
    g_texts.clear();
    Settle settle;
    size_t next = 0;
    for (int frame = 0; frame < limit; ++frame) {
        kvgame::Frames(1);
        if (Job() == kJobDialog && (walk.rows.empty() || walk.rows.back() != card_row)) walk.rows.push_back(card_row);
        const bool in_dialog = Job() == kJobDialog || Job() == kJobDialogInit || Job() == 0x012B;
        if (!in_dialog) break;
        if (!settle.Step()) continue;
        if (next >= presses.size()) break;
        if (between) between(next);
        Press(presses[next++], port);
        settle = Settle{};
    }
    // The unchecked card's text shows for as long as the first status check
    // takes, which depends on where the card device's cycle stood.
    for (int t : g_texts)
        if (t != 14) walk.texts.push_back(t);
    walk.job = Job();
    return walk;
}

// Enters the dialog of `kind` for the player on `port`.
void EnterDialog(uint16_t kind, int port = 0) {
    card_dialog_kind = kind;
    entrant_cursor = (int16_t)port;
    enter_job(kJobDialogInit);
}

class CardDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_cards = new kvtest::TempDir("kv-card-dialog");
        ASSERT_EQ(memcard_folder_setup(g_cards->path.c_str()), 1);
        kvgame::Start();
    }
    void SetUp() override {
        for (int port = 0; port < 2; ++port) {
            EmptyCard(port);
            card_set_port_state(port, 1);
        }
        card_status[0] = card_status[1] = CARD_STATUS_UNCHECKED;
        card_changed[0] = card_changed[1] = 0;
        g_calls.clear();
        g_texts.clear();
        g_format_fails = g_write_fails = g_read_fails = 0;
        g_force_changed = false;
        GameModeType = 0;
        entrant_cursor = 0;
        next_job = 0;
        link_state_word = 0;
        FillRecords("TESTER");
    }
    void TearDown() override {
        // Park the loop again.
        enter_job(0x0120);
        kvgame::Frames(1);
    }
};

// ---- the script's tables -------------------------------------------------------------------------------------------

TEST_F(CardDialogTest, ScriptSpotValues) {
    struct Spot {
        int row, flags, text, step, param, row_flags, cursor, initial;
    };
    const Spot spots[] = {
        {0, 4, 22, 7, 0, 0, 0, 3},   {8, 2, 18, 1, 2, 3, 2, 1},   {23, 0, 14, 12, 0, 0, 0, 0},
        {42, 4, 22, 7, 5, 1, 0, 2},  {59, 0, -128, 11, 1, 3, 0, 0}, {63, 0, 30, 3, 6, 0, 0, 0},
        {67, 0, 0, 8, 0, 0, 0, 0},
    };
    for (const Spot &s : spots) {
        const card_script_row &r = card_script[s.row];
        EXPECT_EQ(r.flags, s.flags) << s.row;
        EXPECT_EQ(r.text, s.text) << s.row;
        EXPECT_EQ(r.step, s.step) << s.row;
        EXPECT_EQ(r.param, s.param) << s.row;
        EXPECT_EQ(r.row_flags, s.row_flags) << s.row;
        EXPECT_EQ(r.cursor, s.cursor) << s.row;
        EXPECT_EQ(r.initial, s.initial) << s.row;
    }
    EXPECT_EQ(card_pick_rows[6], 59);
    EXPECT_EQ(card_menu_rows[2][0], 20);
    EXPECT_EQ(card_menu_rows[9][2], 42);
    EXPECT_EQ(card_file_checks[6].blocks, 2);
    EXPECT_EQ(card_file_checks[1].operation, 13);
    EXPECT_EQ(card_transfers[5].failed_row, 57);
    EXPECT_EQ(card_wait_rows[2], 2);
    EXPECT_EQ(card_format_rows[2], 13);
    EXPECT_EQ(card_branch_rows[1][1], 66);
    EXPECT_EQ(sizeof(card_script_row), 8u);
    EXPECT_EQ(memcmp(card_menu_rows_japanese, card_menu_rows, sizeof card_menu_rows), 0) << "ours: the same rows";
}

TEST_F(CardDialogTest, EveryRowNamedLiesInTheScriptAndEveryParameterHasItsEntry) {
    const auto row_ok = [](int r) { return r >= 0 && r < CARD_SCRIPT_ROWS; };
    for (uint8_t r : card_pick_rows) EXPECT_TRUE(row_ok(r));
    for (const auto &e : card_menu_rows) EXPECT_TRUE(row_ok(e[1]) && row_ok(e[2]));
    for (const auto &e : card_menu_rows_japanese) EXPECT_TRUE(row_ok(e[1]) && row_ok(e[2]));
    for (const CardFileCheck &e : card_file_checks) EXPECT_TRUE(row_ok(e.exists_row) && row_ok(e.absent_row));
    for (const CardTransfer &e : card_transfers) EXPECT_TRUE(row_ok(e.done_row) && row_ok(e.failed_row));
    for (uint8_t r : card_wait_rows) EXPECT_TRUE(row_ok(r));
    EXPECT_TRUE(row_ok(card_format_rows[0]) && row_ok(card_format_rows[2]));
    for (const auto &e : card_branch_rows) EXPECT_TRUE(row_ok(e[0]) && row_ok(e[1]));
    for (const auto &a : card_start_answers)
        for (uint8_t r : a)
            if (r != CARD_ANSWER_NONE) {
                EXPECT_TRUE(row_ok(r & ~CARD_ANSWER_VERTICAL));
            }
    // Each row's parameter has its entry in its step's table.
    const int entries[CARD_STEP_SLOTS] = {7, CARD_MENU_ENTRIES, CARD_FILE_CHECK_ENTRIES, CARD_FILE_CHECK_ENTRIES,
                                          1, 3, 1, CARD_START_ANSWER_ENTRIES, 1, 1, CARD_MENU_ENTRIES, 2, 1};
    for (int r = 0; r < CARD_SCRIPT_ROWS; ++r) {
        const card_script_row &row = card_script[r];
        ASSERT_LT(row.step, CARD_STEP_SLOTS) << r;
        EXPECT_LT(row.param, entries[row.step]) << "row " << r;
        EXPECT_LT(row.cursor, CARD_MENU_CURSORS) << r;
    }
}

// ---- set-up by kind ------------------------------------------------------------------------------------------------

TEST_F(CardDialogTest, EachKindsSetUp) {
    struct Case {
        uint16_t kind;
        std::vector<std::pair<int, int>> widgets;   // (y, label) of widgets 34 on
        int32_t flags;
        int first_row, save_kind;
        int16_t window_kind;                        // area window 1, -1 none
    };
    const Case cases[] = {
        {0, {{64, 102}, {104, 101}, {144, 100}, {184, 85}}, 0x1001A, 0, 0, -1},
        {1, {{64, 102}, {104, 85}}, 0x10012, 32, 1, 0x702},
        {2, {{64, 101}, {104, 85}}, 0x10016, 33, 2, -1},
        {3, {{64, 102}, {104, 85}}, 0x10012, 23, 3, 0x702},
        {5, {{64, 102}, {104, 85}}, 0x10012, 32, 5, 0x702},
        {6, {{64, 102}, {104, 101}, {144, 85}}, 0x1001A, 41, 16, 0xE02},
        {7, {{64, 102}, {104, 85}}, 0x10012, 41, 16, 0xE02},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        init_memory_pools();
        for (int n = 0; n < area_window_count; ++n) area_window_pool[n].kind = AREA_WINDOW_FREE;
        mark_table[0] = mark_table[1] = mark_table[2] = 5;
        EnterDialog(c.kind);
        job_arg = 0;
        card_menu_init();
        for (size_t i = 0; i < 4; ++i) {
            const widget &w = widget_pool[CARD_WIDGET_FIRST_CHOICE + i];
            if (i < c.widgets.size()) {
                EXPECT_EQ(w.x, 12);
                EXPECT_EQ(w.y, c.widgets[i].first);
                EXPECT_EQ(w.label, c.widgets[i].second);
                EXPECT_EQ(w.width, 68);
                EXPECT_EQ(w.height, 32);
            } else {
                EXPECT_EQ(w.label, 0) << "widget " << 34 + i << " unused";
            }
        }
        EXPECT_EQ(card_frame_flags, c.flags);
        EXPECT_EQ(card_row, c.first_row);
        EXPECT_EQ(card_file.save_kind, c.save_kind);
        EXPECT_STREQ(card_file.name, kGameFile);
        EXPECT_EQ(area_window_pool[1].kind, c.window_kind);
        if (c.window_kind > 0) {
            EXPECT_EQ(area_window_pool[1].x0, 128);
            EXPECT_EQ(area_window_pool[1].width, 168);
            EXPECT_EQ(area_window_pool[1].start, 1);
        }
        EXPECT_EQ(mark_table[0], c.kind >= 6 ? -1 : 5);
        const area_window &help = area_window_pool[0];
        EXPECT_EQ(help.x0, 12);
        EXPECT_EQ(help.width, 296);
        EXPECT_EQ(help.start, 1);
        for (int p = 0; p < 2; ++p) {
            const widget &w = widget_pool[CARD_WIDGET_PORT + p];
            EXPECT_EQ(w.x, 128);
            EXPECT_EQ(w.y, p ? 264 : 224);
            EXPECT_EQ(w.width, 28);
            EXPECT_EQ(w.label, p ? 105 : 104);
        }
        EXPECT_EQ(message_set, 3);
        EXPECT_EQ(card_menu_cursors[0], 3);
        EXPECT_EQ(card_menu_cursors[2], 3);
        EXPECT_EQ(job_arg, 1);
    }
    mark_table[0] = mark_table[1] = mark_table[2] = -1;
}

// ---- walks ---------------------------------------------------------------------------------------------------------

TEST_F(CardDialogTest, WalksOfTheMainMenusDialog) {
    struct Case {
        const char *what;
        int port_state;                 // 0 no card, 1 formatted, 2 unformatted
        std::function<void()> card;     // what the card holds
        std::string presses;
        std::vector<int> rows, texts;
        std::set<std::string> files;
        uint16_t job;
    };
    const auto empty = [] {};
    const auto game_file = [] { PutGameFile(0, "CARDNAME"); };
    const auto full = [] {
        for (int i = 0; i < 15; ++i) WriteSparse(OnCard(0, "OTHER" + std::to_string(i)), 8192);
    };
    std::set<std::string> others;
    for (int i = 0; i < 15; ++i) others.insert("OTHER" + std::to_string(i));
    const Case cases[] = {
        // Save (UP x3 to the first answer), yes (LEFT), done, then leave.
        {"save to an empty card", 1, empty, "UUUCLCCC", {0, 1, 2, 3, 5, 6, 0, 67}, {22, 1, 3, 11, 22},
         {kGameFile}, 0x0103},
        {"save over the game file", 1, game_file, "UUUCLCLCCC", {0, 1, 2, 3, 4, 5, 6, 0, 67},
         {22, 1, 13, 3, 11, 22}, {kGameFile}, 0x0103},
        {"save with no room", 1, full, "UUUCLCCC", {0, 1, 2, 3, 22, 0, 67}, {22, 1, 10, 22}, others, 0x0103},
        {"load", 1, game_file, "UUCLCCC", {0, 15, 16, 17, 19, 20, 0, 67}, {22, 2, 4, 12, 22}, {kGameFile},
         0x0103},
        {"load with no file", 1, empty, "UUCLCCC", {0, 15, 16, 17, 18, 0, 67}, {22, 2, 21, 22}, {}, 0x0103},
        // Format yes, back at the save question, which is cancelled.
        {"an unformatted card formatted", 2, empty, "UUUCLCCXC", {0, 1, 2, 8, 9, 10, 11, 12, 2, 0, 67},
         {22, 1, 18, 17, 24, 1, 22}, {}, 0x0103},
        {"an unformatted card not formatted", 2, empty, "UUUCXC", {0, 1, 2, 8, 0, 67}, {22, 1, 18, 22}, {},
         0x0103},
        {"leave at once", 1, empty, "C", {0, 67}, {22}, {}, 0x0103},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.card();
        FillRecords("TESTER");
        card_set_port_state(0, c.port_state);
        EnterDialog(0);
        kvtest::LogCapture log;
        const Walk walk = RunWalk(c.presses);
        EXPECT_EQ(walk.rows, c.rows);
        EXPECT_EQ(walk.texts, c.texts);
        EXPECT_EQ(CardFiles(0), c.files);
        // A save that finds no room says so in the log.
        const bool no_room = std::find(c.rows.begin(), c.rows.end(), 22) != c.rows.end();
        EXPECT_EQ(log.Count("the card in port 1 has no room (15 of 15 blocks in use, 1 more needed)"), no_room ? 1 : 0);
        EXPECT_EQ(walk.job, c.job);
        EXPECT_EQ(card_port_state(0), c.port_state == 2 && c.rows.size() > 8 ? 1 : c.port_state);
    }
}

// The save question's two answers are the widgets under the help text: the
// one under the cursor is highlighted, from the second (back, where the
// cursor starts) to the first when the cursor moves, up or left; confirm
// takes the highlighted answer. Walks of the presses a player makes from
// what the screen shows, per port.
TEST_F(CardDialogTest, TheQuestionHighlightsTheAnswerUnderTheCursor) {
    struct Case {
        const char *what;
        int port;
        std::string move;           // from the second answer to the first
    } cases[] = {
        {"port 1, up", 0, "U"},
        {"port 1, left", 0, "L"},
        {"port 2, up", 1, "U"},
    };
    auto marked = [] {
        std::string m;
        for (int i = 0; i < 2; ++i) m += widget_pool[CARD_WIDGET_PORT + i].choices[0] == 2 ? '*' : '-';
        return m;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        FillRecords("TESTER");
        EnterDialog(0, c.port);
        RunWalk("UUUC", c.port);
        ASSERT_EQ(card_row, 2);
        ASSERT_EQ(widget_pool[CARD_WIDGET_PORT].state, WIDGET_OPEN);
        EXPECT_EQ(marked(), "-*") << "the cursor starts on the second answer";
        RunWalk(c.move, c.port);
        EXPECT_EQ(card_row, 2);
        EXPECT_EQ(marked(), "*-") << "the cursor moved to the first answer";
        RunWalk(c.move == "U" ? "D" : "R", c.port);
        EXPECT_EQ(marked(), "-*");
        const Walk walk = RunWalk(c.move + "CCC", c.port);
        EXPECT_EQ(walk.rows, (std::vector<int>{2, 3, 5, 6, 0, 67}));
        EXPECT_EQ(CardFiles(c.port), std::set<std::string>{kGameFile});
    }
}

TEST_F(CardDialogTest, SavesAndLoadsChangeTheRecordsAndTheCard) {
    // A save writes the game's records.
    FillRecords("SAVER");
    EnterDialog(0);
    RunWalk("UUUCLCCC");
    FillRecords("SAVER");
    EXPECT_EQ(ReadBytes(OnCard(0, kGameFile)), BuiltImage(0));
    EXPECT_EQ(card_loaded_flag, 0);

    // A load puts the card's records into the game and marks the load.
    SetUp();
    PutGameFile(0, "CARDNAME");
    FillRecords("TESTER");
    progress_slots[1].level = SELECTION_EMPTY;
    EnterDialog(0);
    const Walk walk = RunWalk("UUCLCCC");
    EXPECT_STREQ(player_entry.name, "CARDNAME");
    EXPECT_EQ(card_loaded_flag, 1);
    EXPECT_EQ(progress_slots[1].level, 3) << "the working copy written back";
    EXPECT_EQ(walk.job, 0x0103);
}

TEST_F(CardDialogTest, FailuresReachTheFailedRowsAndLoseNothing) {
    enum Damage { kNone, kBadSum, kShortFile, kForeignFile };
    struct Case {
        const char *what;
        bool write_fails, read_fails;
        Damage damage;
        bool file_there;
        std::string presses;
        std::vector<int> rows;
        int failed_text;
    };
    const std::vector<int> load_failed = {0, 15, 16, 17, 19, 21, 0, 67};
    const Case cases[] = {
        {"a save that cannot write", true, false, kNone, false, "UUUCLCCC", {0, 1, 2, 3, 5, 7, 0, 67}, 15},
        {"an overwrite that cannot write", true, false, kNone, true, "UUUCLCLCCC", {0, 1, 2, 3, 4, 5, 7, 0, 67}, 15},
        {"a load that cannot read", false, true, kNone, true, "UUCLCCC", load_failed, 16},
        {"a load of a bad checksum", false, false, kBadSum, true, "UUCLCCC", load_failed, 16},
        {"a load of a 100-byte file", false, false, kShortFile, true, "UUCLCCC", load_failed, 16},
        {"a load of a foreign file", false, false, kForeignFile, true, "UUCLCCC", load_failed, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<uint8_t> before;
        if (c.file_there) {
            PutGameFile(0, "CARDNAME");
            before = ReadBytes(OnCard(0, kGameFile));
            if (c.damage == kBadSum) before[0x290] ^= 0x40;
            if (c.damage == kShortFile) before.assign(100, 'x');
            if (c.damage == kForeignFile)
                for (size_t i = 0; i < before.size(); ++i) before[i] = (uint8_t)(i * 131 + 7);
            WriteBytes(OnCard(0, kGameFile), before);
        }
        FillRecords("TESTER");
        g_write_fails = c.write_fails;
        g_read_fails = c.read_fails;
        EnterDialog(0);
        const Walk walk = RunWalk(c.presses);
        EXPECT_EQ(walk.rows, c.rows);
        EXPECT_NE(std::find(walk.texts.begin(), walk.texts.end(), c.failed_text), walk.texts.end());
        EXPECT_STREQ(player_entry.name, "TESTER") << "the game's records untouched";
        if (c.file_there) {
            EXPECT_EQ(ReadBytes(OnCard(0, kGameFile)), before) << "the card's file untouched";
        }
        EXPECT_EQ(walk.job, 0x0103);
    }
}

// The transfer step of each parameter reaches its failed row.
TEST_F(CardDialogTest, EveryTransferRowHasItsFailedRow) {
    const int rows[7] = {5, 19, 29, 38, 48, 55, 63};
    const int failed[7] = {7, 21, 31, 40, 50, 57, 65};
    g_write_fails = g_read_fails = 1;
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(rows[i]);
        card_port = 0;
        card_row = (uint16_t)rows[i];
        snprintf(card_file.name, sizeof card_file.name, "%s", kGameFile);
        card_file.save_kind = 0;
        if (card_transfers[i].operation == 1)
            card_save(1, 0);
        else
            card_load(2, 0);
        for (int f = 0; f < 100 && card_row == rows[i]; ++f) card_step_run_io();
        EXPECT_EQ(card_row, failed[i]);
    }
}

TEST_F(CardDialogTest, AnUnformattedCardAtAQuestion) {
    struct Case {
        uint16_t row, to;
        bool remembered;
    };
    const Case cases[] = {{2, 8, true},   {26, 8, true},   {45, 8, true},  {60, 8, true},
                          {16, 18, false}, {35, 18, false}, {52, 54, false}};
    init_memory_pools();
    for (const Case &c : cases) {
        card_port = 0;
        card_status[0] = CARD_STATUS_UNFORMATTED;
        card_remembered_row = 99;
        card_row = c.row;
        job_arg = 0;
        card_step_menu();
        EXPECT_EQ(card_row, c.to) << c.row;
        EXPECT_EQ(card_remembered_row, c.remembered ? c.row : 99) << c.row;
    }
    // Other states wait; the format question itself asks about this card.
    for (uint8_t status : {50, 90}) {
        card_status[0] = status;
        card_row = 2;
        card_step_menu();
        EXPECT_EQ(card_row, 2) << (int)status;
    }
}

TEST_F(CardDialogTest, AFailedFormat) {
    card_set_port_state(0, 2);
    g_format_fails = 1;
    EnterDialog(0);
    const Walk walk = RunWalk("UUUCLCCC");
    EXPECT_EQ(walk.rows, (std::vector<int>{0, 1, 2, 8, 9, 10, 11, 13, 0, 67}));
    EXPECT_EQ(walk.texts, (std::vector<int>{22, 1, 18, 17, 20, 22}));
    EXPECT_EQ(card_port_state(0), 2);
    EXPECT_EQ(walk.job, 0x0103);
}

TEST_F(CardDialogTest, CardStatusTextsAndACardPutIn) {
    // No card: the question shows text 5 and keeps its row; the card put in
    // starts the dialog over.
    card_set_port_state(0, 0);
    EnterDialog(0);
    Walk walk = RunWalk("UUUC");
    EXPECT_EQ(walk.rows, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(walk.texts, (std::vector<int>{22, 5}));
    EXPECT_EQ(card_status[0], CARD_STATUS_NONE);
    card_set_port_state(0, 1);
    walk = Walk{};
    g_texts.clear();
    for (int f = 0; f < 200 && card_row == 2; ++f) kvgame::Frames(1);
    kvgame::Frames(1);
    walk.rows = {2, card_row};
    walk.texts = g_texts;
    EXPECT_EQ(walk.rows, (std::vector<int>{2, 0}));
    EXPECT_EQ(walk.texts, (std::vector<int>{1, 22}));

    // A card pulled at the question: text 5, and a button starts over.
    walk = RunWalk("UUUC");
    ASSERT_EQ(card_row, 2);
    card_set_port_state(0, 0);
    walk = RunWalk("C");
    EXPECT_EQ(walk.rows, (std::vector<int>{2, 0}));
    EXPECT_EQ(walk.texts.front(), 5);
    card_set_port_state(0, 1);
}

TEST_F(CardDialogTest, TheHelpTextByRowAndStatus) {
    struct Case {
        uint16_t kind;
        int handheld, changed, absent, port;
        int text, row_flags, status, shown;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 1, 1, 30, 5},   {0, 1, 0, 0, 0, 1, 1, 30, 26},  {2, 0, 0, 0, 1, 1, 1, 30, 33},
        {2, 0, 0, 0, 0, 1, 1, 30, 5},   {0, 0, 0, 0, 0, 1, 1, 40, 6},   {0, 0, 0, 0, 0, 1, 1, 60, 6},
        {0, 0, 0, 0, 0, 1, 1, 90, 14},  {0, 0, 0, 0, 0, 1, 0, 30, 1},   {0, 0, 0, 0, 0, 1, 1, 20, 1},
        {3, 0, 0, 0, 0, -1, 0, 0, 25},  {6, 0, 0, 0, 0, -1, 0, 0, 25},  {0, 0, 0, 0, 0, -1, 0, 0, 7},
        {0, 0, 0, 0, 0, -128, 0, 0, 7}, {0, 1, 1, 0, 0, 18, 0, 0, 28},  {0, 1, 0, 0, 0, 18, 0, 0, 18},
        {2, 0, 0, 0, 0, 21, 0, 0, 21},  {2, 0, 0, 0, 1, 21, 0, 0, 34},  {2, 0, 0, 0, 1, 37, 0, 0, 38},
        {0, 0, 0, 1, 0, 31, 0, 0, 32},  {0, 0, 0, 0, 0, 31, 0, 0, 31},
    };
    init_memory_pools();
    init_area_window(0, 12, 304, 296, 88, AREA_WINDOW_OPEN, 0);
    for (const Case &c : cases) {
        card_dialog_kind = c.kind;
        card_handheld_flag = (uint16_t)c.handheld;
        card_changed[c.port] = (uint8_t)c.changed;
        card_game_file_absent = (uint16_t)c.absent;
        card_help.text_id = 7;
        card_help.shown_id = 7;
        draw_card_dialog(c.text, 0, c.row_flags, c.port, 0, c.status);
        EXPECT_EQ(card_help.text_id, c.shown) << "kind " << c.kind << " text " << c.text << " status " << c.status;
        card_changed[c.port] = 0;
    }
    card_handheld_flag = 0;
    card_game_file_absent = 0;
}

TEST_F(CardDialogTest, AnotherPlayersDataByPort) {
    // Kind 2 on port 1 shows 21 for no file and 38 for the question; port 2
    // shows 34 and 38.
    for (int port = 0; port < 2; ++port) {
        SCOPED_TRACE(port);
        SetUp();
        GameModeType = 2;
        EnterDialog(2, port);
        const Walk walk = RunWalk("CLCCDC", port);
        EXPECT_EQ(walk.rows, (std::vector<int>{33, 34, 35, 36, 37, 0, 33, 67}));
        EXPECT_EQ(walk.texts, port ? (std::vector<int>{22, 38, 34, 22}) : (std::vector<int>{22, 37, 21, 22}));
        EXPECT_EQ(walk.job, 0x0138);
        EXPECT_EQ(g_calls.back(), "versus_items " + std::to_string(port));
    }
    // A load for the second player: the other player's records go into its lists.
    SetUp();
    PutGameFile(1, "RIVAL");
    FillRecords("TESTER");
    GameModeType = 2;
    EnterDialog(2, 1);
    const Walk walk = RunWalk("CLCCDC", 1);
    EXPECT_EQ(walk.rows, (std::vector<int>{33, 34, 35, 36, 38, 39, 0, 33, 67}));
    EXPECT_STREQ(player_entry.name, "TESTER");
}

TEST_F(CardDialogTest, CancelAtATwoAnswerRowTakesAnswerOnesRow) {
    const uint16_t rows[] = {2, 4, 8, 16, 26, 28, 35, 45, 47, 52, 60, 62};
    init_memory_pools();
    widget_pool[CARD_WIDGET_PORT].state = WIDGET_OPEN;
    for (uint16_t row : rows) {
        card_port = 0;
        card_status[0] = row == 8 ? CARD_STATUS_UNFORMATTED : 1;
        card_row = row;
        job_arg = 0;
        __wrap_pad_update();
        Press('X', 0);
        __wrap_pad_update();
        card_step_menu();
        EXPECT_EQ(card_row, card_menu_rows[card_script[row].param][2]) << row;
    }
    __wrap_pad_update();
}

TEST_F(CardDialogTest, TheGrandPrixSaveQuestionAndDialog) {
    // The card holds the game file with grand-prix record 1 at level 3; the
    // question's yes opens the dialog of kind 3, which reads the records,
    // saves SelectionState (level 6) into record 0 and returns to 1.15.
    PutGameFile(0, "TESTER");
    progress_slots[1].level = SELECTION_EMPTY;
    enter_job(0x012A);
    const Walk walk = RunWalk("SCCLCLCCDC");
    EXPECT_EQ(walk.rows, (std::vector<int>{23, 24, 25, 26, 27, 28, 29, 30, 0, 24, 67}));
    EXPECT_EQ(walk.job, 0x010F);
    EXPECT_EQ(progress_slots[0].level, 6);
    EXPECT_EQ(progress_slots[1].level, 3) << "read from the card";
    memcpy(card_work_buffer, ReadBytes(OnCard(0, kGameFile)).data(), 8192);
    SelectionRecord saved;
    memcpy(&saved, card_work_buffer + SAVE_AT_SLOTS, sizeof saved);
    EXPECT_EQ(saved.level, 6);

    // No: the title art and the grand-prix entry screen.
    SetUp();
    enter_job(0x012A);
    const Walk no = RunWalk("DS");
    EXPECT_EQ(no.job, 0x010F);
    EXPECT_TRUE(std::find(g_calls.begin(), g_calls.end(), "title art") != g_calls.end());
    EXPECT_TRUE(no.rows.empty());
}

// The question takes START alone: Circle and Cross leave it where it is,
// and its guide, which the notice before it left naming Circle, names
// neither of them.
TEST_F(CardDialogTest, TheGrandPrixSaveQuestionTakesStartAloneAndItsGuideSaysSo) {
    PutGameFile(0, "TESTER");
    set_menu_guide(0, 1, 0);
    enter_job(0x012A);
    const Walk ignored = RunWalk("CX");
    EXPECT_EQ(ignored.job, 0x012B) << "still the question";
    EXPECT_EQ(menu_guide.icon, 1);
    EXPECT_EQ(menu_guide.option1, 0) << "no OK";
    EXPECT_EQ(menu_guide.option2, 0) << "no BACK";
    const Walk yes = RunWalk("S");
    EXPECT_EQ(yes.job, kJobDialog) << "START on yes opens the card dialog";
    EXPECT_EQ(card_dialog_kind, 3);
}

TEST_F(CardDialogTest, GrandPrixRecordsWithImpossibleFieldsShowAsEmpty) {
    PutGameFile(0, "TESTER");
    std::vector<uint8_t> image = ReadBytes(OnCard(0, kGameFile));
    SelectionRecord record;
    memcpy(&record, image.data() + SAVE_AT_SLOTS + sizeof record, sizeof record);
    record.level = 40;  // no such stage, with a correct sum
    record.sum = selection_record_sum(&record);
    memcpy(image.data() + SAVE_AT_SLOTS + sizeof record, &record, sizeof record);
    WriteBytes(OnCard(0, kGameFile), image);
    progress_slots[1].level = 3;
    EnterDialog(3);
    const Walk walk = RunWalk("DC");
    EXPECT_EQ(walk.rows, (std::vector<int>{23, 24, 67}));
    EXPECT_EQ(progress_slots[1].level, SELECTION_EMPTY) << "the impossible record shows as empty";
    EXPECT_EQ(card_progress_copy[1].level, SELECTION_EMPTY);
    EXPECT_EQ(ReadBytes(OnCard(0, kGameFile)), image) << "the card untouched";
}

TEST_F(CardDialogTest, MarkFiles) {
    // Kind 6: the marks are read, a missing file is not loaded; job 3.2.
    // Area window 1 shows the garage's panel of the mark files.
    g_mark_panel_draws = 0;
    PutMarkFile(0, 0, 111);
    PutMarkFile(0, 2, 333);
    FillRecords("TESTER");
    EnterDialog(6);
    Walk walk = RunWalk("UCDCLCCDC");
    EXPECT_EQ(walk.rows, (std::vector<int>{41, 42, 51, 52, 53, 54, 0, 42, 67}));
    EXPECT_EQ(walk.job, 0x0302) << "no file loaded: back to the garage";
    EXPECT_GT(g_mark_panel_draws, 0);

    // The third file loaded: its value and pictures; job 3.3.

    SetUp();
    PutMarkFile(0, 0, 111);
    PutMarkFile(0, 2, 333);
    FillRecords("TESTER");
    EnterDialog(6);
    walk = RunWalk("UC" "DDC" "LC" "C" "DC");
    EXPECT_EQ(walk.rows, (std::vector<int>{41, 42, 51, 52, 53, 55, 56, 0, 42, 67}));
    EXPECT_EQ(mark_table[0], 111);
    EXPECT_EQ(mark_table[1], -1);
    EXPECT_EQ(mark_table[2], 333);
    EXPECT_EQ(mark_value, 333);
    EXPECT_EQ(card_loaded_flag, 1);
    EXPECT_EQ(walk.job, 0x0303);

    // Kind 7: save the current work to the second mark file; job 1.39.
    SetUp();
    mark_value = 222;
    EnterDialog(7);
    walk = RunWalk("C" "DC" "LC" "C" "DC");
    EXPECT_EQ(walk.rows, (std::vector<int>{41, 43, 44, 45, 46, 48, 49, 0, 43, 67}));
    EXPECT_EQ(CardFiles(0), (std::set<std::string>{kMarkFiles[1]}));
    EXPECT_EQ(mark_table[1], 222);
    EXPECT_EQ(walk.job, 0x0127);
    mark_table[0] = mark_table[1] = mark_table[2] = -1;
}

TEST_F(CardDialogTest, TheHandheldApplication) {
    // An unchanged card: the application cannot go on it (row 66).
    EnterDialog(0);
    Walk walk = RunWalk("UCCC");
    EXPECT_EQ(walk.rows, (std::vector<int>{0, 58, 59, 66, 0, 67}));
    EXPECT_EQ(walk.texts, (std::vector<int>{22, 27, 22}));
    EXPECT_TRUE(CardFiles(0).empty());

    // A changed card takes it; without the game file the done text is 32.
    SetUp();
    g_force_changed = true;
    EnterDialog(0);
    walk = RunWalk("UC" "LC" "C" "DC");
    EXPECT_EQ(walk.rows, (std::vector<int>{0, 58, 59, 60, 61, 63, 64, 0, 67}));
    EXPECT_EQ(walk.texts, (std::vector<int>{22, 29, 30, 32, 22}));
    EXPECT_EQ(CardFiles(0), (std::set<std::string>{kHandheldFile}));
    EXPECT_EQ(ReadBytes(OnCard(0, kHandheldFile)),
              std::vector<uint8_t>(handheld_app_image, handheld_app_image + 16384));
}

// ---- closing -------------------------------------------------------------------------------------------------------

TEST_F(CardDialogTest, TheCloseReturnsByKind) {
    struct Case {
        uint16_t kind, game_kind, saved_next;
        uint16_t link;
        int loaded;
        uint16_t job;
        const char *call;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0x0103, "seq_silence"},
        {1, 0, 0x0132, 0, 0, 0x0132, "time_attack_items"},
        {1, 0, 0x0105, 0, 0, 0x0103, "seq_silence"},
        {2, 2, 0, 0, 0, 0x0138, "versus_items 0"},
        {2, 3, 0, 0, 0, 0x0138, "versus_items 0"},
        {2, 4, 0, 0, 0, 0x013C, "serial_link_items 0"},
        {2, 4, 0, 0xFFFF, 0, 0x012D, "seq_silence"},
        {3, 1, 0, 0, 0, 0x010F, "title art"},
        {5, 0, 0, 0, 0, 0x0140, "garage_setup_car_items"},
        {6, 0, 0, 0, 1, 0x0303, nullptr},
        {6, 0, 0, 0, 0, 0x0302, nullptr},
        {7, 0, 0, 0, 0, 0x0127, nullptr},
        {4, 0, 0, 0, 0, 0x0103, "seq_silence"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " game kind " << c.game_kind);
        SetUp();
        EnterDialog(c.kind);
        kvgame::Frames(3);
        ASSERT_EQ(Job(), kJobDialog);
        GameModeType = c.game_kind;
        next_job = c.saved_next;
        link_state_word = c.link;
        card_loaded_flag = (uint16_t)c.loaded;
        progress_slots[0].level = 9;      // the copy taken at the start holds level 255
        // Let the widgets open, then close.
        for (int f = 0; f < 40; ++f) {
            card_row = 33;                // a row that waits, for every kind
            kvgame::Frames(1);
        }
        g_calls.clear();
        card_row = CARD_ROW_FINISH;
        int frames = 0;
        while (Job() == kJobDialog && frames < 400) {
            kvgame::Frames(1);
            ++frames;
        }
        EXPECT_EQ(Job(), c.job);
        EXPECT_GE(frames, 64) << "the fade runs its 64 frames";
        EXPECT_LT(frames, 200);
        EXPECT_EQ(progress_slots[0].level, SELECTION_EMPTY) << "the working copy written back";
        if (c.call) {
            EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), c.call), g_calls.end()) << c.call;
        }
        const auto messages = std::find(g_calls.begin(), g_calls.end(), "messages 2");
        EXPECT_NE(messages, g_calls.end());
        // The grand prix's entry screen's title art, read after the message
        // block, whose picture goes over it.
        EXPECT_EQ(c.kind == 3, std::find(messages, g_calls.end(), "title art") != g_calls.end());
        EXPECT_EQ(c.kind == 0, std::find(g_calls.begin(), g_calls.end(), "seq_fade_to 0 60") != g_calls.end());
        for (int i = 0; i < 2; ++i) EXPECT_EQ(widget_pool[CARD_WIDGET_FIRST_CHOICE + i].state, WIDGET_CLOSED);
        EXPECT_EQ(area_window_pool[0].state, AREA_WINDOW_CLOSED);
    }
}

// ---- emblems -------------------------------------------------------------------------------------------------------

std::vector<uint16_t> Vram(int x, int y, int w, int h) {
    std::vector<uint16_t> pixels((size_t)w * h);
    RECT rect = {(int16_t)x, (int16_t)y, (int16_t)w, (int16_t)h};
    StoreImage(&rect, pixels.data());
    DrawSync(0);
    return pixels;
}
void FillVram(int x, int y, int w, int h, uint16_t value) {
    std::vector<uint16_t> pixels((size_t)w * h, value);
    RECT rect = {(int16_t)x, (int16_t)y, (int16_t)w, (int16_t)h};
    LoadImage(&rect, pixels.data());
    DrawSync(0);
}

TEST_F(CardDialogTest, EmblemUpload) {
    std::vector<EmblemRecord> pictures(2);
    for (int n = 0; n < 2; ++n) {
        EmblemRecord &e = pictures[n];
        memset(&e, 0, sizeof e);
        EmblemHeader(&e);
        for (int i = 0; i < 16; ++i) e.colours[i] = (uint16_t)(0x100 * (n + 1) + i);
        for (int i = 0; i < 2048; ++i) e.pixels[i] = (uint8_t)(i * 7 + n);
    }
    const auto picture_pixels = [&](int n) {
        std::vector<uint16_t> p(16 * 64);
        memcpy(p.data(), pictures[n].pixels, 2048);
        return p;
    };
    // Slot 3: x = (3 + 40) x 16 = 688.
    FillVram(688, 0, 16, 65, 0x5555);
    upload_emblem(pictures.data(), 1, 3);
    EXPECT_EQ(Vram(688, 64, 16, 1), std::vector<uint16_t>(pictures[1].colours, pictures[1].colours + 16));
    EXPECT_EQ(Vram(688, 0, 16, 64), picture_pixels(1));

    // n < 0 clears the colour row only.
    upload_emblem(nullptr, -1, 3);
    EXPECT_EQ(Vram(688, 64, 16, 1), std::vector<uint16_t>(16, 0));
    EXPECT_EQ(Vram(688, 0, 16, 64), picture_pixels(1));

    // Without the CLUT flag, or with a size 0, that block is not uploaded.
    FillVram(688, 0, 16, 65, 0x5555);
    pictures[0].flags = 0;
    upload_emblem(pictures.data(), 0, 3);
    EXPECT_EQ(Vram(688, 64, 16, 1), std::vector<uint16_t>(16, 0x5555));
    EXPECT_EQ(Vram(688, 0, 16, 64), picture_pixels(0));
    FillVram(688, 0, 16, 65, 0x5555);
    pictures[0].flags = 8;
    pictures[0].height = 0;
    upload_emblem(pictures.data(), 0, 3);
    EXPECT_EQ(Vram(688, 64, 16, 1)[0], pictures[0].colours[0]);
    EXPECT_EQ(Vram(688, 0, 16, 64), std::vector<uint16_t>(16 * 64, 0x5555));

    // Blocks that pass the picture's end or VRAM's edge: nothing uploaded,
    // the colour row cleared.
    struct Bad {
        int16_t clut_w, clut_h, w, h;
    };
    const Bad bads[] = {
        {16, 1, 16, 65},      // 2,080 bytes of pixels: past the picture
        {16, 1, 1024, 1},     // 2,048 bytes, but past VRAM's right edge
        {16, 1, -16, 64},     // a negative size
        {1047, 1, 16, 64},    // 2,094 bytes of colours: past the picture
        {1, 449, 16, 64},     // 898 bytes of colours from line 64, past VRAM's last line
    };
    for (const Bad &b : bads) {
        SCOPED_TRACE(testing::Message() << b.clut_w << "x" << b.clut_h << " " << b.w << "x" << b.h);
        EmblemRecord e = pictures[1];
        e.clut_width = b.clut_w;
        e.clut_height = b.clut_h;
        e.width = b.w;
        e.height = b.h;
        FillVram(688, 0, 16, 65, 0x5555);
        upload_emblem(&e, 0, 3);
        EXPECT_EQ(Vram(688, 64, 16, 1), std::vector<uint16_t>(16, 0));
        EXPECT_EQ(Vram(688, 0, 16, 64), std::vector<uint16_t>(16 * 64, 0x5555));
    }
}

} // namespace
