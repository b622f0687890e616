// The race HUD's drawers (see race_hud.h): instruments, lap counter and
// lap list, split display, warning label, course map, time left, the frame
// sprites and the relinking of the fixed sprite block with its place digit
// and final-lap mark.
//
// Race words can come from a replay file or a link peer, so every table the
// drawers index (lap_times, race_cars, the count and place tables, the block)
// is read only inside its bounds: a value outside draws less.
#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/link_battle.h"
#include "game/race/race_control.h"
#include "game/race/race_laps.h"
#include "game/saves/number_format.h"
#include "game/sound/sound.h"
#include "game/ui/prim2d.h"
#include "game/ui/race_hud.h"
#include "game/ui/text.h"
#include "game/widescreen.h"
#include "nubo/libgte.h"

extern "C" {
// Characters 0, 2 and 5 are fixed glyphs that nothing here rewrites; WriteTime fills only 1, 3, 4
// and 6 to 8. The buffer is shared by every time drawn, so each WriteTime has to be followed by
// its draw before the next one overwrites the text.
char hud_time_string[HUD_TIME_CHARS + 1] = "?0=00>000";
// WriteTimeLeft replaces characters 0, 1, 3 and 4 only; the colon and the closing glyph come from
// this initial value.
char time_left_string[HUD_TIME_LEFT_CHARS + 1] = "00:00;";
}

