// Track objects' attached light effects (see the header). Data that does not fit (a segment search that finds no road, a
// trail strip outside the three, the long ribbon off the courses that have
// its colour) draws no effect.
#include "game/render3d/object_lights.h"

#include <string.h>

#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/race/course.h"
#include "game/race/track_objects.h"
#include "game/render3d/car_lamps.h"
#include "game/render3d/draw_words.h"
#include "game/render3d/track_object_draw.h"
#include "game/render3d/track_object_effects.h"
#include "game/render3d/view_record.h"

namespace {

// The quad counts follow from the points: 19 points make 18 pieces of two quads, 36 in all, and 38
// segments of two quads plus two that join them to the object make 78.
enum {
    MIRROR_PASS = 2,
    TWO_PLAYER_FIRST = 2, TWO_PLAYER_LAST = 4,
    BEAM_TURN = 32, BEAM_NEAR_LAST = 899, BEAM_MIDDLE_LAST = 3299, BEAM_FADE_FROM = 5800,
    SHORT_RIBBON_POINTS = 19, SHORT_RIBBON_QUADS = 36, STRIP_POINTS = 20,
    LONG_RIBBON_SEGMENTS = 38, LONG_RIBBON_QUADS = 78, LONG_RIBBON_FULL = 21,
};

// Channels are masked and not clamped, so 260 turns into 4. The command byte stays 0 for
// LightItems to fill.
uint32_t Rgb(int32_t r, int32_t g, int32_t b) {
    return (uint32_t)(r & 0xFF) | (uint32_t)(g & 0xFF) << 8 | (uint32_t)(b & 0xFF) << 16;
}

// Coordinates are cut to 16 bits, which is why world positions are divided by 8 before they come
// here.
SVECTOR V(int32_t x, int32_t y, int32_t z) { return SVECTOR{(int16_t)x, (int16_t)y, (int16_t)z, 0}; }

bool Paused() { return race_paused != 0; }

// The level's brightness, flickering by 0..9 while the race runs.
int32_t Flicker(int32_t b) { return Paused() ? b : b + psx_rand() % 10; }

// Points in the object's own axes: its turned rotation, the translation its
// model was placed with.
void ObjectFrame(int32_t index, const track_object_state *s, int32_t mode) {
    const int16_t angles[3] = {s->pitch, s->yaw, s->roll};
    MATRIX m;
    object_view_matrix(index, angles, &m, mode);
    SetRotMatrix(&m);
}

// Points in world units / 8: the camera's rotation (mirrored in the mirror
// pass) and the camera's position as translation.
void CameraFrame(int32_t index, int32_t mode) {
    const int16_t zero[3] = {0, 0, 0};
    MATRIX m;
    object_view_matrix(index, zero, &m, mode);
    SetRotMatrix(&m);
    const ViewPosition &c = view_record.position;
    // The translation is the negated camera position turned by the camera matrix. Dividing by 8
    // brings it into 16-bit range: a camera at x 80000 gives -10000.
    SVECTOR from = V(-(c.x >> 3), -(c.y >> 3), -(c.z >> 3));
    VECTOR t;
    ApplyMatrix(&view_record.camera_matrix, &from, &t);
    MATRIX moved = {};
    moved.t[0] = t.vx;
    moved.t[1] = t.vy;
    moved.t[2] = t.vz;
    SetTransMatrix(&moved);
}

// Trail points are taken as they are stored, so they must be drawn under CameraFrame.
SVECTOR TrailPoint(int32_t n) {
    const LightTrailPoint &p = light_trail_points[n];
    return V(p.x, p.y, p.z);
}

SVECTOR Plus(SVECTOR a, int32_t dx, int32_t dy, int32_t dz) { return V(a.vx + dx, a.vy + dy, a.vz + dz); }

} // namespace

