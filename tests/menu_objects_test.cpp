// The menu screens' 3D objects on the runtime's geometry coprocessor with box
// cars of generated model sets (tests/model_set_bytes.h) and generated frame
// models: the turning objects' angles, the figures' switch to the ring, the
// frame models' packet forms, depths and check, the showcase car as one
// block, the start object's private tables, and pictures of the turning
// objects and of the showcase.
#include <gtest/gtest.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <vector>

#include "frame_picture.h"
#include "game_data.h"
#include "game/core/car_package.h"
#include "game/core/common_record.h"
#include "game/core/course_install.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/hud_setup.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/race/race_intro.h"
#include "game/render3d/car_parts.h"
#include "game/render3d/menu_objects.h"
#include "game/render3d/model_sets.h"
#include "game/render3d/view_record.h"
#include "game/ui/menu_frame.h"
#include "game_harness.h"
#include "model_set_bytes.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"
#include "ot_reader.h"

namespace {
std::vector<int32_t> g_sets;        // select_model_set's slots
std::vector<int32_t> g_details;     // the detail level at each draw_set_model
} // namespace

extern "C" {
void __real_select_model_set(int32_t slot);
void __wrap_select_model_set(int32_t slot) {
    g_sets.push_back(slot);
    __real_select_model_set(slot);
}
int32_t __real_draw_set_model(view_record_t *, int32_t, int32_t, int32_t);
int32_t __wrap_draw_set_model(view_record_t *view, int32_t model, int32_t glossy, int32_t bias) {
    g_details.push_back(view->detail_level);
    return __real_draw_set_model(view, model, glossy, bias);
}
}

namespace {

enum : uint32_t { GTE_ZSF4 = 30 };

kvdata::Bytes g_box[4];
uint8_t g_spec[CAR_DATA_BYTES];

// A frame-model table: frames of one list each, built from rows and items.
struct FrameTable {
    std::vector<std::vector<std::array<int16_t, 3>>> rows;
    std::vector<std::vector<uint8_t>> lists;   // without the end header
    std::vector<uint8_t> Bytes() const {
        const size_t frames = lists.size();
        std::vector<uint8_t> b(24 * frames + 8, 0);
        for (size_t f = 0; f < frames; f++) {
            const uint32_t v = (uint32_t)b.size();
            for (const auto &r : rows[f]) {
                const int16_t w[4] = {r[0], r[1], r[2], 0};
                const uint8_t *p = (const uint8_t *)w;
                b.insert(b.end(), p, p + 8);
            }
            const uint32_t l = (uint32_t)b.size();
            b.insert(b.end(), lists[f].begin(), lists[f].end());
            b.insert(b.end(), 4, 0);
            memcpy(b.data() + 24 * f + 8, &v, 4);
            memcpy(b.data() + 24 * f + 24, &l, 4);
        }
        return b;
    }
};

std::vector<uint8_t> Group(uint16_t type, const std::vector<std::vector<uint8_t>> &items) {
    std::vector<uint8_t> b(4);
    const uint32_t header = (uint32_t)items.size() << 16 | type;
    memcpy(b.data(), &header, 4);
    for (const auto &i : items) b.insert(b.end(), i.begin(), i.end());
    return b;
}
std::vector<uint8_t> FrameItem(uint16_t type, std::array<uint16_t, 4> v, uint32_t colour) {
    const size_t bytes = type == 0 ? 16 : type == 8 ? 28 : 40;
    std::vector<uint8_t> b(bytes, 0);
    memcpy(b.data(), v.data(), 8);
    for (int k = 0; k < (type == 0 ? 1 : 4); k++) memcpy(b.data() + 8 + 4 * k, &colour, 4);
    return b;
}

class MenuObjects : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        kvgame::Start();
        const uint32_t slots[4] = {0, 4, 8, 9};
        for (int i = 0; i < 4; i++) {
            g_box[i] = kvmodel::BoxCar();
            kvmodel::Install(g_box[i], slots[i]);
        }
    }
    void SetUp() override {
        kvot::NewFrame();
        ClearOTagR(cur_frame->ot[1], OT_ENTRIES);
        g_sets.clear();
        g_details.clear();
        region_id = 0;
        view_record_t *v = setup_draw_context(3);
        v->position = ViewPosition{};
        v->camera_matrix = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
        SetGeomOffset(160, 128);
        SetGeomScreen(300);
        Nubo_GteWriteControl(GTE_ZSF4, 1024);
        Nubo_PgxpSetEnabled(0);
        set_model_clut(-1);
        memset(&common_record.backdrop_lights, 0, sizeof common_record.backdrop_lights);
        for (int i = 0; i < 3; i++) common_record.backdrop_lights.lights[i] = {160, 160, 150, 0, 0, 0, -4096, 0};
        common_record.backdrop_lights.lights[1] = {60, 60, 90, 0, 2896, -2896, 0, 0};
        memcpy(common_record.backdrop_lights.ambient, "\x20\x20\x28", 3);
        memset(&common_record.backdrop_timeline, 0, sizeof common_record.backdrop_timeline);
        opening_objects = OpeningObjects{};
        for (MATRIX &m : opening_objects.light_bases) m = {{{0, 0, -4096}, {2896, -2896, 0}, {0, 0, 0}}, {0, 0, 0}};
        MATRIX colours = {{{3000, 1000, 0}, {3000, 1200, 0}, {3000, 2000, 0}}, {0, 0, 0}};
        SetColorMatrix(&colours);
        SetBackColor(40, 40, 48);
    }
    static kvot::Walk Walk() { return kvot::ReadTable(*cur_frame, 0); }
};

