// The link battle on one console: the line handshake step by step against a
// scripted other console (its lines as the port's status bits 7 and 8, the
// bytes it sends and takes through the "sio:" calls), the lobby, the settings
// exchange with the other console's blocks checked (bad ones end in "LINK
// ERROR!" and change nothing), and the two link screens.
//
// The routines the link jobs draw and sound with are recorded through linker
// wraps (tests/link_battle.cmake); each records one line and calls the real
// routine.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/game_globals.h"
#include "game/race/controls.h"
#include "game/race/link_battle.h"
#include "game/race/race_control.h"
#include "game/ui/selection_rows.h"
#include "game_harness.h"
#include "test_util.h"

namespace {

// Builds a std::string from a printf format. The attribute lets the compiler check the arguments
// against the format, and it stands on a declaration of its own because GCC does not take it after
// the declarator of a definition.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...) {
    // vsnprintf cuts a longer text at 199 characters and its terminator. An expectation built in
    // one call that grows past that would lose its end, so long ones have to be joined from
    // several calls.
    char line[200];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    return line;
}

// ---- what the jobs draw and sound ----

struct Recorder {
    // Off by default, so what the game calls during its start and a test's preparations is not
    // listed. LinkTest::Frames turns it on around the frames it runs, and tests that call a job
    // directly switch it by hand.
    bool on = false;
    std::vector<std::string> calls;
};
Recorder g_rec;

// Drops the line while recording is off. The wraps call the real routine either way, so recording
// never changes what the game does.
void Add(const std::string &line) {
    if (g_rec.on) g_rec.calls.push_back(line);
}

// Names an ordering-table entry of the half being built.
std::string Entry(const P_TAG *p) {
    // Tries both tables of the current frame, since the screens draw into either. The pointer
    // difference counts entries, not bytes: a pointer to cur_frame->ot[0] + 703 gives "ot0[703]".
    for (int t = 0; t < 2; ++t)
        if (p >= cur_frame->ot[t] && p < cur_frame->ot[t] + OT_ENTRIES)
            return Format("ot%d[%d]", t, (int)(p - cur_frame->ot[t]));
    return "elsewhere";
}

// The recorded lines that start with prefix.
std::vector<std::string> Calls(const std::string &prefix) {
    std::vector<std::string> out;
    // rfind with position 0 can match only at the very start, which makes this a plain prefix
    // test. Calls("text") would therefore leave out a line such as "lobby text 1".
    for (const std::string &c : g_rec.calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

// Puts a list into one string with "; " between the entries, and an empty list gives "". Comparing
// that string checks the calls, their order and the absence of extra calls in one expectation, and
// a failure shows the whole sequence.
std::string Joined(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &l : lines) out += (out.empty() ? "" : "; ") + l;
    return out;
}

} // namespace

