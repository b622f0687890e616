// Memory-card access on the runtime's folder-backed cards: the card events
// of the start-up, the status decisions of a card removed, unformatted,
// swapped, failing or silent, the free blocks and the names of a listing,
// saves that write the built image and loads that apply it, the retries
// before a failure and the bad checksum, the mark-file and grand-prix-record
// readers, the accept request, the dialog's start menu, and card folders
// holding odd files. Events the runtime never sends (an error, a new card on
// a presence check, silence) are scripted through wraps of its card calls.
// The same tests run with the runtime's card timing and with instant cards
// (see tests/card_access.cmake).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/setup_routines.h"
#include "game/game_globals.h"
#include "game/race/controls.h"
#include "game/saves/card_access.h"
#include "game/saves/save_data.h"
#include "game/ui/card_dialog.h"
#include "game_harness.h"
#include "nubo/kernel.h"
#include "nubo/nubo_path.h"
#include "sdk/libcard.h"
#include "test_util.h"

namespace {

const bool kInstant = getenv("NUBO_CARD_TIMING") && strcmp(getenv("NUBO_CARD_TIMING"), "instant") == 0;
const char *const kGameFile = "DIUBADS68877UB0_LDRP";
constexpr uint32_t kSilence = 0; // a scripted call that raises no event

// Scripted events: while a queue holds entries, the call raises the first
// one (or nothing) in place of the runtime's own answer.
std::deque<uint32_t> g_info_events, g_load_events, g_transfer_events;
struct Opened {
    uint32_t event_class, spec, mode;
};
std::vector<Opened> g_opened;
std::vector<std::string> g_calls;

void Raise(uint32_t spec, bool hardware) {
    if (spec == kSilence) return;
    DeliverEvent(SwCARD, spec);
    if (hardware) DeliverEvent(HwCARD, spec);
}

} // namespace

extern "C" {
int32_t __real__card_info(int32_t chan);
int32_t __wrap__card_info(int32_t chan) {
    if (g_info_events.empty()) return __real__card_info(chan);
    Raise(g_info_events.front(), true);
    g_info_events.pop_front();
    return 1;
}
int32_t __real__card_load(int32_t chan);
int32_t __wrap__card_load(int32_t chan) {
    if (g_load_events.empty()) return __real__card_load(chan);
    Raise(g_load_events.front(), true);
    g_load_events.pop_front();
    return 1;
}
void __real_card_file_transfer(int32_t chan, int32_t bytes, int32_t async);
void __wrap_card_file_transfer(int32_t chan, int32_t bytes, int32_t async) {
    if (g_transfer_events.empty() || !async) return __real_card_file_transfer(chan, bytes, async);
    Raise(g_transfer_events.front(), false);
    g_transfer_events.pop_front();
}
int32_t __real_OpenEvent(uint32_t event_class, uint32_t spec, uint32_t mode, NuboCallback handler);
int32_t __wrap_OpenEvent(uint32_t event_class, uint32_t spec, uint32_t mode, NuboCallback handler) {
    if (event_class == SwCARD || event_class == HwCARD) g_opened.push_back({event_class, spec, mode});
    return __real_OpenEvent(event_class, spec, mode, handler);
}
void __wrap_menu_cursor_input(int32_t flags, int32_t kind, void *value, int32_t count, int32_t minimum) {
    int32_t cursor = -1;
    for (int32_t i = 0; i < CARD_MENU_CURSORS; ++i)
        if (value == &card_menu_cursors[i]) cursor = i;
    g_calls.push_back("cursor(" + std::to_string(flags) + "," + std::to_string(kind) + ",#" + std::to_string(cursor) +
                      "," + std::to_string(count) + "," + std::to_string(minimum) + ")");
}
void __wrap_play_se(int32_t n) { g_calls.push_back("se(" + std::to_string(n) + ")"); }
void __real_poll_card(int32_t port, int32_t slot, int32_t reset);
void __wrap_poll_card(int32_t port, int32_t slot, int32_t reset) {
    g_calls.push_back("poll(" + std::to_string(port) + "," + std::to_string(slot) + "," + std::to_string(reset) +
                      ") at " + std::to_string(card_status[port]));
    __real_poll_card(port, slot, reset);
}
}