namespace {

// CLUT words of the HUD's pages.
constexpr int32_t kClutHud = 32504;      // labels, lap counter, split display
constexpr int32_t kClutWarm = 32505;     // the last minute; the place's blink
constexpr int32_t kClutDigits = 32506;   // speed and engine speed
constexpr int32_t kClutGear = 32507;
constexpr int32_t kClutTimes = 32760;    // the lap list and the time left
constexpr int32_t kClutMap = 7126;
// A CLUT word holds the palette's VRAM line from bit 6 up, so adding 64 per race slot picks the
// palette one line lower for each car.
constexpr int32_t kClutDots = 6678;      // + 64 x the car's race slot

// Page words of the closing draw modes.
constexpr int32_t kPagePlain = 5;
constexpr int32_t kPageLaps = 37;
constexpr int32_t kPageLabel = 62;

constexpr uint8_t kCodeSpriteRaw = 0x65;
constexpr uint8_t kCodeGouraudQuad = 0x38;

// It follows '9' in the character set, so WriteTime can store it in a digit's place like a tenth
// digit.
constexpr char kNoTime = ':';            // character 58: a time not set
constexpr int32_t kGameTimeAttack = 0;
constexpr int32_t kGameGrandPrix = 1;
constexpr int32_t kGameVersusSplit = 3;
constexpr int32_t kGameLink = 4;
constexpr int32_t kLinkPair = 2;
constexpr int32_t kVoiceFaster = 21, kVoiceSlower = 22;
// Compared after the timer has been counted down, so a timer that starts at 60 matches on its
// first counted frame.
constexpr int32_t kSplitVoiceFrame = 59; // the timer's value when the phrase is queued
// World units per map pixel: a car at x = 23,000 stands 20 pixels right of the map's origin.
constexpr int32_t kMapDivisor = 1150;
constexpr int32_t kPanelBrightness = 128;  // the lap result panel's texts

bool Japanese() { return region_id == 1; }
int32_t Region(int32_t european, int32_t japanese) { return Japanese() ? japanese : european; }
int32_t Right() { return widescreen_edge_offset(1); }
int32_t Left() { return widescreen_edge_offset(-1); }

// The mask keeps any table number inside the frame's two ordering tables.
P_TAG *Slot(int32_t table) { return &cur_frame->ot[table & 1][0]; }
// Returns null for a view outside hud_view. The instrument drawers test this first, and only then
// index hud_view with the same number.
P_TAG *ViewSlot(int32_t view) {
    if (view < 0 || view >= HUD_VIEWS) return nullptr;
    return hud_view[view].slot[frame_half & 1];
}
// The ordering table of a split: 0 for the single view, 1 for split screens.
P_TAG *SplitSlot(int32_t split) { return Slot(split == 0 ? 0 : 1); }

// Inserts the packet directly behind the slot's entry, so what is linked last is drawn first and
// lies underneath. The packet has to stay in place until the frame is drawn, because only its
// address is stored.
void Link(P_TAG *entry, void *packet) {
    P_TAG *const p = (P_TAG *)packet;
    p->next = entry->next;
    entry->next = (uint64_t)(uintptr_t)p;
}

// Advances the shared prim_cursor past the new packet; every drawer relies on this, as the next
// packet is built where the cursor stands.
void Sprite(P_TAG *entry, int32_t x, int32_t y, uint8_t u, uint8_t v, uint8_t w, uint8_t h, int32_t clut) {
    const UvRecord cell = {u, v, w, h};
    prim_cursor = (uint8_t *)add_sprite(entry, prim_cursor, x, y, &cell, clut, 0);
}
void RawSprite(P_TAG *entry, int32_t x, int32_t y, int32_t w, int32_t h, int32_t u, int32_t v, int32_t clut) {
    prim_cursor = (uint8_t *)add_sprite_raw(entry, prim_cursor, x, y, w, h, u, v, clut);
}
// The drawers call this after their sprites: linked last, the draw mode is processed before them
// and so sets the texture page they use.
void DrawMode(P_TAG *entry, int32_t page) { prim_cursor = (uint8_t *)add_drawmode(entry, prim_cursor, page); }

// A digit 0..9 of a value (negative values count as 0).
int32_t Digit(int32_t value, int32_t unit) { return value < 0 ? 0 : value / unit % 10; }

// 83,456 ms gives minute 1, seconds 23 and rest 456, so the string reads "?1=23>456". Minutes keep
// one digit, so ten minutes show as 0 again. A negative time means not set and puts kNoTime in all
// six digit places.
void WriteTime(int32_t ms) {
    char *s = hud_time_string;
    if (ms < 0) {
        static const int kDigits[6] = {1, 3, 4, 6, 7, 8};
        for (int i : kDigits) s[i] = kNoTime;
        return;
    }
    s[1] = (char)('0' + ms / 60000 % 10);
    const int32_t seconds = ms / 1000 % 60;
    s[3] = (char)('0' + seconds / 10);
    s[4] = (char)('0' + seconds % 10);
    const int32_t rest = ms % 1000;
    s[6] = (char)('0' + rest / 100);
    s[7] = (char)('0' + rest / 10 % 10);
    s[8] = (char)('0' + rest % 10);
}

// The time left as "MM:SS" with its CLUT word.
int32_t WriteTimeLeft(int32_t frames) {
    char *s = time_left_string;
    // The race counts 30 frames a second in 60 Hz mode and 25 otherwise. At 30, 2,250 frames are
    // 75 seconds and read "01:15".
    const int32_t rate = video_60hz ? 30 : 25;
    // A negative count shows dashes in the warm palette; the divisions below therefore only see
    // values from 0 up.
    if (frames < 0) {
        s[0] = s[1] = s[3] = s[4] = '-';
        return kClutWarm;
    }
    const int32_t seconds = frames / rate;
    s[0] = (char)('0' + seconds / 600 % 10);
    s[1] = (char)('0' + seconds / 60 % 10);
    s[3] = (char)('0' + seconds % 60 / 10);
    s[4] = (char)('0' + seconds % 10);
    // The palette changes exactly when the display drops below one minute: at 30 frames a second
    // 1,800 still shows 01:00 in the normal colour, 1,799 shows 00:59 in the warm one.
    return frames < rate * 60 ? kClutWarm : kClutTimes;
}

// One table row serves both regions: only y differs, and draw_hud_frame picks between the two.
struct FrameRow {
    int16_t x, y, y_japanese, w, h;
    uint8_t u, v;
    uint16_t clut;
};

// The dial and frame sprites, all opaque.
constexpr FrameRow kSingleFrame[3] = {
    {288, 234, 218, 24, 12, 40, 180, 32504},
    {293, 182, 166, 20, 32, 0, 72, 32571},
    {236, 172, 156, 76, 60, 0, 108, 32376},
};
// Rows 0 and 1 belong to the upper view, rows 2 and 3 to the lower, so drawing just the first two
// gives the upper view alone. The lower rows stand 128 lines further down, or 120 in the Japanese
// layout.
constexpr FrameRow kSplitFrame[4] = {
    {277, 92, 84, 24, 12, 40, 180, 32504},
    {286, 108, 100, 20, 12, 20, 180, 32504},
    {277, 220, 204, 24, 12, 40, 180, 32504},
    {286, 236, 220, 20, 12, 20, 180, 32504},
};

// The u of the number-of-cars digit for 2..8 cars.
constexpr uint8_t kCarCountU[7] = {192, 208, 224, 240, 240, 240, 240};
// The place a grand-prix race must reach (0-based) by round / 2.
constexpr int32_t kAllowedPlace[4] = {2, 1, 0, 0};

// Gives a sprite of the half being built; the other half has its own copy, so a change made
// through this pointer has to be repeated in the next frame.
SPRT *BlockSprite(int32_t index) {
    if (index < 0 || index >= HUD_SPRITES) return nullptr;
    return &hud_sprite_block(frame_half)[index];
}

} // namespace