TEST_F(MenuObjects, ATurningObjectStopsAfterItsQuarter) {
    // Flag cleared at 40: 72, 104, ... 1032 (1032 % 1024 = 8), then 0.
    opening_objects.angles[3] = 40;
    std::vector<int32_t> got;
    for (int i = 0; i < 32; i++) got.push_back(draw_spin_object(3, 0));
    for (int i = 0; i < 31; i++) EXPECT_EQ(got[(size_t)i], 72 + 32 * i) << i;
    EXPECT_EQ(got[30], 1032);
    EXPECT_EQ(got[31], 0);
    EXPECT_EQ(draw_spin_object(3, 0), 0);
    EXPECT_EQ(draw_spin_object(3, 1), 32);      // turning again
    opening_objects.angles[3] = 0xFF0;
    EXPECT_EQ(draw_spin_object(3, 1), 16);      // wraps at 4096
    EXPECT_EQ(draw_spin_object(SPIN_OBJECTS, 1), 0);
    EXPECT_EQ(g_sets.back(), 4);
}

TEST_F(MenuObjects, AFigureCounterOfTwentyFourShowsTheRing) {
    // Counter 23: the animation (frame 24 of the figure table); 24: the ring.
    FrameTable t;
    for (int f = 0; f < 25; f++) {
        t.rows.push_back({{-100, -100, 0}, {100, -100, 0}, {-100, 100, 0}, {100, 100, 0}});
        t.lists.push_back(Group(0, {FrameItem(0, {0, 1, 2, 3}, 0x28000000u | (uint32_t)f)}));
    }
    const std::vector<uint8_t> bytes = t.Bytes();
    ASSERT_EQ(validate_frame_models(bytes.data(), bytes.size(), &menu_figures.frames), nullptr);
    menu_figures.table = bytes.data();
    BackdropFigure &f = common_record.backdrop_timeline.figures[0];
    f.depth = 2000;
    f.counter = 23;
    draw_menu_spinners();
    kvot::Walk w = Walk();
    ASSERT_EQ(w.packets.size(), 1u);
    EXPECT_EQ(w.packets[0].words[0], 0x28000000u | 24u);
    SetUp();
    f.counter = 24;
    draw_menu_spinners();
    w = Walk();
    ASSERT_EQ(w.packets.size(), 33u);
    for (const kvot::Packet &p : w.packets) {
        EXPECT_EQ(p.words.size(), 5u);
        EXPECT_EQ(p.words[0], 0x2800A0DCu);   // (220, 160, 0)
        EXPECT_EQ(p.entry, w.packets[0].entry);
    }
    // The first quad has no area: its second pair repeats its first.
    EXPECT_EQ(w.packets.back().words[1], w.packets.back().words[3]);
    menu_figures = FrameModels{};
}

