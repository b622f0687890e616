// Widescreen: the margin, side extent and squeeze tables, the room setter and
// its averages, the squeeze centre, the game layer's hooks over synthetic
// frames and ordering-table chains, and start-up's widescreen_apply.
// Offscreen video driver on software Vulkan.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "frontend/startup.h"
#include "game/render3d/view_record.h"
#include "game/widescreen.h"
#include "nubo/gpu_backend.h"
#include "nubo/libgpu_backend.h"
#include "platform/sdl3_atlas.h"
#include "platform/presentation.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/sdl3_widescreen.h"
#include "platform/video_config.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

void SetDisplay(int32_t w, int32_t h, int32_t range, int32_t lines, int32_t runtime_aspect) {
    g_display.width = w;
    g_display.height = h;
    g_display.horizontal_range = range;
    g_display.display_lines = lines;
    g_display.pal = g_display.rgb24 = g_display.lines480 = 0;
    g_display.runtime_aspect = runtime_aspect;
}

void SetDrawArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Draw_SetDrawAreaTopLeft(left, top);
    Draw_SetDrawAreaBottomRight(right, bottom);
}

class WidescreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("NUBO_HEADLESS");
        VideoStartIfNeeded();
        ASSERT_TRUE(g_video.started && !VideoCpuMode());
        WidescreenResetForTest();
        g_render_config.enhancements_unavailable = false;
        SetDisplay(320, 240, 256, 240, 0);
        Nubo_VideoSetAspectMode(-1);
        Draw_SetDisplayStart(0, 0);
        SetDrawArea(0, 0, 319, 239);
        Draw_SetDrawOffset(0, 0);
        widescreen_frame_state = WidescreenFrameState{};
        SetView(0, 0, 320, 256, 0);
    }

    // The view record's viewport and mirror flag as the camera sets them.
    static void SetView(int16_t left, int16_t top, int16_t right, int16_t bottom, int32_t mirror) {
        view_record.viewport = ViewRect{left, top, right, bottom};
        view_record.mirror_flag = mirror;
    }
};

// --- margin, side extent and squeeze ------------------------------------------

TEST_F(WidescreenTest, MarginSideExtentAndSqueezeTable) {
    struct Case {
        float set;          // squeeze set (0 automatic)
        int32_t w, h, range, lines, runtime_aspect;
        float squeeze;      // squeeze in use
        int32_t margin, extent;
    };
    const Case cases[] = {
        {0.75f, 320, 240, 256, 240, 0, 0.75f, 54, 53},  // (320 + 5) / 6; 213 - 160
        {0.6f, 320, 240, 256, 240, 0, 0.6f, 107, 53},   // ceil(106.67 - 0.001); 16:9 limits the extent
        {0.0f, 256, 240, 256, 240, 0, 0.75f, 43, 42},   // automatic at the initial display: 4/3 x 0.5625
        {0.0f, 512, 240, 256, 240, 1, 0.95f, 14, 0},    // 2.13 x 0.5625 = 1.2 is limited to 0.95
        {0.0f, 256, 480, 256, 240, 1, 0.5f, 128, 128},  // 0.53 x 0.5625 = 0.3 is limited to 0.5
        {0.0f, 320, 240, 320, 240, 0, 0.9375f, 11, 10}, // range aspect 5/3
        {0.5f, 320, 240, 256, 240, 0, 0.5f, 160, 53},
        {0.95f, 320, 240, 256, 240, 0, 0.95f, 9, 8},
    };
    ASSERT_EQ(Nubo_VideoSetWidescreen(1), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << " display " << c.w << "x" << c.h);
        SetDisplay(c.w, c.h, c.range, c.lines, c.runtime_aspect);
        ASSERT_EQ(Nubo_VideoSetWidescreenSqueeze(c.set), 0);
        EXPECT_FLOAT_EQ(Nubo_VideoGetWidescreenSqueeze(), c.squeeze);
        EXPECT_EQ(Nubo_VideoGetWidescreenMargin(), c.margin);
        EXPECT_EQ(Nubo_VideoGetWidescreenSideExtent(), c.extent);
    }
    // Without a display size: nothing widened; the automatic squeeze reads 0.75.
    SetDisplay(0, 240, 256, 240, 0);
    Nubo_VideoSetWidescreenSqueeze(0.0f);
    EXPECT_FLOAT_EQ(Nubo_VideoGetWidescreenSqueeze(), 0.75f);
    EXPECT_EQ(Nubo_VideoGetWidescreenMargin(), 0);
    EXPECT_EQ(Nubo_VideoGetWidescreenSideExtent(), 0);
    // Runtime aspect without a height: the automatic squeeze is 0.75.
    SetDisplay(320, 0, 256, 240, 1);
    EXPECT_FLOAT_EQ(DefaultWidescreenSqueeze(), 0.75f);
    // Widescreen off: no margin or extent whatever the squeeze.
    SetDisplay(320, 240, 256, 240, 0);
    Nubo_VideoSetWidescreen(0);
    EXPECT_EQ(Nubo_VideoGetWidescreenMargin(), 0);
    EXPECT_EQ(Nubo_VideoGetWidescreenSideExtent(), 0);
}