extern "C" {
// With the linker's wrap option a call to play_se lands in __wrap_play_se, and __real_play_se
// names the routine itself. C linkage carries no parameter types, so these declarations have to
// follow the real signatures by hand; a wrong one would still link and pass its arguments wrongly.
void __real_play_se(int32_t);
void *__real_add_text(P_TAG *, void *, int32_t, int32_t, const char *, int32_t, int32_t, int32_t);
void *__real_add_tile(P_TAG *, void *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
void *__real_add_partial_line(P_TAG *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                              int32_t, int32_t);
void *__real_add_screen_fade(P_TAG *, int32_t, int32_t);
void __real_draw_lobby_text(int32_t);
void __real_set_menu_guide(int32_t, int32_t, int32_t);
int32_t __real_update_ui_frame(int32_t);
void __real_clear_screen_state(void);
void __real_setup_screen_env(int32_t, int32_t, int32_t, int32_t);
void __real_SetDispMask(int32_t);
void __real_sound_fade(int32_t, int32_t);
void __real_vibration_off_all(void);

// The line is recorded before the real routine runs. When a wrapped routine calls another wrapped
// one, the outer call therefore stands first in the list.
void __wrap_play_se(int32_t n) {
    Add(Format("play_se(%d)", n));
    __real_play_se(n);
}
// The packet pointer is passed on but not recorded, so no expectation depends on where the packet
// memory lies. The entry pointer is recorded through Entry, which turns it into a table and an
// index that stay the same from run to run.
void *__wrap_add_text(P_TAG *entry, void *packet, int32_t x, int32_t y, const char *text, int32_t clut, int32_t kind,
                      int32_t flags) {
    Add(Format("text %s (%d, %d) \"%s\" clut %d kind %d flags %d", Entry(entry).c_str(), x, y, text, clut, kind,
               flags));
    return __real_add_text(entry, packet, x, y, text, clut, kind, flags);
}
void *__wrap_add_tile(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
                      int32_t b) {
    Add(Format("tile %s (%d, %d) %dx%d (%d, %d, %d)", Entry(entry).c_str(), x, y, w, h, r, g, b));
    return __real_add_tile(entry, packet, x, y, w, h, r, g, b);
}
// The record holds the end points and n. The doubled flag, the colour and the mode go through
// unrecorded, so the line expectations below say nothing about them.
void *__wrap_add_partial_line(P_TAG *entry, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t n,
                              int32_t doubled, int32_t r, int32_t g, int32_t b, int32_t mode) {
    Add(Format("line %s (%d, %d)-(%d, %d) n %d", Entry(entry).c_str(), x0, y0, x1, y1, n));
    return __real_add_partial_line(entry, x0, y0, x1, y1, n, doubled, r, g, b, mode);
}
void *__wrap_add_screen_fade(P_TAG *entry, int32_t level, int32_t page) {
    Add(Format("fade %s %d page 0x%x", Entry(entry).c_str(), level, page));
    return __real_add_screen_fade(entry, level, page);
}
void __wrap_draw_lobby_text(int32_t side) {
    Add(Format("lobby text %d", side));
    __real_draw_lobby_text(side);
}
void __wrap_set_menu_guide(int32_t a, int32_t b, int32_t c) {
    Add(Format("guide(%d, %d, %d)", a, b, c));
    __real_set_menu_guide(a, b, c);
}
// The result has to be handed back as it is, because the caller goes on working with the real
// routine's answer.
int32_t __wrap_update_ui_frame(int32_t flags) {
    Add(Format("menu frame 0x%x", flags));
    return __real_update_ui_frame(flags);
}
void __wrap_clear_screen_state(void) {
    Add("clear_screen_state");
    __real_clear_screen_state();
}
void __wrap_setup_screen_env(int32_t r, int32_t g, int32_t b, int32_t flags) {
    Add(Format("setup_screen_env(%d, %d, %d, %d)", r, g, b, flags));
    __real_setup_screen_env(r, g, b, flags);
}
void __wrap_SetDispMask(int32_t on) {
    Add(Format("SetDispMask(%d)", on));
    __real_SetDispMask(on);
}
void __wrap_sound_fade(int32_t level, int32_t frames) {
    Add(Format("sound_fade(%d, %d)", level, frames));
    __real_sound_fade(level, frames);
}
void __wrap_vibration_off_all(void) {
    Add("vibration_off_all");
    __real_vibration_off_all();
}
}

namespace {

// ---- the other console, scripted ----

struct Peer {
    int32_t status = 0;                  // this port's status word: bits 7 and 8 are the other side's lines
    std::vector<std::string> calls;      // the port calls, in order (status reads left out)
    std::vector<uint8_t> sends;          // what the other console writes, in order
    size_t taken = 0;                    // of it read so far
    std::vector<uint8_t> received;       // what this console wrote
    // The default can never be reached, so an untouched Peer takes whatever is written. The limit
    // counts bytes over the whole session, not per write.
    size_t receive_limit = SIZE_MAX;     // bytes the other console reads before it goes quiet
    int32_t absent = 0;                  // transfers that find the other console not there yet
    // Handles are given out upwards from 3. link_open opens the writing side first, so a fresh
    // Peer gives 3 for writing and 4 for reading, and a second opening gives 5 and 6. That lets a
    // close in the call list be matched to its opening.
    int32_t next_handle = 3;
    // The time-out callback installed last. It is kept so that a test can call it with chosen
    // counts and can see which one was left in place after a transfer.
    SioTimeoutCallback check = nullptr;
    int32_t linked = 0;                  // the cable has a console at its other end
    int32_t crossed = 0;                 // the port reports that both consoles called at once
};
Peer g_peer;

// The status word of the other side's lines s (bit 0 its first line, bit 1 its second).
int32_t StatusOf(int32_t s) { return (s & 1) << 7 | (s & 2) << 7; }

// The two ways of reading the status are answered without being recorded, so the call lists do not
// depend on how often the lines are looked at. Everything else is listed and answered with 0,
// including comb(3, 0, 0), which differs from the second status read by its sub-command.
int32_t PeerComb(int32_t command, int32_t sub_command, int32_t argument) {
    if (command == 0 && sub_command == 0) return g_peer.status;
    if (command == 3 && sub_command == 1) return g_peer.status & 0x100;
    g_peer.calls.push_back(Format("comb(%d, %d, %d)", command, sub_command, argument));
    return 0;
}
int32_t PeerOpen(const char *path, int32_t flags) {
    g_peer.calls.push_back(Format("open(%s, %d)", path, flags));
    return g_peer.next_handle++;
}
int32_t PeerRead(int32_t handle, void *buffer, int32_t count) {
    g_peer.calls.push_back(Format("read(%d, %d)", handle, count));
    // The count goes down only while it is positive, and the transfer moves no byte. The call is
    // already listed by then, so a vain try still shows up. With absent at 3 the first three
    // transfers return 0 and the fourth goes through.
    if (g_peer.absent > 0 && g_peer.absent--) return 0;
    // Gives at most what is left of the script, so a script cut short turns into a short read.
    // With 10 bytes scripted and 2 already taken, a read of 24 returns 8.
    const size_t n = std::min((size_t)count, g_peer.sends.size() - g_peer.taken);
    // An empty vector may give a null data pointer, which memcpy must not get even for a length of
    // 0.
    if (n > 0) memcpy(buffer, g_peer.sends.data() + g_peer.taken, n);
    g_peer.taken += n;
    return (int32_t)n;
}
int32_t PeerWrite(int32_t handle, const void *data, int32_t count) {
    g_peer.calls.push_back(Format("write(%d, %d)", handle, count));
    if (g_peer.absent > 0 && g_peer.absent--) return 0;
    // The inner min keeps the unsigned subtraction from wrapping round when more has been received
    // than the limit now allows. With a limit of 4 and 2 bytes received, a write of 24 takes 2 and
    // returns 2.
    const size_t n = std::min((size_t)count, g_peer.receive_limit - std::min(g_peer.receive_limit, g_peer.received.size()));
    g_peer.received.insert(g_peer.received.end(), (const uint8_t *)data, (const uint8_t *)data + n);
    return (int32_t)n;
}
int32_t PeerClose(int32_t handle) {
    g_peer.calls.push_back(Format("close(%d)", handle));
    return handle;
}
// Returns the callback that was in place before, so a caller can put it back. The list shows just
// "read check", not which callback was set; for that the tests look at g_peer.check.
SioTimeoutCallback PeerSetCheck(SioTimeoutCallback check) {
    g_peer.calls.push_back("read check");
    const SioTimeoutCallback before = g_peer.check;
    g_peer.check = check;
    return before;
}
// Neither this question nor the next one is recorded, so the expected call lists stay the same
// however often the port is asked.
int32_t PeerLinked(void) { return g_peer.linked; }
int32_t PeerCrossed(void) { return g_peer.crossed; }
// The members are filled by position and have to follow the order of LinkPortOps. PeerLinked and
// PeerCrossed have the same type, so swapping them would compile and answer the wrong question.
const LinkPortOps kPeerPort = {PeerComb,  PeerOpen,     PeerRead,   PeerWrite,
                               PeerClose, PeerSetCheck, PeerLinked, PeerCrossed};

// The lines this console wrote, "2,1,...", from the recorded port calls.
std::string Lines() {
    std::string out;
    for (const std::string &c : g_peer.calls) {
        int lines;
        // sscanf counts a conversion only after the literal text before it has matched, so other
        // commands are skipped. "comb(1, 3, 518400)" fails at its second number and gives 0, while
        // "comb(1, 1, 2)" adds "2".
        if (sscanf(c.c_str(), "comb(1, 1, %d)", &lines) == 1) out += (out.empty() ? "" : ",") + std::to_string(lines);
    }
    return out;
}

struct LinkTest : ::testing::Test {
    void SetUp() override {
        // Each test starts with region 0 at 60 Hz. A test that changes the release need not put it
        // back, because this runs again before the next one.
        kvgame::SetRelease(0, 1);
        kvgame::Start();
        g_peer = Peer{};
        g_rec = Recorder{};
        link_set_port(&kPeerPort);
        link_state_word = LINK_STATE_START;
        link_side = -1;
        link_wait_counter = 0;
        // -1 marks that no session is open. With other values here, link_open would first close
        // those handles, and its call list would begin with the closing calls.
        link_write_handle = link_read_handle = -1;
    }
    void TearDown() override {
        g_rec.on = false;
        // g_peer and kPeerPort belong to this test file, so the scripted port is taken away again
        // before anything else uses the link code.
        link_set_port(nullptr);
    }
    // Runs n frames of the frame loop and records their calls.
    static void Frames(int n) {
        // The recorder starts empty on each call, so g_rec holds the calls of the latest batch
        // alone. g_peer.calls is left as it is and grows over several batches until a test clears
        // it, which is why Lines() can cover a whole run.
        g_rec = Recorder{};
        g_rec.on = true;
        kvgame::Frames(n);
        g_rec.on = false;
    }
    static void Job(uint16_t mode, uint16_t state, uint16_t arg = 0) {
        job_mode = mode;
        job_state = state;
        job_arg = arg;
    }
    // Writes the job as mode, state and argument: "1.30/0" is mode 1, state 30, argument 0. One
    // string compares all three words at once.
    static std::string JobNow() { return Format("%u.%u/%u", job_mode, job_state, job_arg); }
};

// Pad edges the lobby reads, set for the next job to see.
enum : uint32_t { kPort0Cancel = 1, kPort1Confirm = 2, kPort1Cancel = 4 };
// Clears the edges of all pads first, so a press from an earlier step cannot count again. Confirm
// goes into edges[0] and cancel into edges[1]. The words are globals and keep a press until they
// are cleared, so tests that call the state machine directly end with SetKeys(0).
void SetKeys(uint32_t keys) {
    for (pad_record &r : pad_records)
        for (uint32_t &e : r.edges) e = 0;
    if (keys & kPort0Cancel) pad_records[0].edges[1] = PAD_CROSS;
    if (keys & kPort1Confirm) pad_records[1].edges[0] = PAD_CIRCLE;
    if (keys & kPort1Cancel) pad_records[1].edges[1] = PAD_CROSS;
}

// Prints the bytes as numbers, where a uint8_t compared directly would be shown as a character in
// a failure message.
std::string Bytes4(const uint8_t *b) { return Format("%d %d %d %d", b[0], b[1], b[2], b[3]); }

// ---- the line handshake ----

struct StepCase {
    const char *what;
    uint16_t state;
    // The argument of update_link_state. With 0 the entries, keys and time of the lobby take part.
    // With another value just the connection counts, and 2 also leaves the state word alone when
    // the closing or timed-out state reports its end.
    int32_t a;
    int16_t side;
    // The frames still to wait. Side 0 gets 3 and spends them in state 10; side 1 gets 4 and
    // spends them in state 2, where no key, time or break counts until the wait is 0.
    int32_t wait;
    // Bytes 0 and 1 are the two players of side 1, bytes 2 and 3 those of side 0. A byte is 0
    // while undecided, 1 when the player is in and 255 when he has declined. Side 0's second
    // player declining thus turns {1, 0, 1, 0} into {1, 0, 1, 255}.
    uint8_t entries[4];
    // The lobby's remaining frames. The count goes down by one and stops at 0 instead of going
    // below; the lowest int32_t value stays as it is, so the subtraction cannot overflow.
    int32_t time;
    int32_t s;        // the other side's lines
    uint32_t keys;
    // after
    int32_t result;
    uint16_t state_after;
    int16_t side_after;
    int32_t wait_after;
    uint8_t entries_after[4];
    int32_t time_after;
    // Every line value the one call wrote, in order, or "" for none. "1,2" means that the call
    // still answered as connected and then closed the lobby; "1,0" means that it answered and then
    // dropped its lines.
    const char *lines;
    const char *sounds;
};

// Shortens the rows below. A call that finds the link broken puts this state in place and still
// returns 0; the -1 comes from a call that already starts in it.
constexpr uint16_t kBroken = LINK_STATE_BROKEN;

// Hand-worked: lines 2 call, 1 answer, 0 down; s 0 gone, 1 answers, 2 calls, 3 ended.
const StepCase kSteps[] = {
    {"start, nobody calls yet: side 1, its first player in", 0, 0, -1, 0, {0, 0, 0, 0}, 100, 1, 0,
     0, 1, 1, 0, {1, 0, 0, 0}, 100, "2", ""},
    {"start, the other side calls: side 0, its first player in, three frames' wait", 0, 0, -1, 0, {0, 0, 0, 0}, 100,
     2, 0, 0, 10, 0, 3, {0, 0, 1, 0}, 100, "2", ""},
    {"start without the lobby, the other side calls", 0, 1, -1, 0, {0, 0, 0, 0}, 100, 2, 0,
     0, 2, -1, 0, {0, 0, 0, 0}, 100, "2", ""},
    {"start without the lobby, the other side answers", 0, 1, -1, 0, {0, 0, 0, 0}, 100, 1, 0,
     0, 2, -1, 0, {0, 0, 0, 0}, 100, "2", ""},
    {"start without the lobby, nobody there", 0, 2, -1, 0, {0, 0, 0, 0}, 100, 0, 0,
     0, 1, -1, 0, {0, 0, 0, 0}, 100, "2", ""},
    {"waiting, the other side is gone", 1, 0, 1, 0, {1, 0, 1, 0}, 100, 0, 0,
     0, kBroken, 1, 0, {1, 0, 1, 0}, 100, "", ""},
    {"waiting in the lobby, the other side's battle ended", 1, 0, 1, 0, {1, 0, 1, 0}, 100, 3, 0,
     0, kBroken, 1, 0, {1, 0, 1, 0}, 100, "", ""},
    {"waiting without the lobby, both lines are no break", 1, 1, 1, 0, {1, 0, 1, 0}, 100, 3, 0,
     0, 1, 1, 0, {1, 0, 1, 0}, 100, "", ""},
    {"waiting, the other side still answers", 1, 0, 1, 0, {1, 0, 1, 0}, 100, 1, 0,
     0, 1, 1, 0, {1, 0, 1, 0}, 100, "", ""},
    {"waiting, the other side calls: four frames before entries", 1, 0, 1, 0, {1, 0, 1, 0}, 100, 2, 0,
     0, 2, 1, 4, {1, 0, 1, 0}, 100, "", ""},
    {"side 0's wait, first frame", 10, 0, 0, 3, {1, 0, 1, 0}, 100, 2, 0,
     0, 10, 0, 2, {1, 0, 1, 0}, 100, "2", ""},
    {"side 0's wait, third frame: connected", 10, 0, 0, 1, {1, 0, 1, 0}, 100, 2, 0,
     0, 2, 0, 0, {1, 0, 1, 0}, 100, "2", ""},
    {"side 0's wait ends when the other side answers", 10, 0, 0, 3, {1, 0, 1, 0}, 100, 1, 0,
     0, 2, 0, 0, {1, 0, 1, 0}, 100, "2", ""},
    {"connected, side 1 still waits: no key, no time, no break", 2, 0, 1, 2, {1, 0, 1, 0}, 100, 0, kPort1Confirm,
     0, 2, 1, 1, {1, 0, 1, 0}, 100, "1", ""},
    {"side 1's second player enters with port 1", 2, 0, 1, 0, {1, 0, 1, 0}, 100, 1, kPort1Confirm,
     0, 3, 1, 0, {1, 1, 1, 0}, 99, "1,2", "play_se(1)"},
    {"side 0's second player declines with port 1", 2, 0, 0, 0, {1, 0, 1, 0}, 100, 1, kPort1Cancel,
     0, 3, 0, 0, {1, 0, 1, 255}, 99, "1,2", ""},
    {"a decided entry takes no key; the lobby closes", 2, 0, 1, 0, {1, 255, 1, 0}, 100, 1, kPort1Confirm,
     0, 3, 1, 0, {1, 255, 1, 0}, 99, "1,2", ""},
    {"side 1's port 0 cancels: the other console's first entry, lines dropped", 2, 0, 1, 0, {1, 0, 1, 0}, 100, 1,
     kPort0Cancel, 0, 2, 1, 0, {1, 0, 255, 0}, 99, "1,0", ""},
    {"side 0's port 0 cancels its second entry, lines dropped, the lobby closes", 2, 0, 0, 0, {1, 0, 1, 0}, 100, 1,
     kPort0Cancel, 0, 3, 0, 0, {1, 0, 1, 255}, 99, "1,0,2", ""},
    {"connected, the other side is gone", 2, 0, 1, 0, {1, 0, 1, 0}, 100, 0, 0,
     0, kBroken, 1, 0, {1, 0, 1, 0}, 100, "1", ""},
    {"connected, the other side's battle ended", 2, 0, 1, 0, {1, 0, 1, 0}, 100, 3, 0,
     0, kBroken, 1, 0, {1, 0, 1, 0}, 100, "1", ""},
    {"the lobby's time runs out", 2, 0, 1, 0, {1, 0, 1, 0}, 1, 1, 0,
     0, 4, 1, 0, {1, 0, 1, 0}, 0, "1,2", ""},
    {"two frames left", 2, 0, 1, 0, {1, 0, 1, 0}, 2, 1, 0,
     0, 2, 1, 0, {1, 0, 1, 0}, 1, "1", ""},
    {"a time word at its lowest stays there", 2, 0, 1, 0, {1, 0, 1, 0}, INT32_MIN, 1, 0,
     0, 4, 1, 0, {1, 0, 1, 0}, INT32_MIN, "1,2", ""},
    {"the time-out comes before a decided entry", 2, 0, 1, 0, {1, 0, 1, 0}, 1, 2, kPort1Confirm,
     0, 4, 1, 0, {1, 1, 1, 0}, 0, "1,2", "play_se(1)"},
    {"connected without the lobby, the other side is gone", 2, 1, 1, 3, {1, 0, 1, 0}, 100, 0, 0,
     0, kBroken, 1, 3, {1, 0, 1, 0}, 100, "1", ""},
    {"connected without the lobby: both lines, keys and time change nothing", 2, 1, 1, 3, {1, 0, 1, 0}, 100, 3,
     kPort1Confirm, 0, 2, 1, 3, {1, 0, 1, 0}, 100, "1", ""},
    {"closing lobby, the other side still chooses", 3, 0, 1, 0, {1, 1, 1, 0}, 50, 1, 0,
     0, 3, 1, 0, {1, 1, 1, 0}, 49, "", ""},
    {"closing lobby, the other side has closed too", 3, 0, 1, 0, {1, 1, 1, 0}, 50, 2, 0,
     1, 0, 1, 0, {1, 1, 1, 0}, 49, "", ""},
    {"closing lobby, the other side is gone", 3, 0, 1, 0, {1, 1, 1, 0}, 50, 0, 0,
     0, kBroken, 1, 0, {1, 1, 1, 0}, 49, "", ""},
    {"closing lobby, its time stops at 0", 3, 0, 1, 0, {1, 1, 1, 0}, 0, 1, 0,
     0, 3, 1, 0, {1, 1, 1, 0}, 0, "", ""},
    {"closing, the other side still answers", 3, 1, 1, 0, {1, 1, 1, 0}, 50, 1, 0,
     0, 3, 1, 0, {1, 1, 1, 0}, 50, "", ""},
    {"closing, the other side calls: answered", 3, 1, 1, 0, {1, 1, 1, 0}, 50, 2, 0,
     1, 0, 1, 0, {1, 1, 1, 0}, 50, "", ""},
    {"closing, both lines: answered", 3, 1, 1, 0, {1, 1, 1, 0}, 50, 3, 0,
     1, 0, 1, 0, {1, 1, 1, 0}, 50, "", ""},
    {"closing with a = 2: answered, the state kept", 3, 2, 1, 0, {1, 1, 1, 0}, 50, 2, 0,
     1, 3, 1, 0, {1, 1, 1, 0}, 50, "", ""},
    {"closing, the other side is gone", 3, 2, 1, 0, {1, 1, 1, 0}, 50, 0, 0,
     0, kBroken, 1, 0, {1, 1, 1, 0}, 50, "", ""},
    {"timed out", 4, 0, 1, 0, {1, 0, 1, 0}, 0, 1, 0,
     1, 0, 1, 0, {1, 0, 1, 0}, 0, "", ""},
    {"timed out, a = 2 keeps it", 4, 2, 1, 0, {1, 0, 1, 0}, 0, 1, 0,
     1, 4, 1, 0, {1, 0, 1, 0}, 0, "", ""},
    {"broken", kBroken, 0, 1, 0, {1, 0, 1, 0}, 100, 1, 0,
     -1, kBroken, 1, 0, {1, 0, 1, 0}, 100, "", ""},
    {"a state the machine does not know", 7, 0, 1, 0, {1, 0, 1, 0}, 100, 1, 0,
     0, 7, 1, 0, {1, 0, 1, 0}, 100, "", ""},
};

// One row traced: state 2 on side 1 with no wait left, the other side answering, port 1
// confirming. The call writes 1, sets entry byte 1 to 1 with sound 1, and counts the time from 100
// to 99. Both players of the side are then decided, so it writes 2 and goes to state 3.
TEST_F(LinkTest, UpdateLinkStateStepByStep) {
    for (const StepCase &c : kSteps) {
        SCOPED_TRACE(c.what);
        // Every word the state machine reads is set again from the row, and both recordings start
        // empty. A row therefore does not depend on the rows before it, and rows can be added or
        // moved freely.
        g_peer = Peer{};
        g_peer.status = StatusOf(c.s);
        g_rec = Recorder{};
        link_state_word = c.state;
        link_side = c.side;
        link_wait_counter = c.wait;
        memcpy(LinkEntryState, c.entries, 4);
        RaceTimeRemaining = c.time;
        SetKeys(c.keys);
        g_rec.on = true;
        const int32_t result = update_link_state(c.a);
        g_rec.on = false;
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(link_state_word, c.state_after);
        EXPECT_EQ(link_side, c.side_after);
        EXPECT_EQ(link_wait_counter, c.wait_after);
        EXPECT_EQ(Bytes4(LinkEntryState), Bytes4(c.entries_after));
        EXPECT_EQ(RaceTimeRemaining, c.time_after);
        EXPECT_EQ(Lines(), c.lines);
        EXPECT_EQ(Joined(Calls("play_se")), c.sounds);
    }
    // The pad edges are globals that outlive this test, so the last row's keys must not stay
    // behind.
    SetKeys(0);
}

// Two consoles meet: this one arrives while the other already calls, waits
// three frames as side 0 and answers; then the players decide and both close.
TEST_F(LinkTest, TheSecondConsoleBecomesSideZeroAndAnswersAfterThreeFrames) {
    // Both first players are in and both second players undecided. The string holds zero bytes, so
    // the length has to be given; a string copy would stop after the first byte.
    memcpy(LinkEntryState, "\x01\x00\x01\x00", 4);
    RaceTimeRemaining = 600;
    struct Frame {
        int32_t s;
        uint32_t keys;
        int32_t result;
        uint16_t state;
    };
    const Frame frames[] = {
        {2, 0, 0, 10},            // the other side (side 1) calls: side 0
        {2, 0, 0, 10},            // first frame of the wait
        {2, 0, 0, 10},            // second
        {2, 0, 0, 2},             // third: connected
        {1, 0, 0, 2},             // side 1 answers; nobody decided yet
        {1, kPort1Confirm, 0, 3}, // this console's second player enters
        {1, 0, 0, 3},             // side 1's players still choose
        {2, 0, 1, 0},             // side 1 closed too: on to the link car choice
    };
    std::string states;
    for (const Frame &f : frames) {
        g_peer.status = StatusOf(f.s);
        SetKeys(f.keys);
        EXPECT_EQ(update_link_state(0), f.result);
        states += std::to_string(link_state_word) + " ";
    }
    SetKeys(0);
    EXPECT_EQ(states, "10 10 10 2 2 3 3 0 ");
    EXPECT_EQ(link_side, 0);
    EXPECT_EQ(Bytes4(LinkEntryState), "1 0 1 1");
    // The first frame calls with 2, and so do the three frames of the wait. The fifth frame
    // answers with 1. The sixth answers and then closes with 2. The last two frames, in state 3,
    // write nothing, which makes seven writes in eight frames.
    EXPECT_EQ(Lines(), "2,2,2,2,1,1,2");
    EXPECT_EQ(RaceTimeRemaining, 596); // counted on the frames with entries: two in state 2, two in state 3
}

// Both consoles call in the same moment, and each finds the other's line
// still down: both start as side 1. The console that the port says gives way
// becomes side 0 and answers after its short wait; the other stays side 1.
// (Two sides 1 would both write first at the settings exchange.)
TEST_F(LinkTest, CallsThatCrossLeaveOneSideOneAndOneSideZero) {
    struct Case {
        const char *what;
        int32_t crossed;
        int32_t side;
        const char *states;
        const char *lines;
    };
    // The console that gives way calls once, writes nothing on the frame that finds the crossing,
    // calls on three frames of state 10 and then answers: "2,2,2,2,1". The one that keeps side 1
    // also writes nothing on the second frame, then answers on each of the four frames of its
    // wait.
    const Case cases[] = {
        {"gives way", 1, 0, "1 10 10 10 2 2 ", "2,2,2,2,1"},
        {"keeps side 1", 0, 1, "1 2 2 2 2 2 ", "2,1,1,1,1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_peer = Peer{};
        memcpy(LinkEntryState, "\x01\x00\x01\x00", 4);
        RaceTimeRemaining = 600;
        link_state_word = LINK_STATE_START;
        link_side = -1;
        // The other side's lines, frame by frame: not yet seen, calling (it
        // took side 1 too), then answering.
        const int32_t peer_lines[] = {0, 2, 2, 2, 1, 1};
        std::string states;
        for (size_t i = 0; i < std::size(peer_lines); ++i) {
            g_peer.status = StatusOf(peer_lines[i]);
            // The crossing is reported from the second frame on, when the other side's call can
            // first be seen. On the first frame both cases look the same and start as side 1.
            g_peer.crossed = i >= 1 ? c.crossed : 0;
            EXPECT_EQ(update_link_state(0), 0);
            states += std::to_string(link_state_word) + " ";
        }
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(link_side, c.side);
        EXPECT_EQ(Lines(), c.lines);
    }
    // Where only the connection matters (a != 0) the sides stay as they are.
    g_peer = Peer{};
    g_peer.crossed = 1;
    link_side = 1;
    link_state_word = LINK_STATE_WAITING;
    g_peer.status = StatusOf(2);
    EXPECT_EQ(update_link_state(1), 0);
    EXPECT_EQ(link_state_word, LINK_STATE_CONNECTED);
    EXPECT_EQ(link_side, 1);
}

TEST_F(LinkTest, StartAndEndOfTheBattle) {
    struct Case {
        uint16_t state;
        int32_t ended;        // exit_to_link_end's answer
        uint16_t after_start; // the state after comb_link_start
        const char *lines;
        const char *job;
    };
    const Case cases[] = {
        {2, 0, 3, "2", "1.30/0"},
        {1, 0, 1, "", "1.30/0"},
        {3, 0, 3, "", "1.30/0"},
        {kBroken, 1, kBroken, "0", "1.45/0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        g_peer = Peer{};
        // The argument starts at 7, so the "1.45/0" of the broken link shows that leaving for the
        // end screen also clears it.
        Job(1, 30, 7);
        link_state_word = c.state;
        const int32_t ended = exit_to_link_end();
        // When the battle has not ended the argument is still the 7 from above. It is cleared here
        // by the test, so that the job string of these rows says only that mode and state were
        // left alone.
        if (!ended) job_arg = 0;
        comb_link_start();
        EXPECT_EQ(ended, c.ended);
        EXPECT_EQ(link_state_word, c.after_start);
        // Covers the two calls together. From state 2 the start writes 2 and moves on to state 3;
        // states 1 and 3 stay as they are and write nothing.
        EXPECT_EQ(Lines(), c.lines);
        EXPECT_EQ(JobNow(), c.job);
    }
}

TEST_F(LinkTest, ThePortOpensAndClosesForTheExchange) {
    link_open();
    EXPECT_EQ(Joined(g_peer.calls), "comb(1, 3, 518400); comb(1, 4, 1); open(sio:, 2); open(sio:, 1); read check; "
                                    "comb(2, 0, 0)");
    EXPECT_EQ(link_write_handle, 3);
    EXPECT_EQ(link_read_handle, 4);
    ASSERT_NE(g_peer.check, nullptr);
    // The check answers 1, go on waiting, up to a count of 99998 and 0, give up, from 99999 on.
    // The first argument makes no difference here.
    EXPECT_EQ(g_peer.check(1, 99998), 1);
    EXPECT_EQ(g_peer.check(2, 99998), 1);
    EXPECT_EQ(g_peer.check(1, 99999), 0);
    EXPECT_EQ(g_peer.check(2, 120000), 0);

    // A session left open is closed before the port opens again.
    g_peer.calls.clear();
    // The handles 3 and 4 of the first session are closed before anything is opened. g_peer itself
    // is kept, so the new session gets 5 and 6, the two that link_close is expected to close
    // below.
    link_open();
    EXPECT_EQ(Joined(g_peer.calls), "comb(2, 3, 0); comb(2, 0, 0); close(3); close(4); comb(4, 0, 0); "
                                    "comb(1, 3, 518400); comb(1, 4, 1); open(sio:, 2); open(sio:, 1); read check; "
                                    "comb(2, 0, 0)");

    g_peer.calls.clear();
    link_close();
    EXPECT_EQ(Joined(g_peer.calls), "comb(2, 3, 0); comb(2, 0, 0); close(5); close(6); comb(4, 0, 0)");
    EXPECT_EQ(link_write_handle, -1);
    EXPECT_EQ(link_read_handle, -1);
}

// One block each way or one way, by side: side 1 writes first, side 0 reads
// first; a short transfer stops the exchange with -1.
TEST_F(LinkTest, LinkTransferMovesABlockInTheSidesOrder) {
    struct Case {
        const char *what;
        int16_t side;
        // With 0 here the exchange stops after its first half: side 1's block crosses to side 0
        // and nothing comes back.
        int32_t both;
        size_t peer_sends;        // bytes the other console has for this one
        size_t peer_takes;        // bytes the other console reads
        int32_t result;
        const char *calls;
        const char *received;     // what the other console got
        // What the two buffers hold afterwards. The letters show where a byte came from: m and t
        // are the starting contents of the first and the second buffer, p is the other console's.
        const char *mine, *theirs;
    };
    const Case cases[] = {
        {"side 1, both ways", 1, 1, 4, 4, 0, "write(3, 4); read(4, 4)", "t t t t", "p p p p", "t t t t"},
        {"side 1, one way", 1, 0, 4, 4, 0, "write(3, 4)", "t t t t", "m m m m", "t t t t"},
        {"side 0, both ways", 0, 1, 4, 4, 0, "read(4, 4); write(3, 4)", "m m m m", "m m m m", "p p p p"},
        {"side 0, one way", 0, 0, 4, 4, 0, "read(4, 4)", "", "m m m m", "p p p p"},
        {"side 1, the other console takes 3 bytes", 1, 1, 4, 3, -1, "write(3, 4)", "t t t", "m m m m",
         "t t t t"},
        {"side 1, the answer comes short", 1, 1, 2, 4, -1, "write(3, 4); read(4, 4)", "t t t t", "p p m m",
         "t t t t"},
        {"side 0, the block comes short", 0, 1, 3, 4, -1, "read(4, 4)", "", "m m m m", "p p p t"},
        {"side 0, its answer is cut", 0, 1, 4, 1, -1, "read(4, 4); write(3, 4)", "m", "m m m m", "p p p p"},
        {"a console outside the battle counts as side 1", -1, 0, 0, 4, 0, "write(3, 4)", "t t t t", "m m m m",
         "t t t t"},
    };
    auto text = [](const uint8_t *b, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; i++) out += (i ? " " : "") + std::string(1, (char)b[i]);
        return out;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_peer = Peer{};
        g_peer.sends.assign(c.peer_sends, 'p');
        g_peer.receive_limit = c.peer_takes;
        link_side = c.side;
        link_write_handle = 3;
        link_read_handle = 4;
        // A short read leaves the bytes that did arrive in the buffer: two of four turn "m m m m"
        // into "p p m m". After -1 a buffer may therefore be half old and half new, and its
        // contents must not be used.
        uint8_t mine[4] = {'m', 'm', 'm', 'm'}, theirs[4] = {'t', 't', 't', 't'};
        // The first buffer is side 0's block and the second side 1's, on either console, whatever
        // the variables are called. Side 1 writes the second and reads into the first; side 0
        // reads into the second and writes the first.
        EXPECT_EQ(link_transfer(mine, theirs, 4, c.both), c.result);
        EXPECT_EQ(Joined(g_peer.calls), c.calls);
        EXPECT_EQ(text(g_peer.received.data(), g_peer.received.size()), c.received);
        EXPECT_EQ(text(mine, 4), c.mine);
        EXPECT_EQ(text(theirs, 4), c.theirs);
    }
    g_peer = Peer{};
    // A negative length and null buffers are refused with -1 before the port is touched, as the
    // empty call list shows.
    EXPECT_EQ(link_transfer(nullptr, nullptr, -1, 1), -1);
    EXPECT_EQ(link_transfer(nullptr, nullptr, 4, 1), -1);
    EXPECT_EQ(Joined(g_peer.calls), "");
}

TEST_F(LinkTest, LinkPollReadsTheOtherSidesLines) {
    struct Case {
        int32_t s;
        uint16_t state;
        int32_t result;
        uint16_t state_after;
    };
    const Case cases[] = {
        {0, LINK_STATE_CONNECTED, -1, kBroken}, {3, LINK_STATE_CLOSING, -1, kBroken},
        {1, LINK_STATE_CLOSING, 0, LINK_STATE_WAITING}, {1, LINK_STATE_START, 0, LINK_STATE_WAITING},
        {2, LINK_STATE_CLOSING, 1, LINK_STATE_CLOSING}, {2, LINK_STATE_CONNECTED, 0, LINK_STATE_CONNECTED},
        {2, kBroken, 0, kBroken},
    };
    for (const Case &c : cases) {
        g_peer = Peer{};
        g_peer.status = StatusOf(c.s);
        link_state_word = c.state;
        EXPECT_EQ(link_poll(), c.result) << "s " << c.s << ", state " << c.state;
        EXPECT_EQ(link_state_word, c.state_after) << "s " << c.s << ", state " << c.state;
        EXPECT_EQ(Lines(), "");   // it only reads the lines
    }
}

// ---- the lobby ----

TEST_F(LinkTest, LobbySetUpGoesToTheLobbyUnlessTheOtherSideShowsBothLines) {
    struct Case {
        int32_t hz60;
        int32_t s;
        const char *job;
        int32_t time;
    };
    // The lobby gets ten seconds in frames: 600 at 60 Hz, 500 at 50 Hz. The time is set even where
    // both lines send the console back to job 1.3.
    const Case cases[] = {
        {1, 0, "1.30/0", 600}, {1, 1, "1.30/0", 600}, {1, 2, "1.30/0", 600},
        {1, 3, "1.3/0", 600},  {0, 1, "1.30/0", 500}, {0, 3, "1.3/0", 500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Format("%d Hz, s %d", c.hz60 ? 60 : 50, c.s));
        kvgame::SetRelease(0, c.hz60);
        g_peer.status = StatusOf(c.s);
        // Values the set-up never writes. They show that it fills all four entry bytes itself and
        // does not rely on what an earlier lobby left; the state, ModeFrame and vsync_target get
        // leftovers for the same reason.
        memset(LinkEntryState, 9, 4);
        link_state_word = 4;
        ModeFrame = 77;
        vsync_target = VSYNC_TARGET_RACE;
        Job(1, 29, 0);
        g_rec = Recorder{};
        g_rec.on = true;
        link_lobby_init();
        g_rec.on = false;
        EXPECT_EQ(JobNow(), c.job);
        EXPECT_EQ(Bytes4(LinkEntryState), "1 0 1 0");
        EXPECT_EQ(link_state_word, 0);
        EXPECT_EQ(ModeFrame, 0);
        EXPECT_EQ(vsync_target, VSYNC_TARGET_MENU);
        EXPECT_EQ(RaceTimeRemaining, c.time);
        EXPECT_EQ(Joined(g_rec.calls), "SetDispMask(0); setup_screen_env(0, 0, 0, 2); clear_screen_state");
    }
}

// The whole lobby through the frame loop, as side 1: the other console
// answers from its menu, enters the lobby and answers again; this console's
// second player declines; both close and go to the hub with load script 8.
TEST_F(LinkTest, LobbyFramesFromSetUpToTheHub) {
    for (const int32_t region : {0, 1}) {
        SCOPED_TRACE(region);
        kvgame::SetRelease(region, 1);
        kvgame::Start();
        g_peer = Peer{};
        link_side = -1;
        // Cleared so that the 8 checked at the end must have been written by this run of the
        // lobby.
        load_script = 0;
        Job(1, 29, 0);
        struct Step {
            int32_t s;
            uint32_t keys;
            const char *job_after;
        };
        const Step steps[] = {
            {1, 0, "1.30/0"},            // set-up
            {1, 0, "1.30/0"},            // ModeFrame 1: state 0, side 1
            {2, 0, "1.30/0"},            // 2: the other side calls: connected
            {1, 0, "1.30/0"},            // 3..6: side 1's four frames
            {1, 0, "1.30/0"},            //
            {1, 0, "1.30/0"},            //
            {1, 0, "1.30/0"},            //
            {1, kPort1Cancel, "1.30/0"}, // 7: the second player declines: closing
            {1, 0, "1.30/0"},            // 8: the other side still chooses
            {2, 0, "1.35/0"},            // 9: it closed too
        };
        std::vector<std::string> lines_seen;
        for (const Step &st : steps) {
            g_peer.status = StatusOf(st.s);
            SetKeys(st.keys);
            g_rec = Recorder{};
            Frames(1);
            EXPECT_EQ(JobNow(), st.job_after) << ModeFrame;
            // Frames empties the recorder each time, so the lines have to be gathered here to be
            // checked over the whole run.
            for (const std::string &l : Calls("line ")) lines_seen.push_back(l);
        }
        EXPECT_EQ(load_script, 8);
        EXPECT_EQ(link_side, 1);
        EXPECT_EQ(Bytes4(LinkEntryState), "1 255 1 0");
        // The first lobby frame calls with 2 and the second writes nothing. The four frames of
        // side 1's wait answer with 1. The frame of the decision answers and then closes with 2,
        // and the last two write nothing.
        EXPECT_EQ(Lines(), "2,1,1,1,1,1,2");
        // The time does not run during side 1's wait. It counts on the frame where the second
        // player declines and on the two frames in the closing state.
        EXPECT_EQ(RaceTimeRemaining, 600 - 3);
        const int y0 = region == 1 ? 224 : 240, y1 = region == 1 ? 252 : 268;
        // Two lines on each of the nine frames after the set-up, which draws none. The length is 8
        // times ModeFrame, so the first pair has 8 and the last, at ModeFrame 9, has 72.
        ASSERT_EQ(lines_seen.size(), 18u);
        EXPECT_EQ(lines_seen[0], Format("line ot0[0] (8, %d)-(312, %d) n 8", y0, y0));
        EXPECT_EQ(lines_seen[1], Format("line ot0[0] (8, %d)-(312, %d) n 8", y1, y1));
        EXPECT_EQ(lines_seen[17], Format("line ot0[0] (8, %d)-(312, %d) n 72", y1, y1));
        // The last frame drew the lobby texts for side 1, the guide and the frame.
        EXPECT_EQ(Joined(Calls("lobby text")), "lobby text 1");
        EXPECT_EQ(Joined(Calls("guide")), "guide(1, 1, 1)");
        EXPECT_EQ(Joined(Calls("menu frame")), "menu frame 0x10026");
    }
    SetKeys(0);
}

TEST_F(LinkTest, LobbyLinesGrowToTheirWholeLengthAndTheTextsWaitForASide) {
    struct Case {
        int32_t mode_frame; // before the frame
        int32_t n;
    };
    // The job counts ModeFrame up first and then draws 8 for each frame, at most 256: 30 becomes
    // 31 and gives 248, 31 becomes 32 and gives 256. For the last case 8 times the count would not
    // fit in an int32_t, so the count has to be limited before it is multiplied.
    const Case cases[] = {{0, 8}, {1, 16}, {30, 248}, {31, 256}, {32, 256}, {100000, 256}, {INT32_MAX - 1, 256}};
    g_peer.status = StatusOf(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode_frame);
        link_state_word = kBroken; // nothing moves: the frame only draws
        // Without a side there are no lobby texts to choose between, so none may be drawn. The
        // guard matters on a frame like this one, where the link broke before a side was settled.
        link_side = -1;
        ModeFrame = c.mode_frame;
        Job(1, 30, 0);
        g_rec = Recorder{};
        g_rec.on = true;
        link_lobby();
        g_rec.on = false;
        EXPECT_EQ(Joined(Calls("line")), Format("line ot0[0] (8, 240)-(312, 240) n %d; "
                                                "line ot0[0] (8, 268)-(312, 268) n %d",
                                                c.n, c.n));
        EXPECT_TRUE(Calls("lobby text").empty());
        EXPECT_EQ(JobNow(), "1.45/0"); // the broken link leaves for "LINK BATTLE END"
    }
}

// ---- the link screens ----

struct ScreenCase {
    uint16_t state;  // 44 or 45
    int32_t hz60;
    int32_t region;
    int32_t press_at; // ModeFrame of the frame with Start, 0: none
    // Left alone, a screen stays for five seconds of frames and leaves on the one after: 301 at 60
    // Hz, 251 at 50 Hz. With Start it leaves on the frame of the press, which still draws its
    // texts.
    int32_t leave_at; // ModeFrame of the last frame with the texts
};

TEST_F(LinkTest, MessageScreensLeaveByThemselvesOrOnStartWithTheirFades) {
    const ScreenCase cases[] = {
        {44, 1, 0, 0, 301}, {44, 0, 0, 0, 251}, {45, 1, 1, 0, 301}, {45, 0, 0, 0, 251},
        {44, 1, 1, 5, 5},   {45, 1, 0, 1, 1},
    };
    for (const ScreenCase &c : cases) {
        SCOPED_TRACE(Format("job 1.%u, %d Hz, region %d, press at %d", c.state, c.hz60 ? 60 : 50, c.region,
                            c.press_at));
        kvgame::SetRelease(c.region, c.hz60);
        kvgame::Start();
        g_peer = Peer{};
        const bool error = c.state == 44;
        Job(1, c.state, 0);
        vsync_target = VSYNC_TARGET_RACE;
        // A leftover value, so that the 0 checked after the set-up frame has to come from the
        // set-up. The time-out counts from there.
        ModeFrame = 123;

        // Sub-state 0: set-up.
        Frames(1);
        EXPECT_EQ(JobNow(), Format("1.%u/1", c.state));
        EXPECT_EQ(Joined(g_rec.calls), error ? "SetDispMask(0); setup_screen_env(0, 0, 0, 2); sound_fade(0, 0); "
                                               "vibration_off_all"
                                             : "SetDispMask(0); setup_screen_env(0, 0, 0, 2)");
        EXPECT_EQ(vsync_target, VSYNC_TARGET_MENU);
        EXPECT_EQ(ModeFrame, 0);
        // Sub-state 1: the display comes on.
        g_rec = Recorder{};
        Frames(1);
        EXPECT_EQ(Joined(g_rec.calls), "SetDispMask(1)");
        EXPECT_EQ(JobNow(), Format("1.%u/2", c.state));

        // Sub-state 2: the texts every frame until Start or the last frame.
        const int y = c.region == 1 ? 240 : 256;
        // The red covers the screen: one rectangle of 480 lines, or two of 256
        // (a rectangle keeps only 9 bits of its height).
        auto red = [&](int ot, int level) {
            // Region 1 needs 480 lines, which fit in the 9 bits that reach 511. The other region's
            // 512 lines do not fit, so they are covered by two halves of 256, the second starting
            // at y 256.
            return c.region == 1 ? Format("tile ot%d[703] (0, 0) 320x480 (%d, 0, 0)", ot, level)
                                 : Format("tile ot%d[703] (0, 0) 320x256 (%d, 0, 0); "
                                          "tile ot%d[703] (0, 256) 320x256 (%d, 0, 0)",
                                          ot, level, ot, level);
        };
        const std::string texts =
            error ? Format("text ot0[0] (120, %d) \"LINK ERROR!\" clut 32568 kind 1 flags 0; "
                           "text ot0[0] (120, %d) \"PRESS START!\" clut 32568 kind 1 flags 0; ",
                           y, y + 20) +
                        red(0, 128)
                  : Format("text ot0[0] (120, %d) \"LINK BATTLE END\" clut 32568 kind 1 flags 0; "
                           "text ot0[0] (120, %d) \"PRESS START\" clut 32568 kind 1 flags 0",
                           y, y + 20);
        int frames = 0;
        // The limit of 400 lies above the longest case of 301. A screen that never leaves then
        // fails the count below instead of hanging the test.
        while (job_arg == 2 && frames < 400) {
            // The job counts ModeFrame up within the frame, so the press is put in place one value
            // earlier: for 5 it is set while ModeFrame is still 4. A press_at of 0 means that
            // Start is never pressed.
            if (c.press_at && ModeFrame + 1 == c.press_at) pad_records[0].edges[0] = PAD_START;
            // Cleared for each frame, so the check on the lines shows that the error screen drops
            // them anew on every frame, while the end screen never touches them.
            g_peer.calls.clear();
            g_rec = Recorder{};
            Frames(1);
            ++frames;
            EXPECT_EQ(Joined(g_rec.calls), texts) << ModeFrame;
            EXPECT_EQ(Lines(), error ? "0" : "") << ModeFrame;
        }
        EXPECT_EQ(frames, c.leave_at);
        EXPECT_EQ(ModeFrame, c.leave_at);
        EXPECT_EQ(screen_fade, 32);

        // Sub-state 3: 32 frames of fade, then the main menu.
        std::vector<std::string> fades;
        // Stops at 40 for the same reason as above: a fade that does not end shows up as a wrong
        // count. The size is asserted before the loop below reads 32 entries.
        while (job_state == c.state && fades.size() < 40) {
            g_rec = Recorder{};
            Frames(1);
            fades.push_back(Joined(g_rec.calls));
        }
        ASSERT_EQ(fades.size(), 32u);
        EXPECT_EQ(JobNow(), "1.3/0");
        for (int k = 1; k <= 32; ++k) {
            // The fade rises by 8 a frame, from 8 to 256 at frame 32. On the error screen the red
            // comes after it, in the other table, and rises by 4 a frame, from 4 to 128.
            const std::string fade = Format("fade ot0[0] %d page 0x45", 8 * k);
            EXPECT_EQ(fades[k - 1], error ? fade + "; " + red(1, 4 * k) : fade)
                << k;
        }
    }
    // The cases with a press leave Start in pad 0's edges, where a later test could still see it.
    SetKeys(0);
}

// ---- the settings exchange ----

// One console's settings as the exchange carries them.
struct Settings {
    uint8_t entries[4];
    char names[4][12];
    uint8_t rows[4][4];
    int16_t choices[4][2];
    int16_t course, reverse;
    int32_t laps;
};

// Copies the settings into the game's own variables, and Get reads the same ones back. A field
// added to Settings has to go into both, and into Show, or a change in it would go unnoticed.
void Put(const Settings &s) {
    memcpy(LinkEntryState, s.entries, 4);
    memcpy(name_slots, s.names, sizeof s.names);
    memcpy(SelectionRows, s.rows, sizeof s.rows);
    memcpy(PlayerCourseChoices, s.choices, sizeof s.choices);
    CourseIndex = s.course;
    ReverseCourse = s.reverse;
    NumLaps = s.laps;
}

Settings Get() {
    Settings s;
    memcpy(s.entries, LinkEntryState, 4);
    memcpy(s.names, name_slots, sizeof s.names);
    memcpy(s.rows, SelectionRows, sizeof s.rows);
    memcpy(s.choices, PlayerCourseChoices, sizeof s.choices);
    s.course = CourseIndex;
    s.reverse = ReverseCourse;
    s.laps = NumLaps;
    return s;
}

std::string Show(const Settings &s) {
    std::string out = "entries " + Bytes4(s.entries) + "; names";
    // strnlen stops at the 12 bytes of the slot, so a name without its terminator cannot run on
    // into the next one.
    for (const auto &n : s.names) out += " " + std::string(n, strnlen(n, 12));
    out += "; rows";
    for (const auto &r : s.rows) out += " " + Bytes4(r);
    out += "; choices";
    for (const auto &c : s.choices) out += Format(" %d/%d", c[0], c[1]);
    return out + Format("; course %d reverse %d laps %d", s.course, s.reverse, s.laps);
}

void Append(std::vector<uint8_t> &out, const void *p, size_t n) {
    out.insert(out.end(), (const uint8_t *)p, (const uint8_t *)p + n);
}

// The bytes a console of the side writes, in the order they cross.
std::vector<uint8_t> Sent(const Settings &s, int side) {
    std::vector<uint8_t> out;
    // Picks the first of the side's two slots. The appends below then take two neighbouring slots
    // in one piece: 24 bytes are two names of 12, and 8 bytes are two rows of 4.
    const int half = side == 1 ? 0 : 2;
    Append(out, s.entries + half, 2);
    Append(out, s.names[half], 24);
    Append(out, s.rows[half], 8);
    Append(out, s.choices[half], 8);
    // Side 0 takes the course over from side 1 and never sends its own. Side 1 therefore writes 2
    // + 24 + 8 + 8 + 2 + 2 + 4 = 50 bytes and side 0 the first 42.
    if (side == 1) {
        Append(out, &s.course, 2);
        Append(out, &s.reverse, 2);
        Append(out, &s.laps, 4);
    }
    return out;
}

// This console as side 0 and the other as side 1.
const Settings kSideZero = {{1, 0, 1, 255},
                            {"", "", "AKI", "PLAYER 4"},
                            {{0, 0, 0, 0}, {0, 0, 0, 0}, {2, 3, 39, 1}, {0, 0, 0, 0}},
                            {{0, 0}, {0, 0}, {1, 2}, {0, 0}},
                            3, 0, 3};
// Sits on the upper limits of what is accepted: course 7, 10 laps, colour set 16, emblem 26, team
// 3. Side 0's set has car 39. A check that is one too strict would refuse these good settings.
const Settings kSideOne = {{1, 1, 0, 0},
                           {"BEN", "PLAYER 2", "", ""},
                           {{1, 2, 17, 0}, {3, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}},
                           {{0, 1}, {16, 26}, {0, 0}, {0, 0}},
                           7, 1, 10};

struct ExchangeTest : LinkTest {
    // Job 1.41 from its first frame: the port opens.
    void OpenExchange(int16_t side, const Settings &mine, const std::vector<uint8_t> &theirs) {
        // The side, the settings and the other console's bytes have to be in place before the
        // first frame. The Peer is made new as well, so the handles are 3 and 4 again for every
        // exchange.
        link_side = side;
        Put(mine);
        g_peer = Peer{};
        g_peer.sends = theirs;
        link_state_word = LINK_STATE_START;
        Job(1, 41, 0);
        Frames(1);
        EXPECT_EQ(link_state_word, LINK_STATE_WAITING);
        EXPECT_EQ(Joined(g_rec.calls), "SetDispMask(0)");
        EXPECT_EQ(Joined(g_peer.calls), "comb(1, 3, 518400); comb(1, 4, 1); open(sio:, 2); open(sio:, 1); "
                                        "read check; comb(2, 0, 0); comb(3, 0, 0); comb(5, 0, 0); comb(3, 0, 0)");
        // The opening has been checked, so the lists are emptied and the tests that follow see
        // just the calls of the transfer itself.
        g_peer.calls.clear();
        g_rec = Recorder{};
    }
};

TEST_F(ExchangeTest, SideZeroReadsFirstAndTakesSideOnesCourse) {
    OpenExchange(0, kSideZero, Sent(kSideOne, 1));
    // A single frame carries the whole exchange when the other console is there. Four blocks go
    // both ways, each read before its answer is written; then course, direction and laps are read
    // with nothing sent back, and the port is closed.
    Frames(1);
    EXPECT_EQ(link_state_word, LINK_STATE_CONNECTED);
    EXPECT_EQ(Joined(g_peer.calls), "read(4, 2); write(3, 2); read(4, 24); write(3, 24); read(4, 8); write(3, 8); "
                                    "read(4, 8); write(3, 8); read(4, 2); read(4, 2); read(4, 4); "
                                    "comb(2, 3, 0); comb(2, 0, 0); close(3); close(4); comb(4, 0, 0)");
    EXPECT_EQ(g_peer.received, Sent(kSideZero, 0));
    EXPECT_EQ(Show(Get()), "entries 1 1 1 255; names BEN PLAYER 2 AKI PLAYER 4; "
                           "rows 1 2 17 0 3 0 0 1 2 3 39 1 0 0 0 0; choices 0/1 16/26 1/2 0/0; "
                           "course 7 reverse 1 laps 10");
    EXPECT_EQ(Joined(g_rec.calls), "SetDispMask(1)");
    EXPECT_EQ(JobNow(), "1.41/0");

    g_peer.calls.clear();
    // The transfer frame leaves the job where it is. The following frame finds the connected state
    // and moves on to loading.
    Frames(1);
    EXPECT_EQ(Joined(g_peer.calls), "comb(3, 0, 0)");
    EXPECT_EQ(JobNow(), "1.35/0");
    EXPECT_EQ(load_script, 10);
    EXPECT_EQ(setup_next_job, 282);
}

TEST_F(ExchangeTest, SideOneWritesFirstAndKeepsItsCourse) {
    OpenExchange(1, kSideOne, Sent(kSideZero, 0));
    Frames(1);
    EXPECT_EQ(link_state_word, LINK_STATE_CONNECTED);
    // The mirror image of side 0's order: whatever one side writes the other reads at that moment.
    // If both wrote or both read first, the two would wait for each other.
    EXPECT_EQ(Joined(g_peer.calls), "write(3, 2); read(4, 2); write(3, 24); read(4, 24); write(3, 8); read(4, 8); "
                                    "write(3, 8); read(4, 8); write(3, 2); write(3, 2); write(3, 4); "
                                    "comb(2, 3, 0); comb(2, 0, 0); close(3); close(4); comb(4, 0, 0)");
    EXPECT_EQ(g_peer.received, Sent(kSideOne, 1));
    EXPECT_EQ(Show(Get()), "entries 1 1 1 255; names BEN PLAYER 2 AKI PLAYER 4; "
                           "rows 1 2 17 0 3 0 0 1 2 3 39 1 0 0 0 0; choices 0/1 16/26 1/2 0/0; "
                           "course 7 reverse 1 laps 10");
    Frames(1);
    EXPECT_EQ(JobNow(), "1.35/0");
}

// Where in side 1's bytes (as side 0 reads them) each block starts.
enum : size_t { kAtEntries = 0, kAtNames = 2, kAtRows = 26, kAtChoices = 34, kAtCourse = 42, kAtReverse = 44,
                kAtLaps = 46 };

// Writes through memcpy because a place in a byte vector need not be aligned for the type. The
// bytes end up as Append would lay them down.
void Poke16(std::vector<uint8_t> &b, size_t at, int16_t v) { memcpy(&b[at], &v, 2); }
void Poke32(std::vector<uint8_t> &b, size_t at, int32_t v) { memcpy(&b[at], &v, 4); }

struct BadCase {
    const char *what;
    // Changes the good bytes in one way. A lambda without captures turns into a plain function
    // pointer, so the rows can sit in a constant table.
    void (*spoil)(std::vector<uint8_t> &bytes);
    const char *log;
};

// Places inside a block follow from its layout. kAtRows + 4 is the second player's team, since a
// row has 4 bytes; kAtChoices + 6 is his emblem, after the first player's 4 bytes and his own
// colour set. Cutting the bytes at kAtNames + 8 leaves the 2 entry bytes and 8 of the 24 name
// bytes.
const BadCase kBad[] = {
    {"course 40", [](std::vector<uint8_t> &b) { Poke16(b, kAtCourse, 40); },
     "refused the other console's course: course 40 (0-7 allowed)"},
    {"course -1", [](std::vector<uint8_t> &b) { Poke16(b, kAtCourse, -1); }, "course -1 (0-7 allowed)"},
    {"laps 0", [](std::vector<uint8_t> &b) { Poke32(b, kAtLaps, 0); },
     "refused the other console's lap count: 0 laps (1-10 allowed)"},
    {"laps 11", [](std::vector<uint8_t> &b) { Poke32(b, kAtLaps, 11); }, "11 laps (1-10 allowed)"},
    {"direction 2", [](std::vector<uint8_t> &b) { Poke16(b, kAtReverse, 2); }, "direction 2 (0 or 1 allowed)"},
    {"team 9", [](std::vector<uint8_t> &b) { b[kAtRows + 4] = 9; },
     "refused the other console's selection rows of side 1: team 9, maker 0, car 0 "
     "(teams and makers 0-3, cars 0-39)"},
    {"maker 4", [](std::vector<uint8_t> &b) { b[kAtRows + 1] = 4; }, "team 1, maker 4, car 17"},
    {"car 40", [](std::vector<uint8_t> &b) { b[kAtRows + 6] = 40; }, "team 3, maker 0, car 40"},
    {"entry byte 7", [](std::vector<uint8_t> &b) { b[kAtEntries + 1] = 7; },
     "refused the other console's entry states of side 1: entry byte 7 (0, 1 or 255 allowed)"},
    {"entry byte 2", [](std::vector<uint8_t> &b) { b[kAtEntries] = 2; }, "entry byte 2"},
    {"a name without its end", [](std::vector<uint8_t> &b) { memcpy(&b[kAtNames + 12], "PLAYER 2 XYZ", 12); },
     "refused the other console's player names of side 1: a name without its end within 12 bytes"},
    {"colour set 17", [](std::vector<uint8_t> &b) { Poke16(b, kAtChoices + 4, 17); },
     "refused the other console's car colours and emblems of side 1: colour set 17 (0-16 allowed)"},
    {"colour set -1", [](std::vector<uint8_t> &b) { Poke16(b, kAtChoices, -1); }, "colour set -1 (0-16 allowed)"},
    {"emblem 27", [](std::vector<uint8_t> &b) { Poke16(b, kAtChoices + 6, 27); }, "emblem 27 (at most 26)"},
    {"the names cut short", [](std::vector<uint8_t> &b) { b.resize(kAtNames + 8); },
     "the other console's player names of side 1 arrived short (8 of 24 bytes)"},
    {"nothing at all", [](std::vector<uint8_t> &b) { b.clear(); },
     "the other console's entry states of side 1 arrived short (0 of 2 bytes)"},
    {"the laps cut short", [](std::vector<uint8_t> &b) { b.resize(kAtLaps + 3); }, "lap count arrived short (3 of 4"},
};

TEST_F(ExchangeTest, BadSettingsFromTheOtherConsoleEndInLinkErrorAndChangeNothing) {
    for (const BadCase &c : kBad) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = Sent(kSideOne, 1);
        c.spoil(bytes);
        OpenExchange(0, kSideZero, bytes);
        // The capture starts after the opening, so the counts below cover the messages of the
        // exchange frame alone.
        kvtest::LogCapture log;
        Frames(1);
        EXPECT_EQ(link_state_word, LINK_STATE_CLOSING);
        EXPECT_EQ(log.Count(c.log), 1);
        EXPECT_EQ(log.Count("the battle stops"), 1);
        // Holds for a bad lap count too, the last block to arrive, when the good blocks before it
        // have already been read. Received settings therefore have to be kept aside until the last
        // one has passed its check.
        EXPECT_EQ(Show(Get()), Show(kSideZero));
        EXPECT_EQ(JobNow(), "1.41/0");
        // The next frame closes the port and shows "LINK ERROR!", which runs on.
        g_peer.calls.clear();
        Frames(1);
        EXPECT_EQ(Joined(g_peer.calls), "comb(2, 3, 0); comb(2, 0, 0); close(3); close(4); comb(4, 0, 0)");
        EXPECT_EQ(JobNow(), "1.44/0");
        // Two frames take the error screen through its set-up and its display step to sub-state 2.
        // The third stays there, which shows that the screen is running.
        Frames(3);
        EXPECT_EQ(JobNow(), "1.44/2");
        EXPECT_EQ(Show(Get()), Show(kSideZero));
    }
}

TEST_F(ExchangeTest, BadBlocksOfSideZeroAndShortWritesToo) {
    struct Case {
        const char *what;
        int16_t side;
        size_t receive_limit;
        void (*spoil)(std::vector<uint8_t> &bytes);
        const char *log;
    };
    const Case cases[] = {
        {"side 0's entry byte 7", 1, SIZE_MAX, [](std::vector<uint8_t> &b) { b[0] = 7; },
         "refused the other console's entry states of side 0: entry byte 7"},
        {"side 0's team 9", 1, SIZE_MAX, [](std::vector<uint8_t> &b) { b[26] = 9; },
         "refused the other console's selection rows of side 0: team 9, maker 3, car 39"},
        {"side 0's emblem 27", 1, SIZE_MAX, [](std::vector<uint8_t> &b) { Poke16(b, 36, 27); }, "emblem 27"},
        {"side 1's first write taken in part", 1, 1, [](std::vector<uint8_t> &) {},
         "the entry states of side 1 went out short (1 of 2 bytes)"},
        {"side 0's names not taken", 0, 4, [](std::vector<uint8_t> &) {},
         "the player names of side 0 went out short (2 of 24 bytes)"},
        {"side 1's lap count not taken", 1, 2 + 24 + 8 + 8 + 2 + 2, [](std::vector<uint8_t> &) {},
         "the lap count went out short (0 of 4 bytes)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Settings &mine = c.side == 1 ? kSideOne : kSideZero;
        std::vector<uint8_t> bytes = c.side == 1 ? Sent(kSideZero, 0) : Sent(kSideOne, 1);
        c.spoil(bytes);
        OpenExchange(c.side, mine, bytes);
        // Set after OpenExchange, because that replaces g_peer and would put the limit back to its
        // default.
        g_peer.receive_limit = c.receive_limit;
        kvtest::LogCapture log;
        Frames(1);
        EXPECT_EQ(link_state_word, LINK_STATE_CLOSING);
        // The limits fall inside chosen blocks. With 4 the two entry bytes pass and 2 of the 24
        // name bytes do; with 46 everything before the laps passes and 0 of their 4 bytes do.
        EXPECT_EQ(log.Count(c.log), 1);
        EXPECT_EQ(Show(Get()), Show(mine));
        // This frame also closes the port. Without it the next row's OpenExchange would find a
        // session still open, and its call list would start with the closing calls.
        Frames(1);
        EXPECT_EQ(JobNow(), "1.44/0");
    }
}

// The other console still on its way to the exchange: the first block is
// tried again frame after frame while the cable has a console at its other
// end, the writer's port reset before each new try; the exchange then goes
// through as if both had come at once.
TEST_F(ExchangeTest, ALateOtherConsoleIsWaitedFor) {
    for (const int16_t side : {int16_t(0), int16_t(1)}) {
        SCOPED_TRACE(side);
        const Settings &mine = side == 1 ? kSideOne : kSideZero;
        OpenExchange(side, mine, side == 1 ? Sent(kSideZero, 0) : Sent(kSideOne, 1));
        g_peer.linked = 1;
        // Each of the three frames makes one try at the first block, and each finds nobody there.
        // The fourth frame then runs the complete exchange.
        g_peer.absent = 3;
        kvtest::LogCapture log;
        Frames(3);
        EXPECT_EQ(link_state_word, LINK_STATE_WAITING);
        EXPECT_EQ(JobNow(), "1.41/0");
        // Each try waits longer (its own read check), then the usual one is back.
        const char *tries = side == 1 ? "read check; write(3, 2); read check; comb(2, 0, 0); "
                                        "read check; write(3, 2); read check; comb(2, 0, 0); "
                                        "read check; write(3, 2); read check; comb(2, 0, 0)"
                                      : "read check; read(4, 2); read check; read check; read(4, 2); read check; "
                                        "read check; read(4, 2); read check";
        EXPECT_EQ(Joined(g_peer.calls), tries);
        // The longer check belongs to the first block alone. It must not stay in place, or the
        // later blocks would wait for its limit too.
        EXPECT_EQ(g_peer.check, link_read_check);
        EXPECT_EQ(link_first_block_check(1, LINK_FIRST_BLOCK_CHECK_LIMIT - 1), 1);
        EXPECT_EQ(link_first_block_check(2, LINK_FIRST_BLOCK_CHECK_LIMIT), 0);
        // Three vain tries leave one message, so the waiting does not fill the log frame by frame.
        EXPECT_EQ(log.Count("waiting for the other console at the settings exchange"), 1);
        EXPECT_EQ(log.Count("the battle stops"), 0);
        EXPECT_EQ(Show(Get()), Show(mine));
        Frames(1);
        EXPECT_EQ(link_state_word, LINK_STATE_CONNECTED);
        // The first block must not have been sent twice by the tries: the other console gets
        // exactly one set of bytes.
        EXPECT_EQ(g_peer.received, Sent(mine, side));
        EXPECT_EQ(Show(Get()), "entries 1 1 1 255; names BEN PLAYER 2 AKI PLAYER 4; "
                               "rows 1 2 17 0 3 0 0 1 2 3 39 1 0 0 0 0; choices 0/1 16/26 1/2 0/0; "
                               "course 7 reverse 1 laps 10");
        Frames(1);
        EXPECT_EQ(JobNow(), "1.35/0");
    }
}

// The waiting ends in "LINK ERROR!" when the cable loses the other console,
// when the tries run out, and at once for a first block that moved in part.
TEST_F(ExchangeTest, WaitingForTheOtherConsoleEnds) {
    struct Case {
        const char *what;
        int16_t side;
        int32_t absent;
        int frames_linked;    // frames before the cable loses the other console (-1: never)
        size_t receive_limit;
        int frames;           // frames of the exchange until it fails
        const char *log;
    };
    const Case cases[] = {
        {"the other console leaves while side 0 waits", 0, 1000, 2, SIZE_MAX, 3,
         "the other console's entry states of side 1 arrived short (0 of 2 bytes)"},
        {"the other console leaves while side 1 waits", 1, 1000, 2, SIZE_MAX, 3,
         "the entry states of side 1 went out short (0 of 2 bytes)"},
        {"the tries run out", 0, 1000, -1, SIZE_MAX, LINK_EXCHANGE_TRIES,
         "the other console's entry states of side 1 arrived short (0 of 2 bytes)"},
        {"side 1's first block taken in part", 1, 0, -1, 1, 1,
         "the entry states of side 1 went out short (1 of 2 bytes)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Settings &mine = c.side == 1 ? kSideOne : kSideZero;
        OpenExchange(c.side, mine, c.side == 1 ? Sent(kSideZero, 0) : Sent(kSideOne, 1));
        g_peer.linked = 1;
        // Has to be larger than LINK_EXCHANGE_TRIES. Otherwise the other console would turn up
        // before the tries ran out, and the exchange would go through.
        g_peer.absent = c.absent;
        g_peer.receive_limit = c.receive_limit;
        kvtest::LogCapture log;
        int frames = 0;
        // Each frame makes one try, so the exchange must give up within LINK_EXCHANGE_TRIES
        // frames. The 10 extra frames let a late end show as a wrong count, and the loop still
        // stops if there is no end at all.
        while (link_state_word == LINK_STATE_WAITING && frames < LINK_EXCHANGE_TRIES + 10) {
            // With 2 here, two tries fail while the cable still has its console. The link then
            // goes before the third frame, and that third try is the last. A value of -1 never
            // matches, so the cable stays connected.
            if (frames == c.frames_linked) g_peer.linked = 0;
            Frames(1);
            ++frames;
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(link_state_word, LINK_STATE_CLOSING);
        EXPECT_EQ(log.Count(c.log), 1);
        EXPECT_EQ(log.Count("the battle stops"), 1);
        EXPECT_EQ(Show(Get()), Show(mine));
        Frames(1);
        EXPECT_EQ(JobNow(), "1.44/0");
    }
}

// A state word outside the exchange's states closes the port and shows the error.
TEST_F(ExchangeTest, AnUnknownStateEndsInLinkError) {
    for (const uint16_t state : {uint16_t(3), uint16_t(4), uint16_t(10), kBroken}) {
        SCOPED_TRACE(state);
        g_peer = Peer{};
        // Handles that the scripted port never gave out here. The close calls below can therefore
        // only come from these two words.
        link_write_handle = 8;
        link_read_handle = 9;
        link_state_word = state;
        Job(1, 41, 0);
        Frames(1);
        EXPECT_EQ(Joined(g_peer.calls), "comb(2, 3, 0); comb(2, 0, 0); close(8); close(9); comb(4, 0, 0)");
        EXPECT_EQ(Joined(g_rec.calls), "SetDispMask(1)");
        EXPECT_EQ(JobNow(), "1.44/0");
    }
}

} // namespace
