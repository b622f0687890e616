// The view record's set-ups on the runtime's geometry coprocessor: the reset
// of a new screen per release, the course transform (its translations, the
// scaled rotation and where a course vertex lands), the headlight projector,
// the per-model placement with its 16-bit wrap and the origin's depth.
// Expected values are worked by hand.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include "game/game_globals.h"
#include "game/render3d/view_record.h"
#include "nubo/libgte.h"

namespace {

enum {
    GTE_ROT_11_12 = 0, GTE_ROT_33 = 4, GTE_TRX = 5, GTE_TRY = 6, GTE_TRZ = 7,
    GTE_VXY0 = 0, GTE_VZ0 = 1, GTE_MAC1 = 25,
    MVMVA_RT_V0_TR = 0x480012,     // rotation x V0 + translation, 12-bit shift
};

// A quarter turn about y: x' = -z, z' = x.
const int16_t kQuarterYaw[3][3] = {{0, 0, -4096}, {0, 4096, 0}, {4096, 0, 0}};
// An eighth turn about y (cos = sin = 2896).
const int16_t kEighthYaw[3][3] = {{2896, 0, -2896}, {0, 4096, 0}, {2896, 0, 2896}};
const int16_t kIdentity[3][3] = {{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}};

void SetRotation(MATRIX *m, const int16_t r[3][3]) {
    memcpy(m->m, r, sizeof m->m);
}

void SetCamera(int32_t x, int32_t y, int32_t z, const int16_t r[3][3]) {
    view_record.position.x = x;
    view_record.position.y = y;
    view_record.position.z = z;
    SetRotation(&view_record.camera_matrix, r);
    camera_rotation = view_record.camera_matrix;
}

int32_t Control(int reg) {
    return (int32_t)Nubo_GteReadControl((uint32_t)reg);
}

struct RegionScope {
    int32_t saved = region_id;
    const RegionRow *saved_row = region_record;
    explicit RegionScope(int32_t region) {
        region_id = region;
        region_record = nullptr;
    }
    ~RegionScope() {
        region_id = saved;
        region_record = saved_row;
    }
};

TEST(ViewRecord, SetupDrawContextResetsTheViewPerRelease) {
    struct Case {
        int32_t region, detail;
        int16_t bottom;
    } cases[] = {{0, 5, 256}, {1, 3, 240}};
    for (const Case &c : cases) {
        RegionScope region(c.region);
        view_record.viewport = ViewRect{98, 4, 222, 32};
        view_record.mirror_flag = 1;
        view_record.texture_offset = 77;
        view_record.position.x = 1234;
        model_colour_ft4 = 0x2C000000;
        model_colour_gt4 = 0;
        EXPECT_EQ(setup_draw_context(c.detail), &view_record);
        EXPECT_EQ(view_record.viewport.left, 0);
        EXPECT_EQ(view_record.viewport.top, 0);
        EXPECT_EQ(view_record.viewport.right, 320);
        EXPECT_EQ(view_record.viewport.bottom, c.bottom) << c.region;
        EXPECT_EQ(view_record.mirror_flag, 0);
        EXPECT_EQ(view_record.detail_level, c.detail);
        EXPECT_EQ(model_colour_ft4, 0x2C808080u);
        EXPECT_EQ(model_colour_gt4, 0x3CFFFFFFu);
        // The camera and the other words are the camera's and the drawers'.
        EXPECT_EQ(view_record.texture_offset, 77);
        EXPECT_EQ(view_record.position.x, 1234);
    }
}

TEST(ViewRecord, CameraAtTheCourseCentreHasNoTranslation) {
    SetCamera(0x20000, 0, 0x20000, kQuarterYaw);
    setup_scene_transform();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(view_record.camera_matrix.t[i], 0) << i;
        EXPECT_EQ(camera_rotation.t[i], 0) << i;
        EXPECT_EQ(camera_rotation_half.t[i], 0) << i;
    }
    // The rotation times 4, loaded into the GTE with the zero translation.
    EXPECT_EQ(view_record.camera_matrix.m[0][2], -16384);
    EXPECT_EQ(view_record.camera_matrix.m[1][1], 16384);
    EXPECT_EQ(view_record.camera_matrix.m[2][0], 16384);
    EXPECT_EQ(view_record.camera_matrix.m[0][0], 0);
    EXPECT_EQ(Control(GTE_ROT_11_12), 0);                   // m00 = 0, m01 = 0
    EXPECT_EQ(Control(GTE_ROT_33) & 0xFFFF, 0);              // m22
    EXPECT_EQ(Control(GTE_TRX), 0);
    EXPECT_EQ(Control(GTE_TRZ), 0);
    // The companions keep the unscaled rotation.
    EXPECT_EQ(camera_rotation.m[0][2], -4096);
    EXPECT_EQ(camera_rotation_half.m[2][0], 4096);
}

TEST(ViewRecord, SceneTransformTranslations) {
    // Identity rotation: the translations are the differences themselves.
    // Camera (0x20000 - 4000, 804, 0x20000 + 1000): in course units
    // (0x8000 - 1000, 201, 0x8000 + 250).
    SetCamera(0x20000 - 4000, 804, 0x20000 + 1000, kIdentity);
    setup_scene_transform();
    EXPECT_EQ(view_record.camera_matrix.t[0], 4000);
    EXPECT_EQ(view_record.camera_matrix.t[1], -804);
    EXPECT_EQ(view_record.camera_matrix.t[2], -1000);
    EXPECT_EQ(camera_rotation.t[0], 1000);
    EXPECT_EQ(camera_rotation.t[1], -201);
    EXPECT_EQ(camera_rotation.t[2], -250);
    EXPECT_EQ(camera_rotation_half.t[0], 500);
    EXPECT_EQ(camera_rotation_half.t[1], -101);          // arithmetic shift
    EXPECT_EQ(camera_rotation_half.t[2], -125);
    EXPECT_EQ(Control(GTE_TRX), 4000);
    EXPECT_EQ(Control(GTE_TRY), -804);
    EXPECT_EQ(Control(GTE_TRZ), -1000);
}

