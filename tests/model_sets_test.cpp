// The set-model walker on the runtime's geometry coprocessor: quads of
// generated model sets placed at known depths and screen spots, read back
// from the ordering table. Shown: empty models, the facing tests in both
// mirror states, the depth range and entries, the clip rectangle with and
// without the tagging margin, the eight row handlers' packets (lengths,
// sizes, word order, lit and depth-cued colours worked by hand, texture
// offsets, precise vertices), dropped quads stepping over their items, and
// the check of a loaded set naming the damaged field.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/reloc.h"
#include "game/interp/interp_tags.h"
#include "game/render3d/model_sets.h"
#include "game/render3d/view_record.h"
#include "game/widescreen.h"
#include "game_harness.h"
#include "model_set_bytes.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"
#include "ot_reader.h"

using kvmodel::Item;
using kvmodel::Vec;

namespace {

std::vector<uint64_t> g_tagged;   // identities given to interp_tag_prim

} // namespace

extern "C" int32_t __wrap_interp_tag_prim(const void *, uint64_t identity, uint32_t, int32_t) {
    g_tagged.push_back(identity);
    return 1;
}

namespace {

enum : uint32_t { GTE_DQA = 27, GTE_DQB = 28, GTE_RBK = 13, GTE_TRX = 5 };

constexpr uint32_t XY(int x, int y) { return (uint32_t)(uint16_t)y << 16 | (uint16_t)x; }

// A square of half size h at z = 0 (translated to depth by the test), its
// four vertices 0-3 in the quad order facing a viewer at -z.
std::vector<Vec> Square(int16_t h) { return {{(int16_t)-h, (int16_t)-h, 0}, {h, (int16_t)-h, 0}, {(int16_t)-h, h, 0}, {h, h, 0}}; }

Item Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    Item it;
    it.v[0] = a, it.v[1] = b, it.v[2] = c, it.v[3] = d;
    return it;
}

class ModelSets : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }

    void SetUp() override {
        kvot::NewFrame();
        object_tag = 0;
        g_tagged.clear();
        widescreen_frame_state.side_margin = 0;
        view = setup_draw_context(5);
        Nubo_PgxpSetEnabled(1);
        SetGeomOffset(160, 128);
        SetGeomScreen(290);
        Place(0, 1000);
        Nubo_GteWriteControl(GTE_DQA, 0);
        Nubo_GteWriteControl(GTE_DQB, 0);
        SetFarColor(0, 0, 0);
    }

    // Identity rotation, the model at (x, 0, z) in view space.
    void Place(int32_t x, int32_t z, int32_t y = 0) {
        MATRIX m = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {x, y, z}};
        SetRotMatrix(&m);
        SetTransMatrix(&m);
    }

    // Builds a set of the given models into slot 12 and makes it current.
    void Use(const std::vector<Vec> &vertices, const std::vector<kvmodel::Model> &models,
             const std::vector<Vec> &normals = kvmodel::FaceNormals()) {
        set = kvmodel::ModelSet(vertices, normals, models);
        kvmodel::Install(set, 12);
        select_model_set(12);
    }

    std::vector<kvot::Packet> Packets() {
        kvot::Walk w = kvot::ReadTable(*cur_frame, 0);
        EXPECT_EQ(w.error, "");
        std::vector<kvot::Packet> out;
        for (const kvot::Packet &p : w.packets)
            if (p.entry >= MODEL_ENTRY_BASE - 127 && (uint8_t *)p.address >= cur_frame->prim_area) out.push_back(p);
        return out;
    }

    view_record_t *view = nullptr;
    kvdata::Bytes set;
};

