// Message lines (see the header): the table of message texts and their
// fill-ins (digits, places, race times and the rows of the record tables),
// the style of a chosen line, and the animation that glows a row in, reveals
// its letters one by one and lets them blink, wave or pulse, drawn as large
// 12 x 24 glyphs over the 8 x 16 font's cell numbering.
//
// Record names, selection bytes and the figures a line takes come from
// memory-card and replay data: every fill-in reads its table only inside it
// and writes only inside the line's 24 characters, its last one always the
// terminator.
#include "game/ui/message_line.h"

#include <string.h>

#include "game/core/car_package.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/race_laps.h"
#include "game/saves/course_records.h"
#include "game/saves/number_format.h"
#include "game/saves/save_data.h"
#include "game/ui/prim2d.h"
#include "game/ui/text.h"
#include "nubo/libgte.h"

extern "C" {

const char message_texts[MESSAGE_TEXT_COUNT][MESSAGE_LINE_TEXT] = {
    "*RESULT",
    "*LAP TIME RECORDS",
    "*TOTAL TIME RECORDS",
    "*CONGRATULATIONS!!!",
    "*YOU QUALIFIED!    ",
    "*YOU WON!!!",
    " RETRY",
    " CAR & COURSE CHANGE",
    " CHANGE TRIAL",
    " EXIT ",
    "*PASSWORD ",
    "*CHANCE 0",
    "* CAR STAGE 1 []",
    "*LAP1  00'00\"000  ",
    "*TOTAL 00'00\"000  ",
    "*STAGE 1  ",
    "1st 00'00\"000  ",
    "*PLEASE SELECT",
    "*YOU FAILED...........",
    "*YOU LOST.............",
    "----------------------",
    "bbbbbbbbbbbbbbbbbbbbbb",
    "cccccccccccccccccccccc",
    "*YOU GOT AN EXTRA CAR!",
    " END GRAND PRIX ",
    "*PLAYER 1",
    "*PLAYER ",
    "* ",
    "*TOO BAD ",
    "*YOU BLEW IT ",
    "*DON'T GIVE UP YET. ",
    "*TRY AGAIN! ",
    " END VS BATTLE ",
    " END LINK BATTLE ",
};
const char message_text7_japanese[MESSAGE_LINE_TEXT] = " CAR&COURSE CHANGE";
const char place_suffixes[4][4] = {"st ", "nd ", "rd ", "th "};
const int16_t message_palettes[2] = {MESSAGE_LINE_PALETTE, MESSAGE_LINE_PALETTE2};

} // extern "C"