TEST_F(MenuObjects, FrameModelFormsAndDepths) {
    // Detail 3 with ZSF4 1024: a square at z gives OTZ z and index z >> 3.
    struct Case {
        int16_t z;
        bool drawn;
        int entry;
    } cases[] = {{7, true, 128}, {3591, true, 128 + 448}, {3592, false, 0}};
    for (const Case &c : cases) {
        SetUp();
        const int16_t h = (int16_t)(c.z / 8 > 1 ? c.z / 8 : 1);
        FrameTable t;
        t.rows.push_back({{(int16_t)-h, (int16_t)-h, c.z}, {h, (int16_t)-h, c.z}, {(int16_t)-h, h, c.z}, {h, h, c.z}});
        t.lists.push_back(Group(8, {FrameItem(8, {0, 1, 2, 3}, 0x38102030)}));
        const std::vector<uint8_t> bytes = t.Bytes();
        FrameModels m{bytes.data(), 0};
        ASSERT_EQ(validate_frame_models(bytes.data(), bytes.size(), &m.frames), nullptr);
        SetRotMatrix(&view_record.camera_matrix);
        SetTransMatrix(&view_record.camera_matrix);
        draw_frame_model(&m, 0, 0);
        const kvot::Walk w = Walk();
        ASSERT_EQ(w.packets.size(), c.drawn ? 1u : 0u) << c.z;
        if (c.drawn) {
            EXPECT_EQ(w.packets[0].entry, c.entry) << c.z;
        }
    }
    // The three forms; a type-0 quad whose second half faces is kept; an
    // unknown header is passed over as one word; frames outside draw nothing.
    SetUp();
    FrameTable t;
    t.rows.push_back({{-100, 0, 400}, {0, 0, 400}, {100, 0, 400}, {0, -100, 400},
                      {-100, -100, 400}, {100, -100, 400}, {-100, 100, 400}, {100, 100, 400}});
    std::vector<uint8_t> list = Group(0, {FrameItem(0, {0, 1, 2, 3}, 0x28010101)});
    const uint32_t unknown = 5;
    list.insert(list.end(), (const uint8_t *)&unknown, (const uint8_t *)&unknown + 4);
    for (const auto &g : {Group(8, {FrameItem(8, {4, 5, 6, 7}, 0x38020202)}),
                          Group(12, {FrameItem(12, {4, 5, 6, 7}, 0x3C030303)}),
                          Group(8, {FrameItem(8, {4, 6, 5, 7}, 0x38040404)})})   // seen from behind
        list.insert(list.end(), g.begin(), g.end());
    t.lists.push_back(list);
    const std::vector<uint8_t> bytes = t.Bytes();
    FrameModels m{bytes.data(), 0};
    ASSERT_EQ(validate_frame_models(bytes.data(), bytes.size(), &m.frames), nullptr);
    SetRotMatrix(&view_record.camera_matrix);
    SetTransMatrix(&view_record.camera_matrix);
    draw_frame_model(&m, 0, 0);
    draw_frame_model(&m, 1, 0);
    draw_frame_model(&m, -1, 0);
    std::vector<std::pair<uint32_t, size_t>> forms;
    for (const kvot::Packet &p : Walk().packets) forms.push_back({p.words[0], p.words.size()});
    std::sort(forms.begin(), forms.end());
    EXPECT_EQ(forms, (std::vector<std::pair<uint32_t, size_t>>{{0x28010101, 5}, {0x38020202, 8}, {0x3C030303, 12}}));
}

