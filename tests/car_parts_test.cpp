// Car part lists on the runtime's geometry coprocessor with small generated
// model sets (tests/model_set_bytes.h) in slot 0, read back from the frame's
// ordering table; the shadow disc and the matrix helper.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/interp/interp_tags.h"
#include "game/render3d/car_effects.h"
#include "game/render3d/car_parts.h"
#include "game/render3d/model_sets.h"
#include "game/render3d/view_record.h"
#include "game/widescreen.h"
#include "game_harness.h"
#include "model_set_bytes.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"
#include "ot_reader.h"

namespace {

using kvmodel::Item;
using kvmodel::Model;
using PartRun = kvmodel::Run;

constexpr int32_t kCentre = 0x20000;
// The box of half size 100 at z 1000 before the camera: its back face lies
// at z 900, OTZ = 4 x 900 / 16 = 225, depth index 225 >> 5 = 7.
constexpr int kBackEntry = 128 + 7;
constexpr uint16_t kReflectNormal = 6;   // (640, 1000, -4000): u 192 + 10, v 192 + 15 (shift 6) or + 7

std::vector<kvmodel::Vec> Vertices() {
    std::vector<kvmodel::Vec> v;
    kvmodel::AddBox(v, {0, 0, 0}, {100, 100, 100});
    // An edge-on quad in the plane x = 0 through the camera.
    for (kvmodel::Vec p : {kvmodel::Vec{0, -100, -100}, {0, -100, 100}, {0, 100, -100}, {0, 100, 100}}) v.push_back(p);
    return v;
}

Item Back(int8_t bias = 0) {
    Item it = kvmodel::BoxFace(0, kvmodel::FACE_BACK);
    it.colour = 0x38406080;
    it.tex0 = 0x0810;
    it.tex1 = 0x081F;
    it.uv2 = 0x1710;
    it.uv3 = 0x171F;
    it.bias = bias;
    return it;
}

Item EdgeOn() {
    Item it = Back();
    for (int k = 0; k < 4; k++) it.v[k] = (uint16_t)(8 + k);
    return it;
}

class CarParts : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }

    void SetUp() override {
        kvot::NewFrame();
        object_tag = 0;
        widescreen_frame_state.side_margin = 0;
        mask_mode = 2;
        set_model_clut(10);
        view_record_t *v = setup_draw_context(5);
        v->position.x = kCentre, v->position.y = 0, v->position.z = kCentre;
        v->camera_matrix = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
        v->texture_offset = 0;
        cur_frame->draw_env.clip.h = 256;
        SetGeomOffset(160, 128);
        SetGeomScreen(290);
        Nubo_PgxpSetEnabled(1);
        MATRIX light = {{{0, 0, -4096}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}};
        SetLightMatrix(&light);
        MATRIX colours = {{{4096, 0, 0}, {4096, 0, 0}, {4096, 0, 0}}, {0, 0, 0}};
        SetColorMatrix(&colours);
        SetBackColor(0, 0, 0);
    }

    // Installs one model as model 0 of slot 0; type-3 items get `surface`.
    void Install(const Model &model, uint16_t surface = 0) {
        std::vector<kvmodel::Vec> normals = kvmodel::FaceNormals();
        normals.push_back({640, 1000, -4000});
        set_ = kvmodel::ModelSet(Vertices(), normals, {model});
        size_t at = kvmodel::ModelAt(set_, 0);
        for (const PartRun &run : model) {
            const size_t bytes = run.kind <= 3 ? kvmodel::ItemBytes(kvmodel::RowOf(run.kind)) : 16;
            at += 4;
            for (size_t i = 0; i < run.items.size(); i++, at += bytes)
                if (run.kind == 3) memcpy(&set_[at + 30], &surface, 2);
        }
        kvmodel::Install(set_, 0);
        select_model_set(0);
    }

    int32_t Draw(int32_t texture_offset = 0) {
        const int32_t position[3] = {kCentre, 0, kCentre + 1000};
        MATRIX identity = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
        return draw_car_part_list(position, &identity, 0, texture_offset);
    }

    static kvot::Walk Table() { return kvot::ReadTable(draw_buffer[0], 0); }

    kvdata::Bytes set_;
};