namespace {

constexpr int32_t kJapanese = 1;
constexpr int32_t kLastText = MESSAGE_LINE_TEXT - 1;   // the terminator's place
constexpr int32_t kNameAt = 14, kNameLast = 22;        // a record name ends by position 22
constexpr int32_t kTimeAt = 7, kRowTimeAt = 4;
constexpr int32_t kNoFillIn = 8192;
constexpr int32_t kLineX = 17, kLineY = 96, kRowHeight = 28;
constexpr int32_t kLetterStep = 13;                    // x advance of a glyph
constexpr int32_t kGlyphW = 12, kGlyphH = 24, kGlyphColumns = 21;
constexpr int32_t kGlowU = 244, kGlowV = 104, kGlowClut = 0x2678;
constexpr int32_t kGlowFrames = 30;
constexpr int32_t kRevealEvery = 3;                    // calls per revealed letter
constexpr int32_t kPulseMask = 63;
constexpr int32_t kGlyphPage = 46;                     // the glyph page, additive
constexpr int32_t kShadedSemiSprite = 0x66;
constexpr int32_t kShadowTotal = 148;                  // a letter and its shadow add up to it
constexpr int32_t kFadeInFrames = 20;
constexpr uint8_t kHidden = 255;                       // the state of a negative mode

const char kTimePattern[] = "00'00\"000  ";            // the record row's time field and blanks

enum : uint8_t {
    kStart = 0, kGlowIn = 1, kLetters = 2, kReveal = 3, kAllShown = 4, kOneShown = 6, kGlowOut = 8, kGlowOutDone = 9
};

message_line *Line(int32_t n) {
    return message_line_pool && n >= 0 && n < message_line_count ? &message_line_pool[n] : nullptr;
}

// Characters into the text from `at` on, never past the terminator's place.
void Put(message_line &line, int32_t at, const char *s, int32_t count) {
    for (int32_t k = 0; k < count && at + k < kLastText; ++k) line.text[at + k] = s[k];
}

void PutDigit(message_line &line, int32_t at, int32_t value) {
    char digit;
    fmt_number(&digit, value, 0);
    Put(line, at, &digit, 1);
}

// The suffix of place 1, 2, 3, or "th " for 4 and on.
void PutSuffix(message_line &line, int32_t at, int32_t place) {
    Put(line, at, place_suffixes[place <= 3 ? place - 1 : 3], 3);
}

void Terminate(message_line &line, int32_t at) {
    if (at <= kLastText) line.text[at] = 0;
}

// The record row of fill-ins 5..14: rank, suffix and time pattern, then the
// name and time of the record for the course choice, when it lies in the
// table: 5..9 rows of the best-lap table, 10..14 of the total-time table, as
// the time attack's records pages title them, of the course and direction
// raced (CourseIndex, ReverseCourse), where the race's records were entered.
void RecordRow(message_line &line, int32_t d) {
    const int32_t rank = (d - 5) % RECORD_RANKS + 1;
    PutDigit(line, 0, rank);
    PutSuffix(line, 1, rank);
    Put(line, kRowTimeAt, kTimePattern, (int32_t)sizeof kTimePattern - 1);
    const int32_t row = course_choice_row(CourseIndex, ReverseCourse);
    const int32_t entry = row * RECORD_RANKS + rank - 1;
    if (row < 0 || entry < 0 || entry >= RECORD_TABLE_ENTRIES) return;
    const RecordEntry &record = d < 10 ? lap_record_table[entry] : total_record_table[entry];
    int32_t at = kNameAt;
    for (size_t k = 0; k < sizeof record.name && record.name[k] != 0 && at <= kNameLast; ++k)
        line.text[at++] = record.name[k];
    Terminate(line, at);
    fmt_time_ms_fill(line.text + kRowTimeAt, record.time);
}

void Place(message_line &line) {
    Put(line, 0, "* ", 2);
    const int32_t p = SelectionState.last_place;
    if (p > 8) {
        Put(line, 2, "RETIRE", 6);
        Terminate(line, 8);
        return;
    }
    const int32_t place = p == 0 ? 1 : p;
    PutDigit(line, 2, place);
    PutSuffix(line, 3, place);
    Terminate(line, 6);
}

void FillIn(message_line &line, int32_t d) {
    switch (d) {
    case 1:
    case 2:
    case 3:
        PutDigit(line, 4, d);
        fmt_time_ms_fill(line.text + kTimeAt, TotalRaceTime);
        break;
    case 4: fmt_time_ms_fill(line.text + kTimeAt, TotalRaceTime); break;
    case 15:
        if (car_spec[0]) PutDigit(line, 12, car_spec[0][CAR_DATA_NUMBER] + 1);
        break;
    case 16:
        if (SelectionState.level >= 0 && SelectionState.level < SELECTION_LEVELS)
            PutDigit(line, 8, progress_level_figures[SelectionState.level]);
        break;
    case 17: Place(line); break;
    case 18:
    case 19:
    case 20:
    case 21:
        PutDigit(line, 1, d - 17);
        PutSuffix(line, 2, d - 17);
        break;
    case 30:
        line.mode = 3;
        line.palette = MESSAGE_LINE_PALETTE2;
        break;
    case 31:
        line.mode = 2;
        line.palette = MESSAGE_LINE_PALETTE2;
        memset(line.text + 1, 0, MESSAGE_LINE_TEXT - 1);
        break;
    default:
        if (d >= 5 && d <= 14) RecordRow(line, d);
        break;
    }
}

// ---- drawing ----

int32_t Shade(int32_t b) { return b < 0 ? 0 : b > 255 ? 255 : b; }

void *Glyph(void *p, int32_t x, int32_t y, int32_t u, int32_t v, int32_t clut, int32_t brightness) {
    return prim2d_sprite(prim2d_slot(0), p, kShadedSemiSprite, x, y, kGlyphW, kGlyphH, u, v, clut,
                         Shade(brightness));
}

// The glow row of states 1 and 8: 22 cells at brightness e / 32.
void Glow(const message_line &line, int32_t e) {
    void *p = prim_cursor;
    for (int32_t k = 0; k < MESSAGE_LINE_LETTERS; ++k)
        p = Glyph(p, line.x + kLetterStep * k, line.y, kGlowU, kGlowV, kGlowClut, e / 32);
    prim_cursor = (uint8_t *)add_drawmode(prim2d_slot(0), p, kGlyphPage);
}

void GlowStep(message_line &line, bool in) {
    const int32_t a = line.counter * 1024 / kGlowFrames;
    Glow(line, in ? rsin(a) : rcos(a));
    if (line.counter >= kGlowFrames) {
        line.counter = 0;
        line.state = in ? kLetters : kGlowOutDone;
    } else {
        ++line.counter;
    }
}

} // namespace