TEST_F(MenuObjects, DamagedFrameTablesAreRefused) {
    FrameTable t;
    t.rows.push_back({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    t.lists.push_back(Group(12, {FrameItem(12, {0, 1, 2, 3}, 0x3C808080)}));
    const std::vector<uint8_t> good = t.Bytes();
    int32_t frames = 0;
    ASSERT_EQ(validate_frame_models(good.data(), good.size(), &frames), nullptr);
    EXPECT_EQ(frames, 1);
    struct Case {
        const char *what;
        size_t at;
        uint32_t value;
        size_t cut;   // length to cut to, 0: none
    } cases[] = {
        {"vertex table past the end", 8, 5000, 0},
        {"packet list past the end", 24, 5000, 0},
        {"vertex index", 0, 4000, 0},   // at the list's first item (set below)
        {"items past the end", 0, 0x0002000C, 0},
        {"no end header", 0, 0, 1},
        {"too short", 0, 0, 20},
    };
    uint32_t list_at;
    memcpy(&list_at, good.data() + 24, 4);
    for (const Case &c : cases) {
        std::vector<uint8_t> b = good;
        if (c.cut == 1) {
            b.resize(b.size() - 4);
        } else if (c.cut) {
            b.resize(c.cut);
        } else if (!strcmp(c.what, "vertex index")) {
            const uint16_t v = (uint16_t)c.value;
            memcpy(b.data() + list_at + 4, &v, 2);
        } else if (!strcmp(c.what, "items past the end")) {
            memcpy(b.data() + list_at, &c.value, 4);
        } else {
            memcpy(b.data() + c.at, &c.value, 4);
        }
        EXPECT_NE(validate_frame_models(b.data(), b.size(), &frames), nullptr) << c.what;
    }
}

class StartObject : public MenuObjects {
  protected:
    void SetUp() override {
        MenuObjects::SetUp();
        set_depth_object_ots();
        memset(storage_, 0, sizeof storage_);
        for (int n = 0; n < 4; n++) {
            uint8_t *r = objects_ + n * DEPTH_OBJECT_BYTES;
            for (int half = 0; half < 2; half++) {
                DepthObject o{};
                o.light.directions[0][2] = -4096;
                o.light.colours[0][0] = o.light.colours[0][1] = o.light.colours[0][2] = 128;
                // Team 1's objects at d = 275 (detail 2); the other teams'
                // behind the camera.
                o.z = n == 1 ? 1100 : -500;
                memcpy(r + half * DEPTH_OBJECT_SECOND, &o, sizeof o);
            }
        }
        common_record.start_objects = objects_;
        SelectedTeamIndex = 1;
        CourseIndex = 0;
    }
    void TearDown() override {
        common_record.start_objects = nullptr;
        SelectedTeamIndex = 0;
    }
    // The start objects' four records, one per team, one byte into the array.
    uint8_t storage_[4 * DEPTH_OBJECT_BYTES + 1];
    uint8_t *const objects_ = storage_ + 1;
    void SetZ(int team, int32_t z) { memcpy(objects_ + team * DEPTH_OBJECT_BYTES + offsetof(DepthObject, z), &z, 4); }
    struct {
        P_TAG tag;
        uint32_t words[3];
    } marker_ = {{0, 3}, {0x60102030u, 0, 16u << 16 | 16u}};   // a 16 x 16 tile
};

TEST_F(StartObject, DrawnIntoItsPrivateTableAndSplicedIn) {
    render_depth_object();
    EXPECT_EQ(g_sets, std::vector<int32_t>{8});
    // Detail level min(d >> 7, 5) while drawing, then back to 3.
    ASSERT_FALSE(g_details.empty());
    EXPECT_EQ(g_details[0], 2);
    EXPECT_EQ(view_record.detail_level, 3);
    EXPECT_EQ(cur_ot, cur_frame->ot[0]);
    // The object's packets come from table 1's first 351 entries, in one
    // block after the ring.
    const kvot::Walk w = Walk();
    int from_private = 0;
    for (const kvot::Packet &p : w.packets)
        if (p.table == 1) {
            from_private++;
            EXPECT_LT(p.entry, DEPTH_OBJECT_ENTRIES);
        }
    EXPECT_GT(from_private, 0);
    // The second object from set 9 on courses 3, 5, 6 and 7.
    // Far off: detail 5 at most (d = 1,000).
    SetUp();
    SetZ(1, 4000);
    render_depth_object();
    ASSERT_FALSE(g_details.empty());
    EXPECT_EQ(g_details[0], 5);
    for (int16_t course : {3, 5, 6, 7, 1, 4}) {
        SetUp();
        CourseIndex = course;
        render_depth_object();
        const bool second = course == 3 || course >= 5;
        const std::vector<int32_t> want = second ? std::vector<int32_t>{8, 9} : std::vector<int32_t>{8};
        EXPECT_EQ(g_sets, want) << course;
    }
}

TEST_F(StartObject, TableOneOnItsOwnNeverReachesThePrivateTables) {
    // In a race the frame loop draws table 1 after table 0; the private
    // tables live in its memory but are drawn through table 0 only.
    for (int16_t course : {0, 3}) {
        SetUp();
        CourseIndex = course;
        ClearOTagR(cur_frame->ot[1], OT_ENTRIES);
        addPrim(&cur_frame->ot[1][702], &marker_);   // something of the frame's own in table 1
        render_depth_object();
        const kvot::Walk one = kvot::ReadTable(*cur_frame, 1);
        EXPECT_TRUE(one.error.empty()) << one.error;
        ASSERT_EQ(one.packets.size(), 1u) << course;
        EXPECT_EQ(one.packets[0].address, &marker_.tag);
        int from_private = 0;
        for (const kvot::Packet &p : Walk().packets) from_private += p.table == 1;
        EXPECT_GT(from_private, 0) << course;
    }
}

TEST_F(StartObject, NothingBehindTheCameraOrOutsideTheTable) {
    SetZ(1, -500);   // team 1's first object
    render_depth_object();
    EXPECT_TRUE(Walk().packets.empty());
    EXPECT_TRUE(g_sets.empty());
    SetUp();
    SelectedTeamIndex = 2;   // the record of team 2, whose object stands behind the camera
    render_depth_object();
    EXPECT_TRUE(Walk().packets.empty());
    EXPECT_TRUE(g_sets.empty());
    SelectedTeamIndex = 4;   // past the four teams' records
    render_depth_object();
    SelectedTeamIndex = 0xFFFF;
    render_depth_object();
    common_record.start_objects = nullptr;   // no course scene installed
    SelectedTeamIndex = 0;
    render_depth_object();
    EXPECT_TRUE(Walk().packets.empty());
    EXPECT_TRUE(g_sets.empty());
}

// The grand-prix race introduction draws the start object of the installed
// course scene: the record of the player's racing team in the scene's table
// at part 3 + 2,592, here with the introduction's camera keyed 1,100 in
// front of team 2's object. Team 1's object stands behind that camera, and
// in another game kind the introduction draws none.
TEST_F(StartObject, TheGrandPrixIntroductionDrawsTheTeamsObjectOfTheCourseScene) {
    kvdata::StartObject lit;
    for (int i = 0; i < 3; i++) lit.colours[0][i] = 128;
    lit.directions[0][2] = -4096;
    std::vector<kvdata::Bytes> records;
    for (int team = 0; team < 4; team++) {
        kvdata::StartObject o = lit;
        o.z = team == 1 ? -3000 : 0;
        o.x = team == 2 ? 0 : 40 * team;
        records.push_back(kvdata::StartObjectRecord(o, o));
    }
    // Key table 0: the camera 1,100 back from (0, 0, 0) along its view, from
    // tick 0 to tick 100.
    const std::vector<int32_t> key0 = {0, 0, 0, 0, 0, 0, 1, 1100, 300, 0};
    std::vector<int32_t> key1 = key0;
    key1[9] = 100;
    kvdata::CourseScene scene;
    for (int k = 0; k < 7; ++k) {
        scene.counts[k] = 1;
        scene.tables.push_back(kvdata::Pattern(8, (uint8_t)k));
    }
    scene.part1 = kvdata::ScenePart1({}, {});
    scene.start_positions = kvdata::StartPositions(0, {{10, 20}}, {0});
    scene.part3 = kvdata::ScenePart3({{key0, key1}, {}, {}, {}}, 600, records);
    const kvdata::Bytes file = kvdata::CourseSceneFile(scene);
    uint8_t *const at = work_base + 4096;
    memcpy(at, file.data(), file.size());
    struct Case {
        uint16_t kind, team;
        bool drawn;
    } const cases[] = {{1, 2, true}, {1, 1, false}, {0, 2, false}, {6, 2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " team " << c.team);
        SetUp();
        common_record.start_objects = nullptr;
        install_course_scene(LoadedFile{at, file.size(), 22});
        ASSERT_EQ(common_record.start_objects, at + kvdata::PartOffset(file, 4) + 2592);
        GameModeType = c.kind;
        SelectedTeamIndex = c.team;
        intro_key_used = -1;
        FollowPoint camera{};
        EXPECT_EQ(race_intro_camera(&camera, 10, 0), 0);
        int from_private = 0;
        for (const kvot::Packet &p : Walk().packets) from_private += p.table == 1 && p.entry < DEPTH_OBJECT_ENTRIES;
        EXPECT_EQ(g_sets, c.drawn ? std::vector<int32_t>{8} : std::vector<int32_t>{});
        if (c.drawn) {
            EXPECT_GT(from_private, 0);
            EXPECT_EQ(g_details.at(0), 2) << "d = 1,100 / 4 = 275: detail 2";
        } else {
            EXPECT_EQ(from_private, 0);
        }
    }
    GameModeType = 0;
}

// ---- showcase and pictures ----

class Showcase : public MenuObjects {
  protected:
    void SetUp() override {
        MenuObjects::SetUp();
        memset(g_spec, 0, sizeof g_spec);
        for (int s = 0; s < 4; s++) car_spec[s] = g_spec;
        car_record *car = &player_cars[0];
        reset_car_record(car);
        car->model_set = 0;
        car->absent = 0;
        car->x = car->y = 0;
        car->z = 500;   // 2,000 in the quarter units of the placement
        car->yaw = 700;
        record_ = ShowcaseRecord{};
        record_.stand = {0, 200, 2000, 0, 0, 300, 0, 0};
        // The two turning parts of models 1 and 2 either side of the stand.
        record_.part_offsets[0][0] = -700;
        record_.part_offsets[1][0] = 700;
        record_.part_angles[0] = 256;
        record_.part_angles[1] = -256;
        for (int i = 0; i < 3; i++) record_.lights[i] = common_record.backdrop_lights.lights[i];
        memcpy(record_.back, "\x30\x30\x38", 3);
        showcase_record = &record_;
        view_record.position.y = -300;
    }
    void TearDown() override { showcase_record = nullptr; }
    ShowcaseRecord record_;
};

TEST_F(Showcase, TheCarGoesInAsOneBlock) {
    draw_showcase();
    EXPECT_EQ(cur_ot, cur_frame->ot[0]);
    EXPECT_EQ(view_record.detail_level, 3);
    const kvot::Walk w = Walk();
    // The car's packets (table 1) in one run, entered from one entry of table 0.
    int first = -1, last = -1, count = 0;
    for (size_t i = 0; i < w.packets.size(); i++)
        if (w.packets[i].table == 1) {
            if (first < 0) first = (int)i;
            last = (int)i;
            count++;
        }
    ASSERT_GT(count, 10);
    EXPECT_EQ(last - first + 1, count);
    EXPECT_GT(first, 0);
}

TEST_F(Showcase, Picture) {
    Nubo_PgxpSetEnabled(1);
    draw_showcase();
    kvpicture::Frame frame;
    frame.first = &cur_ot[OT_FIRST];
    frame.area = {32, 96, 256, 128};
    frame.offset_x = -32;
    frame.offset_y = -96;
    frame.uploads = {kvpicture::SyntheticPage(kvpicture::DEPTH_15, kvmodel::PAGE_X, 0, 64)};
    const std::vector<uint16_t> got = kvpicture::DrawFrame(frame);
    EXPECT_TRUE(kvpicture::MatchesReference(got, 256, 128, "menu_showcase"));
}

TEST_F(MenuObjects, SpinningObjectsPicture) {
    Nubo_PgxpSetEnabled(1);
    // From above and behind, looking down by about 36 degrees.
    RotMatrixX(407, &view_record.camera_matrix);
    view_record.position.z = -1600;
    view_record.position.y = -1200;
    SetGeomScreen(240);
    for (int n = 0; n < SPIN_OBJECTS; n++) {
        opening_objects.angles[n] = (int16_t)(128 * n);
        draw_spin_object(n, 1);
    }
    kvpicture::Frame frame;
    frame.first = &cur_ot[OT_FIRST];
    frame.area = {0, 64, 320, 128};
    frame.offset_y = -64;
    frame.uploads = {kvpicture::SyntheticPage(kvpicture::DEPTH_15, kvmodel::PAGE_X, 0, 64)};
    const std::vector<uint16_t> got = kvpicture::DrawFrame(frame);
    EXPECT_TRUE(kvpicture::MatchesReference(got, 320, 128, "menu_spin_objects"));
}

} // namespace