TEST(ViewRecord, CourseVertexLandsAtRotationOfFourVPlusCentreMinusCamera) {
    struct Rot {
        const int16_t (*r)[3];
        int32_t slack;              // the two-step product may round one unit apart
    } rots[] = {{kQuarterYaw, 0}, {kEighthYaw, 1}};
    const int32_t cam[3] = {0x20000 + 5000, -300, 0x20000 - 7000};
    const int16_t points[][3] = {{0, 0, 0}, {100, -20, 300}, {-1000, 0, 50}, {2000, 150, -1700}};
    for (const Rot &rot : rots) {
        SetCamera(cam[0], cam[1], cam[2], rot.r);
        setup_scene_transform();
        for (const auto &v : points) {
            // w = 4 v + 0x20000 - camera (y: 4 v - camera); view = R w >> 12.
            const int64_t w[3] = {4 * v[0] - 5000, 4 * v[1] + 300, 4 * v[2] + 7000};
            Nubo_GteWriteData(GTE_VXY0, (uint32_t)(uint16_t)v[0] | (uint32_t)(uint16_t)v[1] << 16);
            Nubo_GteWriteData(GTE_VZ0, (uint32_t)(uint16_t)v[2]);
            Nubo_GteCommand(MVMVA_RT_V0_TR);
            for (int row = 0; row < 3; row++) {
                const int64_t want = (rot.r[row][0] * w[0] + rot.r[row][1] * w[1] + rot.r[row][2] * w[2]) >> 12;
                const int32_t got = (int32_t)Nubo_GteReadData((uint32_t)(GTE_MAC1 + row));
                EXPECT_NEAR(got, want, rot.slack) << "row " << row << " of (" << v[0] << ", " << v[1] << ", "
                                                  << v[2] << ")";
            }
        }
    }
}

TEST(ViewRecord, HeadlightMatrix) {
    // No angles: nothing changes.
    memset(&headlight_matrix, 0x5A, sizeof headlight_matrix);
    headlight_sections = 7;
    const MATRIX before = headlight_matrix;
    const int32_t position[3] = {0x8000 - 10, 90, 0x8000 + 20};
    set_headlight_matrix(nullptr, position);
    EXPECT_EQ(memcmp(&before, &headlight_matrix, sizeof before), 0);
    EXPECT_EQ(headlight_sections, 7u);

    // Angles 0: translation ((0x8000 - x) 4, (96 - y) 4, (0x8000 - z) 4),
    // rotation 4 x identity; entries 1 to 4 lit.
    const int32_t level[3] = {0, 0, 0};
    set_headlight_matrix(level, position);
    EXPECT_EQ(headlight_matrix.t[0], 40);
    EXPECT_EQ(headlight_matrix.t[1], 24);
    EXPECT_EQ(headlight_matrix.t[2], -80);
    EXPECT_EQ(headlight_matrix.m[0][0], 16384);
    EXPECT_EQ(headlight_matrix.m[1][1], 16384);
    EXPECT_EQ(headlight_matrix.m[2][2], 16384);
    EXPECT_EQ(headlight_matrix.m[0][1], 0);
    EXPECT_EQ(headlight_sections, 31u);

    // A quarter turn of the second angle (yaw): (40, 24, -80) turns into
    // (80, 24, 40).
    const int32_t turned[3] = {0, 1024, 0};
    set_headlight_matrix(turned, position);
    EXPECT_EQ(headlight_matrix.t[0], 80);
    EXPECT_EQ(headlight_matrix.t[1], 24);
    EXPECT_EQ(headlight_matrix.t[2], 40);
    EXPECT_EQ(headlight_matrix.m[0][2], -16384);
    EXPECT_EQ(headlight_matrix.m[2][0], 16384);
}

TEST(ViewRecord, SetGteWorldWrapsTheOffsetToSixteenBits) {
    SetCamera(1000, 0, 0, kIdentity);
    MATRIX model = {};
    SetRotation(&model, kQuarterYaw);
    const int32_t position[3] = {41000, 5, -3};      // 40,000 along x
    set_gte_world(&view_work_area.world, position, &model);
    EXPECT_EQ(view_work_area.world.offset.vx, -25536);
    EXPECT_EQ(view_work_area.world.offset.vy, 5);
    EXPECT_EQ(view_work_area.world.offset.vz, -3);
    EXPECT_EQ(view_work_area.world.world.t[0], -25536);
    EXPECT_EQ(Control(GTE_TRX), -25536);
    EXPECT_EQ(Control(GTE_TRY), 5);
    EXPECT_EQ(Control(GTE_TRZ), -3);
    EXPECT_EQ(Control(GTE_ROT_11_12), 0);                    // the model's rotation: m00 = m01 = 0
    EXPECT_EQ((int16_t)Control(3), 4096);                     // m20 (word 3: m20 | m21 << 16)
}

TEST(ViewRecord, RotTransDepthIsTheOriginsQuarterDepth) {
    SetCamera(0, 0, 0, kIdentity);
    MATRIX model = {};
    SetRotation(&model, kIdentity);
    const int32_t position[3] = {30, -20, 1000};
    set_gte_world(&view_work_area.world, position, &model);
    EXPECT_EQ(rot_trans_depth(), 250);
}

} // namespace