TEST_F(WidescreenTest, SqueezeSetterAcceptsOnlyItsRange) {
    EXPECT_FLOAT_EQ(Nubo_VideoGetWidescreenSqueeze(), 0.75f); // the starting value
    const struct {
        float value;
        int32_t result;
    } cases[] = {{0.0f, 0}, {0.5f, 0}, {0.95f, 0}, {0.7f, 0}, {0.49f, -1}, {0.951f, -1},
                 {1.0f, -1}, {-0.5f, -1}, {NAN, -1}, {INFINITY, -1}};
    for (const auto &c : cases) {
        ASSERT_EQ(Nubo_VideoSetWidescreenSqueeze(0.7f), 0);
        EXPECT_EQ(Nubo_VideoSetWidescreenSqueeze(c.value), c.result) << c.value;
        if (c.result < 0) {
            EXPECT_FLOAT_EQ(Nubo_VideoGetWidescreenSqueeze(), 0.7f) << "a refused value changes nothing";
        }
    }
}

TEST_F(WidescreenTest, SwitchRefusedWhileUnavailableAndFreesRoomsWhenChanged) {
    g_render_config.enhancements_unavailable = true;
    EXPECT_EQ(Nubo_VideoSetWidescreen(1), -1);
    EXPECT_EQ(Nubo_VideoGetWidescreen(), 0);
    EXPECT_EQ(Nubo_VideoSetWidescreen(0), 0);
    g_render_config.enhancements_unavailable = false;

    ASSERT_EQ(Nubo_VideoSetWidescreen(1), 0);
    EXPECT_EQ(Nubo_VideoGetWidescreen(), 1);
    Nubo_VideoSetRoomPicture(0);
    Nubo_VideoSetRoomBounds(256, -54, 374);
    EXPECT_EQ(Nubo_VideoSetWidescreen(5), 0); // already on: no change, rooms stay
    EXPECT_EQ(WidescreenRooms()[0].row, 0);
    EXPECT_EQ(Nubo_VideoSetRoomShiftOff(1), 1);

    // Turning off frees both rooms, clears the switches and drops the
    // textures that only widescreen presentation uses.
    g_gpu.widescreen_texture = VideoMakeTexture(16, 16, SDL_GPU_TEXTUREUSAGE_SAMPLER);
    g_gpu.widescreen_texture_w = g_gpu.widescreen_texture_h = 16;
    ASSERT_NE(g_gpu.widescreen_texture, nullptr);
    EXPECT_EQ(Nubo_VideoSetWidescreen(0), 0);
    EXPECT_EQ(WidescreenRooms()[0].row, -1);
    EXPECT_EQ(WidescreenRooms()[1].row, -1);
    EXPECT_EQ(g_gpu.widescreen_texture, nullptr);
    EXPECT_EQ(g_gpu.widescreen_texture_w, 0);
}

// --- rooms ---------------------------------------------------------------------

TEST_F(WidescreenTest, RoomShiftTable) {
    ASSERT_EQ(Nubo_VideoSetWidescreen(1), 0);
    // 320 x 240 at 4:3: the widened half-width is 213.33 (213 when the factor
    // is set), so the view's edges lie at -53.33 and 373.33 and the shift is
    // limited to 53.33 (53) either way.
    struct Case {
        float set;
        int32_t left, right;
        int32_t shift;
        uint8_t shifted;
    };
    const Case cases[] = {
        {0.0f, -54, 374, 0, 1},   // the whole widened view fits
        {0.0f, -53, 400, 1, 1},   // left bound right of the view's edge: ceil(0.33)
        {0.0f, 0, 500, 53, 1},    // ceil(53.33) = 54, limited to 53.33, truncated
        {0.0f, -200, 300, -53, 1},// floor(300 - 373.33) = -74, limited, truncated
        {0.75f, 0, 500, 53, 1},   // rounded-down half-width: G = 53
        {0.75f, -100, 330, -43, 1},
        {0.0f, 0, 320, 0, 0},     // narrower than the widened view: no shift
        {0.0f, 10, 10, 0, 0},     // empty bounds
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.set << " " << c.left << ".." << c.right);
        Nubo_VideoSetWidescreenSqueeze(c.set);
        Nubo_VideoSetRoomBounds(0, c.left, c.right);
        const WidescreenRoom &r = WidescreenRooms()[0];
        EXPECT_EQ(r.row, 0);
        EXPECT_EQ(r.shift, c.shift);
        EXPECT_EQ(r.shifted, c.shifted);
        EXPECT_EQ(r.explicit_params, 0);
        EXPECT_FLOAT_EQ(r.x_offset, 0.0f);
        EXPECT_FLOAT_EQ(r.squeeze, 0.75f);
    }
}

