// Car packages on generated game data: the file numbers of the two sets,
// the install through the request latch (its calls recorded through wraps,
// in order), the texture page in VRAM at the slot's place, the lamp buffers
// carved by the entry counts of the lamp set, the colour patch's packets in
// the ordering table, the texture-slot patchers on packet lists of every
// kind they know and one they do not, and damaged packages as a table of
// cases that end the game with a message naming the file and the field.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "game/core/car_package.h"
#include "game/core/disc_read.h"
#include "game/core/frame_loop.h"
#include "game/core/reloc.h"
#include "game/core/work_memory.h"
#include "game/race/car_record.h"
#include "game/race/car_textures.h"
#include "game/render3d/car_lamps.h"
#include "game_data.h"
#include "game_harness.h"
#include "nubo/vram_shadow.h"
#include "ot_reader.h"
#include "test_util.h"

namespace {

using kvdata::Bytes;

std::vector<std::string> g_calls;
bool g_recording;

void Record(const std::string &call) {
    if (g_recording) g_calls.push_back(call);
}

} // namespace

extern "C" {
int32_t __real_load_car_package(void);
int32_t __wrap_load_car_package(void) {
    g_recording = true;
    const int32_t r = __real_load_car_package();
    g_recording = false;
    return r;
}
int32_t __real_cd_read_file(int32_t file, void *buffer);
int32_t __wrap_cd_read_file(int32_t file, void *buffer) {
    const int32_t started = __real_cd_read_file(file, buffer);
    if (started) Record("read " + std::to_string(file));
    return started;
}
void __real_set_car_spec(const uint8_t *record, int32_t slot);
void __wrap_set_car_spec(const uint8_t *record, int32_t slot) {
    Record("set_car_spec " + std::to_string(slot));
    __real_set_car_spec(record, slot);
}
void __real_patch_car_model_textures(void *block, int32_t slot, LoadedFile file);
void __wrap_patch_car_model_textures(void *block, int32_t slot, LoadedFile file) {
    Record("patch_car_model_textures " + std::to_string(slot));
    __real_patch_car_model_textures(block, slot, file);
}
ModelSet *__real_reloc_block(void *block, uint32_t slot, LoadedFile file);
ModelSet *__wrap_reloc_block(void *block, uint32_t slot, LoadedFile file) {
    Record("reloc_block " + std::to_string(slot));
    return __real_reloc_block(block, slot, file);
}
RelocTripleTable *__real_reloc_triples(void *block, LoadedFile file);
RelocTripleTable *__wrap_reloc_triples(void *block, LoadedFile file) {
    Record("reloc_triples");
    return __real_reloc_triples(block, file);
}
void __real_patch_car_triple_textures(const RelocTripleTable *table, int32_t slot, LoadedFile file);
void __wrap_patch_car_triple_textures(const RelocTripleTable *table, int32_t slot, LoadedFile file) {
    Record("patch_car_triple_textures " + std::to_string(slot));
    __real_patch_car_triple_textures(table, slot, file);
}
int32_t __real_LoadImage(RECT *rect, const void *pixels);
int32_t __wrap_LoadImage(RECT *rect, const void *pixels) {
    Record("LoadImage " + std::to_string(rect->x) + "," + std::to_string(rect->y) + " " + std::to_string(rect->w) +
           "x" + std::to_string(rect->h));
    return __real_LoadImage(rect, pixels);
}
int32_t __real_DrawSync(int32_t mode);
int32_t __wrap_DrawSync(int32_t mode) {
    Record("DrawSync " + std::to_string(mode));
    return __real_DrawSync(mode);
}
}

