// The title backdrop and its effects as the title screens see them: the logo
// script row by row at 50 and 60 Hz, the banner's flash, the logo's slide and
// fades, the prompt's blink, the sky's colour, the day/night cycle and the
// two exits; the stars' ramp, phases and spawning, the jittering banner, the
// colour fade, the ramps, the resets and the opening's light registers. Read
// through the records and the ordering-table reader on fresh tables.
#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/implementer_data.h"
#include "game/core/scene_setup.h"
#include "game/game_globals.h"
#include "game/sound/sound.h"
#include "game/ui/title_backdrop.h"
#include "game/ui/title_effects.h"
#include "game_harness.h"
#include "nubo/libgte.h"
#include "ot_reader.h"

namespace {
// Steps the title backdrop one frame at a time and checks its state in title_backdrop, star_state
// and title_stars, together with the packets it hangs into the ordering table. The fixture puts
// these records back before each test; Step clears the tables and runs one frame, after which
// Sprites and its relatives read what that frame drew. Sound calls land in the list below instead
// of the sound code. Many tests first call reset_title_effects to skip the script, and since that
// call sets most of the state, they write their own values after it.
std::vector<std::string> calls;
}

extern "C" {
// Under the linker's wrap option, calls to play_se_offset and SsVabClose arrive at these two
// functions. They need C linkage, or their names wouldn't match the wrapped symbols.
void __wrap_play_se_offset(int32_t n) { calls.push_back("play_se_offset(" + std::to_string(n) + ")"); }
void __wrap_SsVabClose(int16_t slot) { calls.push_back("SsVabClose(" + std::to_string(slot) + ")"); }
}