TEST_F(WidescreenTest, RoomSlotsPicturesAndExplicitOffsets) {
    ASSERT_EQ(Nubo_VideoSetWidescreen(1), 0);
    Nubo_VideoSetWidescreenSqueeze(0.0f); // view edges at -53.33 and 373.33
    Nubo_VideoSetRoomPicture(0);
    Nubo_VideoSetRoomBounds(256, -54, 374);
    EXPECT_EQ(WidescreenRooms()[0].row, 0);
    EXPECT_EQ(WidescreenRooms()[0].room_picture, 1);
    EXPECT_EQ(WidescreenRooms()[1].row, 256);
    EXPECT_EQ(WidescreenRooms()[1].room_picture, 0);
    // The same row reuses its room; setting bounds clears the picture mark.
    Nubo_VideoSetRoomBounds(0, -54, 374);
    EXPECT_EQ(WidescreenRooms()[0].room_picture, 0);
    // A third row frees the second room and takes the first.
    Nubo_VideoSetRoomBounds(100, -54, 374);
    EXPECT_EQ(WidescreenRooms()[0].row, 100);
    EXPECT_EQ(WidescreenRooms()[1].row, -1);
    // A free second room is taken before the first is replaced.
    Nubo_VideoSetRoomPicture(256);
    EXPECT_EQ(WidescreenRooms()[1].row, 256);

    // Explicit parameters: offsets limited to -2..2, the overshoot that the
    // truncated shift leaves is taken off the x offset.
    Nubo_VideoSetRoomOffsetsOn(1);
    Nubo_VideoSetRoomView(100, -53, 400, -1.0f, -3.0f, 7);
    const WidescreenRoom &r = WidescreenRooms()[0];
    EXPECT_EQ(r.explicit_params, 1);
    EXPECT_EQ(r.shift, 1);
    EXPECT_FLOAT_EQ(r.x_offset, 0.0f); // -1 - (0 - 1)
    EXPECT_FLOAT_EQ(r.y_offset, -2.0f);
    EXPECT_EQ(r.extra, 7);
    Nubo_VideoSetRoomView(100, 0, 500, 2.5f, 1.5f, 0);
    EXPECT_EQ(r.shift, 53);
    EXPECT_NEAR(r.x_offset, 2.0f - (53.3333f - 53.3333f), 1e-4); // both limited to G
    EXPECT_FLOAT_EQ(r.y_offset, 1.5f);
}

