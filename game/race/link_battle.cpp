// The link battle (see the header): the line handshake between the two
// consoles, the lobby (jobs 1.29 and 1.30), the settings exchange over the
// serial port (job 1.41) and the two link screens, "LINK ERROR!" (job 1.44)
// and "LINK BATTLE END" (job 1.45).
//
// The other console's lines are the port's status bits 7 and 8, read as a
// two-bit value s: 1 its first line up (it answers), 2 its second line up (it
// calls), 0 nothing (it is gone) and 3 both (its battle ended).
#include "game/race/link_battle.h"

#include <limits.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <bit>

#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/game_globals.h"
#include "game/modes/modes.h"
#include "game/race/controls.h"
#include "game/race/race_control.h"
#include "game/race/vibration.h"
#include "game/sound/sound.h"
#include "game/ui/lobby_text.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"
#include "game/ui/selection_rows.h"
#include "game/ui/text.h"
#include "nubo/link_net.h"
#include "nubo/nubo_file.h"
#include "nubo/nubo_log.h"
#include "sdk/libgpu.h"

extern "C" {
uint16_t link_state_word;
uint8_t LinkEntryState[4];
int16_t LinkPlayerCount;
int32_t link_wait_counter;
int32_t link_write_handle = -1;
int32_t link_read_handle = -1;

static int32_t LinkPeerLinked(void) {
    char text[8];
    return Nubo_LinkGetStatusText(text, sizeof text) == LINK_STATUS_CONNECTED ? 1 : 0;
}

const LinkPortOps link_port_runtime = {psx_comb_control, file_open,      file_read,
                                       file_write,       file_close,     Nubo_SioSetTimeoutCallback,
                                       LinkPeerLinked,   Nubo_SioCallsCrossed};
}

