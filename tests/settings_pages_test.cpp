// The Disc, Link cable and Replays pages: what their rows show (hostile
// preference records included), the link's status line from a fake link,
// and the Replays page over a folder of saved and damaged replays with fake
// operations.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/replay.h"
#include "frontend/settings_draw.h"
#include "settings_fixture.h"
#include "test_util.h"

namespace {

using namespace settings_test;

// Owned copies of the texts a row shows, so rows read earlier can still be compared after the
// state changes. The defaulted comparison covers all six fields.
struct Row {
    uint32_t kind;
    std::string label, value, help;
    // Both default to 0, so an expected row that leaves them out also checks that neither flag is
    // set.
    uint32_t warning = 0, busy = 0;
    bool operator==(const Row &) const = default;
};

// gtest finds this operator by argument lookup, so it has to share Row's namespace; without it a
// failed comparison would not print readable fields.
std::ostream &operator<<(std::ostream &o, const Row &r) {
    return o << "{" << r.kind << ", \"" << r.label << "\", \"" << r.value << "\", \"" << r.help << "\", " << r.warning
             << ", " << r.busy << "}";
}

// Reads one row through settings_row_info and copies it. A null text becomes "", because building
// a std::string from null is undefined; a test therefore cannot tell a null text from an empty
// one.
Row RowOf(const SettingsMenuState &s, int32_t row) {
    SettingsRowInfo info;
    settings_row_info(&s, row, &info);
    return {info.kind, info.label ? info.label : "", info.value ? info.value : "", info.help ? info.help : "",
            info.warning, info.busy};
}

// ---- Disc ----

TEST(SettingsPagesTest, DiscRows) {
    const char *kAsk = "Enter chooses a CUE file. A path on the command line or in KV7_DISC wins.";
    // The value is the part after the last slash or backslash and the help is the whole path.
    // "dir/" has nothing after its slash, so its value is empty while its help still reads "dir/".
    // A null mounted path reads the same as an empty one.
    const struct {
        const char *mounted, *image;
        Row drive, start;
    } cases[] = {
        {"/games/Korvane (Europe).cue", "C:\\Images\\K.cue",
         {3, "In the drive", "Korvane (Europe).cue", "/games/Korvane (Europe).cue"},
         {1, "Image at start", "K.cue", "C:\\Images\\K.cue"}},
        {"", "", {3, "In the drive", "No image", "No image is mounted."}, {1, "Image at start", "Ask / command line", kAsk}},
        {nullptr, "dir/", {3, "In the drive", "No image", "No image is mounted."}, {1, "Image at start", "", "dir/"}},
    };
    for (const auto &c : cases) {
        SettingsMenuState &s = Fresh(SETTINGS_PAGE_DISC);
        s.mounted_image = c.mounted;
        snprintf(s.prefs.image, sizeof s.prefs.image, "%s", c.image);
        EXPECT_EQ(RowOf(s, 0), c.drive);
        EXPECT_EQ(RowOf(s, 1), c.start);
    }
    // A long path: the help shows its first 240 characters; an image field
    // without its terminator is read no further than the field.
    SettingsMenuState &s = Fresh(SETTINGS_PAGE_DISC);
    // 1 + 300 + 6 = 307 characters, well past the 240 shown. It is a named local because the state
    // keeps only the pointer, which must stay valid while the row is read.
    const std::string mounted = "/" + std::string(300, 'm') + "/a.cue";
    s.mounted_image = mounted.c_str();
    EXPECT_EQ(RowOf(s, 0).help, mounted.substr(0, 240));
    // Fills the field to its last byte, so no terminator is left. The slash at index 10 makes the
    // value start at index 11 and run until the value buffer is full; the help is 10 + 1 + 229 =
    // 240 characters.
    memset(s.prefs.image, 'i', sizeof s.prefs.image);
    s.prefs.image[10] = '/';
    const Row start = RowOf(s, 1);
    EXPECT_EQ(start.value, std::string(SETTINGS_ROW_VALUE_SIZE - 1, 'i'));
    EXPECT_EQ(start.help, std::string(10, 'i') + "/" + std::string(229, 'i'));
    EXPECT_EQ(RowOf(s, 2).label, "Restore page defaults");
}

// ---- Link cable ----

TEST(SettingsPagesTest, LinkRowsFromTheRecordAndWhileEdited) {
    const char *kModeHelp = "The two-console link battle over the network. Host waits for the other player, Join "
                            "connects to the host. It shows in the main menu once both are there.";
    const char *kPortHelp = "TCP port the host waits on and the other player connects to. Enter edits.";
    const char *kAddressHelp = "Name or IP address of the host to join. Enter edits.";
    const char *kEditHelp = "Type, then Enter keeps it and Escape cancels. Ctrl+V pastes.";
    // Modes outside 0 to 2, here 7 and -1, read as "Off".
    const struct {
        int32_t mode;
        const char *shown;
    } modes[] = {{0, "Off"}, {1, "Host"}, {2, "Join"}, {7, "Off"}, {-1, "Off"}};
    for (const auto &m : modes) {
        SettingsMenuState &s = Fresh(SETTINGS_PAGE_LINK);
        s.prefs.mode = m.mode;
        EXPECT_EQ(RowOf(s, 0), (Row{1, "Link cable", m.shown, kModeHelp})) << m.mode;
    }

    SettingsMenuState &s = Fresh(SETTINGS_PAGE_LINK);
    s.prefs.port = 47400;
    snprintf(s.prefs.address, sizeof s.prefs.address, "host.example");
    EXPECT_EQ(RowOf(s, 1), (Row{2, "Port", "47400", kPortHelp}));
    EXPECT_EQ(RowOf(s, 2), (Row{2, "Host address", "host.example", kAddressHelp}));
    // No status has been set yet, so this is the text a fresh state starts with.
    EXPECT_EQ(RowOf(s, 3), (Row{3, "Status", "Off", "Off: no cable."}));

    // A hostile record: port 0 and an address without its terminator.
    s.prefs.port = 0;
    memset(s.prefs.address, 'a', sizeof s.prefs.address);
    // An out-of-range port is shown as stored, not replaced by a default.
    EXPECT_EQ(RowOf(s, 1).value, "0");
    EXPECT_EQ(RowOf(s, 2).value, std::string(150, 'a'));
    // Only the first byte is cleared and the rest stays 'a', so the terminator alone decides that
    // the address is empty.
    s.prefs.address[0] = '\0';
    EXPECT_EQ(RowOf(s, 2).value, "None");

    // The edited field shows its text and a cursor; the other field does not change.
    s.row = 2;
    // The editing flag and the current row together pick the edited field, so moving the row below
    // moves the cursor too.
    s.editing = 1;
    snprintf(s.edit_text, sizeof s.edit_text, "%s", std::string(200, 'h').c_str());
    // The record's address is still empty here, so the text can only come from edit_text: 150 of
    // its 200 characters, then the cursor. The last 1 is busy, which marks the row being edited.
    EXPECT_EQ(RowOf(s, 2), (Row{2, "Host address", std::string(150, 'h') + "_", kEditHelp, 0, 1}));
    EXPECT_EQ(RowOf(s, 1), (Row{2, "Port", "0", kPortHelp}));
    s.row = 1;
    // Both fields share the one edit buffer. The stored port is still 0, so "123_" shows that the
    // record is not read while its row is edited.
    snprintf(s.edit_text, sizeof s.edit_text, "123");
    EXPECT_EQ(RowOf(s, 1), (Row{2, "Port", "123_", kEditHelp, 0, 1}));

    // The status row shows the stored status and detail.
    settings_set_link_status(&s, "Waiting", "Waiting for the other player on port 47400.");
    EXPECT_EQ(RowOf(s, 3), (Row{3, "Status", "Waiting", "Waiting for the other player on port 47400."}));
}

struct FakeLink {
    int32_t state;
    uint32_t round_trip;
    int32_t mode;
    std::string detail;
};
// Global because the link callbacks are plain function pointers with no context argument; a test
// fills it before asking for the status.
FakeLink g_link;

int32_t FakeStatus(char *detail, size_t size) {
    snprintf(detail, size, "%s", g_link.detail.c_str());
    return g_link.state;
}
// Only the round trip is written. The other two outputs stay untouched, so no expected text may
// depend on them.
void FakeStats(uint32_t *round_trip, int32_t *, int32_t *) { *round_trip = g_link.round_trip; }
int32_t FakeMode() { return g_link.mode; }
const SettingsLinkSource kFakeLink = {FakeStatus, FakeStats, FakeMode};

// Puts the fake link in place and clears KV7_LINK, since a value inherited from the environment
// would add the override note to the details.
class LinkStatusTest : public testing::Test {
protected:
    void SetUp() override {
        settings_set_link_source(&kFakeLink);
        unsetenv("KV7_LINK");
    }
    void TearDown() override {
        // Takes the fake out again so later tests do not read g_link through it.
        settings_set_link_source(nullptr);
        unsetenv("KV7_LINK");
    }
};

TEST_F(LinkStatusTest, StatusAndDetail) {
    // The round trip is in microseconds: 12345 / 1000 = 12.345, shown as 12.3 ms, and 0 leaves the
    // time out. State 1 depends on the mode: 1 is "Waiting", 2 is "Connecting". An error ignores
    // its round trip of 500, and the unknown state 9 reads as "Off".
    const struct {
        FakeLink link;
        const char *status;
    } cases[] = {
        {{2, 12345, 1, "Connected to 10.0.0.2."}, "Connected, 12.3 ms"},
        {{2, 0, 2, "Connected."}, "Connected"},
        {{3, 500, 2, "Refused."}, "Error"},
        {{1, 0, 2, "Connecting to host."}, "Connecting"},
        {{1, 0, 1, "Waiting on port 47400."}, "Waiting"},
        {{0, 0, 0, ""}, "Off"},
        {{9, 0, 0, ""}, "Off"},
    };
    for (const auto &c : cases) {
        g_link = c.link;
        char status[SETTINGS_LINK_STATUS_SIZE], detail[SETTINGS_LINK_DETAIL_SIZE];
        link_status_text(status, sizeof status, detail, sizeof detail);
        EXPECT_STREQ(status, c.status) << c.link.state;
        EXPECT_EQ(std::string(detail), c.link.detail);
    }

    // KV7_LINK set: the detail says so, as far as it fits.
    setenv("KV7_LINK", "host", 1);
    g_link = {1, 0, 1, "Waiting on port 47400."};
    char status[SETTINGS_LINK_STATUS_SIZE], detail[SETTINGS_LINK_DETAIL_SIZE];
    link_status_text(status, sizeof status, detail, sizeof detail);
    EXPECT_STREQ(detail, "Waiting on port 47400. (KV7_LINK overrides this page)");
    // The detail holds 191 characters and a terminator. 180 from the link leave room for 11 of the
    // note, which are exactly " (KV7_LINK " with its trailing space.
    g_link.detail = std::string(180, 'd');
    link_status_text(status, sizeof status, detail, sizeof detail);
    EXPECT_EQ(std::string(detail), std::string(180, 'd') + " (KV7_LINK ");
    g_link.detail = std::string(250, 'd'); // the link fills the whole detail
    link_status_text(status, sizeof status, detail, sizeof detail);
    EXPECT_EQ(std::string(detail), std::string(191, 'd'));
    // A variable that is set but empty counts as not set, so no note is added.
    setenv("KV7_LINK", "", 1);
    g_link.detail = "x";
    link_status_text(status, sizeof status, detail, sizeof detail);
    EXPECT_STREQ(detail, "x");
}

TEST_F(LinkStatusTest, RedrawsOnlyWhenATextChangedOnTheLinkPage) {
    SettingsMenuState &s = Fresh(SETTINGS_PAGE_LINK);
    settings_set_link_status(&s, "Waiting", "On port 1.");
    EXPECT_EQ(s.redraw, 1u);
    // The setter raises the flag and does not lower it when nothing changed, so it is cleared by
    // hand before each step that checks it.
    s.redraw = 0;
    settings_set_link_status(&s, "Waiting", "On port 1.");
    EXPECT_EQ(s.redraw, 0u);
    // A new detail under the same status is enough to ask for a redraw.
    settings_set_link_status(&s, "Waiting", "On port 2.");
    EXPECT_EQ(s.redraw, 1u);
    EXPECT_STREQ(s.link_detail, "On port 2.");
    s.redraw = 0;
    // Away from the link page the new text is still stored, ready for when the page is shown, but
    // no redraw is asked for.
    s.page = SETTINGS_PAGE_DISC;
    settings_set_link_status(&s, "Connected", "On port 2.");
    EXPECT_EQ(s.redraw, 0u);
    EXPECT_STREQ(s.link_status, "Connected");
}

// ---- Replays ----

constexpr uint32_t kStamp = 0x5EED1234u;

// The folder and the answers are set by a test; saves and loaded record what the page called. The
// defaults allow everything.
struct FakeReplays {
    std::string folder;
    bool folder_missing = false;
    uint32_t can_save = 1, can_load = 1, load_answer = 1;
    int saves = 0;
    std::vector<std::string> loaded;
};
FakeReplays g_ops;

// Writes the message and passes the answer through, so a fake can do both in one return
// expression.
uint32_t Say(char *message, size_t size, uint32_t answer, const char *text) {
    snprintf(message, size, "%s", text);
    return answer;
}

// A header-only replay: its title, mode kind, save time, course and race time.
void WriteReplay(const std::string &path, const char *title, uint32_t mode_kind, uint64_t save_time,
                 uint32_t stamp = kStamp, uint32_t course = 0, uint32_t reverse = 0, uint32_t race_time = 95432) {
    // Zeroed first, so header words not set below are 0 in the file.
    ReplayInfo info = {};
    info.words[REPLAY_INFO_STAMP] = stamp;
    info.words[REPLAY_INFO_MODE_KIND] = mode_kind;
    info.words[REPLAY_INFO_COURSE] = course;
    info.words[REPLAY_INFO_REVERSE] = reverse;
    // In milliseconds: the default 95432 is 1 minute, 35 seconds and 432, shown as 1:35.432.
    info.words[REPLAY_INFO_RACE_TIME] = race_time;
    info.save_time = save_time;
    snprintf(info.title, sizeof info.title, "%s", title);
    char m[128];
    // The null pointer and 0 give the file no data after its header. ASSERT_EQ needs a void
    // function and leaves only this helper, so a calling test carries on after a failure.
    ASSERT_EQ(replay_write_file(path.c_str(), &info, nullptr, 0, m, sizeof m), 1) << m;
}

// Once saved, the race says where, as the replay operations do.
uint32_t OpsCanSave(char *m, size_t n) {
    if (!g_ops.can_save) return Say(m, n, 0, "No race has finished yet.");
    // Before a save the message is left untouched, and the row then shows its own help text.
    return g_ops.saves ? Say(m, n, 1, "This race's replay is saved as saved.kv7replay.") : 1;
}
// Writes a real file, so a refresh after the save finds it. Its save time is later than those of
// the other replays in the saving test, which puts it first in the list.
uint32_t OpsSave(char *m, size_t n) {
    ++g_ops.saves;
    WriteReplay(g_ops.folder + "/saved.kv7replay", "Saved race", 0, 1800000000, kStamp, 4);
    return Say(m, n, 1, "Saved saved.kv7replay");
}
uint32_t OpsCanLoad(char *m, size_t n) {
    return g_ops.can_load ? Say(m, n, 1, "") : Say(m, n, 0, "Replays load from the title screen.");
}
// The path is recorded before the answer is chosen, so a refused load appears in loaded as well.
uint32_t OpsLoad(const char *path, char *m, size_t n) {
    g_ops.loaded.push_back(path);
    return g_ops.load_answer ? Say(m, n, 1, "Loading the replay.") : Say(m, n, 0, "The replay file is damaged.");
}
const char *OpsFolder() { return g_ops.folder_missing ? nullptr : g_ops.folder.c_str(); }
// The same stamp WriteReplay uses by default, so those files count as playable and one with
// another stamp does not.
uint32_t OpsHash() { return kStamp; }
const ReplayMenuOps kOps = {OpsCanSave, OpsSave, OpsCanLoad, OpsLoad, OpsFolder, OpsHash};

class ReplaysPageTest : public testing::Test {
protected:
    kvtest::TempDir dir{"settings_replays"};
    void SetUp() override {
        // The reset comes before the folder is set, as it would otherwise wipe the path. dir is a
        // member, so its folder exists by the time this runs.
        g_ops = FakeReplays{};
        g_ops.folder = dir.path;
        settings_set_replay_ops(&kOps);
    }
    void TearDown() override { settings_set_replay_ops(nullptr); }
};

TEST_F(ReplaysPageTest, WithoutOperationsOrReplays) {
    const char *kNone = "Saved replays appear here. Enter plays one.";
    settings_set_replay_ops(nullptr);
    SettingsMenuState &s = Fresh(SETTINGS_PAGE_REPLAYS);
    settings_replays_refresh(&s);
    EXPECT_EQ(s.replays_available, 0u);
    EXPECT_EQ(RowOf(s, 0), (Row{0, "Save replay", "", "Replays are not available in this build."}));
    // Action 1 asks for a save and 2 for playing the replay at replay_index. The request is
    // cleared even when there are no operations to carry it out.
    s.replay_action = 1;
    settings_replays_run_action(&s);
    EXPECT_EQ(s.replay_action, 0u);
    EXPECT_STREQ(s.notice, "");

    // Operations, an empty folder: "Save replay", "No saved replays" and the three action rows.
    settings_set_replay_ops(&kOps);
    g_ops.can_save = 0;
    settings_replays_refresh(&s);
    EXPECT_EQ(s.replays_available, 1u);
    EXPECT_EQ(s.replay_count, 0);
    EXPECT_EQ(settings_total_rows(&s), 5);
    const std::vector<Row> rows = {RowOf(s, 0), RowOf(s, 1), RowOf(s, 2), RowOf(s, 3), RowOf(s, 4)};
    EXPECT_EQ(rows[0], (Row{0, "Save replay", "", "No race has finished yet."}));
    EXPECT_EQ(rows[1], (Row{3, "No saved replays", "", kNone}));
    EXPECT_EQ(rows[2].label, "Restore page defaults");
    EXPECT_EQ(rows[3].label, "Resume game");
    EXPECT_EQ(rows[4].label, "Quit game");
    g_ops.can_save = 1;
    settings_replays_refresh(&s);
    EXPECT_EQ(RowOf(s, 0).help, "Save the last race's replay to the replays folder.");
    // Playing the "No saved replays" row does nothing.
    s.replay_action = 2;
    // With replay_count 0, index 0 is already outside the list.
    s.replay_index = 0;
    settings_replays_run_action(&s);
    EXPECT_TRUE(g_ops.loaded.empty());
    EXPECT_STREQ(s.notice, "");
    EXPECT_EQ(s.open, 1u);
    // No folder: the list stays empty.
    g_ops.folder_missing = true;
    // The folder on disk now holds a playable file, so a count of 0 shows that the missing
    // folder's answer was respected.
    WriteReplay(dir.file("a.kv7replay"), "A", 0, 1700000000);
    settings_replays_refresh(&s);
    EXPECT_EQ(s.replay_count, 0);
}

TEST_F(ReplaysPageTest, RowsOfAFolderAndTheirActions) {
    const char *kUnreadable = "Not a replay this version can play (another version, or damaged).";
    // Titled as earlier versions titled them: the rows name the course from
    // the header's course index as the game does.
    WriteReplay(dir.file("titled.kv7replay"), "Grand Prix, course 5", 1, 1700000300, kStamp, 4);
    WriteReplay(dir.file("untitled.kv7replay"), "", 6, 1700000200, kStamp, 2, 1);
    // A well-formed file whose stamp differs from OpsHash; it is listed as unreadable, just like
    // the damaged ones.
    WriteReplay(dir.file("foreign.kv7replay"), "Other build", 0, 1700000100, 0x1111u);
    ASSERT_TRUE(kvtest::WriteFile(dir.file("damaged.kv7replay"), "not a replay at all"));
    // 80 + 10 = 90 characters, so the label cut at 60 is all 'n' and loses the extension.
    const std::string long_name = std::string(80, 'n') + ".kv7replay";
    ASSERT_TRUE(kvtest::WriteFile(dir.file(long_name), "x"));

    SettingsMenuState &s = Fresh(SETTINGS_PAGE_REPLAYS);
    settings_replays_refresh(&s);
    ASSERT_EQ(s.replay_count, 5);
    EXPECT_EQ(s.redraw, 1u);
    // Newest first: 1700000300 is 22:18:20 UTC on 14 November, shown without seconds. Course index
    // 4 gives "COAST 2", whatever the stored title says.
    EXPECT_EQ(RowOf(s, 1), (Row{0, "Grand Prix, COAST 2", "1:35.432  11-14 22:18", "Enter plays titled.kv7replay"}));
    EXPECT_EQ(RowOf(s, 2),
              (Row{0, "Extra Trial, HILLS 3 reverse", "1:35.432  11-14 22:16", "Enter plays untitled.kv7replay"}));
    std::vector<Row> unreadable;
    for (int32_t row = 3; row <= 5; ++row) unreadable.push_back(RowOf(s, row));
    // The unreadable ones, in the listing's order, by their file names (at most 60 characters).
    std::vector<std::string> names;
    for (const Row &r : unreadable) {
        names.push_back(r.label);
        EXPECT_EQ(r.value, "Unreadable");
        EXPECT_EQ(r.help, kUnreadable);
        EXPECT_EQ(r.warning, 1u);
    }
    // Sorted so the test does not depend on the order of the unreadable files among themselves.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"damaged.kv7replay", "foreign.kv7replay", long_name.substr(0, 60)}));

    // Playing an unreadable row shows why and loads nothing.
    s.replay_action = 2;
    // Indexes count replays while rows count from "Save replay" at row 0, so index 3 is row 4, the
    // second unreadable one.
    s.replay_index = 3;
    settings_replays_run_action(&s);
    EXPECT_STREQ(s.notice, kUnreadable);
    EXPECT_TRUE(g_ops.loaded.empty());
    // An index outside the list does nothing.
    s.notice[0] = '\0';
    // One below the list, the first index past its five entries, and one far past it.
    for (int32_t index : {-1, 5, 64}) {
        s.replay_action = 2;
        s.replay_index = index;
        settings_replays_run_action(&s);
    }
    EXPECT_STREQ(s.notice, "");
    EXPECT_TRUE(g_ops.loaded.empty());
    // Loading refused now: its reason.
    g_ops.can_load = 0;
    s.replay_action = 2;
    s.replay_index = 0;
    // OpsLoad records each path it is given, so an empty list below shows that permission is asked
    // before the load is tried.
    settings_replays_run_action(&s);
    EXPECT_STREQ(s.notice, "Replays load from the title screen.");
    EXPECT_TRUE(g_ops.loaded.empty());
    // The load itself refused: the menu stays open.
    g_ops.can_load = 1;
    g_ops.load_answer = 0;
    s.replay_action = 2;
    // The index is still 0 from the step before, so this asks for the same replay again.
    settings_replays_run_action(&s);
    EXPECT_STREQ(s.notice, "The replay file is damaged.");
    EXPECT_EQ(s.open, 1u);
    // Accepted: the file of the row is loaded and the menu closes.
    g_ops.load_answer = 1;
    // The refused load left its path here; clearing it lets the next check see the accepted load
    // alone.
    g_ops.loaded.clear();
    s.replay_action = 2;
    s.replay_index = 1;
    settings_replays_run_action(&s);
    EXPECT_EQ(g_ops.loaded, std::vector<std::string>{dir.file("untitled.kv7replay")});
    EXPECT_EQ(s.open, 0u);
}

TEST_F(ReplaysPageTest, SavingRefreshesTheListAndKeepsTheRow) {
    WriteReplay(dir.file("old.kv7replay"), "Old race", 0, 1700000000);
    SettingsMenuState &s = Fresh(SETTINGS_PAGE_REPLAYS);
    settings_replays_refresh(&s);
    ASSERT_EQ(s.replay_count, 1);
    EXPECT_EQ(RowOf(s, 0).help, "Save the last race's replay to the replays folder.");
    s.row = 0;
    s.replay_action = 1;
    // Cleared so that the check below sees the redraw asked for by the save itself.
    s.redraw = 0;
    settings_replays_run_action(&s);
    EXPECT_EQ(g_ops.saves, 1);
    EXPECT_STREQ(s.notice, "Saved saved.kv7replay");
    // The test does not refresh after the save, so a count of 2 means the action read the folder
    // again.
    EXPECT_EQ(s.replay_count, 2);
    EXPECT_EQ(s.row, 0);
    EXPECT_EQ(s.redraw, 1u);
    EXPECT_EQ(RowOf(s, 1).label, "Time Attack, COAST 2"); // the newest first
    // Mode kind 0 and course index 0 name the row; the stored title "Old race" is not shown.
    EXPECT_EQ(RowOf(s, 2).label, "Time Attack, CITY 1");
    // The "Save replay" row says where the race is saved.
    EXPECT_EQ(RowOf(s, 0).help, "This race's replay is saved as saved.kv7replay.");
}

// A row's value, the race time and the save's date and time of day, shows
// whole in the value column (210 design units at size 17), with the longest
// race time (a time attack ends within thirty minutes).
TEST_F(ReplaysPageTest, ValuesShowWholeInTheValueColumn) {
    // The widths below are measured with the settings font, so the test stops here if it is not
    // ready.
    ASSERT_TRUE(settings_font_ready());
    // 2030-12-24 20:08, 2031-01-02 23:31, 2030-01-01 00:00
    const uint64_t kSaved[] = {1924373280, 1925163060, 1893456000};
    // Each file is named after its save time, which keeps the three apart. The race time is 29 *
    // 60000 + 59999 = 1799999 ms, one millisecond short of thirty minutes.
    for (uint64_t time : kSaved)
        WriteReplay(dir.file("r" + std::to_string(time) + ".kv7replay"), "", 0, time, kStamp, 4, 1, 29 * 60000 + 59999);
    SettingsMenuState &s = Fresh(SETTINGS_PAGE_REPLAYS);
    settings_replays_refresh(&s);
    ASSERT_EQ(s.replay_count, 3);
    // Newest first, not in the order of kSaved. The year is not shown, so 01-02 of 2031 stands
    // above 12-24 of 2030.
    const char *const kShown[] = {"29:59.999  01-02 23:31", "29:59.999  12-24 20:08", "29:59.999  01-01 00:00"};
    // Row 0 is "Save replay", so the replay rows start at 1 and the expected text is one index
    // lower.
    for (int32_t row = 1; row <= 3; ++row) {
        const Row r = RowOf(s, row);
        EXPECT_EQ(r.value, kShown[row - 1]);
        EXPECT_LE(text_width(r.value.c_str(), 17), 210.0f) << r.value;
    }
}

} // namespace