namespace {

kvtest::TempDir &Folder() {
    static kvtest::TempDir dir("kv-car-package");
    return dir;
}

// n items of `halfwords` halfwords, each `fill`.
std::vector<uint16_t> Items(int n, int halfwords, uint16_t fill = 0xFFFF) {
    return std::vector<uint16_t>((size_t)(n * halfwords), fill);
}

std::vector<uint16_t> Join(std::vector<uint16_t> a, const std::vector<uint16_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Kind 3's two items: the first with bit 15 of its palette halfword (11)
// set, u bytes 0xFF in halfwords 8, 10, 12, 13, page 0 and halfword 15
// 0xFF00; the second all ones but a palette halfword of 0x7FFF.
std::vector<uint16_t> Kind3Items() {
    std::vector<uint16_t> a(16, 0);
    for (int k : {8, 10, 12, 13}) a[(size_t)k] = 0x00FF;
    a[11] = 0x8000;
    a[15] = 0xFF00;
    std::vector<uint16_t> b(16, 0xFFFF);
    b[11] = 0x7FFF;
    return Join(a, b);
}

// A model's packet list with every kind the patcher knows, and kind 9,
// which it passes by its header, followed by a further kind 1 item of zeros.
std::vector<kvdata::PacketRun> ModelRuns() {
    return {{0, 1, Items(1, 8)},  {1, 2, Items(2, 12)}, {2, 1, Items(1, 12)},
            {3, 2, Kind3Items()}, {9, 5, {}},           {1, 1, Items(1, 12, 0)}};
}

// ModelRuns as a drawable model set holds them, for the packages that are
// installed whole: vertex and normal indices 0 (the set has three of each)
// and kind 9 without items.
std::vector<kvdata::PacketRun> DrawableModelRuns() {
    std::vector<kvdata::PacketRun> runs = ModelRuns();
    for (kvdata::PacketRun &run : runs) {
        if (run.kind == 9) run.count = 0;
        const size_t item = run.count ? run.halfwords.size() / run.count : 0;
        const size_t indices = run.kind == 2 || run.kind == 3 ? 8 : 4;
        for (size_t i = 0; i < run.halfwords.size(); i++)
            if (i % item < indices) run.halfwords[i] = 0;
    }
    return runs;
}

// The same list as the patcher must leave it for slot s, worked out by hand:
// K puts (s + 6) & 15 into a palette halfword's low 5 bits, T into a page
// halfword's bits 2..5 and clears its bit 14.
std::vector<kvdata::PacketRun> PatchedModelRuns(int s) {
    struct Slot {
        uint16_t k_ones, t_ones, k_zero, t_zero, k_7fff, u_ff, page_zero;
    };
    const Slot values[4] = {
        {0xFFE6, 0xBFDB, 0x0006, 0x0018, 0x7FE6, 0x003F, 0x1028},
        {0xFFE7, 0xBFDF, 0x0007, 0x001C, 0x7FE7, 0x007F, 0x1029},
        {0xFFE8, 0xBFE3, 0x0008, 0x0020, 0x7FE8, 0x00BF, 0x102A},
        {0xFFE9, 0xBFE7, 0x0009, 0x0024, 0x7FE9, 0x00FF, 0x102B},
    };
    const Slot &v = values[s];
    std::vector<uint16_t> kind1 = Items(2, 12);
    for (int i = 0; i < 2; ++i) {
        kind1[(size_t)(12 * i + 7)] = v.k_ones;
        kind1[(size_t)(12 * i + 5)] = v.t_ones;
    }
    std::vector<uint16_t> kind3 = Kind3Items();
    for (int k : {8, 10, 12, 13}) kind3[(size_t)k] = v.u_ff;
    kind3[11] = 10;
    kind3[9] = v.page_zero;
    kind3[15] = 0xFF78;
    kind3[16 + 11] = v.k_7fff;
    kind3[16 + 9] = v.t_ones;
    std::vector<uint16_t> zeros = Items(1, 12, 0);
    zeros[7] = v.k_zero;
    zeros[5] = v.t_zero;
    return {{0, 1, Items(1, 8)}, {1, 2, kind1}, {2, 1, Items(1, 12)}, {3, 2, kind3}, {9, 5, {}}, {1, 1, zeros}};
}

// The lamp set's list: one item of every kind the patcher knows, and kinds
// 0, 2 and 12, which it passes by their headers.
struct TripleKind {
    uint16_t kind, halfwords;
    int clut, page;   // -1 none
};
const TripleKind kTripleKinds[] = {
    {1, 14, 9, 7},   {0, 0, -1, -1},  {3, 10, -1, -1}, {4, 6, -1, -1},  {5, 12, -1, -1},  {6, 4, -1, -1},
    {7, 10, -1, -1}, {2, 0, -1, -1},  {8, 14, -1, -1}, {9, 10, -1, -1}, {10, 12, -1, -1}, {11, 16, 13, 11},
    {12, 0, -1, -1}, {14, 14, 11, 9}, {15, 18, 13, 11},
};

std::vector<kvdata::PacketRun> TripleRuns(int patched_slot) {
    std::vector<kvdata::PacketRun> runs;
    for (const TripleKind &k : kTripleKinds) {
        if (k.halfwords == 0) {
            runs.push_back({k.kind, 3, {}});
            continue;
        }
        std::vector<uint16_t> item = Items(1, k.halfwords);
        if (patched_slot >= 0 && k.clut >= 0) {
            const uint16_t v = (uint16_t)((patched_slot + 6) & 15);
            item[(size_t)k.clut] = (uint16_t)(0xFFE0 | v);
            item[(size_t)k.page] = (uint16_t)(0xBFC3 | v << 2);
        }
        runs.push_back({k.kind, 1, item});
    }
    return runs;
}

// A lamp set of seven entries: entries 1 and 4 head and tail streaks of
// `head` and `tail` vertices (two streak items naming vertex 0), entry 6
// (which the lamps do not read) the list of every kind.
Bytes LampSet(uint32_t head, uint32_t tail) {
    return kvdata::TripleBlock({{kvdata::Pattern(4, 1), 0, kvdata::PacketList({})},
                                {kvdata::Pattern(8 * head, 2), head, kvdata::PacketList({{4, 2, Items(2, 6, 0)}})},
                                {kvdata::Pattern(4, 3), 0, kvdata::PacketList({})},
                                {kvdata::Pattern(4, 4), 0, kvdata::PacketList({})},
                                {kvdata::Pattern(8 * tail, 5), tail, kvdata::PacketList({{4, 2, Items(2, 6, 0)}})},
                                {kvdata::Pattern(4, 6), 0, kvdata::PacketList({})},
                                {kvdata::Pattern(4, 7), 0, kvdata::PacketList(TripleRuns(-1))}});
}

kvdata::CarPackage Package(uint8_t lamp_kind, uint16_t tag) {
    kvdata::CarPackage p;
    p.parameters = kvdata::CarParameterRecord(2, {{1600}, {3200}, {4800}});
    p.data = kvdata::CarDataBlock(lamp_kind, 3, 20, 30, 40);
    p.model_block = kvdata::ModelBlock(
        {kvdata::PacketList(DrawableModelRuns()), kvdata::PacketList({{1, 1, Join(Items(1, 4, 0), Items(1, 8))}})},
        kvdata::Pattern(24, 6), kvdata::Pattern(24, 7));
    p.lamp_set = LampSet(4, 7);   // rounded up to 6 and 9
    for (int i = 0; i < 64 * 256; ++i) p.page.push_back((uint16_t)(i * 3 + tag));
    return p;
}

// Per lamp instance with head 6 and tail 9 vertices: four pairs of head
// and tail buffers (48 + 72 bytes), eight brake buffers (72 bytes).
constexpr size_t kHeadBytes = 48, kTailBytes = 72, kPerInstance = 4 * (48 + 72) + 8 * 72;

class CarPackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        request_latch = RequestLatch{};
    }
    void TearDown() override {
        kvgame::UseDisc("");
        request_latch = RequestLatch{};
    }
};