namespace {

kvtest::TempDir *g_cards;
uint8_t g_status_after_start[2];

std::string CardFolder(int port) { return g_cards->file(port ? "bu10" : "bu00"); }
std::string OnCard(int port, const std::string &name) { return CardFolder(port) + "/" + name; }

uint64_t FieldUs() { return GetVideoMode() == 1 ? 20102u : 16718u; }
// A field passes: the card device serves a port.
void Field() {
    Nubo_ChargeNanoseconds(FieldUs() * 1000u);
    card_vblank_step();
}

// Steps a machine once a frame while `busy` holds for its answer; its answers.
std::vector<int32_t> Steps(const std::function<int32_t()> &step, const std::function<bool(int32_t)> &busy,
                           int limit = 4000) {
    std::vector<int32_t> answers;
    for (int i = 0; i < limit; ++i) {
        answers.push_back(step());
        if (!busy(answers.back())) break;
        Field();
    }
    return answers;
}
bool SaveBusy(int32_t a) { return a >= 1 && a <= 3; }
bool ZeroBusy(int32_t a) { return a == 0; }

// The end of a machine's run.
int32_t RunSave(int32_t start, int32_t port) {
    card_save(start, port);
    Field();
    return Steps([port] { return card_save(0, port); }, SaveBusy).back();
}
int32_t RunLoad(int32_t port) {
    card_load(2, port);
    Field();
    return Steps([port] { return card_load(0, port); }, SaveBusy).back();
}

void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    ASSERT_TRUE(kvtest::WriteFile(path, std::string(bytes.begin(), bytes.end()))) << path;
}
std::vector<uint8_t> ReadBytes(const std::string &path) {
    const std::string s = kvtest::ReadFile(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}
// A sparse file of the given size (nothing is written to the disk).
void WriteSparse(const std::string &path, off_t size) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0666);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(ftruncate(fd, size), 0) << path;
    close(fd);
}

void EmptyFolder(const std::string &folder) {
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error))
        std::filesystem::remove_all(entry.path(), error);
}

