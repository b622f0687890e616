// The menu's animated elements on the real runtime: the stripe box phase by
// phase, the icon sprite's states with its uploads (through a wrap of the
// picture upload) and the intro item's fade, fold and blocks, read back
// through the ordering-table reader.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/work_memory.h"
#include "game/ui/stripe_icon_intro.h"
#include "menu_toolkit_fixture.h"
#include "ui2d_fixture.h"

using kvmenu::Drawn;
using kvmenu::Only;
using kvui2d::FreshFrame;

namespace {
std::vector<const void *> g_uploads;
}

extern "C" {
void __real_load_tex_image(const void *image);
void __wrap_load_tex_image(const void *image) { g_uploads.push_back(image); }
}

namespace {

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The packets of ordering-table slot `entry` whose code lies in [lo, hi].
int CountCodes(int entry, uint32_t lo, uint32_t hi) {
    int n = 0;
    for (const kvot::Packet &p : kvui2d::At(entry)) {
        const uint32_t code = p.words[0] >> 24;
        if (code >= lo && code <= hi) ++n;
    }
    return n;
}

// A TIM image with a 4 x 2 pixel block and no colour table.
void PutTim(uint8_t *p, int16_t w = 4, int16_t h = 2) {
    const uint32_t head[2] = {0x10, 2};
    memcpy(p, head, 8);
    const uint32_t length = 12 + (uint32_t)(w * h * 2);
    memcpy(p + 8, &length, 4);
    const int16_t rect[4] = {320, 0, w, h};
    memcpy(p + 12, rect, 8);
}

class MenuElementsTest : public testing::Test {
protected:
    void SetUp() override {
        kvui2d::StartOnce();
        FreshFrame();
        init_memory_pools();
        g_uploads.clear();
    }
    void TearDown() override { region_id = 0; }
};

TEST_F(MenuElementsTest, StripeBoxDrawsItsFourPhasesAndIsCompleteOnItsTwentyNinthStep) {
    init_stripe_box(0, 10, 20, 101, 49, 0, 0);
    // Corners (10,20) (110,20) (10,68) (110,68); every line doubled a line lower.
    for (int call = 1; call <= 29; call++) {
        FreshFrame();
        const int32_t r = update_stripe_box(0);
        EXPECT_EQ(r, call == 29 ? 1 : 0) << "call " << call;
        if (call == 1 || call == 2) EXPECT_TRUE(Only("line").empty()) << "call " << call;
        if (call == 5) {  // phase 1 at step 3: half way
            EXPECT_EQ(Sorted(Only("line")), Sorted({"line 10,68-10,44", "line 10,69-10,45", "line 110,20-110,44",
                                                     "line 110,21-110,45"}));
        }
        if (call == 12) {  // phase 2 at step 3, phase 1 full
            EXPECT_EQ(Sorted(Only("line")),
                      Sorted({"line 10,68-10,20", "line 10,69-10,21", "line 110,20-110,68", "line 110,21-110,69",
                              "line 10,20-60,20", "line 10,21-60,21", "line 110,68-60,68", "line 110,69-60,69"}));
        }
        if (call == 22) {  // phase 3 at its last step (6 x 256 / 6): the diagonal 1 to 2 whole
            EXPECT_TRUE(kvmenu::Has(Only("line"), "line 110,20-10,68"));
            EXPECT_EQ(Only("line").size(), 10u);
        }
    }
    EXPECT_EQ(stripe_box_pool[0].state, 5);
    FreshFrame();
    EXPECT_EQ(update_stripe_box(0), 1);
    EXPECT_EQ(Only("line").size(), 12u);
    EXPECT_TRUE(kvmenu::Has(Only("line"), "line 10,20-110,68"));
    // The lines are opaque and dark grey.
    for (const kvot::Packet &p : kvui2d::At(0)) EXPECT_EQ(p.words[0], 0x41080808u);

    // State 8 waits for its restart flag, then draws itself again from phase 1.
    stripe_box_pool[0].state = 8;
    stripe_box_pool[0].restart = 0;
    for (int i = 0; i < 5; i++) {
        FreshFrame();
        EXPECT_EQ(update_stripe_box(0), 0);
        EXPECT_TRUE(Drawn(0).empty());
    }
    stripe_box_pool[0].restart = 1;
    update_stripe_box(0);
    EXPECT_EQ(stripe_box_pool[0].state, 1);
    EXPECT_EQ(stripe_box_pool[0].step, 0);
    // Boxes outside the pool do nothing.
    EXPECT_EQ(update_stripe_box(-1), 0);
    EXPECT_EQ(update_stripe_box(STRIPE_BOX_POOL), 0);
}

class IconSpriteTest : public MenuElementsTest {
protected:
    void SetUp() override {
        MenuElementsTest::SetUp();
        sheet_.assign(ICON_SHEET_BYTES, 0);
        for (int k = 0; k < 3; k++) PutTim(sheet_.data() + 16384 * k);
    }
    int32_t Step(int32_t n = 0) {
        FreshFrame();
        return update_icon_sprite(n);
    }
    std::vector<uint8_t> sheet_;
};

TEST_F(IconSpriteTest, OpensFadesUploadsCrossFadesHoldsAndMovesToTheNextPicture) {
    init_icon_sprite(0, 254, 1, 0);  // 120,124 80x160; three pictures held 60 frames, 8 sectors each
    icon_sprite &s = icon_sprite_pool[0];
    s.pictures = sheet_.data();
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(s.state, 252);
    Step();
    EXPECT_EQ(s.state, 251);
    EXPECT_EQ(stripe_box_pool[1].x, 120);
    EXPECT_EQ(stripe_box_pool[1].height, 160);
    int frames = 0;
    while (s.state == 251) {
        Step();
        frames++;
    }
    EXPECT_EQ(frames, 29);
    EXPECT_EQ(s.state, 255);
    // The grey tile rises by 12.4 a frame for eleven frames, over the stripe box.
    const int levels[11] = {0, 12, 24, 37, 49, 62, 74, 86, 99, 111, 124};
    for (int c = 0; c <= 10; c++) {
        EXPECT_EQ(Step(), c == 10 ? 1 : 0);
        EXPECT_EQ(Only("semi tile", 1), std::vector<std::string>{"semi tile 120,124 80x160 " + std::to_string(levels[c])});
        EXPECT_EQ(Only("line", 0).size(), 12u);
    }
    EXPECT_EQ(s.state, 0);
    // Dark for three frames with the upload at the second; then the picture.
    for (int c = 0; c <= 20; c++) {
        EXPECT_EQ(Step(), 1);
        EXPECT_EQ(g_uploads.size(), c >= 1 ? 1u : 0u);
        if (c <= 2) EXPECT_EQ(Only("tile", 1), std::vector<std::string>{"tile 120,124 80x160 8"});
        else EXPECT_EQ(Only("sprite", 0), std::vector<std::string>{"sprite 120,124 48,0 80x160 3fe8 65000000"});
    }
    EXPECT_EQ(g_uploads[0], sheet_.data());
    EXPECT_EQ(s.state, 1);
    // Cross-fade: c rises by 8; the old picture at 256 - 2c, the new at c.
    for (int c = 0; c < 128; c += 8) {
        Step();
        const std::vector<std::string> sprites = Only("sprite", 0);
        ASSERT_EQ(sprites.size(), 2u);
        if (c == 32) {
            EXPECT_TRUE(kvmenu::Has(sprites, "sprite 120,124 48,0 80x160 3fe8 66202020"));
            EXPECT_TRUE(kvmenu::Has(sprites, "sprite 120,124 48,0 80x160 3fe8 64c0c0c0"));
        }
    }
    EXPECT_EQ(s.state, 2);
    // The hold: the picture over a dark tile for 60 frames, then picture 1.
    for (int i = 0; i < 60; i++) {
        Step();
        EXPECT_EQ(Only("tile", 1), std::vector<std::string>{"tile 120,124 80x160 8"});
    }
    EXPECT_EQ(s.state, 2);
    Step();
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.picture, 1);
    Step();
    Step();
    ASSERT_EQ(g_uploads.size(), 2u);
    EXPECT_EQ(g_uploads[1], sheet_.data() + 16384);
    // After the last picture the series starts again.
    s.picture = 2;
    s.state = 2;
    s.counter = 60;
    Step();
    EXPECT_EQ(s.picture, 0);
}