uint16_t Vram(int x, int y) { return Nubo_GpuGetVramShadow(nullptr)[y * 1024 + x]; }

uint32_t Position(int x, int y) { return (uint32_t)y << 16 | (uint32_t)x; }

// ---- numbers ----------------------------------------------------------------------------------------------------

TEST_F(CarPackageTest, TheReducedAndTheFullSetsFileNumbers) {
    struct Case {
        int32_t maker, series, car, full, number;
    } cases[] = {
        {0, 0, 0, 0, 18},   {0, 0, 0, 1, 338}, {3, 3, 19, 1, 657},
        {3, 3, 19, 0, 337}, {1, 2, 3, 0, 201}, {1, 2, 3, 5, 521},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(car_file_number(c.maker, c.series, c.car, c.full), c.number);
        request_latch = RequestLatch{};
        ASSERT_EQ(request_file(c.maker, c.series, c.car, c.full, 0), 1);
        EXPECT_EQ(request_latch.file_code, c.number);
    }
}

// ---- the patchers -----------------------------------------------------------------------------------------------

TEST_F(CarPackageTest, TheModelPatcherSetsPaletteAndPageOfTheKindsThatCarryThem) {
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        Bytes block = kvdata::ModelBlock({kvdata::PacketList(ModelRuns()), kvdata::PacketList({{1, 1, Items(1, 12)}})},
                                         kvdata::Pattern(24, 6), kvdata::Pattern(24, 7));
        const Bytes expected_list = kvdata::PacketList(PatchedModelRuns(slot));
        patch_car_model_textures(block.data(), slot, LoadedFile{block.data(), block.size(), 201});
        const uint32_t list0 = kvdata::Get32(block, kvdata::MODEL_BLOCK_MODELS);
        EXPECT_EQ(Bytes(block.begin() + list0, block.begin() + list0 + (long)expected_list.size()), expected_list);
        // The second model's kind 1 item as well.
        const uint32_t list1 = kvdata::Get32(block, kvdata::MODEL_BLOCK_MODELS + 4);
        const uint16_t v = (uint16_t)((slot + 6) & 15);
        EXPECT_EQ(block[list1 + 4 + 14] | block[list1 + 4 + 15] << 8, 0xFFE0 | v);
        EXPECT_EQ(block[list1 + 4 + 10] | block[list1 + 4 + 11] << 8, 0xBFC3 | v << 2);
    }
}