extern "C" {

void set_message_line(int32_t n, int32_t slot, int32_t state, int32_t flag, int32_t text) {
    message_line *const l = Line(n);
    if (!l) return;
    message_line &line = *l;
    line.state = (uint8_t)state;
    line.flag = (uint8_t)flag;
    line.y = (int16_t)(kRowHeight * slot + kLineY);
    line.x = kLineX;
    line.palette = MESSAGE_LINE_PALETTE;
    line.mode = 0;
    memset(line.text, 0, sizeof line.text);
    if (text < 0) return;
    const int32_t index = text & 0xFF;
    if (index >= MESSAGE_TEXT_COUNT) return;
    const char *const source = index == 7 && region_id == kJapanese ? message_text7_japanese : message_texts[index];
    memcpy(line.text, source, MESSAGE_LINE_TEXT);
    if (text >= kNoFillIn) return;
    FillIn(line, text >> 8);
}

void set_message_line_style(int32_t n, int32_t colour, int32_t b) {
    message_line *const l = Line(n);
    if (!l) return;
    if (colour == 0 || colour == 1) l->palette = message_palettes[colour];
    if (b < -255) l->mode = (int16_t)-b;
    else if (b == 0) l->text[0] = ' ';
    else if (b == 1) l->text[0] = '>';
}

void result_row_anim(int32_t n) {
    message_line *const l = Line(n);
    if (!l) return;
    message_line &line = *l;
    switch (line.state) {
    case kStart:
        line.counter = 0;
        line.state = kGlowIn;
        return;
    case kGlowIn: GlowStep(line, true); return;
    case kGlowOut: GlowStep(line, false); return;
    case kLetters:
        line.letters_shown = 0;
        memset(line.letter_counters, 0, sizeof line.letter_counters);
        line.counter = 0;
        line.state = line.mode < 0                            ? (uint8_t)kHidden
                     : (line.mode >= 1 && line.mode <= 255) ? (uint8_t)kReveal
                                                            : (uint8_t)kAllShown;
        break;
    default: break;
    }
    switch (line.state) {
    case kReveal:
        if (line.letters_shown < MESSAGE_LINE_LETTERS) {
            if (++line.counter >= kRevealEvery) {
                line.counter = 0;
                line.letter_counters[line.letters_shown++] = 0;
            }
        } else {
            line.counter = (uint8_t)((line.counter + 1) & kPulseMask);
        }
        break;
    case kAllShown:
        line.letters_shown = MESSAGE_LINE_LETTERS;
        line.counter = (uint8_t)((line.counter + 1) & kPulseMask);
        break;
    case kOneShown:
        line.letters_shown = 1;
        line.counter = (uint8_t)((line.counter + 1) & kPulseMask);
        break;
    default: return;   // 5, 7, 9 and above: nothing drawn
    }
    draw_message_line(n);
}

void draw_message_line(int32_t n) {
    message_line *const l = Line(n);
    if (!l || l->mode < 0) return;
    message_line &line = *l;
    const int32_t mode = line.mode;
    const int32_t pulse = rsin(line.counter * 64) / 256;
    void *p = prim_cursor;
    bool drawn = false;
    for (int32_t i = 0; i < kLastText && line.text[i] != 0; ++i) {
        const int32_t ch = (uint8_t)line.text[i];
        if (ch == ' ' || ch < FONT_FIRST_CHAR || ch >= FONT_FIRST_CHAR + FONT_CHARS) continue;
        const uint8_t *const cell = font_cells[ch - FONT_FIRST_CHAR];
        const int32_t c = cell[0] + 32 * cell[1];
        const int32_t x = line.x + kLetterStep * i, y = line.y;
        const int32_t u = kGlyphW * (c % kGlyphColumns), v = kGlyphH * (c / kGlyphColumns);
        drawn = true;
        if (i >= line.letters_shown) {
            p = Glyph(p, x, y, u, v, line.palette, 0);
            continue;
        }
        uint8_t &m = line.letter_counters[i];
        int32_t brightness, clut = line.palette, shadow_clut = MESSAGE_LINE_PALETTE2;
        if (mode == 1) {
            // Rises for half the cycle, dark for the other half.
            brightness = rsin(m * 64) > 0 ? m * 4 : 127 - 4 * m;
            if (brightness < 0) brightness = 0;
            if (m > 63) m = 0;
            ++m;
            clut = (i & 1) ? MESSAGE_LINE_PALETTE2 : MESSAGE_LINE_PALETTE;
            shadow_clut = (i & 1) ? MESSAGE_LINE_PALETTE : MESSAGE_LINE_PALETTE2;
        } else if (mode == 2 || mode == 3) {
            brightness = rcos((32 * m - 97 * i) & 0xFFF) * 74 / 4096 + 74;
            if (m > 127) m = 0;
            ++m;
            clut = MESSAGE_LINE_PALETTE;
        } else if (mode >= 256 && (mode >> 8) == i + 1) {
            brightness = 228 + pulse;
            clut = MESSAGE_LINE_PALETTE;
        } else if (m <= kFadeInFrames) {
            brightness = rsin(m * 1365 / kFadeInFrames) * 148 / 4096;
            ++m;
        } else {
            brightness = 128 + pulse;
        }
        p = Glyph(p, x, y, u, v, clut, brightness);
        if (mode == 1 || mode == 3) p = Glyph(p, x, y, u, v, shadow_clut, kShadowTotal - brightness);
    }
    if (drawn) p = add_drawmode(prim2d_slot(0), p, kGlyphPage);
    prim_cursor = (uint8_t *)p;
}

} // extern "C"
