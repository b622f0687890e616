// The movie module's movie player: its jobs (open, one frame per game frame,
// stop) over the CD library's streaming ring and the movie decoding library.
// Its words live in the module's record (movie_state.cpp).
#include "game/modes/movie_playback/movie_playback.h"

#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/modes/mode_common.h"
#include "game/modes/modes.h"
#include "game/race/controls.h"
#include "game/race/small_routines.h"
#include "game/sound/sound.h"
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"
#include "sdk/libcd.h"
#include "sdk/libpress.h"
#include "sdk/libsnd.h"

namespace {

constexpr uint16_t kMainMenuJob = 0x0103;
constexpr uint16_t kPlayJob = 0x0204;
constexpr uint64_t kDecodeBaseNs = 1320000;  // emulated CPU time of one frame's bitstream decode
constexpr uint64_t kDecodePerWordNs = 2550;  // and per run-level word
constexpr uint64_t kPollNs = 470;            // one poll of the frame-done flag
constexpr int32_t kFrameWidth = 320, kFrameHeight = 240;
constexpr int32_t kMinSide = 16;             // frames are whole macroblocks
constexpr int16_t kSliceWidth = 24;         // 16 pixels of 24-bit colour in 16-bit VRAM units
constexpr uint8_t kStreamSpeedMode = 0x80;   // double speed
constexpr int32_t kStreamReadMode = 0x1E0;   // streaming, double speed, XA sound, sector size
constexpr int32_t kStreamStartVSyncs = 3;
// After a start the drive needs up to its longest seek (just under a
// second across a whole disc, with the motor on) and a frame's sectors
// before a frame is in the ring: a wait for a frame lasts that long before
// the stream counts as stalled. One restart in a row that brings no frame
// ends the movie.
constexpr uint64_t kStreamWaitUs = 1200000;
constexpr int32_t kRestarts = 1;
constexpr int32_t kSectorsPerFrameJapan = 5, kSectorsPerFrame = 6;
constexpr uint32_t kLeadFrames = 20;

MovieStream &M = movie_playback_state.movie;

uint16_t Le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t *p) { return (uint32_t)(p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24); }

bool ShowableSize(int32_t width, int32_t height) {
    return width >= kMinSide && width <= kFrameWidth && width % kMinSide == 0 && height >= kMinSide &&
           height <= kFrameHeight && height % kMinSide == 0;
}

void SetCdVolume(int32_t level) { SsSetSerialVol(SS_SERIAL_CD, (int16_t)level, (int16_t)level); }

void Stop() {
    SetCdVolume(0);
    M.phase = MOVIE_PHASE_STOP;
}

// Seeks to the stream position and starts streaming into the ring; 0 when
// the drive refused.
int32_t StartStream() {
    for (int32_t attempt = 0; attempt < MOVIE_TRIES; ++attempt) {
        int32_t tries = 0;
        while (CdControl(CdlSetloc, (const uint8_t *)&M.position, nullptr) != 1)
            if (++tries >= MOVIE_TRIES) return 0;
        tries = 0;
        while (CdControl(CdlSetmode, &kStreamSpeedMode, nullptr) != 1)
            if (++tries >= MOVIE_TRIES) return 0;
        VSync(kStreamStartVSyncs);
        if (CdRead2(kStreamReadMode) == 1) return 1;
    }
    return 0;
}