extern "C" {

void draw_hud_gear(int32_t value, int32_t view) {
    P_TAG *const slot = ViewSlot(view);
    if (!slot) return;
    const HudView &v = hud_view[view];
    // The remainder of a negative value is negative in C++, so 10 is added and the remainder taken
    // again: -1 becomes 9, never an index below 0.
    const int32_t digit = (value % 10 + 10) % 10;
    prim_cursor = (uint8_t *)draw_digit12_alt(slot, prim_cursor, v.gear_x + Right(), v.gear_y, digit, kClutGear);
    DrawMode(slot, kPagePlain);
}

// Each digit is a cell 12 texels wide in one texture row: 87 gives the digits 0, 8, 7 and the u
// values 0, 96, 84. Above 999 only the last three digits remain.
void draw_hud_speed(int32_t value, int32_t view) {
    P_TAG *const slot = ViewSlot(view);
    if (!slot) return;
    const HudView &v = hud_view[view];
    const int32_t x = v.speed_x + Right();
    const int32_t units[3] = {100, 10, 1};
    for (int i = 0; i < 3; ++i)
        RawSprite(slot, x + 8 * i, v.speed_y, 12, 16, Digit(value, units[i]) * 12, 240, kClutDigits);
    DrawMode(slot, kPagePlain);
}

void draw_hud_rpm_digits(int32_t rpm, int32_t view) {
    P_TAG *const slot = ViewSlot(view);
    if (!slot) return;
    const HudView &v = hud_view[view];
    const int32_t x = v.needle_x + Right();
    // The leading digit is only ever 0 or 1: 12,345 shows in full, while 20,000 would show as
    // 10000. Negative speeds show zeros.
    const int32_t digits[5] = {rpm > 9999 ? 1 : 0, Digit(rpm, 1000), Digit(rpm, 100), Digit(rpm, 10), Digit(rpm, 1)};
    for (int i = 0; i < 5; ++i)
        prim_cursor = (uint8_t *)draw_digit12(slot, prim_cursor, x - 8 + 8 * i, v.needle_y, digits[i], kClutDigits);
    DrawMode(slot, kPagePlain);
}

void draw_hud_needle(int32_t rpm, int32_t view) {
    P_TAG *const slot = ViewSlot(view);
    if (!slot) return;
    // The reservation does not move prim_cursor; that happens at the end, once the packet is
    // complete and linked. On null the needle is left out and the cursor stays.
    POLY_G4 *const q = (POLY_G4 *)prim2d_reserve(prim_cursor, PRIM_SLOT_GOURAUD_QUAD);
    if (!q) return;
    const HudView &v = hud_view[view];
    // A full turn is 4096 units. Speed 0 gives 3584, which is 45 degrees short of a full turn;
    // 10,000 adds 2560 and gives 6144, one and a half turns. The product is formed in 64 bits so
    // that a large speed cannot overflow it.
    const int32_t a = (int32_t)((int64_t)rpm * 2560 / 10000) + 3584;
    const int32_t c = rcos(a), s = rsin(a);
    const int32_t cx = v.needle_x + Right(), cy = v.needle_y;
    // Corners relative to the pivot with the needle lying to the left: the tip 32 pixels out, the
    // wider tail 2 pixels behind. At angle 3584 the tip therefore points down left, at 6144 to the
    // right.
    static const int32_t kCorners[4][2] = {{-32, 1}, {-32, -1}, {2, 2}, {2, -2}};
    int32_t x[4], y[4];
    for (int i = 0; i < 4; ++i) {
        const int32_t px = kCorners[i][0], py = kCorners[i][1];
        x[i] = cx + (c * px - s * py) / 4096;
        y[i] = cy + (s * px + c * py) / 4096;
    }
    // Eight words follow the tag: four colours and four corner positions.
    setlen(q, 8);
    q->code = kCodeGouraudQuad;
    setXY4(q, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]);
    setRGB0(q, 176, 176, 0);
    setRGB1(q, 208, 24, 48);
    setRGB2(q, 104, 12, 24);
    setRGB3(q, 138, 18, 36);
    q->pad1 = q->pad2 = q->pad3 = 0;
    Link(slot, q);
    prim_cursor += PRIM_SLOT_GOURAUD_QUAD;
}