namespace {

using kvgame::FreshTables;

int32_t Step() {
    // The tables are emptied first, so a reader called after Step finds the packets of this frame
    // alone.
    FreshTables();
    return title_backdrop_step();
}

// A packet's position word has y in the upper half and x in the lower. The casts to 16 bits keep
// the sign of a negative x from running into y. Example: (131, 228) is 0x00E40083.
uint32_t Xy(int x, int y) { return (uint32_t)(uint16_t)y << 16 | (uint16_t)x; }

// The sprites (code 0x64..0x67) hanging off an entry of table 0, in drawing order.
std::vector<kvot::Packet> Sprites(int entry) {
    std::vector<kvot::Packet> out;
    const kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
    for (const kvot::Packet &p : kvot::AtEntry(walk, 0, entry))
        if (!p.words.empty() && (p.words[0] >> 26) == 0x64 >> 2) out.push_back(p);
    return out;
}

// The sprites of entry 10 at (x, y).
int SpritesAt(int x, int y) {
    int n = 0;
    for (const kvot::Packet &p : Sprites(TITLE_LOGO_SLOT)) n += p.words.size() >= 2 && p.words[1] == Xy(x, y);
    return n;
}

// The banner's glyphs: sprites of entry 10 on the banner's lines (the logo
// pieces stand above and below them).
int BannerSprites() {
    int n = 0;
    for (const kvot::Packet &p : Sprites(BANNER_SLOT)) {
        const int y = (int16_t)(p.words[1] >> 16);
        n += y >= 215 && y <= 245;
    }
    return n;
}

// The game is started once for the whole suite, so state carries over from test to test unless
// SetUp puts it back. frame_count and SoundRecord aren't among what it restores; a test that
// depends on them sets them itself.
struct TitleBackdropTest : ::testing::Test {
    static void SetUpTestSuite() {
        kvgame::SetRelease(0, 0);
        kvgame::Start();
    }
    void SetUp() override {
        calls.clear();
        region_id = 0;
        video_60hz = 0;
        cur_frame = &draw_buffer[0];
        cur_ot = cur_frame->ot[0];
        kvgame::SeedRandom(7);
        memset(title_stars, 0, sizeof title_stars);
        star_state = StarState{};
        // Starts the script over, with the timer at 0. The list of calls is emptied again
        // afterwards, so a test sees only the sounds of its own steps.
        init_fade_logo(0);
        calls.clear();
    }
};

TEST_F(TitleBackdropTest, TablesHoldTheirRows) {
    EXPECT_EQ(title_script_50hz[0].frame, 0);
    EXPECT_EQ(title_script_50hz[0].action, 9);
    EXPECT_EQ(title_script_50hz[2].frame, 149);
    EXPECT_EQ(title_script_50hz[2].action, 10);
    EXPECT_EQ(title_script_60hz[5].frame, 301);
    EXPECT_EQ(title_script_60hz[5].action, 4);
    EXPECT_EQ(title_script_60hz[9].frame, 450);
    EXPECT_EQ(title_script_60hz[9].action, 8);
    // Each script has ten rows, 0 to 9; a negative frame in row 10 marks the end.
    EXPECT_LT(title_script_50hz[10].frame, 0);
    EXPECT_LT(title_script_60hz[10].frame, 0);
    EXPECT_STREQ(banner_texts[0], "\"WELCOME\"");
    EXPECT_STREQ(banner_texts[7], "\"SAVE AND LOAD\"");
    EXPECT_STREQ(banner_texts[12], "\"MUSIC PLAYER\"");
    const int16_t given[4] = {27, 45, 32, 37};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(banner_half_widths[k], given[k]);
    const LogoPiece eu0 = logo_pieces[0][0], jp0 = logo_pieces[1][0], jp3 = logo_pieces[1][3], eu2 = logo_pieces[0][2];
    EXPECT_EQ(eu0.h, 100);
    EXPECT_EQ(jp0.h, 200);
    EXPECT_EQ(jp3.w, 168);
    EXPECT_EQ(eu2.u, 8);
    EXPECT_EQ(eu2.v, 200);
    EXPECT_EQ(eu2.w, 112);
}

// Each row on its exact frame (the timer before the step), at both rates.
TEST_F(TitleBackdropTest, TheScriptRunsEachRowOnItsFrame) {
    struct Rate {
        int32_t hz60;
        int stars, flash_out, logo_in, star_ramp, sky, slide, lines, lower, cycle;
    };
    // The 60 Hz frames are the 50 Hz ones times 6 / 5: 250 becomes 300 and 380 becomes 450. Rows
    // next to a round frame keep their distance of one: 149 and 179, 251 and 301.
    const Rate rates[] = {{0, 50, 149, 150, 250, 251, 300, 330, 350, 380},
                          {1, 60, 179, 180, 300, 301, 360, 390, 420, 450}};
    for (const Rate &r : rates) {
        SCOPED_TRACE(r.hz60);
        video_60hz = r.hz60;
        init_fade_logo(0);
        star_state = StarState{};
        struct Seen {
            int stars = -1, flash_out = -1, logo_in = -1, star_ramp = -1, sky = -1, slide = -1, lines = -1,
                lower = -1, cycle = -1;
        } seen;
        for (int f = 0; f < 500; ++f) {
            // Has to be a copy, since the step changes the record in place. Each event is then
            // found by comparing the copy with the record after the step; a value of -1 means that
            // it wasn't seen.
            const TitleBackdrop before = title_backdrop;
            const int32_t steps_before = star_state.steps;
            ASSERT_EQ(title_backdrop.timer, f);
            Step();
            const TitleBackdrop &t = title_backdrop;
            if (!before.stars && t.stars && seen.stars < 0) seen.stars = f;
            if (before.banner_state != 2 && t.banner_state == 2) seen.flash_out = f;
            if (before.logo_level == 0 && t.logo_level > 0 && seen.logo_in < 0) seen.logo_in = f;
            // Recognises the ramp by its 32 steps and its start at 256, that is the stars fading
            // out before the day comes.
            if (steps_before != 32 && star_state.steps == 32 && star_state.start == 256) seen.star_ramp = f;
            if (before.sky_level == 0 && t.sky_level > 0) seen.sky = f;
            if (before.slide_counter == 0 && t.slide_counter == 1) seen.slide = f;
            if (!before.lines && t.lines) seen.lines = f;
            if (!before.lower_logo && t.lower_logo) seen.lower = f;
            if (before.cycle_mode != 1 && t.cycle_mode == 1) seen.cycle = f;
        }
        EXPECT_EQ(seen.stars, r.stars);
        EXPECT_EQ(seen.flash_out, r.flash_out);
        EXPECT_EQ(seen.logo_in, r.logo_in);
        EXPECT_EQ(seen.star_ramp, r.star_ramp);
        EXPECT_EQ(seen.sky, r.sky);
        EXPECT_EQ(seen.slide, r.slide);
        EXPECT_EQ(seen.lines, r.lines);
        EXPECT_EQ(seen.lower, r.lower);
        EXPECT_EQ(seen.cycle, r.cycle);
        EXPECT_EQ(title_backdrop.prompt, 1);
        // The timer stops at its cap: no row is ever performed there.
        for (int f = 500; f < 3700; ++f) Step();
        EXPECT_EQ(title_backdrop.timer, r.hz60 ? 3600 : 3000);
    }
}

TEST_F(TitleBackdropTest, TheBannerFlashesInAndOut) {
    // Frame 0: counter 1, level 15; then counter x 255 / 16 up to 255.
    std::vector<int32_t> levels;
    // Seventeen steps for a ramp of sixteen: the last one shows that the level stays at 255 once
    // the state is back to 0.
    for (int f = 0; f < 17; ++f) {
        Step();
        levels.push_back(title_backdrop.banner_level);
    }
    EXPECT_EQ(levels[0], 15);
    EXPECT_EQ(levels[1], 31);     // 2 x 255 / 16
    EXPECT_EQ(levels[7], 127);    // 8 x 255 / 16
    EXPECT_EQ(levels[15], 255);
    EXPECT_EQ(title_backdrop.banner_state, 0);
    EXPECT_EQ(levels[16], 255);
    // Steps 17 to 148 leave the timer at 149, the frame of the row that starts the flash out.
    for (int f = 17; f < 149; ++f) Step();
    // Frame 149 flashes out at 239; then (15 - counter) x 255 / 16 down to 0.
    levels.clear();
    // The index is the counter: levels[0] is 15 x 255 / 16 = 239, levels[8] is 7 x 255 / 16 = 111
    // after truncation, and levels[15] is 0.
    for (int f = 149; f < 166; ++f) {
        Step();
        levels.push_back(title_backdrop.banner_level);
    }
    EXPECT_EQ(levels[0], 239);
    EXPECT_EQ(levels[1], 223);    // 14 x 255 / 16
    EXPECT_EQ(levels[8], 111);    // 7 x 255 / 16
    EXPECT_EQ(levels[14], 15);
    EXPECT_EQ(levels[15], 0);
    EXPECT_EQ(title_backdrop.banner_state, 0);
}

TEST_F(TitleBackdropTest, TheLogoSlidesUpAndTheJinglePlaysOnce) {
    struct Case {
        int32_t region, hz60;
        int slide_frame;
        int32_t y1, y8, y16;
        const char *jingle;
    };
    // The division truncates. For region 0 step 1 moves by 66 / 16 = 4 to 202 and step 8 by 33 to
    // 173; for region 1 step 1 moves by 40 / 16 = 2 to 102 and step 8 by 20 to 84.
    const Case cases[] = {
        {0, 0, 300, 202, 173, 140, "play_se_offset(1)"},   // 206 - n x 66 / 16
        {1, 1, 360, 102, 84, 64, "play_se_offset(2)"},     // 104 - n x 40 / 16
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.region);
        region_id = c.region;
        video_60hz = c.hz60;
        init_fade_logo(0);
        calls.clear();
        for (int f = 0; f < c.slide_frame; ++f) Step();
        // The logo must have faded in completely before the slide begins.
        EXPECT_EQ(title_backdrop.logo_level, 256);
        std::vector<int32_t> ys;
        for (int f = 0; f < 16; ++f) {
            Step();
            ys.push_back(title_backdrop.logo_y);
        }
        EXPECT_EQ(ys[0], c.y1);
        EXPECT_EQ(ys[7], c.y8);
        EXPECT_EQ(ys[15], c.y16);
        EXPECT_EQ(title_backdrop.logo_state, 0);
        // Forty steps beyond the slide, so that a second jingle would show up in the list.
        for (int f = 0; f < 40; ++f) Step();
        EXPECT_EQ(calls, std::vector<std::string>{c.jingle});
    }
}

