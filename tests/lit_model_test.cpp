// Lit block models on the runtime's geometry coprocessor with generated
// models (tests/lit_model_bytes.h): facing, depth and screen tests, the
// packet forms of the five modes, the reflection coordinates, the walk's end
// at an unlisted mode, the check of loaded models, and a picture of the lit
// sphere with its reflection map.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <set>
#include <utility>
#include <vector>

#include "frame_picture.h"
#include "game/core/frame_loop.h"
#include "game/game_globals.h"
#include "game/interp/interp_tags.h"
#include "game/render3d/lit_model.h"
#include "game/render3d/view_record.h"
#include "game_harness.h"
#include "lit_model_bytes.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"
#include "ot_reader.h"

namespace {

using kvlit::Model;

enum : uint32_t { GTE_ZSF3 = 29, GTE_ZSF4 = 30 };

class LitModel : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }

    void SetUp() override {
        kvot::NewFrame();
        region_id = 0;
        view_record.detail_level = 0;
        object_tag = 0;
        Nubo_PgxpSetEnabled(0);
        SetGeomOffset(160, 256);
        SetGeomScreen(300);
        Nubo_GteWriteControl(GTE_ZSF3, 1365);
        Nubo_GteWriteControl(GTE_ZSF4, 1024);
        // A white light from the colour matrix's first column, a dim back.
        MATRIX colours = {{{4096, 0, 0}, {4096, 0, 0}, {4096, 0, 0}}, {0, 0, 0}};
        SetColorMatrix(&colours);
        SetBackColor(16, 16, 16);
    }
    void TearDown() override {
        extra_model = nullptr;
        extra_model_bytes = 0;
    }

    // Draws the model's block 0 at (0, 0, z) unturned.
    kvot::Walk Draw(const Model &m, int32_t z = 0) {
        bytes_ = m.Bytes();
        EXPECT_EQ(validate_lit_model(bytes_.data(), bytes_.size()), nullptr);
        extra_model = bytes_.data();
        extra_model_bytes = bytes_.size();
        const int32_t position[3] = {0, 0, z};
        const MATRIX unit = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
        draw_lit_model(position, &unit);
        return kvot::ReadTable(*cur_frame, 0);
    }

    // A square of half size h facing the camera at depth z (corners upper
    // left, upper right, lower left, lower right) and a normal towards the
    // camera at index 4.
    static void Square(Model &m, int16_t h, int16_t z) {
        m.Add({(int16_t)-h, (int16_t)-h, z});
        m.Add({h, (int16_t)-h, z});
        m.Add({(int16_t)-h, h, z});
        m.Add({h, h, z});
        m.Add({0, 0, -4096});
    }

    std::vector<uint8_t> bytes_;
};

TEST_F(LitModel, PacketFormsOfTheFiveModes) {
    Model m;
    Square(m, 100, 400);
    const uint32_t tex[3] = {0x12340000, 0x00060000, 0x0F0F0F00};
    m.Group(LIT_MODE_REFLECT_TRIANGLE, {kvlit::Tri9(0, 1, 2, 4, 4, 4)});
    m.Group(LIT_MODE_REFLECT_QUAD, {kvlit::Quad10({0, 1, 2, 3}, {4, 4, 4, 4})});
    m.Group(LIT_MODE_NORMAL_QUAD, {kvlit::Quad13({0, 1, 2, 3}, {4, 4, 4, 4}, 0x38808080)});
    m.Group(LIT_MODE_GLOSSY_QUAD, {kvlit::Quad15({0, 1, 2, 3}, {4, 4, 4, 4}, 0x3C808080, {tex[0], tex[1], tex[2]})});
    m.Group(LIT_MODE_GLOSSY_FLAT, {kvlit::Quad16({0, 1, 2, 3}, 4, 0x2C808080, {tex[0], tex[1], tex[2]})});
    const kvot::Walk w = Draw(m);
    // Each mode's packet: its command and length (modes 9 and 13 through 16
    // sort by the first three corners, mode 10 by all four).
    std::multiset<std::pair<uint32_t, size_t>> forms;
    const kvot::Packet *reflect = nullptr, *glossy = nullptr;
    for (const kvot::Packet &p : w.packets) {
        forms.insert({p.words[0] >> 24, p.words.size()});
        if (p.words.size() == 12 && p.words[2] >> 16 == LIT_REFLECTION_CLUT) reflect = &p;
        if (p.words.size() == 12 && p.words[2] == tex[0]) glossy = &p;
    }
    EXPECT_EQ(forms, (std::multiset<std::pair<uint32_t, size_t>>{{0x34, 9}, {0x3C, 12}, {0x38, 8}, {0x3C, 12}, {0x2C, 9}}));
    // The reflection words: CLUT 0x2018 and page 0x0006 above (64, 64).
    ASSERT_TRUE(reflect && glossy);
    EXPECT_EQ(reflect->words[2], 0x20184040u);
    EXPECT_EQ(reflect->words[5], 0x00064040u);
    const kvot::Packet *quad = glossy;
    // The glossy textured quad keeps the item's texture words.
    EXPECT_EQ(quad->words[5], tex[1]);
    EXPECT_EQ(quad->words[8], 0x0F00u);
    EXPECT_EQ(quad->words[11], 0x0F0Fu);
}

