// A copy of the game around its link battle, for the test that runs two side
// by side over the link cable on loopback: the preferences (KV7_CONFIG_HOME)
// say whether this copy hosts or joins. The game runs headless on the wall
// clock; the driver paces its frames at 50 a second, as a console would.
//
//   link_game_driver first [course N]   raises its answer line, waits for the
//        other copy's, enters the lobby (so it becomes side 1), lets its
//        second player enter, then runs the settings exchange
//   link_game_driver second             waits until the first copy calls,
//        enters the lobby (side 0), lets its second player decline, then the
//        exchange
//   link_game_driver together AT_MS      waits for the other copy's answer
//        line, then enters the lobby at the wall-clock time AT_MS (ms since
//        the epoch), as the other copy does: both call in the same moment;
//        the side it becomes lets its second player enter (side 1) or
//        decline (side 0), then the exchange
//   link_game_driver exchange SIDE [LATE_MS [TIMES]]   once the other copy's
//        answer line is up, straight into the exchange as SIDE (LATE_MS
//        later); TIMES exchanges in a row, LATE_MS apart, stopping at the
//        first that fails; after them (with TIMES) the bytes the link carried
//        each way
//   link_game_driver idle MS            connects, answers and does nothing
//   link_game_driver gone MS            as idle, without the game's start
//   link_game_driver race SIDE STEPS    opens the race session and runs a
//        minimal race frame (receive, step when new data came, send, retry,
//        check) until STEPS steps are done; prints the steps and a digest of
//        the pairs of control records each step used, or the link error
//
// Each copy prints its side, the job the exchange left for, and the settings
// it holds afterwards; the log lines go to standard error.
#include <SDL3/SDL.h>
#include <stdio.h>
#include <time.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "frontend/link_setup.h"
#include "frontend/prefs.h"
#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/modes/serial_link/serial_link_session.h"
#include "game/race/controls.h"
#include "game/race/link_battle.h"
#include "game/race/race_control.h"
#include "game/ui/selection_rows.h"
#include "game_harness.h"
#include "nubo/host_os.h"
#include "nubo/libcomb.h"
#include "nubo/link_net.h"

namespace {

uint64_t g_deadline_us;
bool g_pace_fields;

// Sleeps until the next tick, `period_us` apart, of the clock `next_us` keeps.
void WaitForTick(uint64_t *next_us, uint64_t period_us) {
    const uint64_t now = Nubo_OsNowUs();
    if (*next_us == 0 || now > *next_us + 100000) *next_us = now; // a late host: start counting again
    *next_us += period_us;
    if (*next_us > now) SDL_DelayNS((*next_us - now) * 1000);
}

} // namespace

// The race role runs the bare runtime, without the game's start, and there a
// field wait returns at once: the race session's waits for the other copy
// (bounded on the kernel's clock, here the wall clock) would spin. There each
// field wait lasts until the next 2 ms tick instead.
extern "C" int32_t __real_VSync(int32_t mode);
extern "C" int32_t __wrap_VSync(int32_t mode) {
    static uint64_t next_us;
    if (g_pace_fields && mode == 0) WaitForTick(&next_us, 2000);
    return __real_VSync(mode);
}