TEST_F(TitleBackdropTest, TheLogoFadesAsTheSkyPassesMidBrightness) {
    // Scaled level = level x distance / 256 x multiplier; brightness its >> 8.
    struct Case {
        int32_t sky, level, multiplier;
        int brightness;     // -1 nothing drawn
        uint32_t page;
    };
    // The distance is 128 - level below 128 and level - 127 from there on, so 127 and 128 both
    // give 1. Pages 0x2B and 0x4B are the same texture page with other blend bits: the logo is
    // added to a dark sky and subtracted from a bright one. A scaled level below 256 would give
    // brightness 0, so nothing is drawn.
    const Case cases[] = {
        {0, 256, 256, 128, 0x2B},     // 256 x 128 / 256 x 256 = 32768
        {255, 256, 256, 128, 0x4B},   // distance 128 from 128 on
        {128, 256, 256, 1, 0x4B},     // distance 1: 256
        {127, 128, 256, -1, 0},       // 128 x 1 / 256 x 256 = 0
        {128, 256, 128, -1, 0},       // 128: below 256
        {130, 256, 128, 1, 0x4B},     // 384
        {100, 200, 256, 21, 0x2B},    // 200 x 28 / 256 x 256 = 5376
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sky);
        title_backdrop.sky_level = c.sky;
        title_backdrop.brightness = c.multiplier;
        FreshTables();
        draw_logo_sprite(0, 44, 140, c.level);
        const kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
        const std::vector<kvot::Packet> at = kvot::AtEntry(walk, 0, TITLE_LOGO_SLOT);
        if (c.brightness < 0) {
            EXPECT_TRUE(at.empty());
            continue;
        }
        // A draw mode that sets the page, then the sprite. A variable-size sprite carries no page
        // of its own, so the draw mode has to come first in drawing order.
        ASSERT_EQ(at.size(), 2u);
        EXPECT_EQ(at[0].words[0], 0xE1000200u | c.page);
        const uint32_t b = (uint32_t)c.brightness;
        EXPECT_EQ(at[1].words[0], 0x66u << 24 | b << 16 | b << 8 | b);
        EXPECT_EQ(at[1].words[1], Xy(44, 140));
        EXPECT_EQ(at[1].words[2], 0x7F38u << 16);          // texel (0, 0)
        EXPECT_EQ(at[1].words[3], Xy(232, 100));
    }
    // Piece 4 (the Japanese logo's lower half) takes the second page.
    title_backdrop.brightness = 256;
    for (int32_t sky : {0, 255}) {
        title_backdrop.sky_level = sky;
        FreshTables();
        draw_logo_sprite(4, 44, 264, 256);
        const std::vector<kvot::Packet> at = kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, TITLE_LOGO_SLOT);
        ASSERT_EQ(at.size(), 2u);
        EXPECT_EQ(at[0].words[0], 0xE1000200u | (sky ? 0x4Cu : 0x2Cu));
        EXPECT_EQ(at[1].words[3], Xy(232, 72));
    }
    FreshTables();
    // The pieces are numbered 0 to 4, so the numbers just outside on both sides draw nothing.
    draw_logo_sprite(5, 0, 0, 256);
    draw_logo_sprite(-1, 0, 0, 256);
    EXPECT_TRUE(kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, TITLE_LOGO_SLOT).empty());
}