TEST_F(CarParts, ClutAndPageWords) {
    // Page 10: CLUT at (688, 127) -> 127 << 6 | 43 = 0x1FEB; page x 640 -> 10, mode 1 -> 0x2A.
    // Page 26: CLUT at (688, 383) -> 383 << 6 | 43 = 0x5FEB; page y 256 -> 0x10 | 0x2A = 0x3A.
    EXPECT_EQ(part_list_clut_word(10), 0x1FEB0000u);
    EXPECT_EQ(part_list_page_word(10), 0x002A0000u);
    EXPECT_EQ(part_list_clut_word(26), 0x5FEB0000u);
    EXPECT_EQ(part_list_page_word(26), 0x003A0000u);
}

TEST_F(CarParts, SwitchedOffOrUnlitListsDrawNothing) {
    Install({PartRun{0, {Back()}}, PartRun{1, {Back()}}});
    set_model_clut(-1);
    EXPECT_EQ(Draw(), 0);   // the caller draws the plain model
    EXPECT_EQ(part_list_page, -1);
    set_model_clut(10);
    EXPECT_EQ(Draw(), 1);   // types 0 and 1 only: drawn, with nothing in the table
    EXPECT_TRUE(Table().packets.empty());
}

TEST_F(CarParts, PaintQuadsSetAndRestoreTheMaskBit) {
    Install({PartRun{2, {Back(3)}}});
    ASSERT_EQ(Draw(), 1);
    const std::vector<kvot::Packet> at = kvot::AtEntry(Table(), 0, kBackEntry + 3);
    ASSERT_EQ(at.size(), 1u);
    const std::vector<uint32_t> &w = at[0].words;
    ASSERT_EQ(w.size(), 11u);
    EXPECT_EQ(w[0], 0xE6000001u);
    EXPECT_EQ(w[1], 0x005A4D50u);
    EXPECT_EQ(w[2] >> 24, 0x38u);   // the item's colour command
    EXPECT_EQ(w[10], 0xE6000002u);  // mask_mode restored
    EXPECT_EQ(Table().packets.size(), 1u);
}

TEST_F(CarParts, UnknownTypeStopsTheWalk) {
    Item front = kvmodel::BoxFace(0, kvmodel::FACE_BACK);
    front.bias = 20;
    Install({PartRun{2, {Back()}}, PartRun{4, {}}, PartRun{2, {front}}});
    EXPECT_EQ(Draw(), 1);
    const kvot::Walk t = Table();
    ASSERT_EQ(t.packets.size(), 1u);
    EXPECT_EQ(t.packets[0].entry, kBackEntry);
}

TEST_F(CarParts, PlainTexturedQuad) {
    Install({PartRun{3, {Back()}}}, 0x3C << 1);
    ASSERT_EQ(Draw(0x10000), 1);
    const std::vector<kvot::Packet> at = kvot::AtEntry(Table(), 0, kBackEntry);
    ASSERT_EQ(at.size(), 1u);
    ASSERT_EQ(at[0].words.size(), 12u);
    EXPECT_EQ(at[0].words[0] >> 24, 0x3Cu);
    EXPECT_EQ(at[0].words[2], 0x10810u);   // CLUT/UV 0 + texture offset
    EXPECT_EQ(at[0].words[5], 0x081Fu);
    EXPECT_EQ(at[0].words[8], 0x1710u);
    EXPECT_EQ(at[0].words[11], 0x171Fu);
}