TEST_F(WidescreenTest, RoomAverages) {
    ASSERT_EQ(Nubo_VideoSetWidescreen(1), 0);
    Nubo_VideoSetWidescreenSqueeze(0.0f);
    // Two plain rooms average with each other; rounded averages stay 0.
    Nubo_VideoSetRoomBounds(0, -53, 400);
    Nubo_VideoSetRoomBounds(256, -60, 380);
    const WidescreenRoomAverages *a = WidescreenAverages(1);
    EXPECT_FLOAT_EQ(a->left, -56.5f);
    EXPECT_FLOAT_EQ(a->right, 390.0f);
    EXPECT_FLOAT_EQ(a->shift, 0.5f); // shifts 1 and 0
    EXPECT_FLOAT_EQ(a->rounded_x, 0.0f);
    // A room with explicit parameters next to a plain one is its own partner.
    Nubo_VideoSetRoomView(0, -54, 374, 0.3f, 0.6f, 1);
    a = WidescreenAverages(0);
    EXPECT_FLOAT_EQ(a->left, -54.0f);
    EXPECT_FLOAT_EQ(a->x_offset, 0.3f);
    // Rounded (shift 0, extra 1): roundf((0.3 - 1) x 0.75 x 1) / 0.75 + 1; y: roundf(0.6) = 1.
    EXPECT_NEAR(a->rounded_x, 1.0f - 1.0f / 0.75f, 1e-5);
    EXPECT_FLOAT_EQ(a->rounded_y, 1.0f);
    float x = 0, y = 0;
    EXPECT_TRUE(WidescreenRunOffsets(10, 1, 0, &x, &y));
    EXPECT_NEAR(x, 1.0f - 1.0f / 0.75f, 1e-5);
    EXPECT_TRUE(WidescreenRunOffsets(10, 4, 0, &x, &y)); // on the grid of scale 4
    EXPECT_NEAR(x, roundf(-0.7f * 3.0f) / 3.0f + 1.0f, 1e-5);
    EXPECT_NEAR(y, roundf(0.6f * 4.0f) / 4.0f, 1e-6);
    EXPECT_FALSE(WidescreenRunOffsets(300, 1, 0, &x, &y)); // the plain room
    EXPECT_EQ(x, 0.0f);
    // Two explicit rooms average their rounded offsets.
    Nubo_VideoSetRoomView(256, -54, 374, -0.6f, 0.2f, 0);
    a = WidescreenAverages(1);
    EXPECT_NEAR(a->x_offset, (-0.6f + 0.3f) * 0.5f, 1e-6);
    // (roundf(-0.45) / 0.75 + (1 - 1 / 0.75)) / 2; y (0 + 1) / 2.
    EXPECT_NEAR(a->rounded_x, (0.0f + 1.0f - 1.0f / 0.75f) * 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(a->rounded_y, 0.5f);
    EXPECT_TRUE(WidescreenRunOffsets(300, 1, 1, &x, &y)); // the midpoint picture's runs
    EXPECT_FLOAT_EQ(x, a->rounded_x);
    EXPECT_FLOAT_EQ(y, 0.5f);
    // Their centre takes the averaged shift.
    Nubo_VideoSetRoomBounds(0, -53, 400);   // shift 1
    Nubo_VideoSetRoomBounds(256, -54, 374); // shift 0
    EXPECT_FLOAT_EQ(WidescreenAveragedCentre(300), 160.0f - 0.5f * 3.0f);
    EXPECT_FLOAT_EQ(WidescreenAveragedCentre(600), 160.0f);
}

TEST_F(WidescreenTest, SqueezeCentreSqueezedAreasAndRoomPictures) {
    ASSERT_EQ(Nubo_VideoSetWidescreen(1), 0);
    Nubo_VideoSetWidescreenSqueeze(0.0f);
    Nubo_VideoSetRoomBounds(0, -53, 400);   // shift 1
    Nubo_VideoSetRoomPicture(240);
    Draw_SetDisplayStart(0, 0);
    SetDrawArea(0, 0, 319, 239);
    // centre = 160 - k x s / (1 - s) + display start x
    EXPECT_FLOAT_EQ(WidescreenSqueezeCentre(), 160.0f - 3.0f);
    EXPECT_TRUE(IsSqueezedDrawArea());
    EXPECT_FLOAT_EQ(WidescreenSqueezeForRow(0, 240), 0.75f);
    EXPECT_EQ(Nubo_VideoSetRoomShiftOff(1), 1);
    EXPECT_FLOAT_EQ(WidescreenSqueezeCentre(), 160.0f);
    Nubo_VideoSetRoomShiftOff(0);
    // The room picture's buffer is not squeezed; the shown buffer decides the aspect.
    SetDrawArea(0, 240, 319, 479);
    EXPECT_FALSE(IsSqueezedDrawArea());
    EXPECT_FALSE(DisplayShowsRoomPicture());
    EXPECT_FLOAT_EQ(Nubo_VideoGetDisplayAspect(), 16.0f / 9.0f);
    Draw_SetDisplayStart(0, 240);
    EXPECT_TRUE(DisplayShowsRoomPicture());
    EXPECT_NEAR(Nubo_VideoGetDisplayAspect(), 4.0f / 3.0f, 1e-6); // aspect mode -1, runtime aspect off
    int32_t row = 0;
    bool finished = false;
    WidescreenRoomRow(1, &row, &finished);
    EXPECT_EQ(row, 240);
    EXPECT_TRUE(finished);
    // The display start left row 240: its picture registration is dropped.
    WidescreenDropRoomPicture(240);
    EXPECT_FALSE(DisplayShowsRoomPicture());
    WidescreenDropRoomPicture(0); // a widened room is not a registration
    EXPECT_EQ(WidescreenRooms()[0].row, 0);
    // Outside both rooms the set (or automatic) factor applies.
    Nubo_VideoSetWidescreenSqueeze(0.6f);
    EXPECT_FLOAT_EQ(WidescreenSqueezeForRow(600, 240), 0.6f);
    // An area that leaves the displayed columns is not squeezed.
    SetDrawArea(0, 0, 320, 239);
    EXPECT_FALSE(IsSqueezedDrawArea());
}

TEST_F(WidescreenTest, SideExtensionOfFullWidthPrimitivesAndSqueezeParams) {
    ASSERT_EQ(Nubo_VideoSetWidescreen(1), 0);
    Nubo_VideoSetRoomView(0, -100, 420, 1.5f, 0.0f, 0); // no shift: the x offset stays 1.5
    SetDrawArea(0, 0, 319, 239);
    EXPECT_EQ(WidescreenSideExtension(), 54 + 2); // margin + |x offset| rounded up
    Nubo_VideoSetRoomOffsetsOn(1);
    EXPECT_EQ(WidescreenSideExtension(), 54 + 2 + 3);

    // The draw runs carry the room's x offset on the pass's pixel grid:
    // roundf(1.5 x 0.75 x n) / (0.75 x n); the midpoint picture's runs its average.
    PassRunParams run = {};
    BuildPassWidescreenParams(&run, 0, 0, 1);
    EXPECT_NEAR(run.extra_x, 1.0f / 0.75f, 1e-5);
    float uniforms[8];
    memcpy(uniforms, run.vertex_uniforms, sizeof uniforms);
    EXPECT_FLOAT_EQ(uniforms[6], run.extra_x);
    BuildPassWidescreenParams(&run, 1, 0, 4);
    EXPECT_NEAR(run.extra_x, 5.0f / 3.0f, 1e-5); // roundf(1.5 x 0.75 x 4) = 5
    BuildPassWidescreenParams(&run, 1, 1, 1);
    EXPECT_FLOAT_EQ(run.extra_x, WidescreenAverages(0)->rounded_x);

    Draw_SetDrawOffset(5, 7);
    SqueezeParams p;
    EXPECT_EQ(FillSqueezeParams(&p), 240);
    EXPECT_FLOAT_EQ(p.offset_x, 5.0f);
    EXPECT_FLOAT_EQ(p.offset_y, 7.0f);
    EXPECT_FLOAT_EQ(p.squeeze, 0.75f);
    EXPECT_FLOAT_EQ(p.centre, WidescreenSqueezeCentre());
    EXPECT_EQ(p.area[2], 320);
    EXPECT_EQ(p.area[3], 240);
    Nubo_VideoSetWidescreen(0);
    FillSqueezeParams(&p);
    EXPECT_FLOAT_EQ(p.squeeze, 1.0f);
    EXPECT_FLOAT_EQ(p.centre, 0.0f);
}

// --- game layer: ordering-table chains ------------------------------------------

// A packet of the 32-bit form behind its tag.
struct Packet {
    P_TAG tag;
    uint32_t words[32];
};

void Link(std::vector<Packet> &packets) {
    for (size_t i = 0; i < packets.size(); i++)
        packets[i].tag.next = i + 1 < packets.size() ? (uint64_t)(uintptr_t)&packets[i + 1] : NUBO_PTAG_END;
}

Packet Prim(std::initializer_list<uint32_t> words) {
    Packet p = {};
    p.tag.count = words.size();
    size_t i = 0;
    for (uint32_t w : words)
        p.words[i++] = w;
    return p;
}

uint32_t Xy(int32_t x, int32_t y) {
    return ((uint32_t)(y & 0x7FF) << 16) | ((uint32_t)x & 0x7FF);
}

TEST(WidescreenChains, FullWidthListCheck) {
    struct Case {
        const char *name;
        std::vector<Packet> packets;
        int32_t result;
    };
    const uint32_t wh_full = (240u << 16) | 428u;
    std::vector<Case> cases = {
        {"empty table", {Prim({}), Prim({})}, 1},
        {"tile -54..374", {Prim({}), Prim({0x60000000, Xy(-54, 0), wh_full}), Prim({})}, 1},
        {"tile 0..320", {Prim({0x60000000, Xy(0, 0), (240u << 16) | 320u})}, 1},
        {"tile 0..319", {Prim({0x60000000, Xy(0, 0), (240u << 16) | 319u})}, 0},
        {"textured sprite", {Prim({0x60000000, Xy(-54, 0), wh_full}), Prim({0x64808080, Xy(10, 10), 0, (16u << 16) | 16u})}, 0},
        {"16x16 sprite", {Prim({0x7C808080, Xy(10, 10), 0})}, 0},
        {"textured quad", {Prim({0x2C808080, Xy(-60, 0), 0, Xy(400, 0), 0, Xy(-60, 240), 0, Xy(400, 240), 0})}, 0},
        {"flat triangle across", {Prim({0x20102030, Xy(-10, 0), Xy(330, 0), Xy(0, 240)})}, 1},
        {"gouraud quad inside", {Prim({0x38102030, Xy(10, 0), 0x00FFFFFF, Xy(300, 0), 0, Xy(10, 240), 0, Xy(300, 240)})}, 0},
        {"two packets together", {Prim({0x20102030, Xy(0, 0), Xy(100, 0), Xy(0, 50)}), Prim({0x20102030, Xy(200, 0), Xy(320, 0), Xy(300, 50)})}, 1},
        {"line", {Prim({0x40FFFFFF, Xy(-1, 5), Xy(321, 5)})}, 1},
        // A flat polyline ends at its terminator: the word after it is not a vertex.
        {"flat polyline", {Prim({0x48FFFFFF, Xy(0, 0), Xy(100, 0), Xy(200, 0), 0x55555555, Xy(400, 0)})}, 0},
        {"flat polyline to 330", {Prim({0x48FFFFFF, Xy(0, 0), Xy(100, 0), Xy(330, 0), 0x55555555})}, 1},
        {"gouraud polyline", {Prim({0x58FFFFFF, Xy(0, 0), 0xFF, Xy(320, 0), 0x55555555, Xy(-100, 0)})}, 1},
        // The sprite behind a 64-bit draw-state packet still counts; the state packet does not.
        {"state packet", {Prim({0xE1000200, 0, 0xE3000000, 0}), Prim({0x65808080, Xy(0, 0), 0, (16u << 16) | 16u})}, 0},
        // Draw-state words inside a 32-bit packet are stepped over.
        {"merged state word", {Prim({0x60000000, Xy(-54, 0), wh_full, 0xE1000200})}, 1},
    };
    for (Case &c : cases) {
        Link(c.packets);
        EXPECT_EQ(check_full_width_lists(&c.packets[0].tag), c.result) << c.name;
    }
    // A packet too long to be queued is not read; a cycle ends after 65,535 packets.
    std::vector<Packet> odd = {Prim({0x64808080, 0, 0, 0}), Prim({0x60000000, Xy(-54, 0), wh_full})};
    odd[0].tag.count = 1u << 20;
    Link(odd);
    odd[1].tag.next = (uint64_t)(uintptr_t)&odd[0];
    EXPECT_EQ(check_full_width_lists(&odd[0].tag), 1);
}

// --- game layer: frames -----------------------------------------------------------

TEST_F(WidescreenTest, BeginFrameMarginFollowsTheView) {
    ASSERT_EQ(Nubo_VideoSetWidescreen(1), 0);
    EXPECT_EQ(widescreen_begin_frame(), 54);
    EXPECT_EQ(widescreen_frame_margin(), 54);
    EXPECT_EQ(widescreen_frame_state.frame_widened, 1);
    // Only a 320-wide view that is not the mirror is widened.
    struct Case {
        int view;
        int16_t left, top, right, bottom;
        int32_t mirror, margin;
    } cases[] = {
        {0, 0, 0, 320, 256, 0, 54},   // full screen
        {1, 98, 0, 222, 28, 1, 0},    // rear-view mirror
        {2, 0, 0, 320, 128, 0, 54},   // upper half: full width
        {4, 0, 0, 160, 256, 0, 0},    // left half
    };
    for (const Case &c : cases) {
        SetView(c.left, c.top, c.right, c.bottom, c.mirror);
        EXPECT_EQ(widescreen_begin_frame(), c.margin) << "view " << c.view;
    }
    // A 320-wide mirror is still the mirror.
    SetView(0, 0, 320, 256, 1);
    EXPECT_EQ(widescreen_begin_frame(), 0);
    SetView(0, 0, 160, 256, 0);
    EXPECT_EQ(widescreen_begin_frame(), 0);
    widescreen_frame_state.frame_widened = 0;
    EXPECT_EQ(widescreen_frame_margin(), 0);
    EXPECT_EQ(widescreen_frame_state.frame_widened, 0);
    EXPECT_EQ(widescreen_margin(), 54);
    Nubo_VideoSetWidescreen(0);
    SetView(0, 0, 320, 256, 0);
    EXPECT_EQ(widescreen_begin_frame(), 0);
}

TEST_F(WidescreenTest, FramesSetRoomsAndEdgeOffsets) {
    ASSERT_EQ(Nubo_VideoSetWidescreen(1), 0);
    WidescreenFrameState &s = widescreen_frame_state;
    std::vector<Packet> tile = {Prim({}), Prim({0x60000000, Xy(-54, 0), (240u << 16) | 428u})};
    std::vector<Packet> sprite = {Prim({}), Prim({0x64808080, Xy(10, 10), 0, (16u << 16) | 16u})};
    Link(tile);
    Link(sprite);

    // Before any widened frame the edge offset and the active flag are 0.
    EXPECT_EQ(widescreen_edge_offset(-1), 0);
    EXPECT_EQ(widescreen_frame_active(), 0);

    // A widened frame: the room spans the margins.
    widescreen_begin_frame();
    s.frame_widened = 1;
    EXPECT_EQ(widescreen_edge_offset(-1), -53);
    EXPECT_EQ(widescreen_edge_offset(2), 53);
    EXPECT_EQ(widescreen_edge_offset(0), 0);
    EXPECT_EQ(s.element_shifted, 1);
    widescreen_end_frame(0, 320, 240, &tile[0].tag, nullptr);
    EXPECT_EQ(WidescreenRooms()[0].row, 0);
    EXPECT_EQ(WidescreenRooms()[0].left, -54);
    EXPECT_EQ(WidescreenRooms()[0].right, 374);
    EXPECT_EQ(s.room_kept, 1);
    EXPECT_EQ(s.previous_frame_widened, 1);
    EXPECT_EQ(s.frame_widened, 0);
    EXPECT_EQ(s.element_shifted, 0);

    // The frame after a widened one still moves edge elements.
    EXPECT_EQ(widescreen_frame_active(), 1);
    EXPECT_EQ(widescreen_edge_offset(-1), -53);
    widescreen_end_frame(0, 320, 240, &tile[0].tag, &tile[0].tag);
    EXPECT_EQ(WidescreenRooms()[0].room_picture, 0);

    // Two frames on: not widened, nothing shifted, a full-width untextured
    // table of the same size keeps the room.
    EXPECT_EQ(widescreen_edge_offset(-1), 0);
    widescreen_end_frame(0, 320, 240, &tile[0].tag, nullptr);
    EXPECT_EQ(WidescreenRooms()[0].room_picture, 0);
    EXPECT_EQ(s.room_kept, 1);
    // A different size makes it a room picture.
    widescreen_end_frame(0, 256, 240, &tile[0].tag, nullptr);
    EXPECT_EQ(WidescreenRooms()[0].room_picture, 1);
    EXPECT_EQ(s.room_kept, 0);
    // Once not kept, even a matching frame stays a picture; a textured sprite does too.
    widescreen_end_frame(0, 320, 240, &tile[0].tag, nullptr);
    EXPECT_EQ(WidescreenRooms()[0].room_picture, 1);
    s.frame_widened = 1;
    widescreen_end_frame(0, 320, 240, &tile[0].tag, nullptr);
    EXPECT_EQ(WidescreenRooms()[0].room_picture, 0);
    EXPECT_EQ(widescreen_frame_active(), 1); // the replay tag in the frame after
    widescreen_end_frame(0, 320, 240, &tile[0].tag, &sprite[0].tag);
    EXPECT_EQ(WidescreenRooms()[0].room_picture, 0) << "a shifted element keeps the bounds";
    widescreen_end_frame(0, 320, 240, &tile[0].tag, &sprite[0].tag);
    EXPECT_EQ(WidescreenRooms()[0].room_picture, 1);

    // Widescreen off: nothing is set and the room is not kept.
    Nubo_VideoSetWidescreen(0);
    s.frame_widened = 1;
    widescreen_end_frame(0, 320, 240, &tile[0].tag, nullptr);
    EXPECT_EQ(WidescreenRooms()[0].row, -1);
    EXPECT_EQ(s.room_kept, 0);
    EXPECT_EQ(widescreen_frame_active(), 0);
}

// --- start-up ----------------------------------------------------------------------

TEST_F(WidescreenTest, WidescreenApply) {
    Nubo_VideoSetWidescreenSqueeze(0.6f);
    Nubo_VideoSetAspectMode(1);
    widescreen_apply(1);
    EXPECT_EQ(Nubo_VideoGetWidescreen(), 1);
    EXPECT_EQ(Nubo_VideoGetAspectMode(), 0);
    EXPECT_EQ(Nubo_VideoGetRuntimeAspect(), 1);
    EXPECT_FLOAT_EQ(Nubo_VideoGetWidescreenSqueeze(), DefaultWidescreenSqueeze()); // automatic
    EXPECT_EQ(WidescreenRooms()[0].row, 0);
    EXPECT_EQ(WidescreenRooms()[0].room_picture, 1);
    EXPECT_EQ(WidescreenRooms()[1].row, 256);
    EXPECT_EQ(WidescreenRooms()[1].room_picture, 1);
    // Already on: the rooms are left as they are.
    Nubo_VideoSetRoomBounds(0, -54, 374);
    widescreen_apply(1);
    EXPECT_EQ(WidescreenRooms()[0].room_picture, 0);

    widescreen_apply(0);
    EXPECT_EQ(Nubo_VideoGetWidescreen(), 0);
    EXPECT_EQ(Nubo_VideoGetRuntimeAspect(), 0);
    EXPECT_EQ(WidescreenRooms()[0].row, -1);

    // Refused while unavailable: no pictures registered, runtime aspect off.
    g_render_config.enhancements_unavailable = true;
    widescreen_apply(1);
    EXPECT_EQ(Nubo_VideoGetWidescreen(), 0);
    EXPECT_EQ(Nubo_VideoGetRuntimeAspect(), 0);
    EXPECT_EQ(WidescreenRooms()[0].row, -1);
    g_render_config.enhancements_unavailable = false;
}

} // namespace