TEST_F(TitleBackdropTest, ThePromptBlinksUntilADimIsRequested) {
    reset_title_effects();
    std::string shown, steady;
    for (int32_t fc = 0; fc < 32; ++fc) {
        // The blink goes by frame_count and not by the backdrop's timer. A full turn is 4096, so
        // at 128 a frame the pattern repeats every 32 frames.
        frame_count = fc;
        Step();
        shown += SpritesAt(104, 316) == 2 ? '1' : '0';
    }
    // sin(fc x 128): zero at 0, positive over 1..15, not above zero over 16..31.
    EXPECT_EQ(shown, "01111111111111110000000000000000");
    request_title_exit();
    EXPECT_EQ(title_backdrop.dim_request, 1);
    for (int32_t fc = 0; fc < 32; ++fc) {
        frame_count = fc;
        Step();
        steady += SpritesAt(104, 316) == 2 ? '1' : '0';
    }
    EXPECT_EQ(steady, std::string(32, '1'));
}

TEST_F(TitleBackdropTest, TheExitRequestDimsThenMovesOnToTwo) {
    reset_title_effects();
    // In cycle mode 1 the backdrop answers 1 until an exit is asked for.
    EXPECT_EQ(run_title_backdrop(), 1);
    request_title_exit();
    std::vector<int32_t> multipliers;
    for (int f = 0; f < 9; ++f) {
        run_title_backdrop();
        multipliers.push_back(title_backdrop.brightness);
    }
    // The multiplier falls by 16 a frame from 256 and stops at half, 128, after eight frames. The
    // ninth shows that it stays there, with dim_request now at 2.
    EXPECT_EQ(multipliers, (std::vector<int32_t>{240, 224, 208, 192, 176, 160, 144, 128, 128}));
    EXPECT_EQ(title_backdrop.dim_request, 2);
}

TEST_F(TitleBackdropTest, TheSkyColourFollowsItsLevelAndTheMultiplier) {
    struct Case {
        int32_t region, level, multiplier;
        uint8_t r, g;
    };
    // Both divisions truncate, level first and multiplier second: green is 189 x 100 / 255 = 74,
    // then 74 x 200 / 256 = 57. Multiplying it all before one division would give the same here,
    // but the trace follows the two steps.
    const Case cases[] = {
        {0, 255, 256, 255, 189},
        {0, 100, 200, 78, 57},        // 255 x 100 / 255 = 100, x 200 / 256; 189 x 100 / 255 = 74, x 200 / 256
        {1, 128, 256, 128, 94},       // 189 x 128 / 255 = 94
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        region_id = c.region;
        reset_title_effects();
        title_backdrop.sky_level = c.level;
        title_backdrop.brightness = c.multiplier;
        Step();
        EXPECT_EQ(title_backdrop.sky_colour[0], c.r);
        EXPECT_EQ(title_backdrop.sky_colour[1], c.g);
        EXPECT_EQ(title_backdrop.sky_colour[2], 0);
        const kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
        const std::vector<kvot::Packet> sky = kvot::AtEntry(walk, 0, TITLE_SKY_SLOT);
        // Command 0x60 is a plain rectangle of variable size; the colour has red in the lowest
        // byte, then green, and blue stays 0.
        const uint32_t colour = 0x60u << 24 | (uint32_t)c.g << 8 | c.r;
        if (c.region == 0) {
            // Two 320 x 256 halves; the drawing environments take the colour.
            ASSERT_EQ(sky.size(), 2u);
            for (const kvot::Packet &p : sky) {
                EXPECT_EQ(p.words[0], colour);
                EXPECT_EQ(p.words[2], Xy(320, 256));
            }
            EXPECT_EQ(draw_buffer[1].draw_env.r0, c.r);
            EXPECT_EQ(draw_buffer[0].draw_env.g0, c.g);
        } else {
            // The display's height, then the page word 5.
            ASSERT_EQ(sky.size(), 2u);
            EXPECT_EQ(sky[0].words[0], colour);
            EXPECT_EQ(sky[0].words[2], Xy(320, cur_frame->disp_env.disp.h));
            // The mask keeps the command byte and the low eleven bits of the draw mode, so other
            // bits of the word don't matter here.
            EXPECT_EQ(sky[1].words[0] & 0xFF0007FFu, 0xE1000005u);
        }
    }
}

TEST_F(TitleBackdropTest, TheCycleSwingsTheSkyEveryPeriod) {
    for (int32_t hz60 : {0, 1}) {
        SCOPED_TRACE(hz60);
        video_60hz = hz60;
        const int period = hz60 ? 1200 : 1000;
        reset_title_effects();
        title_backdrop.sky_level = 255;
        title_backdrop.cycle_direction = 0;
        // One step short of the period: the sky has to stay still and each step has to return 1.
        // The next step alone starts the swing.
        for (int f = 1; f < period; ++f) ASSERT_EQ(Step(), 1);
        EXPECT_EQ(title_backdrop.sky_state, 0);
        Step();
        // Night: darkening, the stars on and ramping up.
        EXPECT_EQ(title_backdrop.sky_state, 2);
        EXPECT_EQ(title_backdrop.cycle_direction, 1);
        EXPECT_EQ(title_backdrop.stars, 1);
        EXPECT_EQ(star_state.start, 0);
        EXPECT_EQ(star_state.end, 256);
        // A whole period later the darkening is long over: at 8 a step, 255 takes 32 steps. The
        // level is 0 when the day begins.
        for (int f = 0; f < period; ++f) Step();
        // Day again: brightening, the stars ramping down.
        EXPECT_EQ(title_backdrop.cycle_direction, 0);
        EXPECT_EQ(star_state.start, 256);
        EXPECT_EQ(star_state.end, 0);
        EXPECT_EQ(title_backdrop.sky_state, 1);
        // The step that starts a swing leaves the level alone; it moves from the following one,
        // here from 0 to 8.
        Step();
        EXPECT_EQ(title_backdrop.sky_level, 8);
    }
}