// The 24-byte textured items that the part lists leave out, drawn on their
// own: a semi-transparent raw-textured quad per facing item with the item's
// texture words as they are (no texture offset) at 128 + depth + its bias.
TEST_F(CarParts, TexturedItemsOfTheSkippedKindDrawnOnTheirOwn) {
    Nubo_PgxpSetEnabled(0);   // the areas of the screen points as they stand
    Install({PartRun{1, {Back(2), EdgeOn(), Back(-3)}}});
    const int32_t position[3] = {kCentre, 0, kCentre + 1000};
    MATRIX identity = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
    set_gte_world(&view_work_area.world, position, &identity);
    view_record.texture_offset = 0x10000;
    object_tag = 0x3000100;
    draw_part_tex_quads(model_draw_state.models[0] + 4, &view_record, 3);
    object_tag = 0;
    const kvot::Walk t = Table();
    ASSERT_EQ(t.packets.size(), 2u);   // the edge-on item is dropped
    for (const int bias : {2, -3}) {
        const std::vector<kvot::Packet> at = kvot::AtEntry(t, 0, kBackEntry + bias);
        ASSERT_EQ(at.size(), 1u) << bias;
        const std::vector<uint32_t> &w = at[0].words;
        ASSERT_EQ(w.size(), 9u);
        EXPECT_EQ(w[0], 0x2F000000u);
        EXPECT_EQ(w[2], 0x0810u);
        EXPECT_EQ(w[4], 0x081Fu);
        EXPECT_EQ(w[6], 0x1710u);
        EXPECT_EQ(w[8], 0x171Fu);
        // The back face's corners around the screen centre (160, 128).
        for (const int k : {1, 3, 5, 7}) {
            const int x = (int16_t)(w[k] & 0xFFFF), y = (int16_t)(w[k] >> 16);
            EXPECT_NEAR(std::abs(x - 160), 32, 1) << k;
            EXPECT_NEAR(std::abs(y - 128), 32, 1) << k;
        }
    }
    // Nothing with no items.
    kvot::NewFrame();
    draw_part_tex_quads(model_draw_state.models[0] + 4, &view_record, 0);
    EXPECT_TRUE(Table().packets.empty());
}

TEST_F(CarParts, ReflectionItemsShareOneRestorePacket) {
    Item a = Back(), b = Back();
    for (Item *it : {&a, &b})
        for (uint16_t &n : it->n) n = kReflectNormal;
    Install({PartRun{3, {a, b}}}, 0x3C << 1 | 1);
    ASSERT_EQ(Draw(), 1);
    const std::vector<kvot::Packet> at = kvot::AtEntry(Table(), 0, kBackEntry);
    // Drawn: base, overlay of the second item, base, overlay of the first, one restore.
    ASSERT_EQ(at.size(), 5u);
    for (int i : {0, 2}) {
        ASSERT_EQ(at[i].words.size(), 14u);
        EXPECT_EQ(at[i].words[0], 0xE6000000u);
        EXPECT_EQ(at[i].words[1], 0x005A4D50u);
        EXPECT_EQ(at[i].words[2] >> 24, 0x3Cu);
        EXPECT_EQ(at[i].words[4], 0x0810u);
        const std::vector<uint32_t> &o = at[i + 1].words;
        ASSERT_EQ(o.size(), 14u);
        EXPECT_EQ(o[0], 0xE6000001u);
        EXPECT_EQ(o[2] >> 24, 0x3Eu);
        EXPECT_EQ(o[4], 0x1FEB0000u | (192 + 15) << 8 | (192 + 10));   // shift 6: clip height 256
        EXPECT_EQ(o[7], 0x002A0000u | (192 + 15) << 8 | (192 + 10));
        EXPECT_EQ(o[10], (192u + 15) << 8 | (192 + 10));
    }
    ASSERT_EQ(at[4].words.size(), 1u);
    EXPECT_EQ(at[4].words[0], 0xE6000002u);

    // A clip height other than the screen's: v by shift 7.
    SetUp();
    cur_frame->draw_env.clip.h = 512;
    Install({PartRun{3, {a}}}, 0x3C << 1 | 1);
    Draw();
    const std::vector<kvot::Packet> again = kvot::AtEntry(Table(), 0, kBackEntry);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[1].words[10], (192u + 7) << 8 | (192 + 10));
}

TEST_F(CarParts, EntryIgnoresTheDrawBias) {
    // The plain walk of the same quad with the mid band's -90 bias lands 90
    // entries nearer; the part list keeps 128 + depth + item bias.
    Install({PartRun{2, {Back(2)}}});
    Draw();
    const int32_t position[3] = {kCentre, 0, kCentre + 1000};
    MATRIX identity = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
    set_gte_world(&view_work_area.world, position, &identity);
    draw_set_model(&view_record, 0, 1, -90);
    EXPECT_EQ(kvot::AtEntry(Table(), 0, kBackEntry + 2).size(), 1u);
    EXPECT_EQ(kvot::AtEntry(Table(), 0, kBackEntry + 2 - 90).size(), 1u);
}

