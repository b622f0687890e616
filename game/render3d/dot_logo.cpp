// The dot logo and the cloth flag (see the header). Every packet takes its
// room through the frame's primitive-area guard; a full area drops the rest.
#include "game/render3d/dot_logo.h"

#include <string.h>

#include "game/core/common_record.h"
#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/core/work_memory.h"
#include "game/render3d/draw_words.h"
#include "game/render3d/menu_objects.h"
#include "game/render3d/view_record.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"

// Draws two kinds of grid through the GTE, one projected point at a time. The dot path builds a
// lit and scaled object transform, projects a dot for each set bit of the row words, files it by
// its own depth and then adds the mode packet. The flag path first projects and shades its whole
// grid into the view's work area and g_shades, then joins neighbouring points into quads under the
// one entry it was given.
extern "C" const uint16_t dot_logo_rows[DOT_LOGO_ROWS] = {
    2016, 504, 16124, 25086, 26622, 60415, 60927, 61183, 61439, 61439, 61439, 28670, 28670, 12284, 4088, 2016,
};

namespace {

enum : uint32_t {
    GTE_SXY2 = 14, GTE_SZ3 = 19,
    GTE_RTPS = 0x180001,
};

// From -1080, 15 steps of 144 reach 1080, so the sixteen positions lie evenly about the origin.
constexpr int32_t kDotFirst = -1080;     // the grid's first row and column
constexpr int32_t kDotPitch = 144;       // between rows and columns
constexpr uint32_t kDotCode = 0x65;      // textured rectangle, opaque, raw texture
constexpr uint32_t kDotU = 60, kDotV = 72, kDotClut = 0x1B96;
constexpr uint32_t kDotWidth = 8, kDotHeight = 16;
constexpr uint32_t kBackMode = 0xE1000205;   // page 5, dithering on
constexpr int32_t kFlagY = 512;              // the flag's centre height
constexpr int32_t kFlagWidth = 1536;         // the texture phase across the flag
constexpr uint32_t kGouraudQuad = 0x3C000000;

// The flag's grid in the view's work area: the screen points; their shades
// sit beside it (the 864 bytes hold the 175 points but not both).
struct FlagGrid {
    uint32_t points[WAVE_FLAG_POINTS];
};
static_assert(sizeof(FlagGrid) <= sizeof(ViewWorkArea), "flag grid in the work area");
uint8_t g_shades[WAVE_FLAG_POINTS];

uint32_t *Packet(uint32_t words, P_TAG *at) {
    void *tag = prim_alloc(sizeof(P_TAG) + 4 * words);
    return tag ? render3d::LinkAt(tag, at, words) : nullptr;
}

// Projects (x, y, z) with the loaded transform; the screen word and SZ3.
uint32_t Project(int32_t x, int32_t y, int32_t z, uint32_t *sxy) {
    render3d::LoadVertex(0, x, y, z);
    Nubo_GteCommand(GTE_RTPS);
    Nubo_GteStoreData(GTE_SXY2, sxy);
    return Nubo_GteReadData(GTE_SZ3);
}

void PutPoint(uint32_t *w, uint32_t *point) {
    *w = *point;
    // PGXP tracks precise coordinates by memory address, so they have to be copied along with the
    // word.
    Nubo_PgxpCopy(point, w, *point);
}

} // namespace