TEST_F(ModelSets, AModelThatEndsAtOnceDrawsNothing) {
    Use(Square(100), {{}, {kvmodel::Run{3, {Quad(0, 1, 2, 3)}}}});
    uint8_t *const before = prim_cursor;
    EXPECT_EQ(draw_set_model(view, 0, 0, 0), 0);
    EXPECT_EQ(draw_set_model_halves(view, 0, 0, 0), 0);
    EXPECT_EQ(prim_cursor, before);
    EXPECT_TRUE(Packets().empty());
    // A model number outside the set and an empty slot draw nothing either.
    draw_set_model(view, 2, 0, 0);
    draw_set_model(view, -1, 0, 0);
    select_model_set(13);
    EXPECT_EQ(model_draw_state.count, 0u);
    draw_set_model(view, 0, 0, 0);
    EXPECT_EQ(prim_cursor, before);
}

TEST_F(ModelSets, FacingTestsInBothMirrorStates) {
    // Vertices 0-3 a square facing the camera, 4-7 its back (b and c
    // swapped), 8-11 edge-on (all on one screen line), 12-15 bent: the first
    // triangle turns away, the second towards the camera.
    std::vector<Vec> v = Square(100);
    for (Vec p : Square(100)) v.push_back(p);
    v.push_back({-100, 0, 0}), v.push_back({0, 0, 0}), v.push_back({50, 0, 0}), v.push_back({100, 0, 0});
    v.push_back({100, 100, 0}), v.push_back({100, -100, 0}), v.push_back({-100, 100, 0}), v.push_back({200, 200, 0});
    struct Case {
        const char *what;
        Item item;
        bool plain, mirrored, halves, halves_mirrored;
    };
    const Case cases[] = {
        {"facing", Quad(0, 1, 2, 3), true, false, true, false},
        {"turned away", Quad(4, 6, 5, 7), false, true, false, true},
        {"edge-on", Quad(8, 9, 10, 11), false, false, false, false},
        {"bent", Quad(12, 13, 14, 15), false, true, true, true},
    };
    for (const Case &c : cases) {
        for (int mode = 0; mode < 4; mode++) {
            SetUp();
            Use(v, {{kvmodel::Run{0, {c.item}}}});
            view->mirror_flag = mode & 1;
            if (mode & 2) draw_set_model_halves(view, 0, 0, 0);
            else draw_set_model(view, 0, 0, 0);
            const bool want[4] = {c.plain, c.mirrored, c.halves, c.halves_mirrored};
            EXPECT_EQ(Packets().size(), want[mode] ? 1u : 0u)
                << c.what << (mode & 1 ? ", mirrored" : "") << (mode & 2 ? ", halves" : "");
        }
    }
}

TEST_F(ModelSets, DepthIndexRangeAndEntries) {
    // A flat square at depth z: OTZ = z / 4, index = OTZ >> 5 = z >> 7; a
    // draw bias of -3 and an item bias of +2.
    Item it = Quad(0, 1, 2, 3);
    it.bias = 2;
    struct Case {
        int32_t z;
        int entry;   // -1: dropped
    } const cases[] = {{100, -1}, {128, 128 - 3 + 2 + 1}, {57216, 575 - 3 + 2}, {57343, 575 - 3 + 2}, {57344, -1}};
    for (const auto &c : cases) {
        SetUp();
        Use(Square(2000), {{kvmodel::Run{0, {it}}}});
        Place(0, c.z);
        draw_set_model(view, 0, 0, -3);
        const std::vector<kvot::Packet> got = Packets();
        if (c.entry < 0) {
            EXPECT_TRUE(got.empty()) << c.z;
        } else {
            ASSERT_EQ(got.size(), 1u) << c.z;
            EXPECT_EQ(got[0].entry, c.entry) << c.z;
        }
    }
    // At detail level 6 the index halves: depth 57216 gives 223.
    SetUp();
    Use(Square(2000), {{kvmodel::Run{0, {it}}}});
    Place(0, 57216);
    view->detail_level = 6;
    draw_set_model(view, 0, 0, 0);
    ASSERT_EQ(Packets().size(), 1u);
    EXPECT_EQ(Packets()[0].entry, 128 + 223 + 2);
}

