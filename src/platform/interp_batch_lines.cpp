// Lines under 60 Hz interpolation, the line drawing's side: a tracked line
// or polyline is found by its packet, paired with its previous-frame self
// through its record and given a line record (an outline, see
// frame_interp_lines.cpp) whose quads the midpoint drawing moves; a line
// placed by its own motion is drawn at its extrapolated place without one.
// In a file of its own so that only programs with the GPU draw batch link it.
#include <math.h>
#include <string.h>

#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu_draw.h"

static const float kLineReach = 160.0f; // pixels a line's vertex may move and pair

enum {
    FLAG_MIDPOINT_ONLY = 2,          // the line is placed by its own motion
    FLAG_FRAME_ONLY = 4,             // no copy of an unpaired line
    FLAG_NO_VISIBLE_PREDECESSOR = 8, // with the first: no pairing
};

// --- looking a line up and pairing it ----------------------------------------------

// The live tagged record the packet leads to (queue, then this frame's
// tags, then addresses), or -1; its entry's flags.
static int32_t LineRecord(uint64_t key, int32_t *flags) {
    *flags = 0;
    const InterpAddrEntry *e = InterpIdentityEntry(key);
    if (!e || !InterpEntryLive(e->slot, e->serial) || !g_interp_pairs[e->slot].tagged) return -1;
    *flags = e->flags;
    return (int32_t)e->slot;
}

// Whether the line's sample points (its vertices and the middles of its
// segments) stand on cells that this frame's ghosts cover: a point counts
// when a cell of the 3 x 3 block around its cell carries the frame's mark;
// three times the points at most four times the covered ones.
static bool LineCoveredByGhosts(const int32_t *x, const int32_t *y, uint32_t n) {
    uint16_t mark = (uint16_t)(g_interp.frame_number & 0xFFFF);
    if (mark == 0) mark = 1;
    InterpDrawArea area = {};
    InterpGpuDrawArea(&area);
    uint32_t points = 0, covered = 0;
    for (uint32_t k = 0; k < 2 * n - 1; ++k) {
        const uint32_t i = k / 2;
        const double px = k & 1 ? (x[i] + x[i + 1]) * 0.5 : x[i], py = k & 1 ? (y[i] + y[i + 1]) * 0.5 : y[i];
        const int32_t cx = (int32_t)floor((px + area.offset_x - area.left) / 8.0);
        const int32_t cy = (int32_t)floor((py + area.offset_y - area.top) / 8.0);
        points++;
        bool hit = false;
        for (int32_t row = cy - 1; row <= cy + 1 && !hit; ++row)
            for (int32_t col = cx - 1; col <= cx + 1 && !hit; ++col)
                hit = row >= 0 && row < INTERP_COVER_ROWS && col >= 0 && col < INTERP_COVER_COLUMNS &&
                      g_interp_coverage[row][col] == mark;
        if (hit) covered++;
    }
    return 3 * points <= 4 * covered;
}

static int32_t Whole(float v) {
    const float f = floorf(v);
    return f < -32768.0f ? -32768 : f > 32767.0f ? 32767 : (int32_t)f;
}

