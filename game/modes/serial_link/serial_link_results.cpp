// The link battle's race start and its result screen: the finishing order and
// win counts kept over the battles of one visit to the module, the winner's
// lines, and the two ways on (a new choice of cars and course, once the
// other console has chosen it too, or the main menu).
#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/loaders.h"
#include "game/core/work_memory.h"
#include "game/modes/mode_menu.h"
#include "game/modes/mode_race.h"
#include "game/modes/modes.h"
#include "game/modes/serial_link/serial_link_race.h"
#include "nubo/nubo_log.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/link_battle.h"
#include "game/race/race_control.h"
#include "game/race/race_laps.h"
#include "game/race/race_setup.h"
#include "game/saves/number_format.h"
#include "game/saves/save_data.h"
#include "game/sound/sound.h"
#include "game/ui/menu_cursor.h"
#include "game/ui/menu_frame.h"
#include "game/ui/message_line.h"
#include "game/ui/prim2d.h"
#include "game/ui/race_signals.h"
#include "game/ui/screen_setups.h"

using namespace mode_menu;

namespace {

constexpr uint16_t kJobMainMenu = 0x0103;     // 1.3
constexpr uint16_t kJobRace = 0x011A;         // 1.26
constexpr uint16_t kJobCar = 0x013C;          // 1.60
constexpr int32_t kResultFrame = 0x1000C;

constexpr int32_t kRows = 11;                 // lines a page
constexpr int32_t kLeftRows = 11;             // 11..21: the empty page of a race left from the pause
constexpr int32_t kMenuRows = 33;             // 33..43: the menu page
constexpr int32_t kNoText = -1;
// Lines 0..10 and 33..43 (text id: low byte the text, high byte the fill-in).
constexpr int32_t kFirstPage[kRows] = {0x1E16, 0, kNoText, 3, 25, 25, kNoText, 0x1219, 0x1319, 0x1419, 0x1519};
constexpr int32_t kMenuPage[kRows] = {0x1E16, 17, 0x1E16, 0x1E16, kNoText, kNoText, 7, 9, kNoText, 0x1E16, kNoText};

constexpr int32_t kRevealLine = 3, kRevealSteps = 15;
constexpr int32_t kWinnerLine = 4, kWonLine = 5, kRankLine = 7;
constexpr int32_t kWaitLine = 38, kMenuFirst = 39, kMenuItems = 2, kMenuRevealSteps = 16;
constexpr int32_t kShownLetters = 9;          // the letters of a name the lines show
constexpr int32_t kNameBytes = 12;
// Columns within a line. A name always fills nine, so on the winner's line it takes 1..9 and "WON
// !!!" starts at 10; on a rank line it takes 5..13, "WIN " takes 14..17 and the count starts at
// 18.
constexpr int32_t kWonNameAt = 1, kWonAt = 10, kRankNameAt = 5, kWinAt = 14, kCountAt = 18;
constexpr int32_t kFrameRestart = 0x7FFFFFF, kFrameAfterRestart = 3;
constexpr int32_t kEdgeConfirm = 0;

void PutString(int32_t n, int32_t at, const char *text) { PutText(n, at, text, (int32_t)strlen(text)); }
// A car's name: at most nine letters of its 12 bytes, padded with blanks.
void PutName(int32_t n, int32_t at, int32_t car) {
    const char *name = name_slots[car & 3];
    // Holds no terminating zero; the length goes to PutText separately.
    char shown[kShownLetters];
    int32_t k = 0;
    for (; k < kShownLetters && k < kNameBytes && name[k] != 0; ++k) shown[k] = name[k];
    for (; k < kShownLetters; ++k) shown[k] = ' ';
    PutText(n, at, shown, kShownLetters);
}

// The number of rank lines to fill, held to 2..4 whatever LinkPlayerCount says.
int32_t Cars() {
    const int32_t n = LinkPlayerCount;
    return n < 2 ? 2 : n > LINK_CARS ? LINK_CARS : n;
}

void WinnerLines() {
    const SerialLinkRace &r = serial_link_race;
    // The mask keeps the index inside the four-entry arrays even if the stored order is damaged.
    // Car 0 is shown as player 1.
    const int32_t winner = r.finish_order[0] & 3;
    const char number[2] = {(char)('1' + winner), 0};
    PutString(kWinnerLine, 0, "*PLAYER ");
    PutString(kWinnerLine, 8, number);
    PutName(kWonLine, kWonNameAt, winner);
    PutString(kWonLine, kWonAt, "WON !!!");
    for (int32_t place = 0; place < LINK_CARS; ++place) {
        const int32_t line = kRankLine + place;
        if (place >= Cars()) {
            if (message_line *l = Row(line)) l->mode = -1;
            continue;
        }
        const int32_t car = r.finish_order[place] & 3;
        PutName(line, kRankNameAt, car);
        PutString(line, kWinAt, "WIN ");
        char count[4] = {0};
        int32_t wins = r.wins[car];
        // Corrects only the local copy; the stored count stays as it is. The limit of 99 also
        // keeps the number within the two letters put on the line.
        if (wins < 0 || wins > LINK_MOST_WINS) wins = LINK_MOST_WINS;
        fmt_number(count, wins, 1);
        PutText(line, kCountAt, count, 2);
    }
}

} // namespace