TEST_F(TitleBackdropTest, TheEndingReturnsTwoAfterTwentyFramesAndClosesTheBankOnce) {
    reset_title_effects();
    // reset_title_effects can play the jingle, which mustn't be mixed up with the calls of the
    // ending.
    calls.clear();
    SoundRecord.bank_ids[BANK_EFFECTS_2] = 3;
    // Called twice on purpose: the first call closes bank 3 and sets its id to -1, and the second
    // finds no open bank to close.
    backdrop_end();
    backdrop_end();
    EXPECT_EQ(calls, std::vector<std::string>{"SsVabClose(3)"});
    EXPECT_EQ(SoundRecord.bank_ids[BANK_EFFECTS_2], -1);
    EXPECT_EQ(title_backdrop.banner_state, 2);
    EXPECT_EQ(star_state.start, 256);
    std::vector<int32_t> results;
    // The counter runs for 20 steps that return 1; from the 21st on the answer is 2 and the
    // counter stays at 20.
    for (int f = 0; f < 22; ++f) results.push_back(Step());
    EXPECT_EQ(std::vector<int32_t>(results.begin(), results.begin() + 20), std::vector<int32_t>(20, 1));
    EXPECT_EQ(results[20], 2);
    EXPECT_EQ(results[21], 2);
    EXPECT_EQ(title_backdrop.end_counter, 20);
}

TEST_F(TitleBackdropTest, LeavingNamesTheModesBannerAndTurnsToNight) {
    // From the script's start (cycle mode 0) the backdrop is shown whole first.
    backdrop_leave(1);
    EXPECT_EQ(calls, std::vector<std::string>{"play_se_offset(1)"});
    EXPECT_EQ(title_backdrop.banner_kind, 3);
    EXPECT_EQ(title_backdrop.banner_state, 1);
    EXPECT_EQ(title_backdrop.logo_state, 3);
    EXPECT_EQ(title_backdrop.cycle_mode, 2);
    EXPECT_EQ(title_backdrop.sky_state, 0);     // the sky was dark
    EXPECT_EQ(Step(), 0);
    // From a bright sky it darkens and the stars come on.
    reset_title_effects();
    // Written after the reset, which may switch the stars by the state of the sky.
    title_backdrop.sky_level = 255;
    title_backdrop.stars = 0;
    backdrop_leave(0);
    EXPECT_EQ(title_backdrop.banner_kind, 2);
    EXPECT_EQ(title_backdrop.sky_state, 2);
    EXPECT_EQ(title_backdrop.cycle_direction, 1);
    EXPECT_EQ(title_backdrop.stars, 1);
    EXPECT_EQ(star_state.end, 256);
    // A mode whose banner is outside the table draws no banner.
    backdrop_leave(20);
    for (int f = 0; f < 20; ++f) {
        Step();
        EXPECT_EQ(BannerSprites(), 0);
    }
}

// ---- the effects ----

TEST_F(TitleBackdropTest, TheStarFadeRampsOrSetsAtOnce) {
    title_backdrop.stars = 0;
    // With no steps the level takes the start value, 77, at once; the end value 5 is never
    // reached, as the update below shows.
    set_star_fade(0, 77, 5);
    EXPECT_EQ(star_state.level, 77);
    FreshTables();
    update_stars();
    EXPECT_EQ(star_state.level, 77);
    // 256 over four steps is 64 a step. The fifth update shows that the level stays at the end
    // value. All of this goes on although the stars are switched off.
    set_star_fade(4, 0, 256);
    std::vector<int32_t> levels;
    for (int f = 0; f < 5; ++f) {
        FreshTables();
        update_stars();
        levels.push_back(star_state.level);
    }
    EXPECT_EQ(levels, (std::vector<int32_t>{64, 128, 192, 256, 256}));
}

TEST_F(TitleBackdropTest, AStarGrowsSettlesHoldsAndFades) {
    // A reference into the table, so each step_star(0) is visible through s.
    TitleStar &s = title_stars[0];
    // Grow from speed 0 towards 100: speeds 1..12, lengths 1, 3, ... 66, 78.
    s = TitleStar{};
    s.flags = STAR_ACTIVE;
    s.target = 100;
    // After n steps the speed is n and the length n x (n + 1) / 2: 66 after eleven, with 34 left
    // to the target, and 78 after twelve, with 22 left.
    for (int i = 0; i < 11; ++i) step_star(0);
    EXPECT_EQ(s.phase, STAR_GROW);
    EXPECT_EQ(s.length, 66);
    step_star(0);
    EXPECT_EQ(s.phase, STAR_SETTLE);
    EXPECT_EQ(s.speed, 12);
    EXPECT_EQ(s.length, 78);
    // Shorter than three times its first speed: settles at once.
    s = TitleStar{};
    s.flags = STAR_ACTIVE;
    s.target = 2;
    step_star(0);
    EXPECT_EQ(s.phase, STAR_SETTLE);
    // Settle: length + speed - 2, speed - 2, until the speed is below 1.
    s.speed = 5;
    s.length = 50;
    step_star(0);
    EXPECT_EQ(s.length, 53);
    step_star(0);
    EXPECT_EQ(s.length, 54);
    EXPECT_EQ(s.phase, STAR_SETTLE);
    step_star(0);
    EXPECT_EQ(s.length, 53);
    EXPECT_EQ(s.phase, STAR_HOLD);
    EXPECT_EQ(s.hold, 50);
    // The hold count starts at 50: after 49 steps the star still holds, and the 50th turns it to
    // fading.
    for (int i = 0; i < 49; ++i) step_star(0);
    EXPECT_EQ(s.phase, STAR_HOLD);
    step_star(0);
    EXPECT_EQ(s.phase, STAR_FADE);
    s.brightness = 16;
    step_star(0);
    EXPECT_EQ(s.flags & STAR_ACTIVE, STAR_ACTIVE);
    step_star(0);
    EXPECT_EQ(s.flags & STAR_ACTIVE, 0);
    // The age counts from the last TitleStar{}: one step of growing, three of settling, 50 of
    // holding and two of fading, 56 in all.
    EXPECT_EQ(s.age, 1 + 3 + 50 + 2);
}