TEST_F(ModelSets, ClipRectangleAndTheTaggingMargin) {
    // A 10-pixel square (half size 17 at depth 1000: 290 x 17 / 1000 = 4.9)
    // centred at screen (x, y) through the translation.
    struct Case {
        const char *what;
        int x, y;
        int32_t margin;
        bool untagged, tagged;
    } const cases[] = {
        {"inside", 160, 128, 0, true, true},
        {"just right of the view", 330, 128, 0, false, true},
        {"just left", -10, 128, 0, false, true},
        {"just below", 160, 266, 0, false, true},
        {"just above", 160, -10, 0, false, true},
        {"right, inside the side margin", 330, 128, 16, true, true},
        {"beyond the tagging margin", 490, 128, 0, false, false},
        {"beyond it, inside the side margin", 490, 128, 24, false, true},
        {"below the tagging margin", 160, 426, 24, false, false},
    };
    for (const Case &c : cases) {
        for (int tagged = 0; tagged < 2; tagged++) {
            SetUp();
            Use(Square(17), {{kvmodel::Run{0, {Quad(0, 1, 2, 3)}}}});
            widescreen_frame_state.side_margin = c.margin;
            object_tag = tagged ? 0x3000100 : 0;
            // Screen x = 160 + 290 (X + tx) / 1000.
            Place((c.x - 160) * 1000 / 290, 1000, (c.y - 128) * 1000 / 290);
            draw_set_model(view, 0, 0, 0);
            EXPECT_EQ(Packets().size(), (tagged ? c.tagged : c.untagged) ? 1u : 0u)
                << c.what << (tagged ? ", tagged" : "");
            EXPECT_EQ(g_tagged.size(), tagged && c.tagged ? 1u : 0u) << c.what;
        }
    }
}

TEST_F(ModelSets, DroppedQuadsStepOverTheirItems) {
    // Two packets: turned-away items of rows 7 and 5 first, then one facing
    // item of each; only the facing ones are drawn, tagged with their own
    // addresses, and the walk ends at the end header.
    std::vector<Vec> v = Square(100);
    Item away = Quad(0, 2, 1, 3), facing = Quad(0, 1, 2, 3);
    Use(v, {{kvmodel::Run{3, {away, away, facing}}, kvmodel::Run{1, {away, facing}}}});
    object_tag = 0x3000200;
    draw_set_model(view, 0, 0, 0);
    const size_t first = kvmodel::ModelAt(set, 0);
    const uint8_t *const block = model_set_table[12]->block;
    ASSERT_EQ(g_tagged.size(), 2u);
    EXPECT_EQ(g_tagged[0], (uint64_t)(uintptr_t)(block + first + 4 + 2 * 32));
    EXPECT_EQ(g_tagged[1], (uint64_t)(uintptr_t)(block + first + 4 + 3 * 32 + 4 + 24));
    EXPECT_EQ(model_draw_state.item, block + first + 4 + 3 * 32 + 4 + 2 * 24);
    const std::vector<kvot::Packet> got = Packets();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].length, 9u);    // row 5, linked last
    EXPECT_EQ(got[1].length, 12u);   // row 7
}

TEST_F(ModelSets, RowFiveWritesOnlyTheCommandByte) {
    memset(cur_frame->prim_area, 0xAB, 256);
    Use(Square(100), {{kvmodel::Run{1, {Quad(0, 1, 2, 3)}}}});
    draw_set_model(view, 0, 0, 0);
    ASSERT_EQ(Packets().size(), 1u);
    EXPECT_EQ(Packets()[0].words[0], 0x2DABABABu);
}