TEST_F(LitModel, DepthsByDetailLevel) {
    // Detail level 3: OTZ 8 lands at depth 1; OTZ 7 (depth 0) and OTZ 3584
    // (depth 448) are dropped. With ZSF3 1365, AVSZ3 of three equal depths
    // z gives (4095 z) >> 12: z 9 -> 8, 8 -> 7, 3585 -> 3584, 3584 -> 3583.
    struct Case {
        int16_t z;
        bool drawn;
        int entry;
    } cases[] = {{9, true, 129}, {8, false, 0}, {3585, false, 0}, {3584, true, 128 + 447}};
    for (const Case &c : cases) {
        SetUp();
        view_record.detail_level = 3;
        Model m;
        Square(m, (int16_t)(c.z / 8 > 1 ? c.z / 8 : 1), c.z);
        m.Group(LIT_MODE_NORMAL_QUAD, {kvlit::Quad13({0, 1, 2, 3}, {4, 4, 4, 4}, 0x38808080)});
        const kvot::Walk w = Draw(m);
        ASSERT_EQ(w.packets.size(), c.drawn ? 1u : 0u) << c.z;
        if (c.drawn) {
            EXPECT_EQ(w.packets[0].entry, c.entry) << c.z;
        }
    }
}

TEST_F(LitModel, FacingAndScreenTests) {
    Model m;
    // 0-2 a row (no area), 3 above the middle: the second half faces.
    m.Add({-100, 0, 400});
    m.Add({0, 0, 400});
    m.Add({100, 0, 400});
    m.Add({0, -100, 400});
    m.Add({0, 0, -4096});
    // A triangle seen from behind (its corners the other way round).
    m.Add({-100, -100, 400});
    m.Add({100, -100, 400});
    m.Add({-100, 100, 400});
    m.Group(LIT_MODE_REFLECT_TRIANGLE, {kvlit::Tri9(5, 7, 6, 4, 4, 4)});
    m.Group(LIT_MODE_REFLECT_QUAD, {kvlit::Quad10({0, 1, 2, 3}, {4, 4, 4, 4})});
    kvot::Walk w = Draw(m);
    ASSERT_EQ(w.packets.size(), 1u);
    EXPECT_EQ(w.packets[0].words.size(), 12u);   // drawn whole

    // quad_on_screen: all beyond one border -> 0; spread over two -> 1.
    struct Case {
        int16_t x[4], y[4];
        int32_t want;
    } cases[] = {
        {{-1, -5, -9, -2}, {10, 20, 30, 40}, 0}, {{320, 400, 330, 321}, {10, 20, 30, 40}, 0},
        {{10, 20, 30, 40}, {-1, -2, -3, -4}, 0}, {{10, 20, 30, 40}, {512, 600, 513, 514}, 0},
        {{-1, 320, 10, 10}, {-1, 512, 10, 10}, 1}, {{10, 20, 30, 40}, {480, 500, 511, 490}, 1},
    };
    for (const Case &c : cases) {
        for (int i = 0; i < 4; i++) lit_screen_points[i] = (uint16_t)c.x[i] | (uint32_t)(uint16_t)c.y[i] << 16;
        EXPECT_EQ(quad_on_screen(), c.want) << c.x[0] << "," << c.y[0];
    }
    // The Japanese screen is 480 lines.
    region_id = 1;
    EXPECT_EQ(quad_on_screen(), 0);
}