void draw_hud_laps(int32_t split, int32_t lap) {
    if (split < 0 || split > 2) return;
    P_TAG *const slot = SplitSlot(split);
    // The upper view's counter stands at y 12 like the single view's; the lower one at 140, or 132
    // in the Japanese layout.
    const int32_t y = split == 0 ? 12 : (split - 1) * Region(128, 120) + 12;
    const int32_t r = Right();
    Sprite(slot, 236 + r, y, 176, 168, 44, 12, kClutHud);
    Sprite(slot, 292 + r, y, 220, 168, 4, 12, kClutHud);
    // Digit n sits at u = 12 n, so lap 3 reads from u 36.
    Sprite(slot, 280 + r, y, (uint8_t)((lap < 1 ? 1 : lap) * 12), 168, 12, 12, kClutHud);
    Sprite(slot, 300 + r, y, (uint8_t)(NumLaps * 12), 168, 12, 12, kClutHud);
    DrawMode(slot, kPageLaps);
}

void draw_hud_lap_list(void) {
    const int32_t r = Right();
    // The clamp keeps the loop inside lap_times whatever NumLaps holds; a negative count draws no
    // lap rows, only the best lap.
    const int32_t laps = NumLaps < 0 ? 0 : NumLaps > RACE_LAPS ? RACE_LAPS : NumLaps;
    for (int32_t i = 0; i < laps; ++i) {
        const int32_t y = 44 + 10 * i;
        WriteTime(lap_times[i]);
        draw_time_digits(240 + r, y, hud_time_string, kClutTimes);
        RawSprite(Slot(0), 231 + r, y, 12, 12, (i + 1) * 12, 168, kClutTimes);
    }
    WriteTime(best_lap_time);
    draw_time_digits(240 + r, 28, hud_time_string, kClutTimes);
}

void draw_hud_time(int32_t x, int32_t y, int32_t ms, int32_t clut, int32_t start) {
    WriteTime(ms);
    // Clamped so that the pointer stays within the string; at 9 it stands on the terminating zero.
    const int32_t from = start < 0 ? 0 : start > HUD_TIME_CHARS ? HUD_TIME_CHARS : start;
    draw_time_digits(x, y, hud_time_string + from, clut);
}

void draw_lap_result_panel(void) {
    const int32_t laps = NumLaps < 0 ? 0 : NumLaps > RACE_LAPS ? RACE_LAPS : NumLaps;
    prim_cursor = (uint8_t *)add_area(Slot(0), prim_cursor, 0, 0, 320, Region(256, 240));
    // Starting at character 1 leaves out the fixed leading glyph, here and for the total time
    // below.
    for (int32_t i = 0; i < laps; ++i) draw_hud_time(120, 134 + 10 * i, lap_times[i], kClutHud, 1);
    draw_hud_time(120, 94, TotalRaceTime, kClutHud, 1);
    draw_text12_centred(80, "TOTAL TIME", kPanelBrightness, 0);
    draw_text12_centred(120, "LAP TIME", kPanelBrightness, 0);
    char place[3] = {};
    // The stored place counts from 0, so the winner's 0 is printed as 1.
    fmt_number(place, player_cars[0].place + 1, 1);
    draw_text12_centred(60, place, kPanelBrightness, 0);
    draw_text12_centred(200, "PRESS START", kPanelBrightness, 0);
    add_page_packet(0);
}