// The packet of one quad of each row: the square at depth 1000 (entry
// 128 + 7) lands 290 x 100 / 1000 = 29 pixels either side of (160, 128),
// which the GTE's rounded-down division makes 28.99: (131, 99), (188, 99),
// (131, 156), (188, 156) with precise values 131.01 and 188.99; light 0
// shines along +z onto normals, colour matrix white at 1.0 for light 0, no
// back colour; depth cue factor 2048 towards black where the row cues.
TEST_F(ModelSets, EachRowHandlersPacket) {
    // Normals: 0 towards the camera (intensity 4096), 1 away (0), 2 at 45
    // degrees (2896, or 1023 to the fourth power), 3 towards the camera.
    const std::vector<Vec> normals = {{0, 0, -4096}, {0, 0, 4096}, {0, -2896, -2896}, {0, 0, -4096}};
    MATRIX light = {{{0, 0, -4096}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}};
    MATRIX colours = {{{4096, 0, 0}, {4096, 0, 0}, {4096, 0, 0}}, {0, 0, 0}};
    const uint32_t points[4] = {XY(131, 99), XY(188, 99), XY(131, 156), XY(188, 156)};

    struct Case {
        int row;
        int glossy;
        uint32_t words, bytes;
        std::vector<int> xy;            // packet words of the four points
        std::vector<uint32_t> colours;  // packet words 0, ... (by their positions below)
        std::vector<int> colour_at;
        std::vector<std::pair<int, uint32_t>> texture;
    };
    const uint32_t tex0 = 0x12340506, tex1 = 0x00211516, offset = 0x5000000;
    const uint16_t uv2 = 0x2526, uv3 = 0x3536;
    // Colour bytes of the lit rows (item colour 0x38C08040, r 0x40, g 0x80,
    // b 0xC0): full light gives them, 45 degrees 45, 90, 135 (plain) or 15,
    // 31, 47 (to the fourth power), and the cue halves them. Row 7's plain
    // lighting (NCT) takes no colour: intensity 4096 saturates at 255 and
    // 2896 gives 2896 >> 4 = 181; its glossy path multiplies 0x80 by 1023.
    const Case cases[] = {
        {0, 0, 5, 40, {1, 2, 3, 4}, {0x28604020}, {0}, {}},
        {1, 0, 9, 56, {1, 3, 5, 7}, {0x2C404040}, {0}, {{2, tex0}, {4, tex1}, {6, uv2}, {8, uv3}}},
        {2, 0, 8, 48, {1, 3, 5, 7}, {0x38604020, 0x38000000, 0x38432D16, 0x38604020}, {0, 2, 4, 6}, {}},
        {2, 1, 8, 48, {1, 3, 5, 7}, {0x38604020, 0x38000000, 0x38170F07, 0x38604020}, {0, 2, 4, 6}, {}},
        {3, 0, 12, 64, {1, 4, 7, 10}, {0x3C404040, 0x3C000000, 0x3C2D2D2D, 0x3C404040}, {0, 3, 6, 9},
         {{2, tex0}, {5, tex1}, {8, uv2}, {11, uv3}}},
        {4, 0, 5, 40, {1, 2, 3, 4}, {0x28C08040}, {0}, {}},
        {5, 0, 9, 56, {1, 3, 5, 7}, {}, {}, {{2, tex0 + offset}, {4, tex1}, {6, uv2}, {8, uv3}}},
        {6, 0, 8, 48, {1, 3, 5, 7}, {0x38C08040, 0x38000000, 0x38875A2D, 0x38C08040}, {0, 2, 4, 6}, {}},
        {6, 1, 8, 48, {1, 3, 5, 7}, {0x38C08040, 0x38000000, 0x382F1F0F, 0x38C08040}, {0, 2, 4, 6}, {}},
        {7, 0, 12, 64, {1, 4, 7, 10}, {0x3CFFFFFF, 0x3C000000, 0x3CB5B5B5, 0x3CFFFFFF}, {0, 3, 6, 9},
         {{2, tex0 + offset}, {5, tex1}, {8, uv2}, {11, uv3}}},
        {7, 1, 12, 64, {1, 4, 7, 10}, {0x3C808080, 0x3C000000, 0x3C1F1F1F, 0x3C808080}, {0, 3, 6, 9},
         {{2, tex0 + offset}, {5, tex1}, {8, uv2}, {11, uv3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + ", glossy " + std::to_string(c.glossy));
        SetUp();
        Item it = Quad(0, 1, 2, 3);
        for (int k = 0; k < 4; k++) it.n[k] = (uint16_t)k;
        it.colour = c.row == 0 || c.row == 4 ? 0x28C08040 : 0x38C08040;
        it.tex0 = tex0, it.tex1 = tex1, it.uv2 = uv2, it.uv3 = uv3;
        it.bias = -1;
        Use(Square(100), {{kvmodel::Run{kvmodel::KindOf(c.row), {it}}}}, normals);
        SetLightMatrix(&light);
        SetColorMatrix(&colours);
        SetBackColor(0, 0, 0);
        Nubo_GteWriteControl(GTE_DQB, 2048u << 12);
        model_colour_gt4 = 0x3C808080;   // halves exactly under the cue
        view->texture_offset = (int32_t)offset;
        uint8_t *const before = prim_cursor;
        draw_set_model(view, 0, c.glossy, 4);
        model_colour_gt4 = MODEL_COLOUR_GT4;

        EXPECT_EQ((size_t)(prim_cursor - before), c.bytes);
        const std::vector<kvot::Packet> got = Packets();
        ASSERT_EQ(got.size(), 1u);
        const kvot::Packet &p = got[0];
        EXPECT_EQ(p.length, c.words);
        EXPECT_EQ(p.entry, 128 + 4 + 7 - 1);
        for (size_t k = 0; k < c.colour_at.size(); k++) EXPECT_EQ(p.words[(size_t)c.colour_at[k]], c.colours[k]) << k;
        if (c.row == 5) EXPECT_EQ(p.words[0] >> 24, 0x2Du);
        for (const auto &t : c.texture) EXPECT_EQ(p.words[(size_t)t.first], t.second) << "word " << t.first;
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(p.words[(size_t)c.xy[(size_t)k]], points[k]) << "point " << k;
            float x = 0, y = 0, depth = 0;
            uint32_t *word = (uint32_t *)(p.address + 1) + c.xy[(size_t)k];
            EXPECT_TRUE(Nubo_PgxpLookup(word, *word, &x, &y, &depth)) << "precise point " << k;
            EXPECT_NEAR(x, k & 1 ? 189.0f : 131.0f, 0.5f) << k;
        }
    }
}

TEST_F(ModelSets, MirroredWalkTurnsTheLoadedRotation) {
    // With the mirror flag the first row and x translation are negated: a
    // square right of the centre lands left of it and its winding reverses,
    // so the facing test of the mirror passes it.
    Use(Square(17), {{kvmodel::Run{4, {Quad(0, 1, 2, 3)}}}});   // row 4 under offset 0
    Place(345, 1000);                                    // about 100 pixels right
    view->mirror_flag = 1;
    set_model_mirrored(view, 0, 0);
    const std::vector<kvot::Packet> got = Packets();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].length, 5u);
    EXPECT_LT((int16_t)(got[0].words[1] & 0xFFFF), 160);
}