TEST_F(TitleBackdropTest, StarPairsTakeFreeEntriesFromTheSeededRandomNumbers) {
    kvgame::SeedRandom(1234);
    // A braced list is evaluated from left to right, so r[k] is the k-th number. Seeding again
    // with 1234 gives spawn_star_pair the same six, and each check below ties a field to its place
    // in that sequence; another order of drawing would break them.
    const int r[6] = {psx_rand(), psx_rand(), psx_rand(), psx_rand(), psx_rand(), psx_rand()};
    kvgame::SeedRandom(1234);
    title_stars[0].flags = STAR_ACTIVE;
    spawn_star_pair();
    const TitleStar &a = title_stars[1], &b = title_stars[2];
    // Gives x from -40 to 199. The second star starts 11 to 70 to the left of the first and takes
    // its shape and colour from it, so a pair uses six numbers and not eight.
    const int x = r[0] % 240 - 40;
    EXPECT_EQ(a.flags, STAR_ACTIVE);
    EXPECT_EQ(a.x, x);
    EXPECT_EQ(a.target, 360 - x);
    EXPECT_EQ(a.y, r[1] % 140 + 170);
    EXPECT_EQ(a.shape, (r[2] & 3) * 2 + 2);
    EXPECT_EQ(a.colour[0], star_colours[r[3] & 1][0]);
    EXPECT_EQ(a.speed, 0);
    EXPECT_EQ(a.length, 0);
    EXPECT_EQ(a.brightness, 256);
    EXPECT_EQ(b.x, x + r[4] % 60 - 70);
    EXPECT_EQ(b.target, 360 - b.x);
    EXPECT_EQ(b.y, r[5] % 140 + 170);
    EXPECT_EQ(b.shape, a.shape);
    EXPECT_EQ(b.colour[2], a.colour[2]);
    // One free entry: only the first star; none: nothing.
    for (TitleStar &s : title_stars) s.flags = STAR_ACTIVE;
    title_stars[23].flags = 0;
    spawn_star_pair();
    // SetUp zeroed this entry, so a brightness of 256 proves that the first star of the pair was
    // put here.
    EXPECT_EQ(title_stars[23].brightness, 256);
    const TitleStar full = title_stars[5];
    spawn_star_pair();
    EXPECT_EQ(memcmp(&full, &title_stars[5], sizeof full), 0);
    for (const TitleStar &s : title_stars) EXPECT_EQ(s.flags, STAR_ACTIVE);
}

TEST_F(TitleBackdropTest, TheBannerJittersAtItsIntensities) {
    struct Case {
        int32_t level, jitter;
        int i1, i2;
    };
    // A wave of sine and cosine, 32 at its peak, is added to a quarter of the level in the first
    // pass and to half of it in the second; then 16 is taken off and the sum divided by 4. Sums
    // below zero come out as shade 1.
    const Case cases[] = {
        {255, 0, 11, 35},   // 63 + 0 - 16 = 47 >> 2; 127 + 32 - 16 = 143 >> 2
        {0, 0, 1, 4},       // 0 + 0 - 16 = -16; 0 + 32 - 16 = 16 >> 2
        {16, 8, 5, 1},      // k 8: sin 4096, cos 0: 4 + 32 - 16 = 20 >> 2; 8 + 0 - 16 = -8
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        title_backdrop.banner_kind = 0;
        title_backdrop.banner_level = c.level;
        star_state.jitter = c.jitter;
        // The two heights come from the next two random numbers, so the test draws them first and
        // then seeds again for the drawing itself.
        kvgame::SeedRandom(55);
        const int h1 = (psx_rand() & 15) - 8;
        const int h2 = psx_rand() % 6 - 3;
        kvgame::SeedRandom(55);
        FreshTables();
        draw_jitter_text();
        const int i2 = c.i2;
        std::set<uint32_t> first_pass, second_pass;
        const std::vector<kvot::Packet> sprites = Sprites(BANNER_SLOT);
        ASSERT_EQ(sprites.size(), 8u * 9u);       // 9 characters, four times, twice
        for (const kvot::Packet &p : sprites) {
            EXPECT_EQ(p.words[0] >> 24, 0x66u);
            const uint32_t shade = p.words[0] & 0xFF;
            if ((p.words[1] & 0xFFFF) > 132) continue;   // the opening quote of each copy
            (shade == (uint32_t)c.i1 ? first_pass : second_pass).insert(p.words[1]);
            EXPECT_TRUE(shade == (uint32_t)c.i1 || shade == (uint32_t)i2) << shade;
        }
        // x = (j >> 1) - 27 + 158, y = h + 2 (j & 1) + 228.
        const std::set<uint32_t> want1 = {Xy(131, h1 + 228), Xy(131, h1 + 230), Xy(132, h1 + 228),
                                          Xy(132, h1 + 230)};
        const std::set<uint32_t> want2 = {Xy(131, h2 + 228), Xy(131, h2 + 230), Xy(132, h2 + 228),
                                          Xy(132, h2 + 230)};
        if (c.i1 != i2) {
            EXPECT_EQ(first_pass, want1);
            EXPECT_EQ(second_pass, want2);
        }
        // The closing draw mode: the font's page with the banner's blend.
        const std::vector<kvot::Packet> all = kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, BANNER_SLOT);
        ASSERT_FALSE(all.empty());
        // The draw mode is the first packet in drawing order, so it is in force when the glyphs
        // are drawn.
        EXPECT_EQ(all[0].words[0] >> 24, 0xE1u);
    }
    // Kinds outside the table draw nothing.
    for (int32_t kind : {-1, 13, 1000}) {
        title_backdrop.banner_kind = kind;
        FreshTables();
        draw_jitter_text();
        EXPECT_TRUE(kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, BANNER_SLOT).empty()) << kind;
    }
}

