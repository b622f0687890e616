// The race's start signal, pause panel, steering meter, split-screen divider
// and the result screens' backdrop and title (see the header). All are built
// at prim_cursor and drawn from their arguments and the race words each
// frame; only the steering meters' shown flags are kept.
//
// Race words can come from a replay file or a memory card (the game kind,
// the grand-prix round, the dial position), so every table here is read
// only inside its bounds: a value outside draws less.
#include "game/ui/race_signals.h"

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/controls.h"
#include "game/race/race_control.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"

extern "C" {
uint16_t steer_meter_shown[2] = {1, 1};
}

namespace {

constexpr int32_t kGrandPrix = 1;

// ---- the start signal ----

struct SignalTiming {
    int32_t first;        // the count at which the signal begins (race phase 1)
    int32_t second;       // frames of a second
    int32_t frames;       // the signal's length
    int32_t bar_start;    // the grand prix's bar grows from this frame of seconds 1-3
};
constexpr SignalTiming kTiming60 = {90, 30, START_SIGNAL_FRAMES_60HZ, 12};
constexpr SignalTiming kTiming50 = {75, 25, START_SIGNAL_FRAMES_50HZ, 7};

constexpr UvRecord kBoard = {128, 0, 128, 76};
constexpr UvRecord kLabel = {0, 0, 112, 16};
constexpr UvRecord kBarEven = {68, 32, 14, 16};
constexpr UvRecord kBarOdd = {80, 32, 8, 16};
constexpr UvRecord kLamp = {92, 32, 8, 16};
constexpr UvRecord kDigit = {0, 16, 12, 16};    // digit n at u = 12 n
constexpr UvRecord kNumeral = {32, 32, 12, 16}; // numeral n at u = 32 + 12 n
constexpr UvRecord kWord = {0, 32, 32, 16};

constexpr int32_t kClutBoard = 31100;
constexpr int32_t kClutLabelEarly = 31102;      // seconds 0-3
constexpr int32_t kClutLabelLate = 31101;       // from second 4
constexpr int32_t kClutBarEven = 31165;
constexpr int32_t kClutBarOdd = 31164;
constexpr int32_t kSignalColours[4] = {31165, 31165, 31164, 31166};

constexpr int32_t kFirstDigitX = 184, kSecondDigitX = 124, kNumeralX = 154, kWordX = 144;
constexpr int32_t kBarX = 120, kLampX = 120, kLabelX = 104, kBoardX = 96;
constexpr int32_t kBarPieces = 16, kLamps = 10;
constexpr int32_t kSignalPage = 63;             // the page of every signal sprite
constexpr int32_t kPlainPage = 5;
constexpr int32_t kSlideHeight = 128;           // how far the single view's signal slides up in second 6
constexpr int32_t kStripX = 112, kStripWidth = 96, kStripHeight = 24, kStripBelowBoard = 52;

// Label flags (add_sprite): brightness in the high bits, semi-transparent.
constexpr int32_t kLabelDark = 3;               // brightness 1
constexpr int32_t kLabelLit = 257;              // brightness 128
constexpr int32_t kLabelBright = 329;           // brightness 164

bool Japanese() { return region_id == 1; }
int32_t Region(int32_t european, int32_t japanese) { return Japanese() ? japanese : european; }

void Sprite(P_TAG *slot, int32_t x, int32_t y, const UvRecord &cell, int32_t clut, int32_t flags) {
    prim_cursor = (uint8_t *)add_sprite(slot, prim_cursor, x, y, &cell, clut, flags);
}
// A cell of a row of equal cells: the n-th one `step` texels to the right.
void RowSprite(P_TAG *slot, int32_t x, int32_t y, const UvRecord &first, int32_t n, int32_t step, int32_t clut) {
    const UvRecord cell = {(uint8_t)(first.u + step * n), first.v, first.w, first.h};
    Sprite(slot, x, y, cell, clut, 0);
}
void RawSprite(P_TAG *slot, int32_t x, int32_t y, int32_t w, int32_t h, int32_t u, int32_t v, int32_t clut) {
    prim_cursor = (uint8_t *)add_sprite_raw(slot, prim_cursor, x, y, w, h, u, v, clut);
}
void DrawMode(P_TAG *slot, int32_t page) { prim_cursor = (uint8_t *)add_drawmode(slot, prim_cursor, page); }
void Area(P_TAG *slot, int32_t x, int32_t y, int32_t w, int32_t h) {
    prim_cursor = (uint8_t *)add_area(slot, prim_cursor, x, y, w, h);
}
constexpr uint32_t XY(int32_t x, int32_t y) { return (uint32_t)(uint16_t)y << 16 | (uint16_t)x; }
void Triangle(P_TAG *slot, uint32_t a, uint32_t b, uint32_t c, const CVECTOR &colour, int32_t semi) {
    const uint32_t xy[3] = {a, b, c};
    prim_cursor = (uint8_t *)add_triangle_f3(slot, prim_cursor, xy, &colour, semi);
}

// The growing bar: pieces 0 .. last (at most 16), even and odd pieces
// alternating, each 2 (after an even) or 8 (after an odd) pixels on.
void Bar(P_TAG *slot, int32_t last, int32_t y) {
    int32_t x = kBarX;
    for (int32_t k = 0; k <= last && k < kBarPieces; ++k) {
        const bool even = (k & 1) == 0;
        Sprite(slot, x, y, even ? kBarEven : kBarOdd, even ? kClutBarEven : kClutBarOdd, 0);
        x += even ? 2 : 8;
    }
}

int32_t LabelFlags(int32_t second, int32_t r, int32_t frames_a_second) {
    switch (second) {
    case 0: return kLabelDark;
    case 1: return r * 64 / frames_a_second * 2 + 129;
    case 4: return kLabelBright;
    default: return kLabelLit;
    }
}

// ---- the pause panel ----

constexpr int32_t kClutPause = 32760;
constexpr int32_t kGridX = 112, kGridY = 86, kCellW = 32, kCellH = 16, kGridCells = 3;
constexpr CVECTOR kPanelRed = {255, 32, 32, 0};
constexpr CVECTOR kPanelWhite = {255, 255, 255, 0};
constexpr int32_t kFrameGrey = 64;
constexpr int32_t kWholeLine = 256;             // add_partial_line: the whole length

// ---- the steering meter ----

constexpr int32_t kClutIdle = 6934;
constexpr int32_t kIdlePage = 37;
constexpr int32_t kDialScale = 60;
constexpr int32_t kDialLimit = 7747;            // 60 x 129.1: the marker's ends from here
constexpr int32_t kMarkerCentre = 160, kMarkerLeft = 100, kMarkerRight = 220;

// ---- the result screens ----

constexpr int32_t kBackdropSlot = 10;
constexpr int32_t kBackdropSprites = 242, kBackdropColumns = 22;
constexpr int32_t kClutBackdrop = 9848;
constexpr int32_t kBackdropPage = 14;
constexpr int32_t kClutTitle = 9786, kClutTitleRound = 9787;
constexpr int32_t kTitlePage = 46;
constexpr int32_t kTitleY = 72, kTitleX = 80, kTitleGap = 2;
constexpr int32_t kTitleFullStep = 65;          // from this step the title is at brightness 129
constexpr int32_t kTitleFullFlags = 258;

struct TitleWord {
    uint8_t u, v, w;
};
constexpr TitleWord kTitleWords[24] = {
    {0, 72, 36},    {36, 72, 44},  {80, 72, 40},  {120, 72, 48}, {168, 72, 32},  {0, 88, 30},
    {36, 88, 32},   {72, 88, 28},  {104, 88, 28}, {132, 88, 28}, {160, 88, 28},  {188, 88, 28},
    {216, 88, 32},  {0, 104, 60},  {60, 104, 48}, {108, 104, 72}, {180, 104, 48}, {0, 120, 48},
    {48, 120, 60},  {108, 120, 68}, {176, 120, 64}, {12, 136, 72}, {84, 136, 88}, {0, 136, 12},
};
constexpr int32_t kTitleWordHeight = 16;
// Words of the grand prix's rounds 0..7: (P[2 r], P[2 r + 1]).
constexpr int32_t kRoundWords[16] = {5, 8, 5, 9, 6, 8, 6, 9, 7, 8, 7, 9, 7, 10, 7, 11};
constexpr int32_t kRounds = 8;
// The game-kind word by kind (-1 none; the grand prix takes its round's pair).
constexpr int32_t kKindWords[7] = {3, -1, 0, 0, 1, -1, 2};
constexpr int32_t kWordCourse = 12, kWordFirstCourseName = 13;
constexpr int32_t kWordRound = 21, kWordRoundNumber = 23, kWordOther = 22;

void TitleSprite(P_TAG *slot, int32_t x, int32_t y, int32_t word, int32_t clut, int32_t flags) {
    const TitleWord &t = kTitleWords[word];
    const UvRecord cell = {t.u, t.v, t.w, (uint8_t)kTitleWordHeight};
    Sprite(slot, x, y, cell, clut, flags);
}

} // namespace