namespace {

const LinkPortOps *g_port = &link_port_runtime;

// This side's control lines, as the control call (1, 1, lines) writes them.
enum : int32_t {
    kLinesDown = 0,
    kLineAnswer = 1, // "I am here": both sides hold it while their players enter
    kLineCall = 2,   // "I want the battle", and later "I am done choosing"
};

// The other side's lines, s.
enum : int32_t { kPeerGone = 0, kPeerAnswers = 1, kPeerCalls = 2, kPeerEnded = 3 };

constexpr int32_t kStatusDsr = 0x080; // status bit 7: the other side's first line
constexpr int32_t kStatusCts = 0x100; // status bit 8: the other side's second line
constexpr int32_t kSideZeroWait = 3;  // frames side 0 holds its call before it answers
constexpr int32_t kSideOneWait = 4;   // frames side 1 waits before its players may enter

constexpr int32_t kSioRead = 1; // "sio:" open modes
constexpr int32_t kSioWrite = 2;

// Pad edge words: confirm or Start, and cancel.
constexpr int kEdgeConfirmOrStart = 0;
constexpr int kEdgeCancel = 1;

// Screens.
constexpr int32_t kTwoFields = 2;             // setup_screen_env: two fields high
constexpr int32_t kLinkFrameFlags = 0x10026;  // menu frame of the link screens
constexpr int32_t kLobbyLineFrom = 8, kLobbyLineTo = 312;
constexpr int32_t kLobbyLineY[2][2] = {{240, 268}, {224, 252}}; // by region: European, Japanese
constexpr int32_t kLobbyLineGrey = 160;
constexpr int32_t kLobbyLoadScript = 8;   // the hub takes the players on to the link car choice
constexpr int32_t kRaceLoadScript = 10;   // the hub loads the race
constexpr uint16_t kLinkRaceJob = 0x011A; // job 1.26, the link race (282)

constexpr int32_t kMessageX = 120;
constexpr int32_t kMessageY[2] = {256, 240}; // first line, by region; the second 20 lower
constexpr int32_t kMessageLineStep = 20;
constexpr int32_t kMessageClut = 32568;
constexpr int32_t kMessageSpacing = 1;
constexpr int32_t kMessageFrames[2] = {251, 301}; // by video_60hz: the screen leaves by itself
constexpr int32_t kMessageFade = 32;              // frames of the closing fade
constexpr int32_t kFadePage = 0x45;               // subtractive blend: the fade darkens
constexpr int32_t kErrorRed = 128;
constexpr int32_t kScreenHeight[2] = {512, 480}; // by region
constexpr int32_t kMaxRectangleLines = 511;        // the GPU keeps 9 bits of a rectangle's height

// The error screen's red: the 512-line screen is two halves, since one
// rectangle that tall would be cut to no lines at all.
uint8_t *ErrorTile(P_TAG *ot, uint8_t *cursor, int32_t height, int32_t red) {
    const int32_t pieces = height > kMaxRectangleLines ? 2 : 1;
    for (int32_t i = 0; i < pieces; ++i)
        cursor = (uint8_t *)add_tile(ot, cursor, 0, i * height / pieces, 320, height / pieces, red, 0, 0);
    return cursor;
}

void SetJob(uint16_t mode, uint16_t state, uint16_t arg) {
    job_mode = mode;
    job_state = state;
    job_arg = arg;
}

int32_t Comb(int32_t command, int32_t sub_command, int32_t argument) {
    return g_port->comb_control(command, sub_command, argument);
}

void SetLines(int32_t lines) { Comb(1, 1, lines); }

int32_t PeerLines() { return (Comb(0, 0, 0) >> 7) & 3; }

// This console's side as an index: anything but side 0 counts as side 1, the
// console whose players drive cars 0 and 1.
int32_t LocalSide() { return link_side == 0 ? 0 : 1; }

// The lobby's time: one frame less; the value before.
int32_t CountDownTime() {
    const int32_t before = RaceTimeRemaining;
    if (before > INT32_MIN) RaceTimeRemaining = before - 1;
    return before;
}

int32_t Broken() {
    link_state_word = LINK_STATE_BROKEN;
    return 0;
}

// This console takes side 0: the other side already calls.
void BecomeSideZero() {
    link_side = 0;
    LinkEntryState[2] = LINK_ENTRY_ACCEPTED;
    link_wait_counter = kSideZeroWait;
    link_state_word = LINK_STATE_SHORT_WAIT;
}

int32_t Answered(int32_t a) {
    if (a != 2) link_state_word = LINK_STATE_START;
    return 1;
}

// The lobby's keys: pad 1 enters or declines this console's second player;
// pad 0's cancel marks entry 3 - side as no player and drops this console's
// lines for the frame.
void LobbyEntries() {
    const int32_t side = LocalSide();
    uint8_t &second = LinkEntryState[3 - 2 * side];
    if (second == LINK_ENTRY_ACCEPTING) {
        if (pad_records[1].edges[kEdgeConfirmOrStart]) {
            play_se(1);
            second = LINK_ENTRY_ACCEPTED;
        } else if (pad_records[1].edges[kEdgeCancel]) {
            second = LINK_ENTRY_NONE;
        }
    }
    if (pad_records[0].edges[kEdgeCancel]) {
        LinkEntryState[3 - side] = LINK_ENTRY_NONE;
        SetLines(kLinesDown);
    }
}

// ---- The settings exchange ----

enum { kNameBytes = 12 };

// The settings as they cross the cable, block after block: the words travel
// in the console's byte order.
struct LinkSettings {
    uint8_t entries[4];
    char names[4][kNameBytes];
    uint8_t rows[4][4];
    int16_t choices[4][2];
    int16_t course;
    int16_t reverse;
    int32_t laps;
};
static_assert(sizeof(LinkSettings) == 92 && offsetof(LinkSettings, course) == 84, "settings record");
static_assert(std::endian::native == std::endian::little, "the link's words travel little-endian");

// A check of a block that came from the other side: true, or false with the
// reason.
using BlockCheck = bool (*)(const uint8_t *bytes, char *why, size_t why_size);

struct SettingsBlock {
    const char *what;
    int32_t writer; // the side that sends it
    size_t offset;
    int32_t size;
    BlockCheck check;
};

bool CheckEntries(const uint8_t *bytes, char *why, size_t n) {
    for (int i = 0; i < 2; ++i) {
        const uint8_t e = bytes[i];
        if (e != LINK_ENTRY_ACCEPTING && e != LINK_ENTRY_ACCEPTED && e != LINK_ENTRY_NONE) {
            snprintf(why, n, "entry byte %d (0, 1 or 255 allowed)", e);
            return false;
        }
    }
    return true;
}

bool CheckNames(const uint8_t *bytes, char *why, size_t n) {
    for (int i = 0; i < 2; ++i)
        if (!memchr(bytes + i * kNameBytes, 0, kNameBytes)) {
            snprintf(why, n, "a name without its end within %d bytes", (int)kNameBytes);
            return false;
        }
    return true;
}

bool CheckRows(const uint8_t *bytes, char *why, size_t n) {
    for (int i = 0; i < 2; ++i) {
        const uint8_t *row = bytes + 4 * i;
        if (!selection_row_valid(row)) {
            snprintf(why, n, "team %d, maker %d, car %d (teams and makers 0-3, cars 0-39)", row[0], row[1], row[2]);
            return false;
        }
    }
    return true;
}

int32_t Word16(const uint8_t *bytes) {
    int16_t v;
    memcpy(&v, bytes, sizeof v);
    return v;
}

constexpr int32_t kColourSets = 16;   // colour choices 0..15 after 0 (the car's own colours)
constexpr int32_t kEmblemLimit = 26;  // 2 + the emblem file's 25 pictures - 1

bool CheckChoices(const uint8_t *bytes, char *why, size_t n) {
    for (int i = 0; i < 2; ++i) {
        const int32_t colour = Word16(bytes + 4 * i), emblem = Word16(bytes + 4 * i + 2);
        if (colour < 0 || colour > kColourSets) {
            snprintf(why, n, "colour set %d (0-%d allowed)", (int)colour, (int)kColourSets);
            return false;
        }
        if (emblem > kEmblemLimit) {
            snprintf(why, n, "emblem %d (at most %d)", (int)emblem, (int)kEmblemLimit);
            return false;
        }
    }
    return true;
}

bool CheckCourse(const uint8_t *bytes, char *why, size_t n) {
    const int32_t course = Word16(bytes);
    if (course >= 0 && course <= 7) return true;
    snprintf(why, n, "course %d (0-7 allowed)", (int)course);
    return false;
}

bool CheckDirection(const uint8_t *bytes, char *why, size_t n) {
    const int32_t reverse = Word16(bytes);
    if (reverse == 0 || reverse == 1) return true;
    snprintf(why, n, "direction %d (0 or 1 allowed)", (int)reverse);
    return false;
}

bool CheckLaps(const uint8_t *bytes, char *why, size_t n) {
    int32_t laps;
    memcpy(&laps, bytes, sizeof laps);
    if (laps >= 1 && laps <= 10) return true;
    snprintf(why, n, "%d laps (1-10 allowed)", (int)laps);
    return false;
}

// In the order they cross: side 1 writes first.
constexpr SettingsBlock kSettingsBlocks[] = {
    {"entry states of side 1", 1, offsetof(LinkSettings, entries), 2, CheckEntries},
    {"entry states of side 0", 0, offsetof(LinkSettings, entries) + 2, 2, CheckEntries},
    {"player names of side 1", 1, offsetof(LinkSettings, names), 2 * kNameBytes, CheckNames},
    {"player names of side 0", 0, offsetof(LinkSettings, names) + 2 * kNameBytes, 2 * kNameBytes, CheckNames},
    {"selection rows of side 1", 1, offsetof(LinkSettings, rows), 8, CheckRows},
    {"selection rows of side 0", 0, offsetof(LinkSettings, rows) + 8, 8, CheckRows},
    {"car colours and emblems of side 1", 1, offsetof(LinkSettings, choices), 8, CheckChoices},
    {"car colours and emblems of side 0", 0, offsetof(LinkSettings, choices) + 8, 8, CheckChoices},
    {"course", 1, offsetof(LinkSettings, course), 2, CheckCourse},
    {"course direction", 1, offsetof(LinkSettings, reverse), 2, CheckDirection},
    {"lap count", 1, offsetof(LinkSettings, laps), 4, CheckLaps},
};

void GatherSettings(LinkSettings *s) {
    memcpy(s->entries, LinkEntryState, sizeof s->entries);
    memcpy(s->names, name_slots, sizeof s->names);
    memcpy(s->rows, SelectionRows, sizeof s->rows);
    memcpy(s->choices, PlayerCourseChoices, sizeof s->choices);
    s->course = CourseIndex;
    s->reverse = ReverseCourse;
    s->laps = NumLaps;
}

void TakeSettings(const LinkSettings &s) {
    memcpy(LinkEntryState, s.entries, sizeof s.entries);
    memcpy(name_slots, s.names, sizeof s.names);
    memcpy(SelectionRows, s.rows, sizeof s.rows);
    memcpy(PlayerCourseChoices, s.choices, sizeof s.choices);
    CourseIndex = s.course;
    ReverseCourse = s.reverse;
    NumLaps = s.laps;
}

enum ExchangeResult { kExchangeDone, kExchangeFailed, kExchangeNotYet };

// Tries of the first block so far (set by the exchange's first frame).
int32_t g_exchange_tries;

// Sends this side's blocks and receives the other side's, each checked as it
// arrives. The game's words change only when every block went through. With
// may_wait, a first block that moved nothing at all is kExchangeNotYet: the
// other console has not come to the exchange yet.
ExchangeResult ExchangeSettings(bool may_wait) {
    LinkSettings mine, theirs;
    GatherSettings(&mine);
    theirs = mine;
    const int32_t side = LocalSide();
    for (const SettingsBlock &b : kSettingsBlocks) {
        const bool first = &b == kSettingsBlocks;
        // Both consoles try the first block again and again while one waits
        // for the other: each try waits longer, so that the other's try may
        // end and the next one begin while a block is halfway across.
        if (first && may_wait) g_port->set_read_check(link_first_block_check);
        if (&b == kSettingsBlocks + 1 && may_wait) g_port->set_read_check(link_read_check);
        if (b.writer == side) {
            const int32_t n = g_port->write(link_write_handle, (const uint8_t *)&mine + b.offset, b.size);
            if (n == 0 && first && may_wait) {
                g_port->set_read_check(link_read_check);
                return kExchangeNotYet;
            }
            if (n != b.size) {
                NUBO_LOGW("link battle: the %s went out short (%d of %d bytes); the battle stops", b.what, (int)n,
                          (int)b.size);
                return kExchangeFailed;
            }
            continue;
        }
        uint8_t *bytes = (uint8_t *)&theirs + b.offset;
        const int32_t n = g_port->read(link_read_handle, bytes, b.size);
        if (n == 0 && first && may_wait) {
            g_port->set_read_check(link_read_check);
            return kExchangeNotYet;
        }
        if (n != b.size) {
            NUBO_LOGW("link battle: the other console's %s arrived short (%d of %d bytes); the battle stops",
                      b.what, (int)n, (int)b.size);
            return kExchangeFailed;
        }
        char why[96];
        if (!b.check(bytes, why, sizeof why)) {
            NUBO_LOGW("link battle: refused the other console's %s: %s; the battle stops", b.what, why);
            return kExchangeFailed;
        }
    }
    TakeSettings(theirs);
    return kExchangeDone;
}

// The two consoles leave their course screens apart when one of them runs
// behind the console's pace, so the first block may find nobody at the other
// end: it is tried again the next frame while the cable still has a console
// at its other end, LINK_EXCHANGE_TRIES tries in all. Before the next try the
// writer's port is reset, so that a byte still held for the absent reader
// goes and the block starts whole. Once anything has moved, a short block is
// an error.
ExchangeResult ExchangeOrWait() {
    const bool may_wait =
        g_port->peer_linked && g_port->peer_linked() && g_exchange_tries < LINK_EXCHANGE_TRIES - 1;
    const ExchangeResult r = ExchangeSettings(may_wait);
    if (r != kExchangeNotYet) return r;
    if (g_exchange_tries++ == 0) NUBO_LOGI("link battle: waiting for the other console at the settings exchange");
    if (LocalSide() == 1) Comb(2, 0, 0);
    return r;
}

// ---- The link screens ----

void MessageScreen(bool error) {
    const int32_t region = region_id == 1 ? 1 : 0;
    switch (job_arg) {
    default:
    case 0:
        SetDispMask(0);
        setup_screen_env(0, 0, 0, kTwoFields);
        vsync_target = VSYNC_TARGET_MENU;
        ModeFrame = 0;
        if (error) {
            sound_fade(0, 0);
            vibration_off_all();
        }
        job_arg = 1;
        return;
    case 1:
        SetDispMask(1);
        job_arg = 2;
        return;
    case 2: {
        ModeFrame++;
        if (error) SetLines(kLinesDown);
        const int32_t y = kMessageY[region];
        const char *title = error ? "LINK ERROR!" : "LINK BATTLE END";
        const char *prompt = error ? "PRESS START!" : "PRESS START";
        prim_cursor = (uint8_t *)add_text(cur_ot, prim_cursor, kMessageX, y, title, kMessageClut, kMessageSpacing, 0);
        prim_cursor = (uint8_t *)add_text(cur_ot, prim_cursor, kMessageX, y + kMessageLineStep, prompt, kMessageClut,
                                          kMessageSpacing, 0);
        if (error)
            prim_cursor = ErrorTile(cur_ot + OT_FIRST, prim_cursor, kScreenHeight[region], kErrorRed);
        if (pad_records[0].edges[kEdgeConfirmOrStart] || ModeFrame >= kMessageFrames[video_60hz ? 1 : 0]) {
            screen_fade = kMessageFade;
            job_arg = 3;
        }
        return;
    }
    case 3: {
        screen_fade--;
        const int32_t step = kMessageFade - screen_fade;
        prim_cursor = (uint8_t *)add_screen_fade(cur_ot, step * 8, kFadePage);
        if (error)
            prim_cursor = ErrorTile(&cur_frame->ot[1][OT_FIRST], prim_cursor, kScreenHeight[region], step * 4);
        if (screen_fade <= 0) SetJob(1, 3, 0);
        return;
    }
    }
}

} // namespace

