// The frame every menu screen ends with: the background colour and its blend
// when a screen changes colour, the header band with the screen's title and
// the button guide's band, then the backdrop behind them; the guide's
// settings and the screen-state reset, and small routines the screens share.
#include "game/ui/menu_frame.h"

#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/pack_file.h"
#include "game/game_globals.h"
#include "game/race/controls.h"
#include "game/ui/menu_packets.h"
#include "nubo/libgte.h"
#include "sdk/libgpu.h"


extern "C" {
ScreenTransition screen_transition;
MenuGuide menu_guide;
int32_t menu_scene;
MenuFrameState menu_frame_state;
}

namespace {

enum {
    kScreenWidth = 320,
    kMaxRectangleLines = 511,   // the GPU keeps 9 bits of a rectangle's height
    kBandWidth = 320,
    kWidenFrames = 30,          // state 1: the bands widen over a quarter sine
    kOpenFrames = 20,           // state 2: the bands open
    kFadeFrames = 20,           // states 4 and 5: the title fades out, then in
    kOpenHeight = 32,           // how far each band opens
    kFullLevel = 128,           // texels as stored
    kHeaderY = 56,
    kTitleY = 36,
    kTitleIconX = 16,
    kTitleWordsX = 48,
    kWordGap = 2,
    kTitleClut = 0x7F38,
    kTitlePage = 62,            // the title sheet; + 32 for the other colour's blend
    kGuidePage = 62,
    kGuideClut = 0x7F78,
    kMarkerX = 266,
    kIconGap = 8,
    kDigitWidth = 8,
    kTwirlonShift = 20,         // texels to the twist controller's button pictures
};

constexpr CVECTOR kMarker = {240, 122, 20, 0};

int Layout() { return region_id == 1 ? 1 : 0; }

// The guide's base height and rows by layout (0 European, 1 Japanese).
constexpr int16_t kGuideY[2] = {440, 432};
constexpr int16_t kUpperRowY = 418;             // items 0 and 1, Japanese layout only
constexpr int16_t kLowerRowY[2] = {446, 438};
constexpr int16_t kUnderlineY[2] = {454, 446};
constexpr int16_t kItemX[MENU_GUIDE_ITEMS] = {20, 82, 20, 128, 200, 138, 208};
constexpr int16_t kUpperSeparators[] = {12, 76, 308};
constexpr int16_t kLowerSeparators[] = {12, 120, 192, 308};

CVECTOR FrameColour() { return {menu_frame_colour[0], menu_frame_colour[1], menu_frame_colour[2], 0}; }
CVECTOR FrameShade() {
    return {(uint8_t)(menu_frame_colour[0] / 4), (uint8_t)(menu_frame_colour[1] / 4),
            (uint8_t)(menu_frame_colour[2] / 4), 0};
}

// The background colour of this frame for colour bit b: a change shows the
// old colour and starts a blend of 30 frames; the display goes on at its
// third frame unless the hold word keeps it off.
CVECTOR BackgroundColour(int32_t b) {
    ScreenTransition &t = screen_transition;
    t.requested = (uint8_t)b;
    const uint8_t *const now = menu_background_colours[b];
    const uint8_t *const old = menu_background_colours[b ^ 1];
    if (b != t.current || t.state == TRANSITION_NONE) {
        t.current = (uint8_t)b;
        t.state = TRANSITION_BLENDING;
        t.counter = 0;
        return {old[0], old[1], old[2], 0};
    }
    if (t.state != TRANSITION_BLENDING) return {now[0], now[1], now[2], 0};
    const int c = t.counter;
    CVECTOR out = {0, 0, 0, 0};
    uint8_t *const channel[3] = {&out.r, &out.g, &out.b};
    for (int k = 0; k < 3; ++k) *channel[k] = (uint8_t)((now[k] * c + old[k] * (MENU_BLEND_FRAMES - c)) / MENU_BLEND_FRAMES);
    if (c >= MENU_BLEND_FRAMES) {
        t.state = TRANSITION_DONE;
    } else {
        if (c == 2 && t.hold == 0) SetDispMask(1);
        t.counter = (uint8_t)(c + 1);
    }
    return out;
}

// ---- header and guide ----

struct Bands {
    int32_t width, height, header_y, guide_y;
    int32_t level;
};

// One frame of the bands' animation; the screen id shown is held through the
// title's fade-out until the transition is done.
Bands StepBands(uint8_t id) {
    MenuFrameState &s = menu_frame_state;
    const uint8_t transition = screen_transition.state;
    const int32_t guide_y = kGuideY[Layout()];
    const int32_t t = s.counter;
    Bands b = {kBandWidth, 2, kHeaderY, guide_y, kFullLevel};
    s.screen_id = id;
    switch (s.state) {
    case 0:
        b.width = 0;
        if (transition == TRANSITION_DONE) {
            s.transition_bit = screen_transition.current;
            s.state = 1;
            s.counter = 0;
        }
        break;
    case 1:
        b.width = rsin(t * 1024 / kWidenFrames) * kBandWidth / 4096;
        if (++s.counter >= kWidenFrames) s.state = 2, s.counter = 0;
        break;
    case 2: {
        const int32_t o = rsin(t * 1024 / kOpenFrames) * kOpenHeight / 4096;
        b.height = 2 * o + 2;
        b.header_y = kHeaderY - o;
        b.guide_y = guide_y - o;
        if (++s.counter >= kOpenFrames) s.state = 3, s.counter = 0;
        break;
    }
    default: {
        b.height = 2 * kOpenHeight + 2;
        b.header_y = kHeaderY - kOpenHeight;
        b.guide_y = guide_y - kOpenHeight;
        if (s.state == 3) {
            if (transition == TRANSITION_BLENDING) s.state = 4, s.counter = 0;
        }
        if (s.state == 4) {
            b.level = (kFullLevel * 10 - s.counter * 64) / 10;
            if (s.counter < kFadeFrames) {
                ++s.counter;
            } else if (transition == TRANSITION_DONE) {
                s.transition_bit = screen_transition.current;
                s.shown_id = id;
                s.state = 5;
                s.counter = 0;
            }
        } else if (s.state == 5) {
            b.level = s.counter * 64 / 10;
            if (++s.counter >= kFadeFrames) s.state = 3, s.counter = 0;
        }
        break;
    }
    }
    if (s.state != 4) s.shown_id = id;
    const int16_t x = (int16_t)(kScreenWidth / 2 - b.width / 2);
    const int16_t header[4] = {x, (int16_t)b.header_y, (int16_t)b.width, (int16_t)b.height};
    const int16_t guide[4] = {x, (int16_t)b.guide_y, (int16_t)b.width, (int16_t)b.height};
    memcpy(s.header_area, header, sizeof header);
    memcpy(s.guide_area, guide, sizeof guide);
    return b;
}

// The title: its icon, the screen's word pieces (or the default piece), the
// page number, then the header's line and area.
void DrawHeader(P_TAG *slot, const Bands &b) {
    using namespace menu_packets;
    const MenuFrameState &s = menu_frame_state;
    const int layout = Layout();
    const int32_t page = (s.transition_bit * 32 + kTitlePage) & 0x7F;
    Sprite(slot, kTitleIconX, kTitleY, 32, 16, 0, 32, kTitleClut, b.level, true);
    int32_t x = kTitleWordsX;
    auto piece = [&](int32_t n) {
        if (n < 0 || n >= MENU_TITLE_PIECES) return;
        const MenuPiece &p = menu_title_pieces[layout][n];
        Sprite(slot, x, kTitleY, p.w, p.h, p.u, p.v, kTitleClut, b.level, false);
        x += p.w + kWordGap;
    };
    const int8_t *const words = menu_title_tables[layout].words[s.shown_id];
    if (words[0] < 0) {
        piece(menu_title_default_piece[layout]);
    } else {
        for (int k = 0; k < 4 && words[k] >= 0; ++k) piece(words[k]);
    }
    if (s.page > 0) {
        piece(menu_page_label_piece[layout]);
        const MenuPiece &d = menu_page_digit[layout];
        Sprite(slot, x, kTitleY, d.w, d.h, s.page * kDigitWidth, d.v, kTitleClut, b.level, false);
    }
    Page(slot, page);
    Gradient(MENU_FRAME_SLOT, 8, kHeaderY, 304, 2, FrameColour(), FrameShade());
    Mode(slot, kTitlePage);
    Area(slot, s.header_area[0], s.header_area[1], s.header_area[2], s.header_area[3]);
}

// The guide: its items by layout and controller, the marker and the guide
// icon once the screen has settled, separators and lines, then its area.
void DrawGuide(P_TAG *slot) {
    using namespace menu_packets;
    const MenuFrameState &s = menu_frame_state;
    const int layout = Layout();
    const bool twist = pad_records[0].scheme == PAD_SCHEME_TWIRLON;
    const int16_t lower = kLowerRowY[layout];
    for (int i = layout == 1 ? 0 : 2; i < MENU_GUIDE_ITEMS; ++i) {
        MenuPiece p = menu_guide_pieces[layout][i];
        int32_t x = kItemX[i];
        if (twist && (i == 3 || i == 4)) {
            p.u = (uint8_t)(p.u + kTwirlonShift);
            x -= i == 3 ? 2 : 4;
        }
        if (i == 5 && menu_guide.option1 != 1) p.w = (uint8_t)(p.w > 20 ? p.w - 20 : 0);
        if (i == 6 && menu_guide.option2 != 1) p.w = (uint8_t)(p.w > 30 ? p.w - 30 : 0);
        Sprite(slot, x, i < 2 ? kUpperRowY : lower, p.w, p.h, p.u, p.v, kGuideClut, kFullLevel, false);
    }
    if (screen_transition.state == TRANSITION_DONE) {
        Tile(slot, kMarkerX, lower, 1, 12, kMarker, false);
        if (menu_guide.icon < MENU_GUIDE_ICONS) {
            const MenuPiece &p = menu_guide_icons[layout][menu_guide.icon];
            Sprite(slot, kMarkerX + kIconGap, lower, p.w, p.h, p.u, p.v, kGuideClut, kFullLevel, false);
        }
    }
    Page(slot, kGuidePage);
    if (layout == 1) {
        for (int16_t x : kUpperSeparators) Gradient(MENU_FRAME_SLOT, x, kUpperRowY, 1, 12, FrameColour(), FrameShade());
    }
    for (int16_t x : kLowerSeparators) Gradient(MENU_FRAME_SLOT, x, lower, 1, 12, FrameColour(), FrameShade());
    Gradient(MENU_FRAME_SLOT, 8, kGuideY[layout], 304, 2, FrameColour(), FrameShade());
    if (menu_guide.option2 != 1) Gradient(MENU_FRAME_SLOT, 238, kUnderlineY[layout], 22, 2, FrameColour(), FrameShade());
    if (menu_guide.option1 != 1) Gradient(MENU_FRAME_SLOT, 168, kUnderlineY[layout], 18, 2, FrameColour(), FrameShade());
    Mode(slot, kGuidePage);
    Area(slot, s.guide_area[0], s.guide_area[1], s.guide_area[2], s.guide_area[3]);
}

} // namespace