// Takes the next frame and decodes its bitstream into the other buffer:
// 1 decoded, 0 none came, -1 refused (the movie ends). Tries up to 2,000
// times, for at most `wait_us` of emulated time (at least once).
int32_t FetchFrame(uint64_t wait_us) {
    MovieWork *w = M.work;
    uint32_t *body = nullptr, *header = nullptr;
    const uint64_t start = Nubo_KernelNowUs();
    int32_t got = 0;
    for (int32_t tries = 0; tries < MOVIE_TRIES; ++tries) {
        got = movie_get_frame(&body, &header);
        if (got != 0 || Nubo_KernelNowUs() - start >= wait_us) break;
    }
    if (got != 1) return got;
    // The frame's sectors lie one after the other in the ring; never read
    // past its end whatever the header says.
    const uint8_t *ring_end = (const uint8_t *)w->ring + MOVIE_RING_SLOTS * (MOVIE_SLOT_HEADER + MOVIE_SECTOR_BODY);
    size_t bytes = (size_t)Le16((const uint8_t *)header + 6) * MOVIE_SECTOR_BODY;
    const size_t room = (size_t)(ring_end - (const uint8_t *)body);
    if (bytes > room) bytes = room;
    w->bitstream_index ^= 1;
    uint32_t *out = w->bitstream[w->bitstream_index];
    DecDCTvlcBounded(body, bytes, out, MOVIE_BITSTREAM_BYTES / 2);
    Nubo_ChargeNanoseconds(kDecodeBaseNs + kDecodePerWordNs * DecDCTBufSize(body));
    StFreeRing(body);
    return 1;
}

// Frame rectangle i: the frame centred vertically in the display area of
// half i of the frame record (240 lines in the Japanese release, else 256).
void CentreFrames(MovieWork *w, int32_t width, int32_t height) {
    const int32_t span = region_id == 1 ? 240 : 256;
    for (int32_t i = 0; i < 2; ++i) {
        w->frame_rect[i].x = 0;
        w->frame_rect[i].y = (int16_t)((span - height) / 2 + draw_buffer[i].disp_env.disp.y);
        w->frame_rect[i].w = (int16_t)(width * 3 / 2);
        w->frame_rect[i].h = (int16_t)height;
    }
}

// The callback's work at the end of a frame, done by hand when the decoder
// never signalled it.
void ForceFlip(MovieWork *w) {
    Nubo_KernelLock();
    if (!__atomic_load_n(&w->frame_done, __ATOMIC_ACQUIRE)) {
        const int32_t shown = w->display_index ^ 1;
        __atomic_store_n(&w->display_index, shown, __ATOMIC_RELEASE);
        w->slice_rect.x = w->frame_rect[shown].x;
        w->slice_rect.y = w->frame_rect[shown].y;
    }
    Nubo_KernelUnlock();
}

} // namespace