TEST_F(CarPackageTest, TheLampSetPatcherKnowsEachKindsItemSize) {
    for (int slot : {0, 2, 3}) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        Bytes block = LampSet(4, 7);
        const LoadedFile file = {block.data(), block.size(), 201};
        const RelocTripleTable *table = reloc_triples(block.data(), file);
        ASSERT_EQ(table->count, 7);
        patch_car_triple_textures(table, slot, file);
        const Bytes expected = kvdata::PacketList(TripleRuns(slot));
        const uint8_t *list = table->entries[6].b;
        EXPECT_EQ(Bytes(list, list + expected.size()), expected);
        const Bytes streak = kvdata::PacketList({{4, 2, Items(2, 6, 0)}});
        EXPECT_EQ(Bytes(table->entries[1].b, table->entries[1].b + streak.size()), streak) << "kind 4 carries neither";
    }
    // An empty table is left alone.
    RelocTripleTable empty = {0};
    patch_car_triple_textures(&empty, 0, LoadedFile{nullptr, 0, 201});
}

// ---- the install ------------------------------------------------------------------------------------------------

TEST_F(CarPackageTest, APackageIsInstalledInOrderAndItsBuffersCarvedBehindItsPage) {
    // Maker 1, team 2, car 3: the full set in colour 1 (file 521, lamp kind
    // 2) and the reduced set (file 201, lamp kind 0).
    const kvdata::CarPackage full = Package(2, 5), reduced = Package(0, 9);
    const Bytes full_file = kvdata::CarPackageFile(full), reduced_file = kvdata::CarPackageFile(reduced);
    kvdata::Pack pack = kvdata::DefaultGameData(kvdata::EUROPE).pack;
    kvdata::SetMember(pack, 521, full_file);
    kvdata::SetMember(pack, 201, reduced_file);
    kvgame::SetRelease(kvdata::EUROPE, 0);
    kvgame::UseDisc(kvdata::WriteGameDataDisc(Folder().path, kvdata::EUROPE, kvdata::BuildPack(pack), "cars"));
    kvgame::Start();
    ASSERT_EQ(Nubo_GpuEnableVramShadow(1), 0);

    struct Case {
        int32_t set_flag;
        const Bytes *file;
        int32_t number;
        bool sparks;
        uint16_t tag;
    } cases[] = {{2, &full_file, 521, true, 5}, {0, &reduced_file, 201, false, 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE("file " + std::to_string(c.number));
        uint8_t *w = work_base + 65536;
        cd_read_ptr = w;
        g_calls.clear();
        ASSERT_EQ(request_file(1, 2, 3, c.set_flag, 1), 1);
        ASSERT_EQ(kvgame::RunStep(load_car_package).back(), 1);
        EXPECT_EQ(request_latch.state, 0);
        EXPECT_EQ(g_calls, (std::vector<std::string>{"read " + std::to_string(c.number), "set_car_spec 1",
                                                     "patch_car_model_textures 1", "reloc_block 1", "reloc_triples",
                                                     "patch_car_triple_textures 1", "LoadImage 448,0 64x256",
                                                     "DrawSync 0"}));
        auto part = [&](int word) { return w + kvdata::PartOffset(*c.file, word); };
        EXPECT_EQ(car_spec_table[1], part(kvdata::CAR_PARAMETERS));
        EXPECT_EQ(car_spec_bytes[1], (uint32_t)(kvdata::PartOffset(*c.file, kvdata::CAR_PAGE) -
                                                kvdata::PartOffset(*c.file, kvdata::CAR_PARAMETERS)))
            << "the record reaches to the texture page";
        EXPECT_EQ(car_spec_files[1], c.number);
        EXPECT_EQ(car_spec[1], part(kvdata::CAR_DATA));
        EXPECT_EQ(car_spec[1][10], c.sparks ? 2 : 0);
        ASSERT_NE(model_set_table[1], nullptr);
        EXPECT_EQ(model_set_table[1]->block, part(kvdata::CAR_MODEL_BLOCK));
        EXPECT_EQ(model_set_table[1]->count, 2u);
        ASSERT_NE(car_lamp_sets[1], nullptr);
        EXPECT_EQ(car_lamp_sets[1]->entries[4].value, 7u);
        // The model block as the slot's patch left it: kind 1's palette.
        const uint8_t *list0 =
            part(kvdata::CAR_MODEL_BLOCK) + kvdata::Get32(full.model_block, kvdata::MODEL_BLOCK_MODELS);
        EXPECT_EQ(list0 + 0, model_set_table[1]->models[0]);
        // Its first kind 1 item follows kind 0's header and item and its own header.
        EXPECT_EQ(list0[4 + 16 + 4 + 14] | list0[4 + 16 + 4 + 15] << 8, 0xFFE7);

        // The page in VRAM at (384 + 64, 0).
        for (int y : {0, 1, 255})
            for (int x : {0, 63}) EXPECT_EQ(Vram(448 + x, y), (uint16_t)((y * 64 + x) * 3 + c.tag)) << x << ", " << y;

        // The buffers from the page's first byte, instance by instance.
        uint8_t *page = part(kvdata::CAR_PAGE);
        const size_t per = kPerInstance + (c.sparks ? 256 : 0);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("instance " + std::to_string(4 + i));
            const car_lamp_instance &lamp = car_lamp_instances[4 + i];
            uint8_t *base = page + per * (size_t)i;
            EXPECT_EQ(lamp.lamp_set, car_lamp_sets[1]);
            // The four head buffers, then the four tail and eight brake ones.
            for (int r = 0; r < 4; ++r) {
                EXPECT_EQ(lamp.head_points[r], base + kHeadBytes * (size_t)r) << r;
                EXPECT_EQ(lamp.tail_points[r], base + 4 * kHeadBytes + kTailBytes * (size_t)r) << r;
            }
            for (int r = 0; r < 8; ++r) EXPECT_EQ(lamp.brake_points[r], base + 480 + kTailBytes * (size_t)r) << r;
            if (c.sparks) {
                EXPECT_EQ((uint8_t *)lamp.sparks, base + kPerInstance);
                for (int b = 0; b < 256; ++b) ASSERT_EQ(((uint8_t *)lamp.sparks)[b], 0) << b;
            } else {
                EXPECT_EQ(lamp.sparks, nullptr);
            }
            EXPECT_EQ(lamp.head_count, 0);
            EXPECT_EQ(lamp.streak_state, 0);
        }
        EXPECT_EQ(cd_read_ptr, page + 4 * per);

        // The full set in colour choice 1: its patch in front of entry 0.
        const kvot::Walk walk = kvot::ReadTable(*cur_frame, 0);
        const std::vector<kvot::Packet> at0 = kvot::AtEntry(walk, 0, 0);
        if (c.set_flag == 0) {
            EXPECT_TRUE(at0.empty());
            continue;
        }
        ASSERT_EQ(at0.size(), 2u);
        // Maker 1, colour 1: palette index 1; car 3 in group 2 (the first band).
        EXPECT_EQ(at0[0].words, std::vector<uint32_t>{0xE6000000});
        EXPECT_EQ(at0[1].words, (std::vector<uint32_t>{0x01000000, 0x80000000, Position(16 * 53, 0), Position(496, 216),
                                                       Position(16, 20)}));
    }
}