extern "C" {

int32_t update_ui_frame(int32_t flags) {
    cur_frame->draw_env.isbg = 0;
    const CVECTOR c = BackgroundColour((flags >> 1) & 1);
    // A rectangle is at most 511 lines high, so the 512-line screen's colour
    // is two halves.
    const int32_t height = region_id == 1 ? 480 : 512;
    const int32_t pieces = height > kMaxRectangleLines ? 2 : 1;
    for (int32_t i = 0; i < pieces; ++i)
        menu_packets::Tile(&cur_ot[MENU_BACKGROUND_SLOT], 0, i * height / pieces, kScreenWidth, height / pieces, c,
                           false);
    draw_menu_frame(flags >> 2);
    if (menu_mode == 6 || menu_mode == 8) return 0;
    set_menu_scene(flags & 1);
    return menu_backdrop_step();
}

void draw_menu_frame(int32_t style) {
    P_TAG *const slot = &cur_ot[MENU_FRAME_SLOT];
    const Bands b = StepBands((uint8_t)(style & 0xFF));
    // Linked first, drawn last: the whole screen is the drawing area again.
    menu_packets::Area(slot, 0, 0, kScreenWidth, region_id == 1 ? 480 : 512);
    DrawHeader(slot, b);
    DrawGuide(slot);
}

void set_menu_guide(int32_t a, int32_t b, int32_t c) {
    menu_guide.icon = (uint8_t)a;
    menu_guide.option1 = (uint8_t)b;
    menu_guide.option2 = (uint8_t)c;
}

void set_menu_scene(int32_t on) { menu_scene = on; }

void clear_screen_state(void) {
    memset(&menu_frame_state, 0, sizeof menu_frame_state);
    screen_transition.state = TRANSITION_NONE;
    screen_transition.counter = 0;
    screen_transition.requested = 0;
    screen_transition.current = 0;
}

int32_t pad_idle_state(int32_t n) {
    if (n < 0 || n > 1) return 0;
    return pad_records[n].idle_state;
}

int32_t count_rows_below(const ValueKey *rows, int32_t t) {
    const int32_t limit = t / (video_60hz ? 12 : 10);
    int32_t n = 0;
    while (rows[n].time >= 0 && rows[n].time <= limit) ++n;
    return n;
}

void reset_screen_fade(void) {
    screen_fade = -1;
    screen_transition.hold = 0;
}

void set_load_target(uint8_t *p) {
    loader_step = 0;
    loader_ptr = p;
}

} // extern "C"
