// The game's frame loop run headless for tests (see the header).
#include "game_harness.h"

#include <stdlib.h>
#include <string.h>

#include "frontend/disc_check.h"
#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/game_globals.h"
#include "nubo/kernel.h"
#include "nubo/vram_shadow.h"

namespace kvgame {

namespace {
// The card names as the European release has them, kept before the first switch.
char g_european_names[GAME_CARD_NAME_COUNT][GAME_CARD_NAME_SIZE];
bool g_names_kept;
} // namespace

void SetRelease(int32_t region, int32_t hz60) {
    if (!g_names_kept) {
        memcpy(g_european_names, game_card_names, sizeof g_european_names);
        g_names_kept = true;
    }
    memcpy(game_card_names, g_european_names, sizeof g_european_names);
    region_id = region == 1 ? 1 : 0;
    region_record = region_row(region_id);
    video_60hz = hz60 ? 1 : 0;
    region_card_names();
    Nubo_GpuSetPalHeightNtsc(video_60hz && region_id != 1 ? 1 : 0);
}

void SeedRandom(uint32_t seed) { psx_srand(seed); }

void Start() {
    if (!region_record) SetRelease(0, 0);
    main_loop_start();
}

void Frames(int n) {
    for (int i = 0; i < n; ++i) main_loop_frame();
}

int32_t Fields() { return VSync(-1); }

} // namespace kvgame