// --- a widened frame squeezed at scale 1 ----------------------------------------------

namespace {

void Gp0(std::initializer_list<uint32_t> words) {
    const uint32_t code = *words.begin() >> 24;
    if (code >= 0x20 && code <= 0x7F) {
        std::vector<uint32_t> body(words);
        GPU_WriteBlock(body.data(), (int32_t)body.size());
    } else {
        std::vector<uint64_t> body(words.begin(), words.end());
        GPU_WriteBlock(body.data(), (int32_t)body.size());
    }
}

// The frame: a full-width background spanning the widened view -54..374, a
// triangle in the left margin, a quad in the right margin, a square in the
// centre and a line across the 4:3 picture, drawn through the command stream
// into buffer 0 with widescreen on and the room of a widened frame.
std::vector<uint8_t> DrawWidenedFrame() {
    Nubo_GpuDisplayCommand(0x00000000);
    Nubo_GpuDisplayCommand(0x08000001); // 320 x 240
    Gp0({0x02000000, Xy(0, 0), (240u << 16) | 320u}); // black
    Gp0({0xE3000000, 0xE4000000 | (239u << 10) | 319u, 0xE5000000});
    Gp0({0x60402000, Xy(-54, 0), (240u << 16) | 428u});                          // background
    Gp0({0x200000E0, Xy(-54, 20), Xy(0, 20), Xy(-54, 100)});                       // red, left margin
    Gp0({0x2800E000, Xy(320, 150), Xy(374, 150), Xy(320, 230), Xy(374, 230)});     // green, right margin
    Gp0({0x60FFFFFF, Xy(140, 100), (40u << 16) | 40u});                            // white centre
    Gp0({0x4000FFFF, Xy(0, 200), Xy(319, 200)});                                   // yellow line
    GPU_Sync(0);
    std::vector<uint8_t> rgba(320 * 240 * 4);
    EXPECT_TRUE(DownloadVramRegionAsRGBA8888(0, 0, 320, 240, rgba.data()));
    return rgba;
}

} // namespace