void draw_hud_lap_split(int32_t draw_only) {
    if (GameModeType != kGameTimeAttack || race_phase < 1 || race_phase > 3) return;
    const int32_t n = checkpoint_index;
    const bool in_lap = n >= 0 && n < 3;
    // An index outside the three splits becomes -1 and takes the first branch below, so
    // reference_splits[n] is only read with a valid n.
    int32_t b = in_lap ? split_times[n] : -1;
    int32_t c = -1, d = 12;
    const int32_t indicator_y = Region(96, 88);
    // Without a time for the current checkpoint both rows show the no-time glyphs, and the display
    // timer is neither read nor counted down.
    if (b < 0) {
        b = -1;
    } else if (split_display.timer <= 0) {
        c = reference_splits[n];
        d = n * 12 + 12;
    } else {
        // A draw-only call shows the same picture without using up a frame of the display.
        if (!draw_only) split_display.timer -= 1;
        c = split_display.reference;
        const int32_t f = split_display.label;
        b = split_display.time;
        // A label past the lap's three splits compares the time shown.
        const int32_t g = f >= 0 && f < 3 ? split_times[f] : b;
        // A tie counts as slower, with a difference of zero. With 61,200 against a reference of
        // 62,000 the car is faster and 800 ms is shown; the subtraction is turned round so the
        // difference is not negative.
        const bool faster = g < c;
        // The countdown passes this value once, so the phrase is queued once per display, and only
        // for labels up to 1: the third split stays silent.
        if (split_display.timer == kSplitVoiceFrame && f <= 1 && !draw_only)
            sound_voice_queue(faster ? kVoiceFaster : kVoiceSlower, 0);
        RawSprite(Slot(0), 112, indicator_y, 12, 12, faster ? 120 : 132, 168, kClutHud);
        draw_hud_time(128, indicator_y, faster ? c - g : g - c, kClutHud, 1);
        d = f * 12 + 12;
    }
    const int32_t l = Left();
    draw_hud_time(l + 20, 28, c, kClutHud, 0);
    draw_hud_time(l + 20, 38, b, kClutHud, 0);
    RawSprite(Slot(0), l + 10, 38, 12, 12, d, 168, kClutHud);
}

void draw_hud_label(int32_t split) {
    if (race_phase < 1 || race_phase > 3 || split < 0 || split > 2) return;
    int32_t y = Region(120, 112);
    // Split 1 and 2 give y 56 and 184, or 52 and 172 in the Japanese layout.
    if (split > 0) y = Japanese() ? split * 120 - 68 : split * 128 - 72;
    // Only the lower view uses table 1 here; the upper view's label goes into table 0, unlike its
    // lap counter and map.
    P_TAG *const slot = Slot(split == 2 ? 1 : 0);
    Sprite(slot, 106, y, 84, 16, 104, 16, kClutHud);
    DrawMode(slot, kPageLabel);
}