TEST_F(CarParts, FacingInNormalAndMirrorViews) {
    Nubo_PgxpSetEnabled(0);   // the areas of the screen points as they stand
    Install({PartRun{2, {Back(), EdgeOn()}}});
    Draw();
    ASSERT_EQ(Table().packets.size(), 1u);   // the edge-on quad is dropped
    SetUp();
    Nubo_PgxpSetEnabled(0);
    view_record.mirror_flag = 1;
    Install({PartRun{2, {Back(), EdgeOn()}}});
    Draw();
    EXPECT_TRUE(Table().packets.empty());    // the back face turns away, the edge-on quad stays dropped
    SetUp();
    view_record.mirror_flag = 1;
    Item reversed = Back();
    std::swap(reversed.v[0], reversed.v[1]);
    std::swap(reversed.v[2], reversed.v[3]);
    Install({PartRun{2, {reversed}}});
    Draw();
    EXPECT_EQ(Table().packets.size(), 1u);   // negative areas pass in the mirror
}

TEST(PartQuadOnScreen, Cases) {
    auto P = [](int x, int y) { return (uint32_t)(uint16_t)x | (uint32_t)(uint16_t)y << 16; };
    widescreen_frame_state.side_margin = 0;
    struct Case {
        uint32_t p[4];
        int32_t want;
    } cases[] = {
        {{P(-5, 10), P(-1, 10), P(-9, 20), P(-2, 30)}, 0},      // all left
        {{P(320, 10), P(400, 10), P(330, 20), P(321, 30)}, 0},  // all right
        {{P(-5, 10), P(320, 10), P(-9, 20), P(400, 30)}, 1},    // spanning
        {{P(10, -5), P(20, -5), P(10, -1), P(20, -3)}, 0},      // above
        {{P(10, -5), P(20, -5), P(10, 0), P(20, -3)}, 1},       // lower edge reaches row 0
        {{P(10, 600), P(20, 512), P(10, 700), P(20, 512)}, 0},  // below 512
        {{P(10, 600), P(20, 511), P(10, 700), P(20, 900)}, 1},
    };
    for (const Case &c : cases) EXPECT_EQ(part_quad_on_screen(c.p, 512), c.want);
}

// ---- the shadow disc and the matrix helper ----

TEST_F(CarParts, ShadowDiscEvenBehindTheCamera) {
    MATRIX m = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, -1000}};
    SetRotMatrix(&m);
    SetTransMatrix(&m);
    draw_ring16(300);
    const std::vector<kvot::Packet> at = kvot::AtEntry(Table(), 0, 300);
    ASSERT_EQ(at.size(), 17u);
    ASSERT_EQ(at[0].words.size(), 1u);
    EXPECT_EQ(at[0].words[0], 0xE1000245u);
    for (size_t i = 1; i < at.size(); i++) {
        ASSERT_EQ(at[i].words.size(), 6u);
        EXPECT_EQ(at[i].words[0], 0x33505050u);
        EXPECT_EQ(at[i].words[2], 0u);
        EXPECT_EQ(at[i].words[4], 0u);
    }
    EXPECT_EQ(prim_cursor - cur_frame->prim_area, 16 * 40 + 24);
}

TEST(ApplyMatrixAdd, SixteenBitVectorPlusBase) {
    MATRIX m = {{{4096, 0, 0}, {0, 2048, 0}, {0, 0, 4096}}, {0, 0, 0}};
    const int32_t base[3] = {10, 20, 30}, vector[3] = {0x10005, -4, 0x2FFFF};
    int32_t out[3];
    apply_matrix_add(&m, base, vector, out);
    EXPECT_EQ(out[0], 15);
    EXPECT_EQ(out[1], 18);
    EXPECT_EQ(out[2], 29);
}

TEST(FlameColours, SpotValues) {
    EXPECT_EQ(flame_near_words[0], 0x3A184040u);
    EXPECT_EQ(flame_near_words[4], 0x2E101040u);
    EXPECT_EQ(flame_near_words[5], 0x420080FFu);
    EXPECT_EQ(flame_far_colours[1][1], 0x5B);
    EXPECT_EQ(flame_far_colours[5][0], 0xC0);
    EXPECT_EQ(flame_far_colours[3][2], 0);
}

} // namespace