TEST_F(TitleBackdropTest, ColourFadesAndRamps) {
    const uint8_t base[3] = {200, 100, 50};
    memcpy(fade_base_colour, base, 3);
    title_backdrop.brightness = 256;
    // Red is in the lowest byte: 200, 100 and 50 give C8, 64 and 32. A full level and multiplier
    // leave the base colour as it is.
    EXPECT_EQ(fade_rgb_level(255), 0x003264C8u);
    title_backdrop.brightness = 128;
    EXPECT_EQ(fade_rgb_level(128), 0x000C1932u);  // 200 x 128 / 255 = 100, / 2; 50; 25 -> 12
    EXPECT_EQ(fade_colour[0], 50);
    // A ramp returns two numbers in one word, the step in the upper half and the new value in the
    // lower. A step of 0 tells the caller that the end was reached: 4000 + 512 is held at 4096 and
    // 100 - 512 at 0.
    auto packed = [](int32_t value, int32_t step) { return (int32_t)((uint32_t)step << 16 | ((uint32_t)value & 0xFFFF)); };
    struct Case {
        int32_t got, want;
    };
    const Case cases[] = {
        {fade_ramp_step(0, 512), packed(512, 512)},
        {fade_ramp_step(1536, 512), packed(2048, 512)},
        {fade_ramp_step(4000, 512), packed(4096, 0)},
        {fade_ramp_step(2560, -512), packed(2048, -512)},
        {fade_ramp_step(100, -512), packed(0, 0)},
        {fade_ramp_to(400, 100, 1000), packed(500, 100)},
        {fade_ramp_to(900, 200, 1000), packed(1000, 0)},
        {fade_ramp_to(150, -200, 1000), packed(0, 0)},
        {fade_ramp_4096(1000, 3000, 1000), packed(4000, 1000)},
        {fade_ramp_4096(1000, 3500, 1000), packed(4096, 0)},
        {fade_ramp_4096(1000, 3000, -500), packed(500, -500)},
        {fade_ramp_4096(300, 3000, -500), packed(0, 0)},
        {fade_ramp_4096(2048, 2048, 0), packed(2048, 0)},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) EXPECT_EQ(cases[i].got, cases[i].want) << i;
}

TEST_F(TitleBackdropTest, TheAllShownResetFollowsTheSky) {
    struct Case {
        int32_t sky_state, stars, sky_level;
        int32_t want_stars, want_level, want_steps;
    };
    // 99 stands for a field that must not be touched. A moving sky decides by its direction, a
    // still one by its level: 0 wants stars, 255 wants none, and at 100 they stay as they were.
    const Case cases[] = {
        {1, 0, 100, 1, 0, 1},      // brightening, stars off: they start
        {1, 1, 100, 1, 99, 99},    // already on: untouched
        {2, 1, 100, 0, 0, 0},      // darkening, stars on: they stop
        {2, 0, 100, 0, 99, 99},
        {0, 0, 0, 1, 0, 1},        // still and dark: start
        {0, 1, 255, 0, 0, 0},      // still and bright: stop
        {0, 1, 100, 1, 99, 99},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sky_state * 1000 + c.sky_level);
        init_fade_logo(0);
        // Markers set after init_fade_logo and before the reset, so any write to these two fields
        // shows.
        star_state.level = star_state.steps = 99;
        title_backdrop.sky_state = c.sky_state;
        title_backdrop.stars = c.stars;
        title_backdrop.sky_level = c.sky_level;
        title_backdrop.banner_level = 200;
        reset_title_effects();
        EXPECT_EQ(title_backdrop.stars, c.want_stars);
        EXPECT_EQ(star_state.level, c.want_level);
        EXPECT_EQ(star_state.steps, c.want_steps);
        EXPECT_EQ(title_backdrop.banner_level, 0);
        EXPECT_EQ(title_backdrop.logo_level, 256);
        EXPECT_EQ(title_backdrop.logo_y, 140);
        EXPECT_EQ(title_backdrop.prompt_counter, 16);
        EXPECT_EQ(title_backdrop.lines, 1);
        EXPECT_EQ(title_backdrop.cycle_mode, 1);
        EXPECT_EQ(title_backdrop.timer, 3000);
    }
    // The jingle once per script start; Japanese logo place and 60 Hz cap.
    calls.clear();
    init_fade_logo(0);
    region_id = 1;
    video_60hz = 1;
    // The second reset has to be silent; init_fade_logo above is what allows the jingle again.
    reset_title_effects();
    reset_title_effects();
    EXPECT_EQ(calls, std::vector<std::string>{"play_se_offset(2)"});
    EXPECT_EQ(title_backdrop.logo_y, 64);
    EXPECT_EQ(title_backdrop.timer, 3600);
}