void draw_hud_course_map(int32_t split) {
    if (split < 0 || split > 2) return;
    P_TAG *const slot = SplitSlot(split);
    const int32_t l = Left();
    const bool upper = split == 1;
    const int32_t map_y = upper ? Region(62, 54) : Region(190, 174);
    // Top edge of a dot for z = 0. It lies 4 lines above the map's lower edge, so the centre of
    // the 8 x 8 dot falls on that edge; the + 4 in x likewise puts x = 0 on the map's left edge.
    const int32_t base = upper ? Region(110, 102) : Region(238, 222);
    const int32_t cars = NumCars > 8 ? 8 : NumCars;
    if (cars > 0) {
        int32_t start;
        // Finds the view's own car. Without a link it is car 0, or 1 for the lower view. On a link
        // each side of a split screen has two cars: link_side 0 gives side 1, whose lower view
        // starts at 1 * 2 + 1 = 3.
        if (link_side < 0) {
            start = split == 2 ? 1 : 0;
        } else {
            const int32_t side = link_side ^ 1;
            start = split == 0 ? side : side * 2 + (split == 2 ? 1 : 0);
        }
        if (start < 0) start = 0;
        static const UvRecord kDot = {232, 104, 8, 8};
        // Linked first, the start car's dot is drawn last: on top.
        for (int32_t i = 0; i < cars; ++i) {
            // Wraps round so each car is visited once: start 2 of 4 cars gives 2, 3, 0, 1. A start
            // beyond the field also lands on a valid slot.
            const int32_t k = (start + i) % cars;
            const car_record *car = race_cars[k];
            if (!car || !(car->flags & 0x10)) continue;
            prim_cursor = (uint8_t *)add_sprite(slot, prim_cursor, l + car->x / kMapDivisor + 4,
                                                base - car->z / kMapDivisor, &kDot, kClutDots + 64 * k, 0);
        }
    }
    // Linked after the dots, so the map is drawn beneath them.
    RawSprite(slot, l + 8, map_y, 52, 52, 76, 108, kClutMap);
    DrawMode(slot, kPageLaps);
}

void draw_time_left(int32_t frames) {
    const int32_t clut = WriteTimeLeft(frames);
    // Follows the length of the lap list: with 3 laps the last row is at 64 and the time at 80.
    const int32_t y = NumLaps * 10 + 50;
    draw_small_digits(Slot(0), 273 + Right(), y, time_left_string, clut);
    if (SPRT *s = BlockSprite(5)) s->y0 = (int16_t)y;
}

void draw_time_left_view(int32_t frames, int32_t view) {
    if (view < 0 || view >= HUD_VIEWS) return;
    const int32_t clut = WriteTimeLeft(frames);
    // The height is read from the block sprite itself, so the digits stay level with it wherever
    // it was placed. The view check above guarantees that index 5 or 11 exists.
    const SPRT *s = BlockSprite(view == 0 ? 5 : 11);
    draw_small_digits(Slot(view), 273 + Right(), s->y0, time_left_string, clut);
}

void draw_hud_frame(int32_t layout) {
    const bool single = layout < 2;
    const FrameRow *rows = single ? kSingleFrame : kSplitFrame;
    // Layouts 0 and 1 take the three single-view rows, layout 3 the upper pair, other split
    // layouts all four.
    const int32_t count = single ? 3 : layout == 3 ? 2 : 4;
    P_TAG *const slot = Slot(single ? 0 : 1);
    const int32_t r = Right();
    for (int32_t i = 0; i < count; ++i) {
        SPRT *const s = (SPRT *)prim2d_reserve(prim_cursor, PRIM_SLOT_TILE);
        if (!s) return;
        const FrameRow &f = rows[i];
        const IconTemplateRow row = {f.x, Japanese() ? f.y_japanese : f.y, f.w, f.h, f.u, 0, f.v, 0, f.clut, 0, 0};
        init_icon_template(s, &row);
        // The widescreen shift is added after the template has set x0; in the other order it would
        // be overwritten.
        s->x0 = (int16_t)(s->x0 + r);
        Link(slot, s);
        prim_cursor += PRIM_SLOT_TILE;
    }
    DrawMode(slot, kPagePlain);
}