TEST_F(WidescreenTest, WidenedFrameSqueezedAtScaleOneMatchesGolden) {
    ASSERT_EQ(Nubo_VideoSetInternalResolution(1), 0);
    ApplyPendingInternalRes();
    ASSERT_EQ(Nubo_VideoSetWidescreen(1), 0);
    Nubo_VideoSetWidescreenSqueeze(0.0f);
    Nubo_VideoSetRoomBounds(0, -54, 374);
    std::vector<uint8_t> got = DrawWidenedFrame();

    const std::string golden = std::string(KV_SOURCE_DIR) + "/tests/scenes/widescreen_squeeze.png";
    if (getenv("KV_UPDATE_GOLDEN")) {
        // Written for review; the test compares the red, green and blue bytes.
        for (size_t i = 3; i < got.size(); i += 4)
            got[i] = 255;
        ASSERT_NE(stbi_write_png(golden.c_str(), 320, 240, 4, got.data(), 320 * 4), 0);
        GTEST_SKIP() << "golden written to " << golden;
    }
    SDL_Surface *loaded = LoadImageFile(golden.c_str());
    ASSERT_NE(loaded, nullptr) << golden;
    SDL_Surface *want = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(loaded);
    ASSERT_EQ(want->w, 320);
    ASSERT_EQ(want->h, 240);
    int differing = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            const uint8_t *g = &got[((size_t)y * 320 + x) * 4];
            const uint8_t *w = (const uint8_t *)want->pixels + (size_t)y * want->pitch + (size_t)x * 4;
            if (memcmp(g, w, 3) != 0 && differing++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << (int)g[0] << " " << (int)g[1] << " "
                              << (int)g[2] << " want " << (int)w[0] << " " << (int)w[1] << " " << (int)w[2];
        }
    EXPECT_EQ(differing, 0);
    SDL_DestroySurface(want);

    // Pixels worked out by hand: squeeze 0.75 about x 160 (no shift: the
    // bounds -54..374 hold the view -53.33..373.33), so x becomes
    // 160 + (x - 160) x 0.75; five-bit channels c become (c x 255 + 15) / 31.
    const struct {
        int x, y;
        uint8_t r, g, b;
        const char *why;
    } keys[] = {
        {0, 30, 230, 0, 0, "the margin triangle (-54..0 -> -0.5..40) reaches the left edge"},
        {145, 120, 255, 255, 255, "the square 140..180 becomes 145..175"},
        {174, 120, 255, 255, 255, "its last column"},
        {144, 120, 0, 33, 66, "left of it: the background (0, 4, 8)"},
        {175, 120, 0, 33, 66, "right of it"},
        {280, 190, 0, 230, 0, "the right-margin quad 320..374 becomes 280..320.5"},
        {279, 190, 0, 33, 66, "left of it"},
        {100, 200, 255, 255, 0, "the line 0..319 becomes 40..279"},
        {319, 239, 0, 33, 66, "the background -54..374 covers the last column"},
    };
    for (const auto &k : keys) {
        const uint8_t *g = &got[((size_t)k.y * 320 + k.x) * 4];
        EXPECT_EQ(g[0], k.r) << k.x << "," << k.y << ": " << k.why;
        EXPECT_EQ(g[1], k.g) << k.x << "," << k.y << ": " << k.why;
        EXPECT_EQ(g[2], k.b) << k.x << "," << k.y << ": " << k.why;
    }

    // Squeezed, the left-margin triangle reaches the picture's left edge;
    // unwidened it lies outside the picture and the background shows there.
    EXPECT_EQ(got[(30 * 320 + 2) * 4 + 0], 230); // red 0xE0 in five bits
    Nubo_VideoSetWidescreen(0);
    got = DrawWidenedFrame();
    EXPECT_EQ(got[(30 * 320 + 2) * 4 + 0], 0);
    EXPECT_EQ(got[(30 * 320 + 2) * 4 + 2], 66);
}