TEST_F(TitleBackdropTest, LogoEffectsStartTheirBanners) {
    const int32_t kinds[3] = {11, 8, 12};   // EPILOGUE, OPTIONS, MUSIC PLAYER
    for (int32_t k = 0; k < 3; ++k) {
        reset_title_effects();
        title_backdrop.stars = 0;
        start_logo_effects(k);
        EXPECT_EQ(title_backdrop.banner_kind, kinds[k]);
        EXPECT_EQ(title_backdrop.banner_state, 1);
        EXPECT_EQ(title_backdrop.banner_level, 0);
        EXPECT_EQ(title_backdrop.logo_level, 0);
        EXPECT_EQ(title_backdrop.stars, 1);
        EXPECT_EQ(title_backdrop.cycle_mode, 2);
        EXPECT_EQ(title_backdrop.timer, 3000);
    }
    // Number 3 is one past the last banner of the list, and nothing may be drawn through the whole
    // flash in.
    start_logo_effects(3);
    for (int f = 0; f < 20; ++f) {
        Step();
        EXPECT_EQ(BannerSprites(), 0);
    }
}

TEST_F(TitleBackdropTest, TheOpeningLightSetsTheColourRegisters) {
    struct Case {
        int32_t angle;
        uint32_t r, s;
    };
    // 4096 is 1.0 and also a full turn. The angles fit rsin(angle / 4 - 1024) + 4096 for r and
    // rsin(angle / 4) for s, so r climbs from 0 to 2.0 while s rises to 1.0 and falls back.
    const Case cases[] = {
        {0, 0, 0},              // rsin(-1024) + 4096 = 0
        {4096, 4096, 4096},     // rsin(0) + 4096; rsin(1024)
        {8192, 8192, 0},        // rsin(1024) + 4096; rsin(2048)
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.angle);
        // The background colour registers get 77 first, so the zeros found afterwards must have
        // been written by set_opening_light.
        for (uint32_t reg = 13; reg <= 15; ++reg) Nubo_GteWriteControl(reg, 77);
        set_opening_light(c.angle);
        // Registers 16 to 20 hold the nine values of the light colour matrix, two to a register
        // and the last alone. The six in 16 to 18 are the red and green rows, the three in 19 and
        // 20 the blue row.
        EXPECT_EQ(Nubo_GteReadControl(16), c.r | c.r << 16);
        EXPECT_EQ(Nubo_GteReadControl(17), c.r | c.r << 16);
        EXPECT_EQ(Nubo_GteReadControl(18), c.r | c.r << 16);
        EXPECT_EQ(Nubo_GteReadControl(19), c.s | c.s << 16);
        EXPECT_EQ(Nubo_GteReadControl(20), c.s);
        for (uint32_t reg = 13; reg <= 15; ++reg) EXPECT_EQ(Nubo_GteReadControl(reg), 0u) << reg;
    }
}

// Random screens' calls into the backdrop for 10,000 frames at each rate:
// nothing reads or writes outside its tables (run under the sanitizers).
TEST_F(TitleBackdropTest, ASeededRunOfRandomCallsStaysInsideItsTables) {
    for (int32_t hz60 : {0, 1}) {
        video_60hz = hz60;
        region_id = hz60;
        init_fade_logo(hz60);
        kvgame::SeedRandom(2024 + (uint32_t)hz60);
        uint32_t x = 12345u + (uint32_t)hz60;
        for (int f = 0; f < 10000; ++f) {
            // The test has a generator of its own, so the calls it picks don't depend on how many
            // numbers the stars draw. The low eight bits are dropped because they repeat after a
            // short period in such a generator.
            x = x * 1103515245u + 12345u;
            const uint32_t pad = x >> 8;
            frame_count = f;
            // The low ten bits choose the call, so at most one is made a frame and each about once
            // in 1,024 frames. The bits above give the argument, here -2 to 13, which goes past
            // both ends of the banner table's modes.
            if ((pad & 0x3FF) == 1) backdrop_leave((int32_t)(pad >> 10) % 16 - 2);
            if ((pad & 0x3FF) == 2) backdrop_end();
            if ((pad & 0x3FF) == 3) request_title_exit();
            if ((pad & 0x3FF) == 4) reset_title_effects();
            // Arguments from -1 to 3, one beyond the three known effects on each side.
            if ((pad & 0x3FF) == 5) start_logo_effects((int32_t)(pad >> 10) % 5 - 1);
            if ((pad & 0x3FF) == 6) init_fade_logo((int32_t)(pad >> 10) & 1);
            const int32_t r = Step();
            ASSERT_TRUE(r >= 0 && r <= 2);
            ASSERT_GE(title_backdrop.sky_level, 0);
            ASSERT_LE(title_backdrop.sky_level, 255);
        }
    }
}

} // namespace