TEST_F(IconSpriteTest, ASinglePictureIsHeldForeverAndTheRestartPathFadesInAgain) {
    init_icon_sprite(0, 0, 1, 1);  // one picture
    icon_sprite &s = icon_sprite_pool[0];
    s.pictures = sheet_.data();
    s.picture = 0;
    s.counter = 0;
    for (int i = 0; i < 400; i++) EXPECT_EQ(Step(), 1);
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(g_uploads.size(), 1u);

    // 250 and 249: the stripe box is stepped for 20 frames, then the fade-in.
    init_stripe_box(1, 120, 124, 80, 160, 0, 0);
    s.state = 250;
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(s.state, 249);
    for (int i = 0; i < 19; i++) Step();
    EXPECT_EQ(s.state, 249);
    Step();
    EXPECT_EQ(s.state, 255);
    // 253 draws nothing.
    s.state = 253;
    EXPECT_EQ(Step(), 0);
    EXPECT_TRUE(Drawn(0).empty() && Drawn(1).empty());
}

TEST_F(IconSpriteTest, PicturesOutsideTheSheetOrDamagedAreNotUploaded) {
    struct Case {
        const char *what;
        int picture;
        int sectors;
        void (*spoil)(uint8_t *);
    };
    const Case cases[] = {
        {"past the sheet", 3, 8, nullptr},
        {"no sectors", 0, 0, nullptr},
        {"pixel block larger than its slot", 0, 8, [](uint8_t *p) { PutTim(p, 256, 256); }},
        {"colour table longer than its slot", 0, 8,
         [](uint8_t *p) {
             const uint32_t head[3] = {0x10, 8 | 1, 100000};
             memcpy(p, head, 12);
         }},
        {"no picture buffer", 0, 8, nullptr},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> sheet(ICON_SHEET_BYTES, 0);
        PutTim(sheet.data());
        if (c.spoil) c.spoil(sheet.data());
        init_icon_sprite(0, 0, 1, 0);
        icon_sprite &s = icon_sprite_pool[0];
        s.pictures = strcmp(c.what, "no picture buffer") == 0 ? nullptr : sheet.data();
        s.picture = (int8_t)c.picture;
        s.sectors = (uint8_t)c.sectors;
        s.counter = 0;
        g_uploads.clear();
        for (int i = 0; i < 3; i++) Step();
        EXPECT_TRUE(g_uploads.empty()) << c.what;
    }
}

