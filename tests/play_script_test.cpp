// The scripted play's reader: commands become steps with their fields,
// buttons by port and job pairs; a bad line is refused with its number. Its
// run on a clock: fields that come late, while the game is behind, count
// only toward the slow limit. Its progress lines, and the tests' watchdog
// that ends a run by them.
#include <gtest/gtest.h>

#include <time.h>

#include <string>
#include <vector>

#include "frontend/play_script.h"
#include "nubo/pad.h"
#include "platform/hostpad.h"
#include "test_util.h"

namespace {

// Button bits of the host input (L2 first).
constexpr uint32_t kCross = 1u << 6, kCircle = 1u << 5, kStart = 1u << 11, kRight = 1u << 13, kL2 = 1u << 0,
                   kLeft = 1u << 15;

PlayScript g_script;

// A wait for a moment of the race: its phase and the job's frame, with the
// count and buttons of a wait for a job pair; a job pair's wait is none.
TEST(PlayScript, UntilARaceMoment) {
    char error[128] = "";
    ASSERT_EQ(play_script_parse("until race 2.276 900 cross\nuntil 2.276\n", &g_script, error, sizeof error), 0)
        << error;
    ASSERT_EQ(g_script.count, 2);
    const PlayStep &s = g_script.steps[0];
    EXPECT_EQ(s.op, PLAY_UNTIL);
    EXPECT_TRUE(s.race);
    EXPECT_EQ(s.mode, 2);
    EXPECT_EQ(s.state, 276);
    EXPECT_EQ(s.fields, 900);
    EXPECT_NE(s.buttons[0], 0u);
    EXPECT_FALSE(g_script.steps[1].race);
}

TEST(PlayScript, CommandsBecomeSteps) {
    const char *text = "# boot to the menu\n"
                       "\n"
                       "wait 10\n"
                       "press start   # opening skipped\n"
                       "hold cross right 1:l2 30\n"
                       "until 1.50 600 2:circle left\n"
                       "until 65535.0\n"
                       "until 1.18 900 circle 2:cross every 40\n"
                       "capture title-1_A\n"
                       "settings escape tab down enter\n"
                       "  quit  ";
    char error[128] = "untouched";
    ASSERT_EQ(play_script_parse(text, &g_script, error, sizeof error), 0) << error;
    EXPECT_STREQ(error, "");
    struct Want {
        PlayOp op;
        int32_t fields;
        uint32_t port1, port2;
        uint16_t mode, state;
        const char *name;
        int32_t line;
    } want[] = {
        {PLAY_HOLD, 10, 0, 0, 0, 0, "", 3},
        {PLAY_HOLD, 4, kStart, 0, 0, 0, "", 4},
        {PLAY_HOLD, 4, 0, 0, 0, 0, "", 4},
        {PLAY_HOLD, 30, kCross | kRight | kL2, 0, 0, 0, "", 5},
        {PLAY_UNTIL, 600, kLeft, kCircle, 1, 50, "", 6},
        {PLAY_UNTIL, 3000, 0, 0, 65535, 0, "", 7},
        {PLAY_UNTIL, 900, kCircle, kCross, 1, 18, "", 8},
        {PLAY_CAPTURE, 0, 0, 0, 0, 0, "title-1_A", 9},
        {PLAY_SETTINGS, 4, 0, 0, 0, 0, "", 10},
        {PLAY_QUIT, 0, 0, 0, 0, 0, "", 11},
    };
    ASSERT_EQ(g_script.count, (int32_t)(sizeof want / sizeof want[0]));
    for (int32_t i = 0; i < g_script.count; ++i) {
        const PlayStep &s = g_script.steps[i];
        const Want &w = want[i];
        EXPECT_EQ(s.op, w.op) << i;
        EXPECT_EQ(s.fields, w.fields) << i;
        EXPECT_EQ(s.buttons[0], w.port1) << i;
        EXPECT_EQ(s.buttons[1], w.port2) << i;
        EXPECT_EQ(s.mode, w.mode) << i;
        EXPECT_EQ(s.state, w.state) << i;
        EXPECT_STREQ(s.name, w.name) << i;
        EXPECT_EQ(s.line, w.line) << i;
    }
    EXPECT_TRUE(g_script.ports[0]);
    EXPECT_TRUE(g_script.ports[1]);
    // Only the repeated presses have a period.
    for (int32_t i = 0; i < g_script.count; ++i) EXPECT_EQ(g_script.steps[i].every, i == 6 ? 40 : 0) << i;
    // The settings menu's keys by their scancodes, in order.
    const int32_t *keys = g_script.steps[8].keys;
    EXPECT_EQ(std::vector<int32_t>(keys, keys + 4), std::vector<int32_t>({41, 43, 81, 40}));

    // A script that names only waits drives no port.
    ASSERT_EQ(play_script_parse("wait 5\nquit\n", &g_script, error, sizeof error), 0);
    EXPECT_FALSE(g_script.ports[0]);
    EXPECT_FALSE(g_script.ports[1]);
}

// "screens" turns on the captures of every screen at rest from its place in
// the script on: a step of its own, naming no port.
TEST(PlayScript, ScreensLine) {
    char error[128] = "";
    ASSERT_EQ(play_script_parse("wait 5\nscreens   # from here\nquit\n", &g_script, error, sizeof error), 0) << error;
    ASSERT_EQ(g_script.count, 3);
    EXPECT_EQ(g_script.steps[1].op, PLAY_SCREENS);
    EXPECT_EQ(g_script.steps[1].line, 2);
    EXPECT_FALSE(g_script.ports[0]);
}

TEST(PlayScript, BadLinesAreRefusedWithTheirNumber) {
    struct Case {
        const char *text, *error;
    } cases[] = {
        {"jump 3", "line 1: unknown command \"jump\""},
        {"wait 5\n# note\n\nwait", "line 4: wait needs a count of fields, not \"\""},
        {"wait 0", "line 1: wait needs a count of fields, not \"0\""},
        {"wait 1000001", "line 1: wait needs a count of fields, not \"1000001\""},
        {"wait -3", "line 1: wait needs a count of fields, not \"-3\""},
        {"wait 5 6", "line 1: unexpected \"6\""},
        {"press", "line 1: no button after \"press\""},
        {"press triangel", "line 1: unknown button \"triangel\""},
        {"press 3:start", "line 1: unknown button \"3:start\""},
        {"press start 10", "line 1: bad count \"10\""},
        {"hold cross", "line 1: hold needs a count of fields after its buttons \"\""},
        {"hold 20", "line 1: no button after \"hold\""},
        {"hold cross 20 up", "line 1: bad count \"20\""},
        {"until 1", "line 1: until needs a job pair MODE.STATE, not \"1\""},
        {"until .4", "line 1: until needs a job pair MODE.STATE, not \".4\""},
        {"until 1.65536", "line 1: until needs a job pair MODE.STATE, not \"1.65536\""},
        {"until 1.4 0", "line 1: bad count \"0\""},
        {"until race 2", "line 1: until race needs a phase and frame PHASE.FRAME, not \"2\""},
        {"until race", "line 1: until race needs a phase and frame PHASE.FRAME, not \"race\""},
        {"until 1.4 cross 9", "line 1: bad count \"9\""},
        {"until 1.4 600 every 40", "line 1: no button before \"every\""},
        {"until 1.4 circle every 1", "line 1: every needs a count of fields, not \"1\""},
        {"until 1.4 circle every", "line 1: unknown button \"every\""},
        {"until 1.4 circle every 40 up", "line 1: unexpected \"up\""},
        {"capture", "line 1: capture needs a name of letters, digits, '-' and '_', not \"\""},
        {"capture ../cards", "line 1: capture needs a name of letters, digits, '-' and '_', not \"../cards\""},
        {"capture a/b", "line 1: capture needs a name of letters, digits, '-' and '_', not \"a/b\""},
        {"quit now", "line 1: unexpected \"now\""},
        {"screens all", "line 1: unexpected \"all\""},
        {"settings", "line 1: no key after \"settings\""},
        {"settings escape space", "line 1: unknown key \"space\""},
        {"settings tab tab tab tab tab tab tab tab tab tab tab tab tab tab tab tab up",
         "line 1: more than 16 keys at \"up\""},
    };
    for (const Case &c : cases) {
        char error[160] = "";
        EXPECT_EQ(play_script_parse(c.text, &g_script, error, sizeof error), -1) << c.text;
        EXPECT_STREQ(error, c.error) << c.text;
    }
    // More steps than a script holds.
    std::string many;
    for (int i = 0; i < PLAY_STEPS_MAX / 2 + 1; ++i) many += "press start\n";
    char error[160] = "";
    EXPECT_EQ(play_script_parse(many.c_str(), &g_script, error, sizeof error), -1);
    EXPECT_STREQ(error, ("line " + std::to_string(PLAY_STEPS_MAX / 2 + 1) + ": more than " + std::to_string(PLAY_STEPS_MAX) + " steps").c_str());
}

uint64_t g_now_us;
uint64_t FakeNow() { return g_now_us; }

// Port 0's buttons field by field ('X' cross, 'O' circle, '.' neither) as
// the installed script runs on fields that come the given gaps (in
// microseconds) apart, the last gap repeated.
std::string PlayOn(const std::string &script, const std::vector<uint64_t> &gaps, size_t fields) {
    kvtest::TempDir dir("kv-play-clock");
    const std::string path = dir.path + "/script.txt";
    EXPECT_TRUE(kvtest::WriteFile(path, script));
    setenv("KV7_PAD_SCRIPT", path.c_str(), 1);
    play_script_set_clock(FakeNow);
    EXPECT_EQ(play_script_install(), 0);
    const HostPadInputHook hook = HostPadSetInputHook(nullptr);
    std::string seen;
    for (size_t i = 0; i < fields && hook; ++i) {
        g_now_us += gaps[i < gaps.size() ? i : gaps.size() - 1];
        PadHostInput in = {};
        hook(0, &in);
        seen += in.buttons == kCross ? 'X' : in.buttons == kCircle ? 'O' : in.buttons ? '?' : '.';
    }
    HostPadSetInputHook(hook);
    play_script_set_clock(nullptr);
    unsetenv("KV7_PAD_SCRIPT");
    return seen;
}

std::string Fields(const std::string &pattern, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += pattern;
    return s;
}

TEST(PlayScript, FieldsThatComeLateCountOnlyTowardTheSlowLimit) {
    const std::string script = "press cross\nwait 2\npress circle\n";
    // On time, a field every 20 ms: the counts as written.
    EXPECT_EQ(PlayOn(script, {20000}, 20), "XXXX......OOOO......");
    // Behind: the game waits for every seventh field and misses the six
    // before it, which come at once. Only the fields it waited for count,
    // so each phase spans four of the game's frames: the press is down at
    // fields 0, 7, 14 and 21 (those the game reads after), up from 22.
    std::vector<uint64_t> behind;
    for (int i = 0; i < 200; ++i) behind.push_back(i % 7 == 0 ? 20000 : 50);
    EXPECT_EQ(PlayOn(script, behind, 140), Fields("X", 22) + Fields(".", 42) + Fields("O", 28) + Fields(".", 48));
    // A gap just long enough counts.
    EXPECT_EQ(PlayOn(script, {20000, PLAY_LATE_GAP_US}, 20), "XXXX......OOOO......");
    // A game that runs no frame: every field after the first late, each
    // step over at its slow limit.
    const int press = PLAY_PRESS_FIELDS * PLAY_SLOW_FACTOR, wait = 2 * PLAY_SLOW_FACTOR;
    EXPECT_EQ(PlayOn(script, {20000, 50}, 2 * press + wait + 1),
              Fields("X", press) + Fields(".", press + wait) + "O");
}

// The fields of the progress lines ("play: field N" alone) in `err`.
std::vector<long> ProgressFields(const std::string &err) {
    std::vector<long> fields;
    for (size_t at = 0; (at = err.find("play: field ", at)) != std::string::npos; at += 12)
        if (err.compare(err.find_first_not_of("0123456789", at + 12), 1, "\n") == 0)
            fields.push_back(strtol(err.c_str() + at + 12, nullptr, 10));
    return fields;
}

// While the script has steps, a line every PLAY_PROGRESS_FIELDS fields, or
// on a machine too slow for that, at the first field a PLAY_PROGRESS_US
// after the last line, tells a watcher the run advances; once the script
// is over, none.
TEST(PlayScript, ProgressLinesWhileTheScriptRuns) {
    testing::internal::CaptureStderr();
    // Fields on time (none late), as many as a line's fields in a second.
    PlayOn("wait " + std::to_string(PLAY_PROGRESS_FIELDS * 2 + 10) + "\n", {PLAY_LATE_GAP_US},
           PLAY_PROGRESS_FIELDS * 4);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ProgressFields(err), (std::vector<long>{PLAY_PROGRESS_FIELDS, PLAY_PROGRESS_FIELDS * 2})) << err;
    // Fields four tenths of a PLAY_PROGRESS_US apart.
    testing::internal::CaptureStderr();
    PlayOn("wait 10\n", {PLAY_PROGRESS_US * 4 / 10}, 20);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ProgressFields(err), (std::vector<long>{3, 6, 9})) << err;
}

double Seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec / 1e9;
}

// The watchdog of the tests' runs: a run that goes on writing higher fields
// is left to run far past the watchdog's bound; one whose fields stop is
// ended that long after its last, though it keeps writing other lines (and
// the same field again), and says so.
TEST(RunWatched, EndsARunOnlyWhenItsFieldsStop) {
    const int stall_ms = 3000;
    const double start = Seconds();
    const kvtest::RunResult advancing = kvtest::RunWatched(
        "/bin/sh", {"-c", "i=0; while [ $i -lt 30 ]; do i=$((i+1)); echo \"play: field $i\" >&2; sleep 0.2; done"},
        {}, stall_ms);
    EXPECT_FALSE(advancing.timed_out) << advancing.err;
    EXPECT_EQ(advancing.status, 0);
    EXPECT_GT(Seconds() - start, stall_ms / 1000.0) << "the run outlasted the bound";
    EXPECT_NE(advancing.err.find("play: field 30\n"), std::string::npos);

    const kvtest::RunResult stuck = kvtest::RunWatched(
        "/bin/sh",
        {"-c", "echo 'play: field 7 job 1.4' >&2; i=0; while [ $i -lt 300 ]; do i=$((i+1)); "
               "echo 'play: field 7' >&2; echo waiting >&2; sleep 0.2; done"},
        {}, stall_ms);
    EXPECT_TRUE(stuck.timed_out);
    EXPECT_NE(stuck.err.find("the run was ended: no field past 7 in 3 s"), std::string::npos) << stuck.err;
}

} // namespace