void InterpLineBegin(const int32_t *x, const int32_t *y, uint32_t n, InterpLinePlan *plan) {
    *plan = InterpLinePlan{};
    plan->state = 3;
    plan->draw = true;
    if (!InterpIsActive() || n < 2 || n > INTERP_MAX_VERTICES) return;
    int32_t f = 0;
    const int32_t slot = LineRecord((uint64_t)(uintptr_t)g_current_packet, &f);
    if (slot < 0) return;
    InterpRecord &r = g_interp_pairs[slot];
    const uint32_t cur = g_interp.frame_number;
    g_interp.tracked_primitives++;

    const uint32_t key = n + INTERP_LINE_KEY;
    const bool drawn_last = r.last_frame != 0 && (uint64_t)r.last_frame + 1 == cur;
    const bool same_key = r.vertex_count == key;
    bool within = true;
    for (uint32_t i = 0; i < n; ++i)
        within = within && fabsf((float)x[i] - r.position[i].x) <= kLineReach &&
                 fabsf((float)y[i] - r.position[i].y) <= kLineReach;
    const bool paired = drawn_last && same_key && within;

    enum { RECORD_NONE, RECORD_AVERAGE, RECORD_CURRENT } record = RECORD_NONE;
    if (!(f & FLAG_MIDPOINT_ONLY)) {
        if (paired)
            record = RECORD_AVERAGE;
        else if ((drawn_last || !InterpGhostsOn() || g_interp.ghost_cut || !LineCoveredByGhosts(x, y, n)) &&
                 !(f & FLAG_FRAME_ONLY))
            record = RECORD_CURRENT;
    } else if (paired && !r.hidden && !(f & FLAG_NO_VISIBLE_PREDECESSOR)) {
        record = RECORD_AVERAGE;
    } else if (drawn_last && same_key) {
        // Its own motion: half the motion measured at its last draw on from
        // its last positions (no motion when none was measured then).
        const bool measured = r.motion_frame != 0 && r.motion_frame == r.last_frame;
        plan->moved = true;
        for (uint32_t i = 0; i < n; ++i) {
            const float mx = measured ? r.motion[i].dx : 0.0f, my = measured ? r.motion[i].dy : 0.0f;
            plan->x[i] = Whole(r.position[i].x + mx * 0.5f + 0.5f);
            plan->y[i] = Whole(r.position[i].y + my * 0.5f + 0.5f);
        }
    }

    if ((f & FLAG_MIDPOINT_ONLY) && (f & FLAG_FRAME_ONLY))
        plan->draw = false;
    else if (f & FLAG_MIDPOINT_ONLY)
        plan->state = 2;
    else if (f & FLAG_FRAME_ONLY)
        plan->state = 1;

    if (record != RECORD_NONE && plan->draw) {
        plan->quads = true;
        plan->kind = record == RECORD_CURRENT ? 1 : 0;
        plan->count = n;
        for (uint32_t i = 0; i < n; ++i) {
            const InterpXY now = {(float)x[i], (float)y[i]};
            const InterpXY before = {r.position[i].x, r.position[i].y};
            plan->real[i] = now;
            plan->position[i] = record == RECORD_CURRENT ? now : before;
            plan->midpoint[i] =
                record == RECORD_CURRENT ? now : InterpXY{(now.x + before.x) * 0.5f, (now.y + before.y) * 0.5f};
        }
    }

    // The record for the next frame.
    if (paired) {
        for (uint32_t i = 0; i < n; ++i)
            r.motion[i] = InterpMotion{(float)x[i] - r.position[i].x, (float)y[i] - r.position[i].y};
        r.motion_frame = cur;
    } else {
        r.motion_frame = 0;
    }
    for (uint32_t i = 0; i < n; ++i) {
        r.position[i] = InterpPoint{(float)x[i], (float)y[i], 1.0f};
        r.depth[i] = 0.0f;
    }
    r.last_frame = cur;
    r.vertex_count = key;
    r.midpoint_valid = 0;
    r.hidden = (f & FLAG_MIDPOINT_ONLY) ? 1 : 0;
}

bool InterpLineOpen(const InterpLinePlan *plan) {
    InterpLineList &l = g_interp_lines;
    l.building = -1;
    if (l.count >= INTERP_LINE_RECORDS) {
        InterpEvict(INTERP_TABLE_LINES);
        return false;
    }
    InterpOutline &o = l.lines[l.count];
    o = InterpOutline{};
    o.first_vertex = g_interp.committed + g_batch.vertex_count;
    o.end_vertex = o.first_vertex;
    o.kind = plan->kind;
    o.point_count = (uint8_t)plan->count;
    o.key_x = (int16_t)g_draw.offset_x;
    o.key_y = (int16_t)g_draw.offset_y;
    memcpy(o.position, plan->position, sizeof o.position);
    memcpy(o.midpoint, plan->midpoint, sizeof o.midpoint);
    memcpy(o.real, plan->real, sizeof o.real);
    l.building = (int32_t)l.count;
    return true;
}

void InterpLineEnd(void) {
    InterpLineList &l = g_interp_lines;
    if (l.building >= 0 && (uint32_t)l.building == l.count && l.count < INTERP_LINE_RECORDS) {
        l.lines[l.count].end_vertex = g_interp.committed + g_batch.vertex_count;
        l.count++;
    }
    l.building = -1;
}