TEST_F(LitModel, ReflectionCoordinatesFromNormals) {
    // Normal (x, y, z) -> (u, v): y counts twice (the doubled row).
    struct Case {
        int16_t nx, ny, nz;
        uint32_t uv;
    } cases[] = {
        {0, 0, -4096, 64 | 64 << 8},     {4095, 0, 0, 127 | 64 << 8}, {-4096, 0, 0, 0 | 64 << 8},
        {0, 4095, 0, 64 | 127 << 8},     {0, -4096, 0, 64 | 0 << 8},  {1024, 1024, 0, 80 | 80 << 8},
        {0, 4096, 0, 64 | 127 << 8},
    };
    for (const Case &c : cases) {
        SetUp();
        Model m;
        Square(m, 100, 400);
        m.Add({c.nx, c.ny, c.nz});
        m.Group(LIT_MODE_REFLECT_TRIANGLE, {kvlit::Tri9(0, 1, 2, 5, 5, 5)});
        const kvot::Walk w = Draw(m);
        ASSERT_EQ(w.packets.size(), 1u);
        EXPECT_EQ(w.packets[0].words[2] & 0xFFFF, c.uv) << c.nx << " " << c.ny;
        EXPECT_EQ(w.packets[0].words[8] & 0xFFFF, c.uv) << c.nx << " " << c.ny;
    }
}

TEST_F(LitModel, AnUnlistedModeEndsTheWalk) {
    Model m;
    Square(m, 100, 400);
    m.Group(LIT_MODE_NORMAL_QUAD, {kvlit::Quad13({0, 1, 2, 3}, {4, 4, 4, 4}, 0x38808080)});
    m.Group(11, {kvlit::Quad13({0, 1, 2, 3}, {4, 4, 4, 4}, 0x38808080)});
    m.Group(LIT_MODE_NORMAL_QUAD, {kvlit::Quad13({0, 1, 2, 3}, {4, 4, 4, 4}, 0x38808080)});
    EXPECT_EQ(Draw(m).packets.size(), 1u);
}

TEST_F(LitModel, DamagedModelsAreRefused) {
    Model m;
    Square(m, 100, 400);
    m.Group(LIT_MODE_GLOSSY_QUAD, {kvlit::Quad15({0, 1, 2, 3}, {4, 4, 4, 4}, 0x3C808080, {0, 0, 0})});
    const std::vector<uint8_t> good = m.Bytes();
    ASSERT_EQ(validate_lit_model(good.data(), good.size()), nullptr);
    struct Case {
        const char *what;
        size_t at;         // byte to overwrite (u32), or the length to cut to
        uint32_t value;
        bool cut;
    } cases[] = {
        {"no blocks", 0, 0, false},
        {"a second block read from the list", 0, 2, false},
        {"vertex table past the end", 4, 4096, false},
        {"packet list past the end", 12, 4096, false},
        {"vertex index", 20, 5, false},          // the item's first vertex (rows 0..4)
        {"normal index", 28, 9, false},          // its first normal
        {"items past the end", 16, 0x0003000F, false},
        {"cut inside the rows", good.size() - 9, 0, true},
        {"cut inside the header", 3, 0, true},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> b = good;
        if (c.cut) {
            b.resize(c.at);
        } else if (c.at == 20 || c.at == 28) {
            const uint16_t v = (uint16_t)c.value;
            memcpy(b.data() + c.at, &v, 2);
        } else {
            memcpy(b.data() + c.at, &c.value, 4);
        }
        EXPECT_NE(validate_lit_model(b.data(), b.size()), nullptr) << c.what;
    }
}

TEST_F(LitModel, SpherePicture) {
    Nubo_PgxpSetEnabled(1);
    view_record.detail_level = 3;   // depths 1,800..3,000 as 225..375
    const Model sphere = kvlit::Sphere(600);
    const MATRIX turn = {{{4096, 0, 0}, {0, 3547, -2048}, {0, 2048, 3547}}, {0, 0, 0}};   // 30 degrees about x
    bytes_ = sphere.Bytes();
    ASSERT_EQ(validate_lit_model(bytes_.data(), bytes_.size()), nullptr);
    extra_model = bytes_.data();
    const int32_t position[3] = {0, 0, 2400};
    draw_lit_model(position, &turn);
    kvpicture::Frame frame;
    frame.first = &cur_ot[OT_FIRST];
    frame.area = {80, 96, 160, 320};
    frame.offset_x = -80;
    frame.offset_y = -96;
    frame.uploads = kvlit::ReflectionPage();
    frame.uploads.push_back(kvpicture::SyntheticPage(kvpicture::DEPTH_15, kvlit::TEXTURE_PAGE_X, 0, 64));
    const std::vector<uint16_t> got = kvpicture::DrawFrame(frame);
    EXPECT_TRUE(kvpicture::MatchesReference(got, 160, 320, "lit_sphere"));
    EXPECT_EQ(kvpicture::At(got, 160, 0, 0), 0);
    EXPECT_NE(kvpicture::At(got, 160, 80, 160), 0);   // the sphere's middle
}

} // namespace