extern "C" {

int32_t draw_start_signal(P_TAG *slot, int32_t count) {
    const SignalTiming &t = video_60hz ? kTiming60 : kTiming50;
    if (race_phase == 0) return 0;
    const int32_t into = count - t.first;
    if (into >= t.frames) return t.frames;
    // Before the countdown begins there is nothing to count.
    if (into < 0 || !slot) return 0;
    const int32_t second = into / t.second, r = count % t.second;
    const bool grand_prix = GameModeType == kGrandPrix;

    P_TAG *const single = &cur_frame->ot[0][0];
    P_TAG *const split = &cur_frame->ot[1][0];
    int32_t board_y, label_y, row_y;
    if (slot == single) {
        board_y = second == 6 ? -(kSlideHeight * r / t.second) : 0;
        label_y = board_y + 26;
        row_y = board_y + 57;
    } else {
        Area(slot, 0, 0, 320, Region(256, 240));
        board_y = Region(64, 56);
        label_y = Region(90, 82);
        row_y = Region(121, 113);
    }
    DrawMode(slot, kPlainPage);

    int32_t h = 0;
    if (second == 0) {
        if (!grand_prix) Bar(slot, r - 6, row_y);
    } else if (second <= 3) {
        if (grand_prix) {
            Bar(slot, r - t.bar_start, row_y);
        } else {
            RowSprite(slot, kFirstDigitX, row_y, kDigit, r * 9 / t.second, 12, kSignalColours[0]);
            RowSprite(slot, kSecondDigitX, row_y, kDigit, 2 * second, 12, kSignalColours[0]);
        }
        RowSprite(slot, kNumeralX, row_y, kNumeral, second - 1, 12, kSignalColours[0]);
    } else {
        h = 2 + ((count / 4) & 1);
        if (!grand_prix) {
            RowSprite(slot, kFirstDigitX, row_y, kDigit, 8, 12, kSignalColours[h]);
            RowSprite(slot, kSecondDigitX, row_y, kDigit, 8, 12, kSignalColours[h]);
        }
        Sprite(slot, kWordX, row_y, kWord, kSignalColours[h], 0);
    }
    if (second >= 1) {
        for (int32_t j = 0; j < kLamps; ++j) {
            const bool middle = j >= 3 && j <= 6;
            Sprite(slot, kLampX + 8 * j, row_y, kLamp, kSignalColours[middle ? 3 : h], 0);
        }
    }
    Sprite(slot, kLabelX, label_y, kLabel, second <= 3 ? kClutLabelEarly : kClutLabelLate,
           LabelFlags(second, r, t.second));
    Sprite(slot, kBoardX, board_y, kBoard, kClutBoard, 0);
    DrawMode(slot, kSignalPage);

    if (slot == split) {
        int32_t strip = kStripHeight, inset = 0;
        if (second == 6) {
            strip = (t.second - r) * kStripHeight / t.second;
            inset = (kStripHeight - strip) / 2;
        }
        Area(slot, kStripX, board_y + kStripBelowBoard + inset, kStripWidth, strip);
    }
    return 0;
}

void draw_pause_menu(P_TAG *slot, int32_t row) {
    if (!slot) return;
    const bool grand_prix = GameModeType == kGrandPrix;
    RawSprite(slot, 144, 92, 28, 8, 96, 160, kClutPause);
    RawSprite(slot, 144, 106, 32, 8, 196, 160, kClutPause);
    if (!grand_prix) RawSprite(slot, 144, 116, 36, 8, 156, 160, kClutPause);
    RawSprite(slot, 144, grand_prix ? 116 : 126, 28, 8, 124, 160, kClutPause);
    RawSprite(slot, 136, row * 10 + 106, 8, 8, 228, 160, kClutPause);

    for (int32_t b = 0; b < kGridCells; ++b) {
        for (int32_t a = 0; a < kGridCells; ++a) {
            const int32_t x0 = kGridX + kCellW * a, x1 = x0 + kCellW;
            const int32_t y0 = kGridY + kCellH * b, y1 = y0 + kCellH;
            const uint32_t p0 = XY(x0, y0), p1 = XY(x1, y0), p2 = XY(x0, y1), p3 = XY(x1, y1);
            if (b == 1) {
                Triangle(slot, p0, p1, p2, kPanelRed, 1);
                Triangle(slot, p1, p2, p3, kPanelWhite, 1);
            } else {
                Triangle(slot, p2, p0, p3, kPanelRed, 1);
                Triangle(slot, p0, p3, p1, kPanelWhite, 1);
            }
        }
    }
    DrawMode(slot, kPlainPage);

    const int32_t left = kGridX, right = kGridX + kGridCells * kCellW;
    const int32_t top = kGridY, bottom = kGridY + kGridCells * kCellH;
    add_partial_line(slot, left, top, right, top, kWholeLine, 0, kFrameGrey, kFrameGrey, kFrameGrey, -1);
    add_partial_line(slot, right, top, right, bottom, kWholeLine, 0, kFrameGrey, kFrameGrey, kFrameGrey, -1);
    add_partial_line(slot, right, bottom, left, bottom, kWholeLine, 0, kFrameGrey, kFrameGrey, kFrameGrey, -1);
}

void draw_steer_meter(P_TAG *slot, int32_t split) {
    const int32_t port = split == 2 ? 1 : 0;
    const pad_record &pad = pad_records[port];
    if (pad.scheme != PAD_SCHEME_DIALON) return;
    if (pad.pressed & PAD_SELECT) steer_meter_shown[port] ^= 1;
    if (!slot) return;
    const int32_t y = split == 1 ? Region(112, 104) : Region(240, 224);

    // Blinking while the dial warns of idling, steady once idle.
    const int32_t idle = pad_idle_state(port);
    if (idle > 0 && ((ScreenFrame & 2) != 0 || idle == 2)) {
        DrawMode(slot, kIdlePage);
        RawSprite(slot, 128, y - 10, 68, 8, 128, 64, kClutIdle);
        DrawMode(slot, kIdlePage);
    }
    if (!steer_meter_shown[port]) return;
    for (int32_t i = 0; i < 9; ++i) {
        const int32_t x = 99 + 15 * i;
        if ((i & 1) == 0)
            prim_cursor = (uint8_t *)add_tile(slot, prim_cursor, x, y, 2, 6, 255, 255, 255);
        else
            prim_cursor = (uint8_t *)add_tile(slot, prim_cursor, x, y + 2, 1, 2, 255, 255, 255);
    }
    const int32_t p = pad.dial_position * kDialScale;
    const int32_t m = p >= kDialLimit ? kMarkerRight : p <= -kDialLimit ? kMarkerLeft : p / 127 + kMarkerCentre;
    Triangle(slot, XY(m - 4, y + 5), XY(m, y + 1), XY(m + 4, y + 5), kPanelWhite, 0);
}

void draw_split_divider(int32_t vertical) {
    P_TAG *const slot = &cur_frame->ot[1][0];
    if (vertical)
        prim_cursor = (uint8_t *)add_tile(slot, prim_cursor, 158, 0, 4, Region(256, 240), 8, 8, 8);
    else
        prim_cursor = (uint8_t *)add_tile(slot, prim_cursor, 0, Region(126, 118), 320, 4, 8, 8, 8);
}

void draw_result_backdrop(void) {
    P_TAG *const slot = &cur_frame->ot[0][kBackdropSlot];
    DrawMode(slot, kPlainPage);
    for (int32_t i = 0; i < kBackdropSprites; ++i)
        RawSprite(slot, i % kBackdropColumns * 13 + 17, i / kBackdropColumns * 28 + 96, 12, 24, 244, 104,
                  kClutBackdrop);
    DrawMode(slot, kBackdropPage);
}

void draw_result_title(int32_t step) {
    P_TAG *const slot = &cur_frame->ot[0][0];
    const int32_t flags = step < kTitleFullStep ? step * 4 + 2 : kTitleFullFlags;
    const int32_t kind = GameModeType;
    int32_t x = kTitleX;
    auto word = [&](int32_t n) {
        TitleSprite(slot, x, kTitleY, n, kClutTitle, flags);
        x += kTitleWords[n].w + kTitleGap;
    };
    if (kind == kGrandPrix) {
        const int32_t round = SelectionState.level;
        if (round >= 0 && round < kRounds) {
            word(kRoundWords[2 * round]);
            word(kRoundWords[2 * round + 1]);
        }
    } else if (kind >= 0 && kind < 7 && kKindWords[kind] >= 0) {
        word(kKindWords[kind]);
    }
    word(kWordCourse);
    word(kWordFirstCourseName + (SelectedCourseChoice & 7));
    if (kind == kGrandPrix) {
        TitleSprite(slot, 230, 36, kWordRound, kClutTitleRound, flags);
        TitleSprite(slot, 230 - 12 - kTitleGap, 36, kWordRoundNumber, kClutTitleRound, flags);
    } else {
        TitleSprite(slot, 214, 36, kWordOther, kClutTitle, flags);
    }
    DrawMode(slot, kTitlePage);
}

} // extern "C"