TEST_F(MenuElementsTest, IntroItemWaitsForItsStripeBoxFadesInRestsFoldsAndHides) {
    init_stripe_box(0, 16, 72, 288, 288, 0, 0);
    init_intro_item(0, 255, 0, 0);  // at (16, 72), texture x 640, CLUT (640, 234)
    intro_item &it = intro_item_pool[0];
    EXPECT_EQ(it.state, -1);
    for (int i = 0; i < 29; i++) {
        FreshFrame();
        EXPECT_EQ(update_intro_item(0), 0);
    }
    EXPECT_EQ(it.state, 0);
    FreshFrame();
    EXPECT_EQ(update_intro_item(0), 1);
    // Fade in over 30 frames: c x 128 / 30.
    for (int c = 0; c <= 30; c++) {
        FreshFrame();
        EXPECT_EQ(update_intro_item(0), 1);
        if (c == 15) {
            const std::vector<std::string> s = Only("sprite", INTRO_SLOT);
            ASSERT_EQ(s.size(), 72u);
            EXPECT_TRUE(kvmenu::Has(s, "sprite 16,72 0,0 24x48 3aa8 64404040"));
        }
    }
    FreshFrame();
    EXPECT_EQ(update_intro_item(0), 2);
    // Eighteen blocks of four 24 x 48 sprites, each block under its own page.
    const std::vector<std::string> s = Only("sprite", INTRO_SLOT);
    ASSERT_EQ(s.size(), 72u);
    EXPECT_TRUE(kvmenu::Has(s, "sprite 16,72 0,0 24x48 3aa8 65000000"));
    // Block 10: screen column 4 row 1; texture column 1 (VRAM x 664) of the lower half; CLUT row 239.
    EXPECT_TRUE(kvmenu::Has(s, "sprite 232,216 72,144 24x48 3be8 65000000"));
    // Block 17: the last; texture column 8 (VRAM x 832: page 13, u 0 + 2 x 0).
    EXPECT_TRUE(kvmenu::Has(s, "sprite 280,312 24,144 24x48 3ca8 65000000"));
    const std::vector<std::string> modes = Only("mode", INTRO_SLOT);
    ASSERT_EQ(modes.size(), 18u);
    EXPECT_TRUE(kvmenu::Has(modes, "mode 138"));  // page 10, 8-bit
    EXPECT_TRUE(kvmenu::Has(modes, "mode 141"));  // page 13, 8-bit

    // Fold: 144 textured triangles a frame for 31 frames, then hidden.
    it.state = 3;
    for (int c = 0; c <= 30; c++) {
        FreshFrame();
        EXPECT_EQ(update_intro_item(0), 1);
        EXPECT_EQ(CountCodes(INTRO_SLOT, 0x24, 0x27), 144);
        if (c == 0) {
            // The first cell's right corners are lifted by 12 (d = -12 x 128 / 128).
            const kvot::Packet first = kvui2d::At(INTRO_SLOT).back();
            EXPECT_EQ(first.words[1], (72u << 16) | 16u);
            EXPECT_EQ(first.words[3], (60u << 16) | 40u);
        }
    }
    for (int i = 0; i < 3; i++) {
        FreshFrame();
        EXPECT_EQ(update_intro_item(0), 0);
        EXPECT_TRUE(Drawn(INTRO_SLOT).empty());
    }
    EXPECT_EQ(it.state, 5);

    // Fade out: (30 - c) x 128 / 30, then black.
    it.state = 6;
    it.counter = 15;
    FreshFrame();
    update_intro_item(0);
    EXPECT_TRUE(kvmenu::Has(Only("sprite", INTRO_SLOT), "sprite 16,72 0,0 24x48 3aa8 64404040"));
    for (int i = 0; i < 15; i++) {
        FreshFrame();
        update_intro_item(0);
    }
    EXPECT_EQ(it.state, 7);
    FreshFrame();
    update_intro_item(0);
    EXPECT_TRUE(kvmenu::Has(Only("sprite", INTRO_SLOT), "sprite 16,72 0,0 24x48 3aa8 64000000"));
    // Other drawing modes draw nothing.
    FreshFrame();
    draw_intro_tiles(0, 2, 0, 0);
    EXPECT_TRUE(Drawn(INTRO_SLOT).empty());
}

} // namespace