// ---- the check of a loaded set ----

struct BadSet {
    const char *what;
    size_t at;          // byte to overwrite (SIZE_MAX: cut the file instead)
    uint32_t value;
    size_t keep;        // bytes kept when cutting
    const char *message;
};

TEST(ModelSetCheck, DamagedSetsAreRefusedNamingTheField) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A set of one model, one packet of kind 2 (row 6) with one item: header
    // 20 bytes (count, 2 offsets, 2 models), 2 vertices at 20, 1 normal at
    // 36, model 0 at 44, model 1 at 76.
    std::vector<Vec> vertices = {{0, 0, 0}, {1, 1, 1}};
    Item it;
    it.v[3] = 1;
    const kvdata::Bytes good = kvmodel::ModelSet(vertices, {{0, 0, 4096}}, {{kvmodel::Run{2, {it}}}, {}});
    ASSERT_EQ(good.size(), 80u);
    const BadSet cases[] = {
        {"model count", 0, 100, 0, "its count of 100 models runs past the end of the file (80 bytes)"},
        {"vertex table", 4, 80, 0, "its vertex table offset (80) points past"},
        {"normal table", 8, 0xFFFFFF00, 0, "its normal table offset (4294967040) points past"},
        {"model offset", 16, 81, 0, "model 1's offset (81) points past"},
        {"item count", 44, 2 | 2u << 16, 0, "model 0's packet 0 (row 6, 2 items of 24 bytes) runs past"},
        {"vertex index", 48 + 6, 7, 0, "model 0's packet 0, item 0: vertex index 7 names a vertex past"},
        {"normal index", 48 + 8, 5, 0, "model 0's packet 0, item 0: normal index 5 names a normal past"},
        {"no end header", SIZE_MAX, 0, 74, "model 0's packet 1 header (at byte 72) runs past"},
        {"a header whose count only the mirrored walk reads", 44, 0xFFFFFFFC, 0,
         "model 0's packet 0 (row 4, 65535 items of 16 bytes) runs past"},
    };
    int32_t number = 950;
    for (const BadSet &c : cases) {
        const int32_t file_number = number++;
        EXPECT_EXIT(
            {
                kvdata::Bytes bytes = good;
                if (c.at != SIZE_MAX) {
                    kvdata::Put32(bytes, c.at & ~(size_t)3, c.at & 2 ? (kvdata::Get32(bytes, c.at & ~(size_t)3) & 0xFFFF) |
                                                                         c.value << 16
                                                                   : c.value);
                } else {
                    bytes.resize(c.keep);
                }
                reloc_block(bytes.data(), 3, LoadedFile{bytes.data(), bytes.size(), file_number});
                _exit(0);
            },
            ::testing::ExitedWithCode(1),
            ::testing::AllOf(::testing::HasSubstr("Pack file " + std::to_string(file_number) +
                                                  " is damaged: in the model block at byte 0, "),
                             ::testing::HasSubstr(c.message)))
            << c.what;
    }
    // The sound set is accepted.
    EXPECT_EQ(validate_model_set(good.data(), good.size()), nullptr);
}