void link_hud_sprites(int32_t layout) {
    // Number of sprites and table by layout: 0 links 4, 1 links 8, 2 links 12 into table 1. Layout
    // 4 links 6, as does layout 3 on a two-player link; otherwise layout 3 links 12 like layout 2.
    // Other values fall back to 4.
    int32_t count = 4, table = 0;
    if (layout == 1) {
        count = 8;
    } else if (layout >= 2 && layout <= 4) {
        if (layout == 4 || (layout == 3 && LinkPlayerCount == kLinkPair))
            count = 6;
        else
            count = 12, table = 1;
    }
    P_TAG *const slot = Slot(table);
    SPRT *const block = hud_sprite_block(frame_half);
    for (int32_t i = 0; i < count; ++i) {
        // Computed from the unshifted base each frame, so the widescreen shift never adds up.
        // Sprites based left of 160 move with the left edge, the rest with the right.
        block[i].x0 = (int16_t)(hud_sprite_x[i] + widescreen_edge_offset(hud_sprite_x[i] < 160 ? -1 : 1));
        // The set-up chains the block in index order; the chain is renewed so
        // a layout longer than the one set up still ends at its own sprite.
        if (i + 1 < count) block[i].tag.next = (uint64_t)(uintptr_t)&block[i + 1];
    }
    // The last sprite must take over the slot's old chain before the slot is pointed at the first
    // one; the other way round the chain would run back into the block and never end.
    block[count - 1].tag.next = slot->next;
    slot->next = (uint64_t)(uintptr_t)&block[0];
    DrawMode(slot, kPagePlain);
    if (layout >= 2) {
        DR_AREA *const a = (DR_AREA *)prim2d_reserve(prim_cursor, PRIM_SLOT_MODE);
        if (!a) return;
        const int32_t h = Region(256, 240);
        RECT r;
        setRECT(&r, 0, (int16_t)(frame_half * h), 320, (int16_t)h);
        SetDrawArea(a, &r);
        Link(slot, a);
        prim_cursor += PRIM_SLOT_MODE;
    }
}

void hud_position_digit(int32_t place, int32_t view) {
    if (view < 0 || view >= HUD_VIEWS) return;
    // Each view owns six sprites of the block: its place digit is sprite 2 or 8, its car count 4
    // or 10.
    SPRT *const digit = BlockSprite(6 * view + 2);
    digit->u0 = (uint8_t)(place * 24 + 24);
    int32_t count = NumCars;
    if (GameModeType == kGameLink)
        count = LinkPlayerCount;
    else if (GameModeType == kGameVersusSplit)
        count = 2;
    // A count outside 2 to 8 leaves the digit as it was, as the table has no entry for it.
    if (count >= 2 && count <= 8) BlockSprite(6 * view + 4)->u0 = kCarCountU[count - 2];
    if (GameModeType != kGameGrandPrix) return;
    SPRT *const mark = BlockSprite(2);
    const int32_t round = (uint8_t)SelectionState.level / 2;  // the round byte; an empty record's 255 is past the table
    int32_t brightness = 128, clut = kClutHud;
    // Rounds 0 and 1 accept the first three places, 2 and 3 the first two, later ones only the
    // win. While the place is good enough the digit blinks; otherwise it keeps full brightness and
    // the normal palette.
    if (round >= 0 && round < 4 && player_cars[0].place <= kAllowedPlace[round]) {
        // The angle moves 64 of 4096 units a frame, so one blink cycle lasts 64 frames. In the
        // first half brightness runs from 64 up to 128 and back in the warm palette.
        const int32_t s = rsin((ScreenFrame * 64) & 0xFC0);
        if (s >= 0) {
            brightness = 64 + (s >> 6);
            clut = kClutWarm;
        } else {
            // Divides by 64 towards zero, so s = -4096 gives -64 and brightness 128. The second
            // half repeats the swell in the normal palette, and the palettes change over at the
            // dimmest point.
            const int32_t q = (s + 63) >> 6;
            brightness = q != 0 ? 64 - q : 64;
            clut = q != 0 ? kClutHud : kClutWarm;
        }
    }
    // Turns texture shading on, without which the brightness set below would have no effect.
    SetShadeTex(mark, 0);
    mark->clut = (uint16_t)clut;
    setRGB0(mark, brightness, brightness, brightness);
}

void hud_final_lap_mark(int32_t split) {
    if (split < 0 || split > 2) return;
    const car_record &car = player_cars[split == 2 ? 1 : 0];
    // The mark stays linked in the block and is hidden by a width of 0, so the chain need not
    // change when the last lap begins.
    BlockSprite(split == 1 ? 1 : 7)->w = car.lap_count >= NumLaps ? 20 : 0;
}

} // extern "C"