extern "C" {

void draw_logo_dot(int32_t x, int32_t y, int32_t entry) {
    uint32_t *w = render3d::Alloc(entry, 4);
    if (!w) return;
    w[0] = kDotCode << 24;
    // Half the sprite's size is taken off: centre (160, 120) gives corner (156, 112). The 16-bit
    // casts keep a negative x from spilling into y.
    w[1] = (uint32_t)(uint16_t)(x - 4) | (uint32_t)(uint16_t)(y - 8) << 16;
    w[2] = kDotU | kDotV << 8 | kDotClut << 16;
    w[3] = kDotWidth | kDotHeight << 16;
}

void draw_back_mode(void) {
    uint32_t *w = render3d::Alloc(DOT_LOGO_MODE_ENTRY, 1);
    // A textured rectangle has no texture-page field of its own, so the dots depend on this packet
    // for their page.
    if (w) w[0] = kBackMode;
}

void draw_dot_logo(void) { draw_dot_grid(dot_logo_rows); }

void draw_dot_grid(const uint16_t *rows) {
    const DotLogoObject &logo = common_record.dot_logo;
    MenuObject object{};
    object.pitch = logo.pitch;
    object.yaw = logo.yaw;
    object.roll = logo.roll;
    const BackdropLightRecord &light = common_record.backdrop_lights;
    MATRIX m, rotation;
    setup_object_light(&object, light.lights, light.ambient, &m, &rotation);
    VECTOR scale = {logo.scale, logo.scale, logo.scale, 0};
    ScaleMatrix(&m, &scale);
    const int32_t origin[3] = {0, 0, 0};
    set_gte_world(&view_work_area.world, origin, &m);
    for (int32_t r = 0; r < DOT_LOGO_ROWS; r++) {
        const uint32_t row = rows[r];
        for (int32_t c = 0; c < DOT_LOGO_ROWS; c++) {
            if (!(row & (0x8000u >> c))) continue;
            uint32_t sxy;
            const uint32_t sz = Project(kDotFirst + kDotPitch * c, kDotFirst + kDotPitch * r, 0, &sxy);
            // The dots sort by their own depth; the entry clamp keeps a far
            // dot inside the table.
            draw_logo_dot((int16_t)(sxy & 0xFFFF), (int16_t)(sxy >> 16), (int32_t)(sz >> 5));
        }
    }
    draw_back_mode();
}

void draw_wave_flag(int32_t n, P_TAG *entry, int32_t advance) {
    if (!motion_item_pool || n < 0 || n >= motion_item_count || !entry) return;
    motion_item &f = motion_item_pool[n];
    const int32_t tiles = f.tiles, columns = f.columns, rows = f.rows;
    const int32_t across = columns * tiles;
    // Points outnumber quads by one in each direction: 24 quads across and 6 rows need 25 * 7 =
    // 175 points, just within the limit. The test comes before the frame step, so a rejected flag
    // keeps its frame.
    if (tiles <= 0 || across <= 0 || rows <= 0 || (across + 1) * (rows + 1) > WAVE_FLAG_POINTS) return;
    if (advance) f.frame += 1;
    // The wrap at 256 moves the wave phase by 256 * wave_speed; with 4096 to a turn, it is
    // seamless when wave_speed is divisible by 16.
    f.frame &= 0xFF;
    const int32_t t = f.frame;

    MATRIX &k = view_record.camera_matrix;
    const ViewPosition &cam = view_record.position;
    SVECTOR offset = {(int16_t)(f.x - cam.x), (int16_t)(kFlagY - cam.y), (int16_t)(f.z - cam.z), 0};
    VECTOR moved;
    MATRIX m = k;
    ApplyMatrix(&k, &offset, &moved);
    MATRIX turn{}, part{};
    rot_matrix_y(&turn, f.angle_y);
    rot_matrix_x(&part, f.angle_x);
    MulMatrix(&turn, &part);
    rot_matrix_z(&part, f.angle_z);
    MulMatrix(&turn, &part);
    MulMatrix(&m, &turn);
    m.t[0] = moved.vx;
    m.t[1] = moved.vy;
    m.t[2] = moved.vz;
    // The transform is loaded last because ApplyMatrix and MulMatrix use the GTE's rotation
    // registers for their own work.
    SetTransMatrix(&m);
    SetRotMatrix(&m);

    FlagGrid &grid = *(FlagGrid *)view_work_area.bytes;
    const int32_t step = kFlagWidth / tiles;
    const int32_t phase = t * f.wave_speed;
    int32_t p = 0;
    for (int32_t i = 0; i <= rows; i++) {
        for (int32_t j = 0; j <= across; j++, p++) {
            const int32_t x = (j - (across + 1) / 2) * f.column_spacing;
            const int32_t z = ((rows >> 1) - i) * f.row_spacing;
            // Each sine lies within -4096 to 4096, so h stays within twice the amplitude: 50 gives
            // -100 to 100.
            const int32_t h = ((rsin(phase + j * step) + rsin(phase + 256 * i)) * f.amplitude) >> 12;
            const uint32_t sz = Project(x, h, z, &grid.points[p]);
            g_shades[p] = (uint8_t)(-h - (int32_t)(sz >> 2));
        }
    }

    const int32_t du = f.du, dv = f.dv;
    for (int32_t q = 0; q < across * rows; q++) {
        const int32_t row = q / across;
        // A row has one more point than quads, so the row number is added: with 8 quads across,
        // quad 10 lies in row 1 and starts at point 11, with point 20 below it.
        const int32_t a = q + row, b = a + across + 1;
        // The row length is a multiple of columns, so u starts over after that many quads and the
        // texture repeats tiles times across.
        const uint32_t u = (uint32_t)((q % columns) * du + f.u0), v = (uint32_t)(row * dv + f.v0);
        uint32_t *w = Packet(12, entry);
        if (!w) return;
        const int corner[4] = {a, a + 1, b, b + 1};
        for (int c = 0; c < 4; c++) {
            w[3 * c] = g_shades[corner[c]] * 0x010101u;
            PutPoint(&w[3 * c + 1], &grid.points[corner[c]]);
        }
        // The command byte goes in after the loop, which assigns the whole colour word.
        w[0] |= kGouraudQuad;
        w[2] = (u & 0xFF) | (v & 0xFF) << 8 | (uint32_t)f.clut << 16;
        w[5] = ((u + du) & 0xFF) | (v & 0xFF) << 8 | (uint32_t)f.tpage << 16;
        w[8] = (u & 0xFF) | ((v + dv) & 0xFF) << 8;
        w[11] = ((u + du) & 0xFF) | ((v + dv) & 0xFF) << 8;
    }
}

} // extern "C"