// Damaged copies of the box car (bytes and words overwritten at seeded
// places) are either refused by the check or drawn whole, every model by
// both walkers, reading only inside the block: the copy is a heap block of
// its exact size, so a read past it stops a sanitized run.
TEST_F(ModelSets, AcceptedSetsAreReadOnlyInside) {
    const kvdata::Bytes car = kvmodel::BoxCar();
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    int accepted = 0, refused = 0;
    for (int round = 0; round < 400; round++) {
        std::vector<uint8_t> bytes = car;
        const int changes = 1 + (int)(next() % 4);
        for (int k = 0; k < changes; k++) {
            const size_t at = next() % bytes.size();
            if (next() & 1) bytes[at] = (uint8_t)next();
            else if (at + 4 <= bytes.size()) kvdata::Put32(bytes, at & ~(size_t)3, next() % 512);
        }
        if (next() % 8 == 0) bytes.resize(next() % bytes.size());
        uint8_t *block = (uint8_t *)malloc(bytes.size() ? bytes.size() : 1);
        memcpy(block, bytes.data(), bytes.size());
        if (validate_model_set(block, bytes.size())) {
            refused++;
        } else {
            accepted++;
            reloc_block(block, 12, LoadedFile{block, bytes.size(), 960});
            select_model_set(12);
            for (uint64_t m = 0; m < model_draw_state.count && m < 16; m++) {
                prim_cursor = cur_frame->prim_area;
                ClearOTagR(cur_ot, OT_ENTRIES);
                draw_set_model(view, (int32_t)m, (int32_t)(m & 1), 0);
                draw_set_model_halves(view, (int32_t)m, 1, 0);
                set_model_mirrored(view, (int32_t)m, 0);
            }
            model_set_table[12] = nullptr;
        }
        free(block);
    }
    EXPECT_GT(accepted, 20);
    EXPECT_GT(refused, 20);
}

} // namespace