extern "C" void serial_link_enter_race(void) {
    sound_all_off();
    race_init_with_next_job();
    enter_job(kJobRace);
    prim_cursor = (uint8_t *)add_screen_fade(&cur_frame->ot[0][0], 255, FADE_DARKEN);
}

// Lays out the three pages of lines, then books the race just ended. Call it once per race: each
// call with TotalRaceTime at 0 or above adds a win to the winner.
extern "C" void serial_link_race_rows(void) {
    SerialLinkRace &r = serial_link_race;
    cd_read_ptr += init_msg_lines(cd_read_ptr);
    for (int32_t n = 0; n < kRows; ++n) set_message_line(n, n, 0, 0, kFirstPage[n]);
    for (int32_t n = 0; n < kRows; ++n) set_message_line(kLeftRows + n, n, 0, 0, kNoText);
    for (int32_t n = 0; n < kRows; ++n) set_message_line(kMenuRows + n, n, 2, 0, kMenuPage[n]);
    r.result_cursor = 0;
    if (TotalRaceTime >= 0) {
        // Places outside 0..3 (a damaged store) leave the order as it was.
        const int32_t cars = NumCars < (int32_t)LINK_CARS ? (int32_t)NumCars : (int32_t)LINK_CARS;
        // Turns the car-to-place store into a place-to-car order. Places {2, 0, 1, 3} give the
        // order {1, 2, 0, 3}: car 1 won and car 0 came third. With fewer than four cars, the later
        // entries keep their old values.
        for (int32_t i = 0; i < cars; ++i) {
            const int32_t place = r.places[i];
            if (place >= 0 && place < LINK_CARS) r.finish_order[place] = (int16_t)i;
        }
        const int32_t winner = r.finish_order[0] & 3;
        // A count out of range becomes 99 first, so the next line leaves it alone; 98 still goes
        // up to 99 and then stays there.
        if (r.wins[winner] < 0 || r.wins[winner] > LINK_MOST_WINS) r.wins[winner] = LINK_MOST_WINS;
        if (r.wins[winner] < LINK_MOST_WINS) ++r.wins[winner];
        // Both consoles raced the same race: the log shows they agree.
        NUBO_LOG(NUBO_LOG_INFO, "link battle: finishing order %d %d %d %d, wins %d %d %d %d", r.finish_order[0],
                 r.finish_order[1], r.finish_order[2], r.finish_order[3], r.wins[0], r.wins[1], r.wins[2],
                 r.wins[3]);
    }
    link_state_word = LINK_STATE_START;
    set_menu_guide(0, 1, 0);
}