TEST_F(CarPackageTest, TheColourPatchMovesTheChoicesBlockIntoTheSlotsPage) {
    kvgame::SetRelease(kvdata::EUROPE, 0);
    kvgame::Start();
    struct Case {
        int32_t team, maker, car, choice, slot;
        int32_t result;
        int x, y;   // the block's source
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 832, 0},            // palette 0, group 0
        {1, 1, 3, 7, 1, 0, 832, 20},           // palette 8, group 2
        {3, 2, 10, 15, 2, 0, 944, 100},        // palette 23, group 5: the second band
        {0, 3, 17, 4, 3, 0, 912, 120},         // palette 5, group 8: the third band
        {2, 1, 19, 5, 0, 0, 912, 0},           // car 19 of another maker
        {2, 0, 19, 5, 0, 19, 0, 0},            // maker 0, car 19, team 2: never
        {0, 4, 0, 0, 0, 19, 0, 0},             // outside the tables
        {0, 0, 20, 0, 0, 19, 0, 0},
        {0, 0, 0, 16, 0, 19, 0, 0},
        {0, 0, 0, 0, 4, 19, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("maker " + std::to_string(c.maker) + ", car " + std::to_string(c.car) + ", choice " +
                     std::to_string(c.choice));
        kvgame::Frames(1);   // fresh tables
        uint8_t *const before = prim_cursor;
        EXPECT_EQ(copy_colour_patch(c.team, c.maker, c.car, c.choice, c.slot), c.result);
        const std::vector<kvot::Packet> at0 = kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, 0);
        if (c.result == 19) {
            EXPECT_TRUE(at0.empty());
            EXPECT_EQ(prim_cursor, before);
            continue;
        }
        ASSERT_EQ(at0.size(), 2u);
        EXPECT_EQ((const uint8_t *)at0[1].address, before) << "the move, 56 bytes";
        EXPECT_EQ((const uint8_t *)at0[0].address, before + 56) << "the mask packet, 24 bytes";
        EXPECT_EQ(prim_cursor, before + 80);
        EXPECT_EQ(at0[0].words, std::vector<uint32_t>{0xE6000000});
        EXPECT_EQ(at0[1].words, (std::vector<uint32_t>{0x01000000, 0x80000000, Position(c.x, c.y),
                                                       Position(432 + 64 * c.slot, 216), Position(16, 20)}));
    }
}