extern "C" {

int32_t movie_get_frame(uint32_t **body, uint32_t **header) {
    MovieWork *w = M.work;
    int32_t tries = 0;
    while (StGetNext(body, header) != 0)
        if (++tries >= MOVIE_TRIES) return 0;
    const uint8_t *h = (const uint8_t *)*header;
    const uint32_t frame = Le32(h + 8);
    const int32_t width = Le16(h + 16), height = Le16(h + 18);
    if (frame >= M.frame_count || M.frames_shown >= M.frame_count_twice) M.end = 1;
    // A size that the slice buffers cannot hold, or a frame that decodes to
    // more words than its buffer takes, ends the movie here.
    if (!ShowableSize(width, height) || DecDCTBufSize(*body) > MOVIE_MAX_WORDS) {
        // The stream puts the sector's position after its header words.
        CdlLOC at;
        memcpy(&at, h + 28, sizeof at);
        NUBO_LOGW("the movie stream \\Q9.STR;1 is damaged: frame %u at sector %d of the file (%d x %d pixels, "
                  "%u words) cannot be shown; the movie ends",
                  (unsigned)frame, CdPosToInt(&at) - xa_index[0].base, (int)width, (int)height,
                  (unsigned)DecDCTBufSize(*body));
        M.end = 1;
        StFreeRing(*body);
        return -1;
    }
    if (width != w->width || height != w->height) {
        const int32_t japan = region_id == 1;
        Nubo_KernelLock();
        w->width = width;
        w->height = height;
        RECT area = {0, 0, (int16_t)(width * 3 / 2), (int16_t)(japan ? 480 : 512)};
        ClearImage(&area, 0, 0, 0);
        CentreFrames(w, width, height);
        for (DrawBuffer &b : draw_buffer) {
            b.disp_env.disp.w = (int16_t)width;
            b.disp_env.disp.h = (int16_t)height;
        }
        w->slice_rect.h = (int16_t)height;
        Nubo_KernelUnlock();
    }
    return 1;
}

void movie_out_callback(int32_t) {
    MovieWork *w = M.work;
    if (!w) return;
    Nubo_KernelLock();
    const int32_t k = __atomic_load_n(&w->slice_index, __ATOMIC_ACQUIRE);
    RECT done = w->slice_rect;
    __atomic_store_n(&w->slice_index, 1 - k, __ATOMIC_RELEASE);
    w->slice_rect.x = (int16_t)(w->slice_rect.x + w->slice_rect.w);
    const RECT &frame = w->frame_rect[w->display_index];
    if (w->slice_rect.x < frame.x + frame.w) {
        DecDCTout(w->slice[1 - k], w->slice_rect.w * w->slice_rect.h / 2);
    } else {
        const int32_t next = w->display_index ^ 1;
        __atomic_store_n(&w->display_index, next, __ATOMIC_RELEASE);
        w->slice_rect.x = w->frame_rect[next].x;
        w->slice_rect.y = w->frame_rect[next].y;
        __atomic_store_n(&w->frame_done, 1, __ATOMIC_RELEASE);
    }
    Nubo_KernelUnlock();
    LoadImage(&done, w->slice[k]);
}

void movie_job_start(void) {
    const XaIndexRow &row = xa_index[0];
    if (M.movie_number < 0 || M.movie_number > 1 || !row.table) {
        // Nothing to play: straight on to the main menu.
        enter_job(kMainMenuJob);
        return;
    }
    SetDispMask(0);
    setup_screen_env(0, 0, 0, 5);

    uint8_t *start = (uint8_t *)(((uintptr_t)cd_read_ptr + 7) & ~(uintptr_t)7);
    work_room(start, sizeof(MovieWork) + MOVIE_AREA_BYTES, "the movie player's work area");
    M.work = (MovieWork *)start;
    memset(M.work, 0, sizeof *M.work);
    cd_read_ptr = start + sizeof(MovieWork);
    ResetGraph(3);
    CdSync(0, nullptr);
    CdControl(CdlPause, nullptr, nullptr);

    M.phase = MOVIE_PHASE_OPEN;
    M.end = 0;
    const XaTrackEntry &entry = row.table[MOVIE_XA_ENTRY + M.movie_number];
    CdIntToPos((int)(entry.where & 0x0FFFFFFFu) + row.base, &M.position);
    M.start_position = M.position;
    const uint32_t per_frame = region_id == 1 ? kSectorsPerFrameJapan : kSectorsPerFrame;
    const uint32_t frames = entry.length / per_frame;
    // A stream shorter than its lead-in has no frames to wait for.
    M.frame_count = frames > kLeadFrames ? frames - kLeadFrames : 0;
    M.frame_count_twice = M.frame_count * 2;
    M.frames_shown = 0;
    enter_job(kPlayJob);
}

void movie_open(void) {
    MovieWork *w = M.work;
    SetDispMask(0);
    w->width = kFrameWidth;
    w->height = kFrameHeight;
    SsSetSerialAttr(SS_SERIAL_CD, SS_SERIAL_MIX, 1);
    const int32_t volume = game_options.music_volume > 16 ? 16 : game_options.music_volume;
    SetCdVolume(volume * 127 >> 4);
    vsync_target = VSYNC_TARGET_MENU;

    uint8_t *area = (uint8_t *)w + sizeof(MovieWork);
    w->bitstream[0] = (uint32_t *)area;
    w->bitstream[1] = (uint32_t *)(area + MOVIE_BITSTREAM1_OFFSET);
    w->slice[0] = (uint32_t *)(area + MOVIE_SLICE0_OFFSET);
    w->slice[1] = (uint32_t *)(area + MOVIE_SLICE1_OFFSET);
    w->ring = (uint32_t *)(area + MOVIE_RING_OFFSET);
    w->bitstream_index = 0;
    w->slice_index = 0;
    w->frame_done = 0;
    // Each frame rectangle is centred in the area that its half of the frame
    // record shows, and the first slice goes to the one not on screen, so
    // that every frame is shown by the flip after its last slice.
    w->display_index = 1 - (int32_t)frame_half;
    CentreFrames(w, kFrameWidth, kFrameHeight);
    w->slice_rect = {w->frame_rect[w->display_index].x, w->frame_rect[w->display_index].y, kSliceWidth,
                     (int16_t)kFrameHeight};

    DecDCTReset(0);
    DecDCToutCallback(movie_out_callback);
    StSetRing(w->ring, MOVIE_RING_SLOTS);
    StSetStream(1, 1, 0xFFFFFFFFu, nullptr, nullptr);

    for (int32_t restarts = 0;; ++restarts) {
        // Before the first start only what is already in the ring.
        const int32_t got = FetchFrame(restarts == 0 ? 0 : kStreamWaitUs);
        if (got == 1) break;
        if (got < 0 || restarts == kRestarts) {
            // The first frame cannot be shown, or the stream never starts.
            Stop();
            return;
        }
        StartStream();
    }
    // The first frame goes to the corner of its rectangle, re-centred or not.
    w->slice_rect.x = w->frame_rect[w->display_index].x;
    w->slice_rect.y = w->frame_rect[w->display_index].y;
    M.phase = MOVIE_PHASE_PLAY;
    M.frames_shown = 0;
    ModeFrame = 0;
    VSync(0);
}

void strNext(void) {
    MovieWork *w = M.work;
    if (ModeFrame++ == 3) SetDispMask(1);
    DecDCTin(w->bitstream[w->bitstream_index], DECDCT_MODE_24BIT | DECDCT_MODE_BIT15);
    DecDCTout(w->slice[__atomic_load_n(&w->slice_index, __ATOMIC_ACQUIRE)], w->slice_rect.w * w->slice_rect.h / 2);

    // The next frame is fetched while this one decodes. A stream that
    // stalls is started again from where it stopped, a bounded number of
    // times: a drive that never delivers again ends the movie.
    for (int32_t restarts = 0;; ++restarts) {
        const int32_t fetched = FetchFrame(kStreamWaitUs);
        if (fetched != 0) break;
        const int32_t back = StGetBackloc(&M.position);
        dbg_printf("time out in strNext() %d\n", (int)back);
        if ((uint32_t)back >= M.frame_count || restarts == kRestarts) {
            M.end = 1;
            break;
        }
        if (back == 0) M.position = M.start_position;
        StartStream();
    }

    // The slices go out while the decoder works; a decoder error means the
    // rest of them never come.
    bool done = false;
    for (int32_t poll = 0; poll < MOVIE_WAIT_POLLS; ++poll) {
        if (__atomic_load_n(&w->frame_done, __ATOMIC_ACQUIRE)) {
            done = true;
            break;
        }
        if (DecDCTinSync(0) != 0) break;
        Nubo_ChargeNanoseconds(kPollNs);
    }
    if (!done) ForceFlip(w);
    __atomic_store_n(&w->frame_done, 0, __ATOMIC_RELEASE);
    DrawSync(0);
    DecDCTReset(1);

    // The end flag stops the movie: the frame whose fetch set it is not
    // shown.
    if (M.end) Stop();
    if (pad_records[0].pressed & PAD_START) Stop();
}

void movie_job_play(void) {
    if (!M.work) M.phase = MOVIE_PHASE_STOP; // entered without job 2.3
    switch (M.phase) {
    case MOVIE_PHASE_OPEN:
        movie_open();
        break;
    case MOVIE_PHASE_PLAY:
        strNext();
        break;
    default:
        DecDCToutCallback(nullptr);
        StUnSetRing();
        CdControlB(CdlPause, nullptr, nullptr);
        enter_job(kMainMenuJob);
        break;
    }
}

} // extern "C"