// Runs one frame of the result screen, with job_arg as its state: 0 shows the result, 3 the menu,
// 5 waits for the other console and fades, 6 fades to the main menu, 8 loads and goes on to the
// car choice.
extern "C" void serial_link_update_result(void) {
    SerialLinkRace &r = serial_link_race;
    ++ModeFrame;
    if (exit_to_link_end()) return;
    // Stepped on every frame that gets this far, whatever the state; only state 5 uses the answer.
    const int32_t answer = update_link_state(2);
    if (ModeFrame > kFrameRestart) ModeFrame = kFrameAfterRestart;
    const bool left = TotalRaceTime == -1;
    // The first line of the page to animate; -1 animates none, as in state 6.
    int32_t animate = -1;
    switch (job_arg) {
    case 0:
        if (left) {
            animate = kLeftRows;
            // A race that was left has no result to confirm, so the menu follows by itself once
            // the empty page's first line is past state 1.
            if (RowState(kLeftRows) > 1) job_arg = 3;
            break;
        }
        animate = 0;
        WinnerLines();
        // The confirm button counts only after more than 15 letters of this line are out.
        if (RowLetters(kRevealLine) > kRevealSteps) {
            set_menu_guide(1, 1, 0);
            if (pad_records[0].edges[kEdgeConfirm]) {
                set_menu_guide(0, 1, 0);
                job_arg = 3;
            }
        }
        break;
    case 3:
        animate = kMenuRows;
        if (RowLetters(kMenuFirst) <= kMenuRevealSteps) break;
        set_menu_guide(1, 1, 0);
        menu_cursor_input(0, CURSOR_WORD, &r.result_cursor, kMenuItems, 0);
        // The cursor picks the next state below, so it must be 0 or 1 before it is used.
        if (r.result_cursor < 0 || r.result_cursor >= kMenuItems) r.result_cursor = 0;
        for (int32_t k = 0; k < kMenuItems; ++k) {
            const int32_t current = k == r.result_cursor ? 1 : 0;
            set_message_line_style(kMenuFirst + k, current, current);
        }
        if (pad_records[0].edges[kEdgeConfirm]) {
            play_se(1);
            reset_job_counters();
            init_memory_pools();
            // State 5 also reads this full value as the sign that its fade has not begun.
            screen_fade = kScreenFadeFrames;
            // Item 0 leads to state 5, item 1 to state 6.
            job_arg = (uint16_t)(5 + r.result_cursor);
            comb_link_start();
            set_menu_guide(0, 1, 0);
        }
        break;
    case 5:
        animate = kMenuRows;
        // Holds only until the first fade step. After that screen_fade is below its full value, so
        // a later answer of 0 cannot stop the fade.
        if (answer == 0 && screen_fade == kScreenFadeFrames) {
            PutString(kWaitLine, 0, "*PLEASE WAIT! ");
            break;
        }
        screen_fade = (int16_t)(screen_fade - 2);
        LeaveFade();
        // Steps of two can pass zero from an odd value, so the test is for less than 1.
        if (screen_fade < 1) job_arg = 8;
        break;
    case 6:
        --screen_fade;
        LeaveFade();
        if (screen_fade < 1) enter_job(kJobMainMenu);
        break;
    case 8:
        // Called again each frame until it returns 1; this state returns before any of the drawing
        // below.
        if (load_results() == 1) {
            seq_start(0);
            link_state_word = LINK_STATE_START;
            serial_link_items(link_side == 0 ? 2 : 0);
            enter_job(kJobCar);
        }
        return;
    default: break;
    }
    update_ui_frame(kResultFrame);
    draw_result_title(ModeFrame);
    if (animate >= 0) Animate(animate, animate + kRows - 1);
    const int32_t a = RowState(0), b = RowState(kLeftRows);
    if ((a >= 3 && a <= 7) || (b >= 3 && b <= 7)) draw_result_backdrop();
}