TEST_F(CarPackageTest, ResettingTheAnimationsClearsOnlyTheStreakWords) {
    for (car_lamp_instance &lamp : car_lamp_instances) {
        lamp.head_count = 3;
        lamp.tail_count = 2;
        lamp.brake_count = 7;
        lamp.streak_state = 1;
        lamp.tail_level = 200;
        lamp.head_index = 2;
    }
    reset_car_anims();
    for (const car_lamp_instance &lamp : car_lamp_instances) {
        EXPECT_EQ(lamp.head_count, 0);
        EXPECT_EQ(lamp.tail_count, 0);
        EXPECT_EQ(lamp.brake_count, 0);
        EXPECT_EQ(lamp.streak_state, 0);
        EXPECT_EQ(lamp.tail_level, 200);
        EXPECT_EQ(lamp.head_index, 2);
    }
}

// ---- damaged packages ---------------------------------------------------------------------------------------------

Bytes File(const std::function<void(kvdata::CarPackage &)> &change) {
    kvdata::CarPackage p = Package(0, 1);
    change(p);
    return kvdata::CarPackageFile(p);
}

TEST_F(CarPackageTest, DamagedPackagesEndTheGameNamingTheFileAndTheField) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Bytes good = File([](kvdata::CarPackage &) {});
    const uint32_t page = kvdata::PartOffset(good, kvdata::CAR_PAGE);
    struct Case {
        const char *name;
        Bytes file;
        std::string message;
    } cases[] = {
        {"a header cut short", Bytes(20, 0),
         "File 201 of the game's data file \\Q9.BIN;1 is damaged: the car package's header (24 bytes at byte 0) runs "
         "past its 20 bytes."},
        {"the page past the file", kvdata::WithWord(good, 20, (uint32_t)good.size() - 4096),
         "the car's texture page (32768 bytes at byte"},
        {"a parameter record behind the page", kvdata::WithWord(good, 4, page + 8),
         "the car's parameter record (before its texture page) (480 bytes at byte " + std::to_string(page + 8) +
             ") runs past its " + std::to_string(page) + " bytes"},
        {"a gear count past the parts",
         File([](kvdata::CarPackage &p) { kvdata::Put32(p.parameters, kvdata::CAR_GEAR_TABLE, 1000); }),
         "the car's gear table (before its texture page) (60064 bytes at byte"},
        {"a data block behind the page", kvdata::WithWord(good, 8, page),
         "the car data block (before its texture page)"},
        {"a model count past the parts", File([](kvdata::CarPackage &p) { kvdata::Put32(p.model_block, 0, 1u << 20); }),
         "the car's model offsets (4194304 bytes at byte"},
        {"a model offset past the parts",
         File([](kvdata::CarPackage &p) { kvdata::Put32(p.model_block, kvdata::MODEL_BLOCK_MODELS + 4, 0x100000); }),
         "the packet list of the car's model 1 (4 bytes at byte"},
        {"a model's list that runs into the page", File([](kvdata::CarPackage &p) {
             p.model_block = kvdata::ModelBlock({kvdata::PacketList({{1, 1, Items(1, 12)}})}, {}, {});
             p.model_block.resize(p.model_block.size() - 4);   // no end header: the walk meets the page
             kvdata::Append32(p.model_block, 1u | 60000u << 16);
         }),
         "the packet list of the car's model 0 (1440000 bytes at byte"},
        {"a lamp set of four entries", File([](kvdata::CarPackage &p) { kvdata::Put32(p.lamp_set, 0, 4); }),
         "the car's lamp set has 4 entries of the 5 the loader reads"},
        {"a lamp set naming more vertices than it holds",
         File([](kvdata::CarPackage &p) { kvdata::Put32(p.lamp_set, 4 + 12 * 4 + 4, 100000); }),
         "the car's lamp set entry 4 names 100000 vertices past the end of the package's parts"},
        {"a lamp set's list past the parts", File([](kvdata::CarPackage &p) {
             const uint32_t b = kvdata::Get32(p.lamp_set, 4 + 12 * 4 + 8);
             kvdata::Put32(p.lamp_set, b, 1u | 30000u << 16);   // kind 1, 30,000 items of 28 bytes
         }),
         "the packet list of the car's lamp set entry 4 (840000 bytes at byte"},
        {"a lamp set whose streak names a vertex it lacks", File([](kvdata::CarPackage &p) {
             const uint32_t b = kvdata::Get32(p.lamp_set, 4 + 12 * 1 + 8);
             kvdata::Put32(p.lamp_set, b + 4, 50);   // rim 0 of the first head streak item
         }),
         "is damaged: the car's lamp set is damaged: entry 1's streak items item 0: index 50"},
        {"a lamp set whose shape outgrows the screen table", File([](kvdata::CarPackage &p) {
             kvdata::Put32(p.lamp_set, 4 + 12 * 2 + 4, 1000);   // the lens quads' vertex count
         }),
         "the car's lamp set is damaged: entry 2's vertex count (1000)"},
        {"a lamp set whose count runs past the parts",
         File([](kvdata::CarPackage &p) { kvdata::Put32(p.lamp_set, 0, 1u << 24); }), "in the triple block at byte"},
    };
    for (const Case &c : cases) {
        uint8_t *at = work_base + WORK_MEMORY_BYTES - ((c.file.size() + 3) & ~(size_t)3);
        memcpy(at, c.file.data(), c.file.size());
        const LoadedFile file = {at, c.file.size(), 201};
        EXPECT_EXIT(install_car_package(file, 0), ::testing::ExitedWithCode(1), kvtest::LiteralRegex(c.message))
            << c.name;
    }
    EXPECT_EXIT(install_car_package(LoadedFile{good.data(), good.size(), 201}, 4), ::testing::ExitedWithCode(1),
                kvtest::LiteralRegex("The game asked to load a car into car slot 4; the slots run from 0 to 3."));
}

} // namespace