namespace {

bool Late() { return Nubo_OsNowUs() > g_deadline_us; }

// The link error screen's job (1.44) is the current job.
bool InLinkError() { return ((job_mode << 8) | job_state) == job_link_error; }

// One frame of the game, then a wait for the next 20 ms tick.
void Frame() {
    static uint64_t next_us;
    kvgame::Frames(1);
    WaitForTick(&next_us, 20000);
}

int32_t Status() { return psx_comb_control(0, 0, 0); }

// Waits for the other copy's lines (status & mask == want), polling the port.
bool WaitForLines(int32_t mask, int32_t want) {
    while ((Status() & mask) != want) {
        if (Late()) return false;
        SDL_Delay(2);
    }
    return true;
}

// This copy's settings, by the side it became; the other side's names are
// "NOBODY" until the exchange brings them.
void PutSettings(int side, int course) {
    const int first = side == 1 ? 0 : 2;
    for (int i = 0; i < 2; ++i) {
        memset(name_slots[2 - first + i], 0, sizeof name_slots[0]);
        strcpy(name_slots[2 - first + i], "NOBODY");
    }
    const char *names[2][2] = {{"JOIN", "PLAYER 4"}, {"HOST", "PLAYER 2"}};
    const uint8_t rows[2][2][4] = {{{2, 3, 39, 1}, {0, 1, 5, 0}}, {{1, 2, 17, 0}, {3, 0, 0, 1}}};
    const int16_t choices[2][2][2] = {{{1, 2}, {0, 0}}, {{0, 1}, {16, 26}}};
    for (int i = 0; i < 2; ++i) {
        memset(name_slots[first + i], 0, sizeof name_slots[0]);
        strcpy(name_slots[first + i], names[side][i]);
        memcpy(SelectionRows[first + i], rows[side][i], 4);
        memcpy(PlayerCourseChoices[first + i], choices[side][i], sizeof PlayerCourseChoices[0]);
    }
    CourseIndex = (int16_t)course;
    ReverseCourse = side == 1 ? 1 : 0;
    NumLaps = side == 1 ? 10 : 3;
}

void PrintSettings() {
    std::string out = "entries";
    for (const uint8_t e : LinkEntryState) out += " " + std::to_string(e);
    out += "; names";
    for (const auto &n : name_slots) out += " " + std::string(n, strnlen(n, sizeof n));
    out += "; rows";
    for (int r = 0; r < 4; ++r)
        for (int b = 0; b < 4; ++b) out += " " + std::to_string(SelectionRows[r][b]);
    out += "; choices";
    for (const auto &c : PlayerCourseChoices) out += " " + std::to_string(c[0]) + "/" + std::to_string(c[1]);
    printf("%s; course %d reverse %d laps %d\n", out.c_str(), CourseIndex, ReverseCourse, (int)NumLaps);
}

// The lobby, from its set-up until it leaves; pad 1's key once this console's
// second player may enter (key 0: by the side it became, side 1 enters and
// side 0 declines).
bool Lobby(uint32_t key_edge, int edge) {
    job_mode = 1;
    job_state = 29;
    job_arg = 0;
    bool pressed = false;
    while (job_mode == 1 && (job_state == 29 || job_state == 30)) {
        if (Late()) return false;
        Frame();
        if (!pressed && link_state_word == LINK_STATE_CONNECTED && link_wait_counter <= 0) {
            if (key_edge == 0) {
                key_edge = link_side == 0 ? PAD_CROSS : PAD_CIRCLE;
                edge = link_side == 0 ? 1 : 0;
            }
            pad_records[1].edges[edge] = key_edge;
            pressed = true;
        }
    }
    printf("lobby: side %d, job %u.%u\n", link_side, job_mode, job_state);
    if (job_mode != 1 || job_state != 35) return false;
    // The hub and the link screens hold the lines a while before the exchange.
    for (int i = 0; i < 10; ++i) Frame();
    return true;
}

void Exchange() {
    link_state_word = LINK_STATE_START;
    job_mode = 1;
    job_state = 41;
    job_arg = 0;
    while (job_mode == 1 && job_state == 41 && !Late()) Frame();
    printf("exchange: side %d, job %u.%u, load script %u, next job %u\n", link_side, job_mode, job_state, load_script,
           setup_next_job);
    PrintSettings();
}

// The race session with a minimal race frame: a step is simulated only when
// the frame's ring slot is new, with this side's records sent last time and
// the other side's from the slot; the digest runs over the first `steps`
// pairs in the order side 1's cars, side 0's cars, so both copies must agree.
// Each frame first waits (a while at most) for the other copy's packet, so
// the copies keep pace however the host schedules them.
int Race(int side, int steps) {
    g_pace_fields = true;
    link_side = (int16_t)side;
    race_phase = 2;
    job_mode = 1;
    job_state = 26; // the link race
    psx_comb_control(1, 1, 2); // request-to-send up, as the link screens leave it
    while ((Status() & 0x180) == 0) { // the other copy shows a line
        if (Late()) {
            fprintf(stderr, "the other copy never showed a line\n");
            return 5;
        }
        SDL_Delay(2);
    }
    serial_link_sio_open();
    serial_link_session_start(LINK_SESSION_BAUD);
    // The first read opens at once, with its port reset, and the first packet
    // goes out only after a wait: so both copies' reads are open before
    // either sends, and no reset drops part of a packet on its way in. The
    // handshakes of two copies end within a field of each other; when both
    // waited first and reset after, as they once did, one copy's reset could
    // fall on the other's first packet and cut it, and every packet after it
    // came in misaligned (a checksum error). A loaded machine (sanitizer
    // builds, a full test run) needs the longer wait.
    serial_link_poll_packet();
    SDL_Delay(400);
    uint64_t digest = 1469598103934665603ull;
    int done = 0, frames = 0, extra = 0;
    while (!InLinkError() && extra < 4 && !Late()) {
        ++frames;
        if (done < steps) {
            const uint64_t until = Nubo_OsNowUs() + 200000;
            while (_comb_control(0, 6, 1) && Nubo_OsNowUs() < until) SDL_Delay(1);
        } else {
            ++extra; // a few frames more, so the other copy gets its last packets
            SDL_Delay(20);
        }
        serial_link_receive_step();
        if (link_session.link_rx_slot != link_session.link_rx_prev_slot) {
            if (done < steps) {
                const car_control *first = side == 1 ? link_own_controls : link_peer_controls;
                const car_control *second = side == 1 ? link_peer_controls : link_own_controls;
                uint8_t bytes[16];
                memcpy(bytes, first, 8);
                memcpy(bytes + 8, second, 8);
                for (const uint8_t b : bytes) digest = (digest ^ b) * 1099511628211ull;
            }
            ++done;
            for (int car = 0; car < 2; ++car)
                link_out_controls[car] = car_control{(int8_t)(done * 3 + car), (uint8_t)done, (uint8_t)(side * 2 + car),
                                                     (uint8_t)(done >> 8)};
            link_session.link_rx_prev_slot = link_session.link_rx_slot;
        }
        serial_link_send_step();
        serial_link_send_step();
        if (link_session.link_checksum_error) {
            const uint8_t *b = (const uint8_t *)&link_session.link_rx_packet;
            fprintf(stderr, "bad packet at frame %d:", frames);
            for (int i = 0; i < 12; ++i) fprintf(stderr, " %02x", b[i]);
            fprintf(stderr, "\n");
        }
        serial_link_check_errors();
    }
    if (!InLinkError()) serial_link_session_close();
    printf("race: side %d, steps %d, pairs %016llx, job %u.%u\n", side, done < steps ? done : steps,
           done < steps ? 0ull : (unsigned long long)digest, job_mode, job_state);
    fprintf(stderr, "race: %d frames, %d steps, checksum error %d, serial errors %d\n", frames, done,
            link_session.link_checksum_error, link_session.link_error_events);
    return InLinkError() ? 1 : 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr,
                "usage: %s first [course N] | second | together AT_MS | exchange SIDE [LATE_MS] | idle MS | gone MS | "
                "race SIDE STEPS\n",
                argv[0]);
        return 2;
    }
    const std::string role = argv[1];
    int course = 7;
    if (role == "first" && argc == 4 && strcmp(argv[2], "course") == 0) course = atoi(argv[3]);

    preferences record;
    if (!prefs_load(&record)) return 4;
    link_setup(&record, 0, "European PAL release");
    g_deadline_us = Nubo_OsNowUs() + 15000000;
    char text[256];
    while (Nubo_LinkGetStatusText(text, sizeof text) != LINK_STATUS_CONNECTED) {
        if (Late()) {
            fprintf(stderr, "no link: %s\n", text);
            return 3;
        }
        SDL_Delay(10);
    }

    if (role == "race" || role == "gone") {
        AddCOMB(); // the race session needs only the runtime, not the game's start
    } else {
        kvgame::SetRelease(0, 0);
        kvgame::Start();
    }
    psx_comb_control(1, 1, 1); // this copy answers, as the main menu does
    // A bound for a run that is stuck; on a loaded machine the game's own
    // waits, counted in frames, take far longer than at the console's pace
    // (a sanitized copy on two busy cores needs more than 45 seconds for an
    // exchange over a delayed link).
    g_deadline_us = Nubo_OsNowUs() + 120000000;

    if (role == "idle" || role == "gone") {
        const uint64_t until = Nubo_OsNowUs() + (uint64_t)atoi(argc > 2 ? argv[2] : "0") * 1000;
        while (Nubo_OsNowUs() < until) SDL_Delay(5);
        printf("idle\n");
        return 0;
    }
    if (role == "race") return Race(argc > 2 ? atoi(argv[2]) : 1, argc > 3 ? atoi(argv[3]) : 300);
    if (role == "exchange") {
        link_side = (int16_t)(argc > 2 ? atoi(argv[2]) : 1);
        PutSettings(link_side == 0 ? 0 : 1, link_side == 0 ? 3 : course);
        // In the game both consoles hold their lines steady from the lobby
        // on, so nothing but the other's reads moves them during the
        // exchange. Here each copy raises its line only after its own start:
        // a copy whose start took longer would raise it while the other
        // already waits for the first block's acknowledgement, which is
        // that very line turning over.
        if (!WaitForLines(0x080, 0x080)) {
            fprintf(stderr, "the other copy never showed its line\n");
            return 5;
        }
        const Uint32 late_ms = argc > 3 ? (Uint32)atoi(argv[3]) : 0;
        const int times = argc > 4 ? atoi(argv[4]) : 1;
        for (int i = 0; i < times; ++i) {
            // The course screen hands over to the exchange with the call line
            // up, and a copy on a busy machine comes some time later (the
            // first exchange starts once the other copy's answer line shows).
            if (i > 0) psx_comb_control(1, 1, 2);
            SDL_Delay(late_ms);
            // Each exchange starts from this copy's own settings.
            if (i > 0) PutSettings(link_side == 0 ? 0 : 1, link_side == 0 ? 3 : course);
            g_deadline_us = Nubo_OsNowUs() + 120000000;
            Exchange();
            if (job_state != 35) return 1;
        }
        // Every byte the link carried was a byte of a block: none went
        // twice, none went to a port that threw it away.
        int32_t sent = 0, received = 0;
        Nubo_LinkGetStats(nullptr, &sent, &received);
        if (argc > 4) printf("link bytes: sent %d, received %d\n", (int)sent, (int)received);
        return 0;
    }
    if (role == "together") {
        if (!WaitForLines(0x080, 0x080)) {
            fprintf(stderr, "the other copy never showed its line\n");
            return 5;
        }
        const long long at_ms = argc > 2 ? atoll(argv[2]) : 0;
        for (;;) {
            timespec now;
            clock_gettime(CLOCK_REALTIME, &now);
            const long long now_ms = (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
            if (now_ms >= at_ms) break;
            SDL_Delay((Uint32)(at_ms - now_ms > 50 ? 50 : at_ms - now_ms));
        }
        if (!Lobby(0, 0)) return 6;
        // The slow link that made the calls cross is no longer wanted: the
        // exchange's transfers are bounded by the console's own short waits.
        Nubo_LinkSetDelay(0);
        // What was sent before still arrives that late: the exchange starts once it is through.
        const char *delay = getenv("KV7_LINK_DELAY");
        SDL_Delay((Uint32)(delay ? atoi(delay) : 0) + 500);
        PutSettings(link_side == 0 ? 0 : 1, link_side == 0 ? 3 : course);
        Exchange();
        return job_state == 35 ? 0 : 1;
    }
    const bool first = role == "first";
    // The first copy enters once the other answers; the second once the first calls.
    if (!(first ? WaitForLines(0x080, 0x080) : WaitForLines(0x180, 0x100))) {
        fprintf(stderr, "the other copy never showed its line\n");
        return 5;
    }
    if (!Lobby(first ? PAD_CIRCLE : PAD_CROSS, first ? 0 : 1)) return 6;
    PutSettings(link_side == 0 ? 0 : 1, link_side == 0 ? 3 : course);
    Exchange();
    return job_state == 35 ? 0 : 1;
}
