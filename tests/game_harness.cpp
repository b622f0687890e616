// The game's frame loop run headless for tests (see the header).
#include "game_harness.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frontend/disc_check.h"
#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/game_globals.h"
#include "game_data.h"
#include "nubo/cdimage.h"
#include "nubo/kernel.h"
#include "nubo/nubo_path.h"
#include "nubo/vram_shadow.h"
#include "sdk/libcd.h"
#include "test_util.h"

namespace kvgame {

namespace {
// The card names as the European release has them, kept before the first switch.
char g_european_names[GAME_CARD_NAME_COUNT][GAME_CARD_NAME_SIZE];
bool g_names_kept;

std::string g_disc;     // the test's disc; empty: the default
std::string g_in_drive; // the disc opened last
std::string g_default[2];

// The default discs are written once per run of a test program: their paths
// go into the environment, so that the processes a death test starts (the
// same program run again) take the discs their parent wrote rather than
// generating the whole game data again.
const char *const kDefaultDiscVariable[2] = {"KV_TEST_DEFAULT_DISC_EUROPE", "KV_TEST_DEFAULT_DISC_JAPAN"};

std::string DefaultDisc(int32_t release) {
    if (!g_default[release].empty()) return g_default[release];
    const char *inherited = getenv(kDefaultDiscVariable[release]);
    FILE *f = inherited && *inherited ? fopen(inherited, "rb") : nullptr;
    if (f) {
        fclose(f);
        g_default[release] = inherited;
        return g_default[release];
    }
    static kvtest::TempDir dir("kv-game-data");
    g_default[release] = kvdata::WriteGameDataDisc(dir.path, kvdata::DefaultGameData(release),
                                                   release == kvdata::JAPAN ? "japan" : "europe");
    setenv(kDefaultDiscVariable[release], g_default[release].c_str(), 1);
    return g_default[release];
}

// Opens the disc when it is not the one in the drive (or always, when
// forced: a test may write a disc again under the same name). The CD library
// reads a volume's directory once; a disc that follows another is read again.
void PutDiscInDrive(bool force = false) {
    const std::string cue = g_disc.empty() ? DefaultDisc(region_id == 1 ? kvdata::JAPAN : kvdata::EUROPE) : g_disc;
    if (cue == g_in_drive && !force) return;
    if (Nubo_CdOpenImage(cue.c_str()) != 0) {
        fprintf(stderr, "game harness: cannot open %s: %s\n", cue.c_str(), Nubo_CdImageFailure());
        abort();
    }
    if (!g_in_drive.empty()) {
        CdInit();
        CD_newmedia();
    }
    g_in_drive = cue;
}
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
    PutDiscInDrive();
}

void SeedRandom(uint32_t seed) { psx_srand(seed); }

void UseDisc(const std::string &cue) {
    g_disc = cue;
    PutDiscInDrive(!cue.empty());
}

std::string CurrentDisc() { return g_in_drive; }

void StartAtTitle() {
    if (!region_record) SetRelease(0, 0);
    // The memory cards are folders of the run's own, never the working
    // directory's (a test that wants other cards sets its folder first).
    static kvtest::TempDir cards("kv-game-cards");
    if (!memcard_base_folder()[0]) memcard_folder_setup(cards.path.c_str());
    PutDiscInDrive();
    main_loop_start();
}

void Start() {
    StartAtTitle();
    job_mode = 1;
    job_state = 32;
    job_arg = 0;
}

void Frames(int n) {
    for (int i = 0; i < n; ++i) main_loop_frame();
}

void FreshTables() {
    ClearOTagR(cur_frame->ot[0], OT_ENTRIES);
    ClearOTagR(cur_frame->ot[1], OT_ENTRIES);
    prim_cursor = cur_frame->prim_area;
}

int32_t Fields() { return VSync(-1); }

std::vector<int32_t> RunStep(const std::function<int32_t()> &step, int limit) {
    std::vector<int32_t> answers;
    for (int i = 0; i < limit; ++i) {
        const int32_t r = step();
        answers.push_back(r);
        if (r != 0) break;
        Frames(1);
    }
    return answers;
}

} // namespace kvgame