// Ends the port's running status cycle, so that the next step starts one.
void FinishCycle(int32_t port) {
    for (int i = 0; i < 1000 && card_status_step(port, 0) == 0; ++i) Field();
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

// The records a game file keeps, in their ranges: one grand-prix record at
// level 3 in slot 1, the others empty.
void FillRecords() {
    memset(&player_entry, 0, sizeof player_entry);
    strcpy(player_entry.name, "TESTER");
    memset(&game_options, 0, sizeof game_options);
    game_options.music_volume = 12;
    for (int i = 0; i < CAR_LIST_ENTRIES; ++i) garage_list[i].code = -1;
    for (int i = 0; i < 3; ++i) {
        memset(&progress_slots[i], 0, sizeof progress_slots[i]);
        progress_slots[i].level = SELECTION_EMPTY;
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

void UseFile(const char *name, int32_t kind) {
    snprintf(card_file.name, sizeof card_file.name, "%s", name);
    card_file.save_kind = (uint16_t)kind;
}

// The image a save of `kind` writes, built here from the game's records.
std::vector<uint8_t> BuiltImage(int32_t kind) {
    if (kind == SAVE_KIND_HANDHELD) return std::vector<uint8_t>(handheld_app_image, handheld_app_image + 16384);
    memset(card_work_buffer, 0, sizeof card_work_buffer);
    card_make_header(card_work_buffer, save_kind_title(kind), 592, 508, 596, 472, save_kind_icon(kind));
    build_save_data(kind);
    return std::vector<uint8_t>(card_work_buffer, card_work_buffer + 8192);
}

class CardAccessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_cards = new kvtest::TempDir("kv-card-access");
        ASSERT_EQ(memcard_folder_setup(g_cards->path.c_str()), 1);
        kvgame::Start(); // the start-up starts the card system
        memcpy(g_status_after_start, card_status, sizeof g_status_after_start);
    }
    void SetUp() override {
        g_info_events.clear();
        g_load_events.clear();
        g_transfer_events.clear();
        g_calls.clear();
        for (int port = 0; port < 2; ++port) {
            EmptyFolder(CardFolder(port));
            card_set_port_state(port, 1);
            FinishCycle(port);
        }
        card_status[0] = card_status[1] = CARD_STATUS_UNCHECKED;
        card_changed[0] = card_changed[1] = 0;
        card_dialog_kind = 0;
        card_slot_cursor = 0;
        card_port = 0;
        FillRecords();
    }
    void TearDown() override {
        for (int port = 0; port < 2; ++port) card_set_port_state(port, 1);
    }
};

// ---- start-up and status ------------------------------------------------------------------------------------------

TEST_F(CardAccessTest, StartUpOpensTheEightCardEventsAndLeavesBothPortsUnchecked) {
    EXPECT_EQ(g_status_after_start[0], 90);
    EXPECT_EQ(g_status_after_start[1], 90);
    ASSERT_EQ(g_opened.size(), 8u);
    for (uint32_t event_class : {SwCARD, HwCARD}) {
        std::vector<uint32_t> specs;
        for (const Opened &o : g_opened) {
            if (o.event_class != event_class) continue;
            specs.push_back(o.spec);
            EXPECT_EQ(o.mode, 0x2000u) << "marked, no handler";
        }
        std::sort(specs.begin(), specs.end());
        EXPECT_EQ(specs, (std::vector<uint32_t>{0x0004, 0x0100, 0x2000, 0x8000})) << std::hex << event_class;
    }
    EXPECT_GE(sizeof card_work_buffer, 16384u);
}

// One status result seen by the poll, and the status byte after it.
struct Seen {
    int32_t result, status;
    bool operator==(const Seen &o) const { return result == o.result && status == o.status; }
};
std::ostream &operator<<(std::ostream &os, const Seen &s) { return os << "(" << s.result << "," << s.status << ")"; }

// Polls the port once a frame until `count` cycles have ended.
std::vector<Seen> PollCycles(int32_t port, size_t count) {
    std::vector<Seen> seen;
    for (int i = 0; i < 4000 && seen.size() < count; ++i) {
        poll_card(port, 0, 0);
        if (card_poll_result[port] != 0) seen.push_back({card_poll_result[port], card_status[port]});
        Field();
    }
    return seen;
}

TEST_F(CardAccessTest, StatusDecisions) {
    const uint32_t kError = CARD_EV_ERROR, kNewCard = CARD_EV_NEW_CARD;
    struct Case {
        const char *what;
        int32_t port, port_state;
        std::vector<uint32_t> info_events;
        std::vector<Seen> seen;
    };
    const Case cases[] = {
        // A 16,384-byte file fills two blocks.
        {"a formatted card", 0, 1, {}, {{1, 90}, {1, 90}, {1, 2}}},
        {"no card", 1, 0, {}, {{-1, 90}, {-1, 90}, {-1, 30}}},
        {"an unformatted card", 0, 2, {}, {{-2, 90}, {-2, 90}, {-2, 20}}},
        {"card errors", 1, 1, {kError, kError, kError}, {{-4, 90}, {-4, 90}, {-4, 40}}},
        {"a card that never answers: 120 steps", 0, 1, {kSilence, kSilence, kSilence}, {{-4, 90}, {-4, 90}, {-4, 40}}},
        // A new card on the presence check decides at once; the following cycles count the blocks.
        {"a swapped card", 0, 1, {kNewCard}, {{2, 50}, {1, 50}, {1, 50}, {1, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        WriteSparse(OnCard(c.port, "OTHER"), 16384);
        card_set_port_state(c.port, c.port_state);
        g_info_events.assign(c.info_events.begin(), c.info_events.end());
        poll_card(c.port, 0, 1);
        Field();
        EXPECT_EQ(PollCycles(c.port, c.seen.size()), c.seen);
        EXPECT_EQ(card_changed[c.port], 0);
        EXPECT_EQ(card_status[c.port ^ 1], 90) << "the other port is not touched";
    }
}

TEST_F(CardAccessTest, TheTimeOutTakes120Steps) {
    g_info_events = {kSilence};
    poll_card(0, 0, 1); // the presence check, which never answers
    int steps = 0;
    while (card_status_step(0, 0) == 0 && steps < 500) ++steps;
    EXPECT_EQ(steps, 120) << "119 steps wait; the 120th ends the cycle, whose result comes on the next";
    EXPECT_EQ(card_status_step(0, 0), 0) << "a new cycle starts";
}

TEST_F(CardAccessTest, ACardRemovedDuringACycle) {
    WriteSparse(OnCard(0, "A"), 8192);
    poll_card(0, 0, 1);
    Field();
    ASSERT_EQ(PollCycles(0, 3), (std::vector<Seen>{{1, 90}, {1, 90}, {1, 1}}));
    // The next cycle is under way when the card goes.
    poll_card(0, 0, 0);
    Field();
    poll_card(0, 0, 0);
    Field();
    card_set_port_state(0, 0);
    EXPECT_EQ(PollCycles(0, 3), (std::vector<Seen>{{-1, 1}, {-1, 1}, {-1, 30}}));
    // Put back: counted again from no card.
    card_set_port_state(0, 1);
    EXPECT_EQ(PollCycles(0, 3), (std::vector<Seen>{{1, 30}, {1, 30}, {1, 1}}));
}

// ---- the listing ---------------------------------------------------------------------------------------------------

TEST_F(CardAccessTest, FreeBlocksAndNamesOfAListing) {
    struct Entry {
        const char *name; // up to 20 characters, the field not terminated at 20
        int32_t size;
    };
    const auto list = [](const std::vector<Entry> &entries) {
        memset(card_dir, 0, sizeof(ConsoleDirEntry) * CARD_DIR_ENTRIES);
        int i = 0;
        for (const Entry &e : entries) {
            memcpy(card_dir[i].name, e.name, strnlen(e.name, 20));
            card_dir[i++].size = e.size;
        }
        return i;
    };
    struct Blocks {
        int32_t count;
        std::vector<Entry> entries;
        int32_t free;
    };
    const Blocks blocks[] = {
        {0, {{"A", 16384}}, 15},
        {-3, {{"A", 16384}}, 15},
        {1, {{"A", 16384}}, 13},
        {1, {{"A", 8192}}, 14},
        {2, {{"A", 8191}, {"B", 8193}}, 13}, // the sum's blocks, not each file's
        {1, {{"A", 8191}}, 15},
        {2, {{"A", 16384}, {"B", 16384}}, 11},
        {1, {{"A", 15 * 8192}}, 0},
        {1, {{"A", 0x7FFFFFFF}}, 0}, // larger than a card: full, never a status code
        {1, {{"A", -8192}}, 0},      // a host size past 2 GiB reads negative
        {40, {{"A", 8192}}, 14},     // a count past the listing's 15 entries
    };
    for (const Blocks &b : blocks) {
        list(b.entries);
        EXPECT_EQ(card_free_blocks(b.count), b.free) << b.count << " entries from " << b.entries[0].size;
    }

    list({{"SHORT", 8192}, {kGameFile, 8192}, {"BETQESP02291KV7MARK1", 8192}});
    struct Name {
        int32_t count;
        const char *name;
        int32_t exists;
    };
    const Name names[] = {
        {3, kGameFile, 1}, // 20 characters fill the field: no NUL in it
        {3, "SHORT", 1},
        {3, "SHORTER", 0},
        {3, "SHOR", 0},
        {3, "DIUBADS68877UB0_LDR", 0},
        {3, "DIUBADS68877UB0_LDRPX", 0}, // a 21st character is not in the field
        {1, kGameFile, 0},               // only the first `count` entries
        {0, "SHORT", 0},
        {-1, "SHORT", 0},
        {99, "BETQESP02291KV7MARK1", 1},
        {3, "", 0},
    };
    for (const Name &n : names) EXPECT_EQ(card_file_exists(n.count, n.name), n.exists) << n.count << " " << n.name;
    EXPECT_EQ(card_file_exists(3, nullptr), 0);
}

// ---- saves and loads -----------------------------------------------------------------------------------------------

TEST_F(CardAccessTest, SavesWriteTheBuiltImage) {
    struct Case {
        int32_t kind;
        const char *name;
        size_t bytes;
    };
    const Case cases[] = {
        {SAVE_KIND_MENU, kGameFile, 8192},
        {SAVE_KIND_RACE, kGameFile, 8192},
        {SAVE_KIND_OTHER_PLAYER, kGameFile, 8192},
        {SAVE_KIND_GRAND_PRIX, kGameFile, 8192},
        {SAVE_KIND_GARAGE, kGameFile, 8192},
        {SAVE_KIND_MARK_FILE, "BETQESP02291KV7MARK2", 8192},
        {SAVE_KIND_HANDHELD, "BETQESP02291KV7_PDA", 16384},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        card_slot_cursor = 1;
        mark_value = 77;
        const std::vector<uint8_t> image = BuiltImage(c.kind);
        ASSERT_EQ(image.size(), c.bytes);
        memset(card_work_buffer, 0xEE, sizeof card_work_buffer);
        UseFile(c.name, c.kind);
        // Create on an empty card, then write over the file with other records.
        EXPECT_EQ(RunSave(1, 0), CARD_SAVE_DONE);
        EXPECT_EQ(ReadBytes(OnCard(0, c.name)), image);
        if (c.kind == SAVE_KIND_HANDHELD) continue;
        strcpy(player_entry.name, "SECOND");
        mark_value = 78;
        const std::vector<uint8_t> second = BuiltImage(c.kind);
        ASSERT_NE(second, image);
        EXPECT_EQ(RunSave(2, 0), CARD_SAVE_DONE);
        EXPECT_EQ(ReadBytes(OnCard(0, c.name)), second);
        strcpy(player_entry.name, "TESTER");
        EmptyFolder(CardFolder(0));
    }
    // The image is written to port 1's card as well.
    UseFile(kGameFile, SAVE_KIND_MENU);
    const std::vector<uint8_t> image = BuiltImage(SAVE_KIND_MENU);
    EXPECT_EQ(RunSave(1, 1), CARD_SAVE_DONE);
    EXPECT_EQ(ReadBytes(OnCard(1, kGameFile)), image);
    EXPECT_FALSE(kvtest::FileExists(OnCard(0, kGameFile)));
}

TEST_F(CardAccessTest, LoadsApplyTheFileByKind) {
    UseFile(kGameFile, SAVE_KIND_MENU);
    ASSERT_EQ(RunSave(1, 0), CARD_SAVE_DONE);
    card_slot_cursor = 2;
    mark_value = 4321;
    UseFile("BETQESP02291KV7MARK3", SAVE_KIND_MARK_FILE);
    ASSERT_EQ(RunSave(1, 0), CARD_SAVE_DONE);

    // The full kinds: the grand-prix records into the dialog's working copy,
    // or (the start-up load) into the game's.
    for (int32_t kind : {SAVE_KIND_MENU, SAVE_KIND_RACE, SAVE_KIND_GRAND_PRIX, SAVE_KIND_GARAGE, SAVE_KIND_STARTUP}) {
        SCOPED_TRACE(kind);
        strcpy(player_entry.name, "CHANGED");
        memset(card_progress_copy, 0, sizeof card_progress_copy);
        progress_slots[1].level = 9;
        UseFile(kGameFile, kind);
        EXPECT_EQ(RunLoad(0), CARD_LOAD_DONE);
        EXPECT_STREQ(player_entry.name, "TESTER");
        const SelectionRecord *slots = kind == SAVE_KIND_STARTUP ? progress_slots : card_progress_copy;
        EXPECT_EQ(slots[1].level, 3);
        EXPECT_EQ(slots[0].level, SELECTION_EMPTY);
        if (kind != SAVE_KIND_STARTUP) EXPECT_EQ(progress_slots[1].level, 9) << "the game's records stay";
        progress_slots[1].level = 3;
    }
    // Another player's data: the name and cars go to that player's lists.
    GameModeType = 2;
    entrant_cursor = 1;
    memset(name_slots, 0, sizeof name_slots);
    UseFile(kGameFile, SAVE_KIND_OTHER_PLAYER);
    EXPECT_EQ(RunLoad(0), CARD_LOAD_DONE);
    EXPECT_STREQ(name_slots[1], "TESTER");

    // A mark file: its value alone, or the whole file.
    card_slot_cursor = 0;
    mark_table[0] = -1;
    mark_value = 0;
    UseFile("BETQESP02291KV7MARK3", SAVE_KIND_MARK_VALUE);
    memset(card_work_buffer, 0, sizeof card_work_buffer);
    EXPECT_EQ(RunLoad(0), CARD_LOAD_DONE);
    EXPECT_EQ(mark_table[0], 4321);
    EXPECT_EQ(mark_value, 0) << "the value alone leaves the current work";
    const std::vector<uint8_t> untouched(card_work_buffer + 0x300, card_work_buffer + 0x2000);
    EXPECT_EQ(untouched, std::vector<uint8_t>(0x2000 - 0x300, 0)) << "128 bytes read, to the value's place";
    mark_table[0] = -1;
    UseFile("BETQESP02291KV7MARK3", SAVE_KIND_MARK_FILE);
    EXPECT_EQ(RunLoad(0), CARD_LOAD_DONE);
    EXPECT_EQ(mark_value, 4321);
    EXPECT_EQ(mark_table[0], 4321);
}

TEST_F(CardAccessTest, FailuresAreRetriedThreeTimesAndABadChecksumIsBadData) {
    const uint32_t kError = CARD_EV_ERROR, kTimeout = CARD_EV_TIMEOUT, kDone = CARD_EV_DONE;
    const std::vector<uint8_t> image = BuiltImage(SAVE_KIND_MENU);

    // A save whose file cannot be opened (a folder in its place): four
    // attempts, the first and three retries, then failure.
    ASSERT_EQ(mkdir(OnCard(0, kGameFile).c_str(), 0777), 0);
    UseFile(kGameFile, SAVE_KIND_MENU);
    EXPECT_EQ(card_save(1, 0), 1);
    EXPECT_EQ(Steps([] { return card_save(0, 0); }, SaveBusy), (std::vector<int32_t>{2, 2, 2, 2, 5}));
    ASSERT_EQ(rmdir(OnCard(0, kGameFile).c_str()), 0);
    // A load of a file that is not there: the same.
    EXPECT_EQ(card_load(2, 0), 1);
    EXPECT_EQ(Steps([] { return card_load(0, 0); }, SaveBusy), (std::vector<int32_t>{2, 2, 2, 2, 5}));

    // Transfers that end with an error or a time-out start again from the
    // first state, up to three times.
    struct Case {
        bool save;
        std::vector<uint32_t> events;
        int32_t end;
    };
    const Case cases[] = {
        {true, {kError, kTimeout, kError, kError}, 5},
        {true, {kError, kError, kError, kDone}, 4},
        {false, {kError, kTimeout, kError, kError}, 5},
        {false, {kTimeout, kDone}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.save ? "save" : "load") << " after " << c.events.size() << " events");
        WriteBytes(OnCard(0, kGameFile), image);
        g_transfer_events.assign(c.events.begin(), c.events.end());
        EXPECT_EQ(c.save ? RunSave(2, 0) : RunLoad(0), c.end);
        EXPECT_TRUE(g_transfer_events.empty()) << "one transfer per event";
    }

    // A wrong checksum is bad data, not a failed transfer; nothing is applied.
    std::vector<uint8_t> spoiled = image;
    spoiled[0x2A0] ^= 1;
    WriteBytes(OnCard(0, kGameFile), spoiled);
    strcpy(player_entry.name, "KEPT");
    EXPECT_EQ(RunLoad(0), CARD_LOAD_BAD_DATA);
    EXPECT_STREQ(player_entry.name, "KEPT");
}

TEST_F(CardAccessTest, AFinishedSaveUpdatesTheDialogsRecords) {
    // The grand-prix save: the current record into the working copy's slot
    // at the cursor, and the working copy into the game's records.
    card_dialog_kind = 3;
    card_slot_cursor = 2;
    for (SelectionRecord &r : card_progress_copy) {
        memset(&r, 0, sizeof r);
        r.level = SELECTION_EMPTY;
    }
    card_progress_copy[0].level = 1;
    UseFile(kGameFile, SAVE_KIND_GRAND_PRIX);
    card_save(1, 0);
    Field();
    std::vector<int32_t> answers = Steps([] { return card_save(0, 0); }, SaveBusy);
    ASSERT_EQ(answers.back(), CARD_SAVE_DONE);
    EXPECT_EQ(progress_slots[2].level, 6);
    EXPECT_EQ(progress_slots[0].level, 1);
    EXPECT_EQ(progress_slots[1].level, SELECTION_EMPTY);
    EXPECT_EQ(card_progress_copy[2].level, 6);

    // The mark dialogs: the mark table at the cursor takes the saved value.
    for (uint16_t kind : {6, 7}) {
        card_dialog_kind = kind;
        card_slot_cursor = 1;
        mark_table[1] = -1;
        mark_value = 500 + kind;
        UseFile("BETQESP02291KV7MARK2", SAVE_KIND_MARK_FILE);
        EXPECT_EQ(RunSave(1, 0), CARD_SAVE_DONE);
        EXPECT_EQ(mark_table[1], 500 + kind);
    }
    // Other dialogs change nothing beside the card.
    card_dialog_kind = 0;
    mark_table[1] = -1;
    EXPECT_EQ(RunSave(2, 0), CARD_SAVE_DONE);
    EXPECT_EQ(mark_table[1], -1);
}

// ---- the readers of the mark files and the grand-prix records ------------------------------------------------------

TEST_F(CardAccessTest, MarkFileReader) {
    card_slot_cursor = 1;
    mark_value = 9001;
    UseFile("BETQESP02291KV7MARK2", SAVE_KIND_MARK_FILE);
    ASSERT_EQ(RunSave(1, 0), CARD_SAVE_DONE);
    mark_table[1] = -1;

    EXPECT_EQ(read_card(0, 1), 0);
    EXPECT_EQ(card_status[1], 90);
    EXPECT_EQ(card_file.save_kind, SAVE_KIND_MARK_VALUE);
    EXPECT_STREQ(card_file.name, "BETQESP02291KV7MARK2");
    std::vector<int32_t> answers = Steps([] { return read_card(1, 1); }, ZeroBusy);
    EXPECT_EQ(answers.back(), 2) << "the value has arrived";
    EXPECT_EQ(read_card(1, 1), 3);
    EXPECT_EQ(mark_table[1], 9001);

    // A mark file that is not on the card; no card at all.
    read_card(0, 0);
    EXPECT_EQ(Steps([] { return read_card(1, 0); }, ZeroBusy).back(), -1);
    card_set_port_state(0, 0);
    read_card(0, 2);
    EXPECT_EQ(Steps([] { return read_card(1, 2); }, ZeroBusy).back(), -2);
    EXPECT_EQ(read_card(1, 2), -1);
}

TEST_F(CardAccessTest, GrandPrixRecordReader) {
    UseFile(kGameFile, SAVE_KIND_MENU);
    ASSERT_EQ(RunSave(1, 1), CARD_SAVE_DONE);
    const std::vector<uint8_t> file = ReadBytes(OnCard(1, kGameFile));

    card_port = 1;
    memset(card_work_buffer, 0, sizeof card_work_buffer);
    EXPECT_EQ(card_read_progress(0), 0);
    EXPECT_EQ(card_status[0], 90);
    EXPECT_EQ(card_status[1], 90);
    EXPECT_EQ(Steps([] { return card_read_progress(1); }, ZeroBusy).back(), 1);
    EXPECT_EQ(card_read_progress(1), 1);
    // The three records at work buffer + 8,032, from file offset 0x360; 256
    // bytes from offset 768 at + 7,936 and nothing beyond.
    EXPECT_EQ(std::vector<uint8_t>(card_work_buffer + 8032, card_work_buffer + 8032 + 132),
              std::vector<uint8_t>(file.begin() + 0x360, file.begin() + 0x360 + 132));
    EXPECT_EQ(std::vector<uint8_t>(card_work_buffer + 7936, card_work_buffer + 8192),
              std::vector<uint8_t>(file.begin() + 768, file.begin() + 1024));
    EXPECT_EQ(card_work_buffer[7935], 0);
    EXPECT_EQ(card_work_buffer[8192], 0);

    // No game file, a file too short for the records, no card.
    struct Case {
        const char *what;
        int32_t port_state;
        size_t file_bytes;
    };
    const Case cases[] = {{"no game file", 1, 0}, {"a short game file", 1, 900}, {"no card", 0, 8192}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EmptyFolder(CardFolder(1));
        if (c.file_bytes) WriteBytes(OnCard(1, kGameFile), std::vector<uint8_t>(file.begin(), file.begin() + c.file_bytes));
        card_set_port_state(1, c.port_state);
        card_read_progress(0);
        EXPECT_EQ(Steps([] { return card_read_progress(1); }, ZeroBusy).back(), -1);
        EXPECT_EQ(card_read_progress(1), -1);
    }
}

// ---- the accept request --------------------------------------------------------------------------------------------

TEST_F(CardAccessTest, AcceptRequest) {
    CardCheckRecord record;
    int32_t state = -1;
    EXPECT_EQ(card_accept_poll(1, &record, &state), -1) << "nothing pending";

    struct Case {
        int32_t channel, port_state;
        int32_t started, noted;
    };
    const Case cases[] = {
        {0x00, 1, 1, 2}, {0x10, 1, 1, 2}, {0x00, 2, 1, 2}, // a card, formatted or not
        {0x10, 0, 1, 1},                                   // no card in the port
        {0x01, 1, 1, 1}, {0x13, 1, 1, 1},                  // slots other than 0
        {0x20, 1, 0, 0},                                   // no such port: not started
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channel);
        card_set_port_state(c.channel >> 4 & 1, c.port_state);
        memset(&record, 0x33, sizeof record);
        ASSERT_EQ(start_card_check(c.channel, &record), c.started);
        if (!c.started) {
            EXPECT_EQ(card_accept_poll(0, &record, &state), -1);
            continue;
        }
        EXPECT_EQ(record.words[0], 0) << "the record is cleared";
        EXPECT_EQ(start_card_check(0x00, &record), 0) << "one accept at a time";
        if (!kInstant) EXPECT_EQ(card_accept_poll(1, &record, &state), 0) << "running";
        state = -1;
        EXPECT_EQ(card_accept_poll(0, &record, &state), 1) << "waited for";
        EXPECT_EQ(state, c.noted);
        EXPECT_EQ(record.words[0], 90);
        EXPECT_EQ(card_accept_poll(0, &record, &state), -1);
    }
}

// ---- the dialog's start menu ---------------------------------------------------------------------------------------

TEST_F(CardAccessTest, StartMenuRowsAndAnswers) {
    struct Case {
        uint16_t kind;
        uint16_t save_kind_before, row_before;
        int32_t row, save_kind;
        int32_t cursor_index, initial;
        std::string menu; // the cursor call
        int32_t cancel_row;
    };
    const Case cases[] = {
        {0, 9, 16, 0, 0, 0, 3, "cursor(0,2,#0,4,0)", 67}, // vertical: the second answer is marked
        {1, 9, 16, 32, 1, 0, 0, "cursor(0,2,#0,2,0)", 67},
        {5, 9, 16, 32, 5, 0, 0, "cursor(0,2,#0,2,0)", 67},
        {2, 9, 16, 33, 2, 0, 0, "cursor(0,2,#0,2,0)", 67},
        {3, 9, 16, 24, 3, 0, 0, "cursor(0,2,#0,2,0)", 67},
        {6, 17, 16, 42, 16, 0, 2, "cursor(0,2,#0,3,0)", 67}, // three answers: cancel takes the third
        {7, 32, 16, 43, 16, 0, 0, "cursor(0,2,#0,2,0)", 67},
        // Another kind keeps its row; row 15's answers (15, 0) are unmarked: horizontal.
        {4, 9, 15, 15, 4, 1, 0, "cursor(1,2,#1,2,0)", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        card_dialog_kind = c.kind;
        card_file.save_kind = c.save_kind_before;
        card_row = c.row_before;
        card_handheld_flag = 1;
        card_menu_cursors[0] = card_menu_cursors[1] = card_menu_cursors[2] = 7;
        card_menu_cursor_index = 1;
        job_arg = 0;
        pad_records[0].edges[0] = pad_records[0].edges[1] = 0;
        g_calls.clear();
        card_step_start();
        EXPECT_EQ(card_row, c.row);
        EXPECT_EQ(card_file.save_kind, c.save_kind);
        EXPECT_EQ(card_handheld_flag, 0);
        EXPECT_EQ(card_menu_cursor_index, c.cursor_index);
        EXPECT_EQ(card_menu_cursors[c.cursor_index], c.initial) << "the row's initial choice on its first frame";
        EXPECT_EQ(job_arg, 1);
        EXPECT_EQ(g_calls, std::vector<std::string>{c.menu});
        // Later frames keep the cursor where the player put it.
        card_menu_cursors[c.cursor_index] = 1;
        card_step_start();
        EXPECT_EQ(card_menu_cursors[c.cursor_index], 1);
        pad_records[0].edges[1] = 0x40;
        g_calls.clear();
        card_step_start();
        EXPECT_EQ(card_row, c.cancel_row);
        EXPECT_EQ(job_arg, 0);
        EXPECT_EQ(g_calls, (std::vector<std::string>{c.menu, "se(2)"}));
    }
    pad_records[0].edges[1] = 0;
}

TEST_F(CardAccessTest, StartMenuConfirm) {
    // Kind 0's answers: 1 save, 15 load, 58 the handheld application, 67 leave.
    struct Case {
        int32_t port, cursor;
        int32_t row;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, 0, 1, {"cursor(0,2,#0,4,0)", "se(1)", "poll(0,0,1) at 90"}},
        {0, 1, 15, {"cursor(0,2,#0,4,0)", "se(1)", "poll(0,0,1) at 90"}},
        {1, 2, 58, {"cursor(4,2,#0,4,0)", "se(1)", "poll(1,0,1) at 90"}}, // pad 1's cursor
        {0, 3, 67, {"cursor(0,2,#0,4,0)", "se(1)"}},                      // leaving: no card check
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cursor);
        card_dialog_kind = 0;
        card_port = (uint16_t)c.port;
        job_arg = 1;
        card_menu_cursors[0] = (uint16_t)c.cursor;
        card_status[c.port] = 3;
        pad_records[c.port].edges[0] = 0x2000;
        pad_records[c.port ^ 1].edges[0] = 0;
        g_calls.clear();
        card_step_start();
        EXPECT_EQ(card_row, c.row);
        EXPECT_EQ(job_arg, 0);
        EXPECT_EQ(g_calls, c.calls);
        if (c.row != 67) EXPECT_NE(card_status[c.port], 3) << "the status is checked again";
        pad_records[c.port].edges[0] = 0;
    }
    // The other port's pad does nothing.
    card_port = 0;
    job_arg = 1;
    card_row = 0;
    pad_records[1].edges[0] = 0x2000;
    card_step_start();
    EXPECT_EQ(card_row, 0);
    pad_records[1].edges[0] = 0;
}

// ---- card folders holding odd files --------------------------------------------------------------------------------

TEST_F(CardAccessTest, OddCardFolders) {
    UseFile(kGameFile, SAVE_KIND_MENU);
    const std::vector<uint8_t> image = BuiltImage(SAVE_KIND_MENU);
    std::vector<uint8_t> long_file = image;
    long_file.resize(20000, 0x5A);
    struct Case {
        const char *what;
        std::function<void(const std::string &)> make;
        int32_t status;       // after the poll has decided
        int32_t listed;       // entries of the listing
        int32_t load;         // the game file's load
        int32_t progress;     // the grand-prix records' read
    };
    const Case cases[] = {
        {"a huge file", [](const std::string &d) { WriteSparse(d + "/HUGE", (off_t)5 << 30); }, 15, 1, -1, -1},
        {"a file that reads as a negative size",
         [](const std::string &d) { WriteSparse(d + "/NEGATIVE", (off_t)3 << 30); }, 15, 1, -1, -1},
        {"a huge game file",
         [&](const std::string &d) {
             WriteBytes(d + "/" + kGameFile, image);
             ASSERT_EQ(truncate((d + "/" + kGameFile).c_str(), (off_t)6 << 30), 0);
         },
         15, 1, CARD_LOAD_DONE, 1},
        {"a game file with more after its block", [&](const std::string &d) { WriteBytes(d + "/" + kGameFile, long_file); },
         2, 1, CARD_LOAD_DONE, 1},
        {"a game file shorter than its block",
         [&](const std::string &d) { WriteBytes(d + "/" + kGameFile, std::vector<uint8_t>(image.begin(), image.begin() + 100)); },
         0, 1, CARD_LOAD_FAILED, -1},
        {"an empty game file", [](const std::string &d) { kvtest::WriteFile(d + "/" + kGameFile, ""); }, 0, 1,
         CARD_LOAD_FAILED, -1},
        // Listed under its first 20 characters, which name the game file, but no such file opens.
        {"a long name", [&](const std::string &d) { WriteBytes(d + "/" + std::string(kGameFile) + "_OLD", image); }, 1,
         1, CARD_LOAD_FAILED, -1},
        {"a sub-folder with the game file's name",
         [](const std::string &d) {
             ASSERT_EQ(mkdir((d + "/" + kGameFile).c_str(), 0777), 0);
             kvtest::WriteFile(d + "/" + kGameFile + "/X", std::string(8192, 'x'));
         },
         0, 0, -1, -1},
        {"odd names",
         [](const std::string &d) {
             kvtest::WriteFile(d + "/.hidden", std::string(8192, 'h'));
             kvtest::WriteFile(d + "/tab\tname", std::string(8192, 't'));
             kvtest::WriteFile(d + "/back\\slash", std::string(8192, 'b'));
             kvtest::WriteFile(d + "/\xC3\xA9t\xC3\xA9", std::string(8192, 'e'));
         },
         1, 1, -1, -1},
        {"more files than a card holds",
         [](const std::string &d) {
             for (int i = 0; i < 20; ++i) kvtest::WriteFile(d + "/F" + std::to_string(100 + i), std::string(100, 'f'));
         },
         0, 15, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.make(CardFolder(0));
        poll_card(0, 0, 1);
        Field();
        const std::vector<Seen> seen = PollCycles(0, 3);
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(card_status[0], c.status);
        EXPECT_EQ(card_dir_count[0], c.listed);
        for (int i = 0; i < card_dir_count[0]; ++i)
            EXPECT_LE(strnlen(card_dir[i].name, sizeof card_dir[i].name), 20u);
        // Loading the game file, through the listing as the game does.
        UseFile(kGameFile, SAVE_KIND_STARTUP);
        const int32_t load = card_file_exists(card_dir_count[0], kGameFile) ? RunLoad(0) : -1;
        EXPECT_EQ(load, c.load);
        card_port = 0;
        card_read_progress(0);
        EXPECT_EQ(Steps([] { return card_read_progress(1); }, ZeroBusy).back(), c.progress);
    }
}

} // namespace
