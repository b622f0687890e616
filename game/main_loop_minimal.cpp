// Stand-in for the game's frame loop until the game's core lands: the loop's
// skeleton with no jobs. It says once what start-up settled, runs the
// start-up calls and, every frame, the SDK calls of the real loop in the same
// order: clear the ordering tables, wait for drawing, pace on VSync, put the
// environments and draw the tables.
#include <string.h>

#include "game/game.h"
#include "nubo/nubo_log.h"
#include "nubo/vram_shadow.h"
#include "game/game_globals.h"
#include "nubo/kernel.h"
#include "nubo/pgxp.h"
#include "sdk/libgpu.h"

namespace {

constexpr int kOtEntries = 704;
constexpr int kMenuLineThreshold = 128;

struct draw_buffer {
    DRAWENV draw;
    DISPENV disp;
    P_TAG ot[2][kOtEntries];
};

draw_buffer g_buffers[2];

void SetUpBuffers() {
    const int height = region_record ? region_record->picture_height : 256;
    for (int i = 0; i < 2; ++i) {
        memset(&g_buffers[i], 0, sizeof g_buffers[i]);
        // Each buffer draws into its own half of VRAM and shows the other one.
        SetDefDrawEnv(&g_buffers[i].draw, 0, i * 256, 320, height);
        SetDefDispEnv(&g_buffers[i].disp, 0, (i ^ 1) * 256, 320, height);
        g_buffers[i].draw.isbg = 1;
    }
}

} // namespace

extern "C" void total_init(void) {
    ResetGraph(0);
    SetGraphDebug(0);
    SetDispMask(0);
}

extern "C" void main_loop(void) {
    log_printf("korvane-pc: frame loop stand-in: region %d, %d Hz, picture height %d, PAL height at NTSC %d\n",
               (int)region_id, video_60hz ? 60 : 50, region_record ? (int)region_record->picture_height : 0,
               (int)Nubo_GpuGetPalHeightNtsc());
    if (region_id != 1) SetVideoMode(video_60hz ? 0 : 1);
    ResetCallback();
    total_init();
    SetDispMask(0);
    Nubo_PgxpSetStoreOutputs(1);
    Nubo_PgxpSetNclipOverride(1);
    Nubo_PgxpSetIntplPrecision(1);
    SetUpBuffers();
    int side = 0;
    for (;;) {
        draw_buffer &b = g_buffers[side];
        Nubo_PgxpBeginFrame();
        ClearOTagR(b.ot[0], kOtEntries);
        ClearOTagR(b.ot[1], kOtEntries);
        DrawSync(0);
        while (VSync(1) < kMenuLineThreshold) {
        }
        VSync(0);
        PutDispEnv(&b.disp);
        PutDrawEnv(&b.draw);
        SetDispMask(1);
        DrawOTag(&b.ot[0][kOtEntries - 1]);
        side ^= 1;
    }
}