extern "C" {

const uint8_t trail_colours[TRAIL_COLOUR_COURSES][4] = {{60, 40, 30, 0}, {30, 30, 20, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
const uint8_t short_ribbon_first_course[4] = {20, 20, 10, 0};
const uint8_t short_ribbon_colours[SHORT_RIBBON_VARIANTS][4] = {{30, 30, 20, 0}, {70, 20, 0, 0}, {0, 20, 30, 0}};

// Builds a light shaft and a soft pool of light at the height of the road under the object, then
// draws them in the object's own axes. Where a corner is black, the additive blend adds nothing,
// so the light fades out without a visible edge.
void draw_light_cone(int32_t index, const track_object *, track_object_state *s, int32_t mode, int32_t brightness) {
    const int32_t segment = find_segment_at(s->x, s->z);
    if (!track_segments || segment < 0 || segment >= track_segment_count) return;
    const int32_t b = Flicker(brightness);
    // In the mirror pass the forward offsets along z change sign.
    const int32_t f = mode == MIRROR_PASS ? -1 : 1;
    // A height difference of 1600 gives h 400 and hh 200: a ring of radius 200, centred 450 ahead
    // of the object.
    const int16_t h = (int16_t)((track_segments[segment].height - s->y) >> 2);
    const int16_t hh = (int16_t)(h >> 1);

    SVECTOR ring[8], half[8], spot[8];
    for (int k = 0; k < 8; k++) {
        // A full turn is 4096, so 512 spaces the eight points evenly, and the counter makes the
        // whole ring rotate.
        const int32_t t = 57 * s->counter + 512 * k;
        ring[k] = V(hh * rcos(t) / 4096, h, (int16_t)((hh + 250) * f) + hh * rsin(t) / 4096);
        half[k] = V(ring[k].vx >> 1, ring[k].vy >> 1, ring[k].vz >> 1);
        // The bright pool has half the ring's radius, lies at the same height h and is shifted by
        // 180 along z.
        spot[k] = V(ring[k].vx >> 1, h, (ring[k].vz >> 1) + 180);
    }
    const SVECTOR lamp = V(0, 20, 50 * f), centre = V(0, h, (h / 4 + 250) * f);
    const uint32_t lamp_colour = Rgb(b, b, 3 * b / 4), centre_colour = Rgb(b + 5, b + 5, 3 * b / 4),
                   spot_colour = Rgb((b + 5) >> 1, (b + 5) >> 1, (3 * b) >> 3);

    LightTriangle tris[12];
    // Each triangle joins the lamp to two opposite points of the half ring, so the shaft is four
    // crossing sheets and not a closed cone.
    for (int k = 0; k < 4; k++) tris[k] = {{lamp, half[k], half[k + 4]}, {lamp_colour, 0, 0}};
    for (int k = 0; k < 8; k++)
        tris[4 + k] = {{centre, spot[k], spot[(k + 1) & 7]}, {centre_colour, spot_colour, spot_colour}};
    LightQuad quads[8];
    for (int k = 0; k < 8; k++)
        quads[k] = {{spot[k], spot[(k + 1) & 7], ring[k], ring[(k + 1) & 7]}, {spot_colour, spot_colour, 0, 0}};

    // The light drawers project with whatever transform the GTE holds, so the frame is loaded just
    // before them.
    ObjectFrame(index, s, mode);
    light_triangles(tris, 12, 1);
    draw_object_quads(quads, 8, 1);
}

void draw_short_ribbon(int32_t index, const track_object *o, track_object_state *, int32_t mode, int32_t) {
    // The tens of the effect number pick the strip and colour, and a last digit of 5 picks the far
    // mode. Effect 15 is strip 1, starting at point 21, in far mode.
    const int32_t v = o->attached_effect / 10;
    if (v < 0 || v >= SHORT_RIBBON_VARIANTS) return;
    const uint8_t *base = v == 0 && CourseIndex == 0 ? short_ribbon_first_course : short_ribbon_colours[v];
    uint32_t colour[SHORT_RIBBON_POINTS];
    for (int k = 0; k < SHORT_RIBBON_POINTS; k++) {
        // Points 0 to 9 have the full colour; from there it falls by a tenth per point, down to a
        // tenth at point 18.
        const int32_t share = k <= 9 ? 10 : 19 - k;
        colour[k] = Rgb(base[0] * share / 10, base[1] * share / 10, base[2] * share / 10);
    }
    LightQuad quads[SHORT_RIBBON_QUADS];
    // Point 0 of each strip is skipped, and the 19 points read stay within the strip's 20.
    const int32_t first = STRIP_POINTS * v + 1;
    for (int j = 0; j < SHORT_RIBBON_POINTS - 1; j++) {
        const SVECTOR p = TrailPoint(first + j), q = TrailPoint(first + j + 1);
        const int32_t wp = j == 0 ? 5 : 10, wq = 10;
        const uint32_t cp = colour[j], cq = colour[j + 1];
        // Two quads cross along each piece, one spread in z and one in y, so the ribbon has width
        // from above as well as from the side.
        quads[2 * j] = {{Plus(p, 0, 0, -wp), Plus(p, 0, 0, wp), Plus(q, 0, 0, -wq), Plus(q, 0, 0, wq)}, {cp, cp, cq, cq}};
        quads[2 * j + 1] = {{Plus(p, 0, -wp, 0), Plus(p, 0, wp, 0), Plus(q, 0, -wq, 0), Plus(q, 0, wq, 0)},
                            {cp, cp, cq, cq}};
    }
    CameraFrame(index, mode);
    draw_object_quads(quads, SHORT_RIBBON_QUADS, o->attached_effect % 10 == 5 ? LIGHT_MODE_FAR : 0);
}

void draw_long_ribbon(int32_t index, const track_object *, track_object_state *s, int32_t mode, int32_t) {
    const int32_t course = CourseIndex - TRAIL_COLOUR_FIRST;
    if (course < 0 || course >= TRAIL_COLOUR_COURSES) return;
    const uint8_t *base = trail_colours[course];
    const uint32_t full = Rgb(base[0], base[1], base[2]);
    LightQuad quads[LONG_RIBBON_QUADS];
    for (int s2 = 0; s2 < LONG_RIBBON_SEGMENTS; s2++) {
        uint32_t c = full;
        if (s2 > LONG_RIBBON_FULL) {
            // Segments 0 to 21 keep the full colour and the remaining 16 fade. At the last, n is
            // 16, and a channel of 60 drops to 60 - 56 = 4.
            const int32_t n = s2 - LONG_RIBBON_FULL;
            c = Rgb(base[0] - n * base[0] / 17, base[1] - n * base[1] / 17, base[2] - n * base[2] / 17);
        }
        const SVECTOR p = TrailPoint(1 + s2), q = TrailPoint(2 + s2);
        // The ribbon widens with distance, from 25 on each side at the first segment to 99 at the
        // last.
        const int32_t e = 25 + 2 * s2;
        // The colour lies along the centre line and both outer edges are black.
        quads[2 * s2] = {{p, Plus(p, 0, e, 0), q, Plus(q, 0, e, 0)}, {c, 0, c, 0}};
        quads[2 * s2 + 1] = {{p, Plus(p, 0, -e, 0), q, Plus(q, 0, -e, 0)}, {c, 0, c, 0}};
    }
    const SVECTOR o = V(s->x >> 3, s->y >> 3, s->z >> 3), first = TrailPoint(1);
    // Repeating o folds the quad into a triangle that runs from the object to the first trail
    // point. Its 25 matches the width of segment 0, so the two join.
    quads[76] = {{o, o, first, Plus(first, 0, 25, 0)}, {full, 0, full, 0}};
    quads[77] = {{o, o, first, Plus(first, 0, -25, 0)}, {full, 0, full, 0}};
    CameraFrame(index, mode);
    draw_object_quads(quads, LONG_RIBBON_QUADS, 0);
}

void draw_light_beam(int32_t index, const track_object *, track_object_state *s, int32_t mode, int32_t brightness) {
    // The angle turns once a frame: in the two-player kinds the first view of
    // the frame turns it.
    const bool two_player = GameModeType >= TWO_PLAYER_FIRST && GameModeType <= TWO_PLAYER_LAST;
    bool turn = !Paused();
    if (two_player) {
        const bool stamped = index >= 0 && index < TRACK_OBJECT_DRAW_STAMPS;
        if (stamped && TrackObjVisibleFrame[index] == ModeFrame) turn = false;
        if (stamped) TrackObjVisibleFrame[index] = ModeFrame;
    }
    // Adding 4096 - 32 under the mask turns odd-numbered objects backwards. A full turn takes 128
    // steps.
    if (turn) s->variant = (s->variant + ((index & 1) ? 4096 - BEAM_TURN : BEAM_TURN)) & 0xFFF;
    const int32_t a = s->variant;
    int32_t b = Flicker(brightness);

    const ViewPosition &c = view_record.position;
    // The differences are taken in 64 bits, because two far apart 32-bit positions could overflow.
    const int32_t dx = (int32_t)(((int64_t)s->x - c.x) >> 4), dz = (int32_t)(((int64_t)s->z - c.z) >> 4);
    int64_t sum = ((int64_t)dx * dx + (int64_t)dz * dz) >> 12;
    // Without this cap the cast could make a very large distance negative.
    if (sum > INT32_MAX) sum = INT32_MAX;
    const int32_t d2 = cordic_sqrt((int32_t)sum);

    // Up to this distance the beam is built in the object's own axes; beyond it a single triangle
    // in world units / 8 is drawn instead.
    if (d2 <= BEAM_MIDDLE_LAST) {
        const SVECTOR lamp = V(0, 20, 50);
        const int32_t sway = ((((3 * (d2 - 500)) >> 2) + 900) * rsin(a)) >> 12;
        const SVECTOR f0 = V(0, -1000 - d2, sway - 400), f1 = V(0, -1000 - d2, sway + (d2 - 500) / 7);
        ObjectFrame(index, s, mode);
        if (d2 > BEAM_NEAR_LAST) {
            const LightTriangle one = {{lamp, f0, f1}, {Rgb(b, 4 * b / 3, 4 * b / 3), 0, 0}};
            light_triangles(&one, 1, 0);
        } else {
            // Close up, a third foot point gives the beam volume as three sheets. They overlap and
            // their light adds up, so each gets about half the brightness. The offset shrinks with
            // distance, from 200 at d2 500 to 172 at 899.
            const int32_t u = 200 - (d2 - 500) / 14;
            const SVECTOR f2 = V(-(17 * u / 10), -1000 - d2, sway - 400 + u);
            const uint32_t lit = Rgb(b >> 1, 2 * b / 3, 2 * b / 3);
            const LightTriangle three[3] = {
                {{lamp, f0, f1}, {lit, 0, 0}}, {{lamp, f0, f2}, {lit, 0, 0}}, {{lamp, f1, f2}, {lit, 0, 0}}};
            light_triangles(three, 3, 0);
        }
        return;
    }
    // The fade starts without a jump, since at 5800 the factor is 500 / 500. At 6300 it has fallen
    // to a half.
    if (d2 > BEAM_FADE_FROM) b = b * 500 / (d2 - 5300);
    const SVECTOR o = V(s->x >> 3, s->y >> 3, s->z >> 3);
    const int32_t reach = -350 - (d2 >> 1), swing = (3000 * rsin(a)) >> 12;
    // The two feet stay 400 apart while the swing moves them together from side to side.
    const LightTriangle far = {{o, Plus(o, 0, reach, (swing - 400) >> 1), Plus(o, 0, reach, (swing + 400) >> 1)},
                               {Rgb(b, 4 * b / 3, 4 * b / 3), 0, 0}};
    CameraFrame(index, mode);
    light_triangles(&far, 1, LIGHT_MODE_FAR);
}

} // extern "C"