extern "C" {

const LinkPortOps *link_set_port(const LinkPortOps *ops) {
    const LinkPortOps *before = g_port;
    g_port = ops ? ops : &link_port_runtime;
    return before;
}

int32_t update_link_state(int32_t a) {
    const int32_t s = PeerLines();
    const bool answers = s == kPeerAnswers;
    switch (link_state_word) {
    case LINK_STATE_START:
        SetLines(kLineCall);
        if (Comb(3, 1, 0) != 0) { // the other side already calls: this console is side 0
            if (a != 0)
                link_state_word = LINK_STATE_CONNECTED;
            else
                BecomeSideZero();
        } else if (a != 0) {
            link_state_word = answers ? LINK_STATE_CONNECTED : LINK_STATE_WAITING;
        } else {
            link_side = 1;
            LinkEntryState[0] = LINK_ENTRY_ACCEPTED;
            link_state_word = LINK_STATE_WAITING;
        }
        return 0;
    case LINK_STATE_WAITING:
        if (s == kPeerGone || (s == kPeerEnded && a == 0)) return Broken();
        // Both consoles called in the same moment and each took side 1; the
        // one that gives way becomes side 0, as if the other's call had
        // reached it first. (Two sides 1 would both write first in the
        // settings exchange and wait for each other.)
        if (a == 0 && link_side == 1 && g_port->calls_crossed && g_port->calls_crossed()) {
            NUBO_LOGI("link battle: the calls crossed; this console gives way and becomes side 0");
            BecomeSideZero();
            return 0;
        }
        if (s == kPeerCalls) {
            link_wait_counter = kSideOneWait;
            link_state_word = LINK_STATE_CONNECTED;
        }
        return 0;
    case LINK_STATE_CONNECTED:
        SetLines(kLineAnswer);
        if (a != 0) return s == kPeerGone ? Broken() : 0;
        if (link_wait_counter > 0) {
            link_wait_counter--;
            return 0;
        }
        LobbyEntries();
        if (s == kPeerGone || s == kPeerEnded) return Broken();
        if (CountDownTime() <= 1) {
            link_state_word = LINK_STATE_TIMED_OUT;
            SetLines(kLineCall);
        } else if (LinkEntryState[3 - 2 * LocalSide()] != LINK_ENTRY_ACCEPTING) {
            link_state_word = LINK_STATE_CLOSING;
            SetLines(kLineCall);
        }
        return 0;
    case LINK_STATE_CLOSING:
        if (a == 0) {
            if (RaceTimeRemaining > 0) RaceTimeRemaining--;
            if (s == kPeerGone || s == kPeerEnded) return Broken();
            if (answers) return 0;
            link_state_word = LINK_STATE_START;
            return 1;
        }
        if (s == kPeerGone) return Broken();
        return answers ? 0 : Answered(a);
    case LINK_STATE_TIMED_OUT:
        return Answered(a);
    case LINK_STATE_SHORT_WAIT:
        if (link_wait_counter > 0) {
            SetLines(kLineCall);
            link_wait_counter--;
            if (answers) link_wait_counter = 0;
        }
        if (link_wait_counter <= 0) link_state_word = LINK_STATE_CONNECTED;
        return 0;
    case LINK_STATE_BROKEN:
        return -1;
    default:
        return 0;
    }
}

void comb_link_start(void) {
    if (link_state_word != LINK_STATE_CONNECTED) return;
    link_state_word = LINK_STATE_CLOSING;
    SetLines(kLineCall);
}

int32_t exit_to_link_end(void) {
    if (link_state_word != LINK_STATE_BROKEN) return 0;
    SetLines(kLinesDown);
    SetJob(1, 45, 0);
    return 1;
}

int32_t link_read_check(int32_t, int32_t polls) { return polls < LINK_READ_CHECK_LIMIT ? 1 : 0; }

int32_t link_first_block_check(int32_t, int32_t polls) { return polls < LINK_FIRST_BLOCK_CHECK_LIMIT ? 1 : 0; }

void link_open(void) {
    if (link_write_handle >= 0 || link_read_handle >= 0) link_close(); // a session left open before
    Comb(1, 3, LINK_BAUD);
    Comb(1, 4, 1);
    link_write_handle = g_port->open("sio:", kSioWrite);
    link_read_handle = g_port->open("sio:", kSioRead);
    // The port's (4, 0) call cannot carry a routine's address here.
    g_port->set_read_check(link_read_check);
    Comb(2, 0, 0);
}

int32_t link_transfer(void *mine, void *theirs, int32_t size, int32_t both) {
    if (size < 0 || (size > 0 && (!mine || !theirs))) return -1;
    // Side 1 sends first and side 0 receives first, so the two consoles
    // meet: a block goes from side 1's `theirs` to side 0's `theirs`, and
    // with `both` one comes back from side 0's `mine` to side 1's `mine`.
    // A short transfer ends the exchange: the other side has gone.
    if (LocalSide() == 1) {
        if (g_port->write(link_write_handle, theirs, size) != size) return -1;
        if (both && g_port->read(link_read_handle, mine, size) != size) return -1;
    } else {
        if (g_port->read(link_read_handle, theirs, size) != size) return -1;
        if (both && g_port->write(link_write_handle, mine, size) != size) return -1;
    }
    return 0;
}

int32_t link_poll(void) {
    const int32_t s = PeerLines();
    if (s == kPeerGone || s == kPeerEnded) {
        link_state_word = LINK_STATE_BROKEN;
        return -1;
    }
    if (s == kPeerAnswers) {
        link_state_word = LINK_STATE_WAITING;
        return 0;
    }
    return link_state_word == LINK_STATE_CLOSING ? 1 : 0;
}

int32_t link_peer_present(void) { return !g_port->peer_linked || g_port->peer_linked() ? 1 : 0; }

int32_t link_cable_present(void) { return (Comb(0, 0, 0) & 0x80) ? 1 : 0; }

void link_signal_on(void) { Comb(1, 1, 1); }

void link_close(void) {
    Comb(2, 3, 0);
    Comb(2, 0, 0);
    if (link_write_handle >= 0) g_port->close(link_write_handle);
    if (link_read_handle >= 0) g_port->close(link_read_handle);
    link_write_handle = link_read_handle = -1;
    Comb(4, 0, 0);
}

// Job 1.29: the lobby's set-up.
void link_lobby_init(void) {
    SetDispMask(0);
    setup_screen_env(0, 0, 0, kTwoFields);
    static const uint8_t kFirstEntries[4] = {LINK_ENTRY_ACCEPTED, LINK_ENTRY_ACCEPTING, LINK_ENTRY_ACCEPTED,
                                             LINK_ENTRY_ACCEPTING};
    memcpy(LinkEntryState, kFirstEntries, sizeof LinkEntryState);
    clear_screen_state();
    vsync_target = VSYNC_TARGET_MENU;
    RaceTimeRemaining = video_60hz ? LINK_LOBBY_FRAMES_60HZ : LINK_LOBBY_FRAMES_50HZ;
    ModeFrame = 0;
    link_state_word = LINK_STATE_START;
    // Both of the other side's lines up: it is not in a lobby (its battle ended).
    const bool ended = (Comb(0, 0, 0) & (kStatusDsr | kStatusCts)) == (kStatusDsr | kStatusCts);
    SetJob(1, ended ? 3 : 30, 0);
}

// Job 1.30: the lobby, every frame.
void link_lobby(void) {
    ModeFrame++;
    exit_to_link_end();
    if (update_link_state(0) == 1) {
        load_script = kLobbyLoadScript;
        SetJob(1, 35, 0);
    }
    if (link_side >= 0) draw_lobby_text(link_side);
    const int32_t grown = ModeFrame >= 32 ? 256 : ModeFrame * 8; // 256ths of the lines' length
    for (const int32_t y : kLobbyLineY[region_id == 1 ? 1 : 0])
        prim_cursor = (uint8_t *)add_partial_line(cur_ot, kLobbyLineFrom, y, kLobbyLineTo, y, grown, 1,
                                                  kLobbyLineGrey, kLobbyLineGrey, kLobbyLineGrey, -1);
    set_menu_guide(1, 1, 1);
    update_ui_frame(kLinkFrameFlags);
}

// Job 1.41: the settings exchange, by the link state word.
void link_session_exchange(void) {
    switch (link_state_word) {
    case LINK_STATE_START:
        SetDispMask(0);
        link_open();
        Comb(3, 0, 0);
        Comb(5, 0, 0);
        Comb(3, 0, 0);
        g_exchange_tries = 0;
        NUBO_LOGI("link battle: the settings exchange as side %d", (int)LocalSide());
        link_state_word = LINK_STATE_WAITING;
        return;
    case LINK_STATE_WAITING:
        switch (ExchangeOrWait()) {
        case kExchangeNotYet: return;
        case kExchangeFailed: link_state_word = LINK_STATE_CLOSING; return;
        case kExchangeDone: break;
        }
        link_state_word = LINK_STATE_CONNECTED;
        link_close();
        SetDispMask(1);
        return;
    case LINK_STATE_CONNECTED:
        Comb(3, 0, 0);
        // The race's load script ends in the race set-up, which leaves the
        // loading job's next job as it finds it: the race job goes there.
        load_script = kRaceLoadScript;
        setup_next_job = kLinkRaceJob;
        SetJob(1, 35, 0);
        return;
    default:
        link_close();
        SetDispMask(1);
        SetJob(1, 44, 0);
        return;
    }
}

// Job 1.44: "LINK ERROR!".
void link_error_screen(void) { MessageScreen(true); }

// Job 1.45: "LINK BATTLE END".
void link_end_screen(void) { MessageScreen(false); }

}
