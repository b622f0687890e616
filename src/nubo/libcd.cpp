// The console SDK's CD library over the drive model.
//
// The CdRead state and the streaming ring are shared between the game's
// thread and wherever the drive delivers sectors; the delivery holds the
// kernel lock, and the game-thread entry points take it around their use of
// that state (never across a wait).
#include "sdk/libcd.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "nubo/cdaudio.h"
#include "nubo/kernel.h"
#include "nubo/nubo_spu.h"

namespace {

// Directory taken from the disc's path table. The number is its position counted from 1, and a
// parent of 0 marks the end of the used entries.
struct CdDirEntry {
    int32_t number;
    int32_t parent; // -1: an entry whose name does not fit (never matched)
    int32_t extent;
    char name[32];
};

// Holds the directories of one disc and the files of one directory. The sector buffer is shared by
// every read made here, so a value needed later must be taken out before the next read.
struct IsoCache {
    uint8_t sector[CD_DATA_SECTOR_SIZE];
    CdDirEntry dirs[128];
    CdlFILE files[64];
    int32_t cached_dir;
    // Drive media counter at the last successful volume read; it starts at -1, which differs from
    // the counter until a volume has been read.
    int32_t media_seen;
};

struct ReadState {
    int32_t total;
    // Sectors still to come. 0 means complete and a negative value means failed, which makes the
    // next check restart the read.
    int32_t remaining;
    uint8_t *start;
    uint8_t *cursor;
    int32_t words;
    uint8_t mode;
    // Absolute number of the next sector, compared with the position in the sector header to catch
    // a skipped one.
    int32_t expected;
    // The whole read is timed from start_vsync, limit 1200 vertical blanks. last_vsync moves with
    // each delivery and shows a stall after 60.
    int32_t start_vsync;
    int32_t last_vsync;
    CdlCB saved_sync, saved_ready;
    NuboDmaCallback saved_data;
    CdlCB read_callback;
    // Bit 0 selects the data-callback mode, where ReadDataDone counts sectors and ReadReady does
    // not copy them.
    int32_t flags;
    uint8_t *last_result;
};

// The ring is one block: 32-byte headers for all slots, then a 2016-byte body for each. The first
// 16 bits of a header are the slot state: 0 free, 1 wrap mark, 2 start of a finished frame, 3
// filled, 4 handed to the reader. A frame occupies neighbouring slots and only its first one goes
// through 2 and 4.
struct StreamState {
    uint8_t *ring;
    int32_t slots;
    int32_t mask_on;
    uint32_t first_frame, last_frame;
    void (*ready)(void);
    void (*end)(void);
    uint32_t mode_bit;
    int32_t collecting;
    uint32_t frame;
    int32_t first_slot, collected, expected;
    int32_t read_index, write_index, next_write;
    uint32_t last_frame_number;
    CdlLOC last_frame_pos;
    int32_t frames_done;
    int32_t no_position;
};

IsoCache g_iso = {{}, {}, {}, 0, -1};
ReadState g_read;
StreamState g_st;
int32_t g_debug;

const char *const kComNames[32] = {
    "CdlSync",    "CdlNop",     "CdlSetloc", "CdlPlay",  "CdlForward", "CdlBackward", "CdlReadN",     "CdlStandby",
    "CdlStop",    "CdlPause",   "CdlReset",  "CdlMute",  "CdlDemute",  "CdlSetfilter", "CdlSetmode",  "CdlGetparam",
    "CdlGetlocL", "CdlGetlocP", "?",         "CdlGetTN", "CdlGetTD",   "CdlSeekL",     "CdlSeekP",    "?",
    "?",          "?",          "?",         "CdlReadS", "?",          "?",            "?",           "?",
};
const char *const kIntNames[7] = {"NoIntr", "DataReady", "Complete", "Acknowledge", "DataEnd", "DiskError", "?"};

// The CdRead messages go to the standard output as lines of their own.
void Line(const char *text) {
    fputs(text, stdout);
    fputc('\n', stdout);
    fflush(stdout);
}
void Text(const char *text) {
    fputs(text, stdout);
    fflush(stdout);
}

// Commands whose parameter is a disc position. Control sends that position with CdlSetloc before
// the command itself.
bool Positional(uint8_t com) {
    return com == CdlPlay || com == CdlReadN || com == CdlSeekL || com == CdlSeekP || com == CdlReadS;
}

// Sends a command, trying up to four times, and returns 1 once the drive model accepts it. The
// helper commands run without the sync callback, so the game does not get their completions as if
// they were its own. CdlNop skips these helpers.
int32_t Control(uint8_t com, const uint8_t *param, uint8_t *result, bool no_wait) {
    // The callback can only be read by replacing it, so it is swapped out and put straight back.
    const CdlCB saved = cd_set_sync_callback(nullptr);
    cd_set_sync_callback(saved);
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (com == CdlNop) {
            if (CD_command(CdlNop, param, result, 0) == 0) return 1;
            continue;
        }
        cd_set_sync_callback(nullptr);
        if (CdStatus() & CdlStatShellOpen) CD_command(CdlNop, nullptr, nullptr, 0);
        if (param && Positional(com) && CD_command(CdlSetloc, param, nullptr, 0) != 0) {
            cd_set_sync_callback(saved);
            continue;
        }
        // The game's callback must be back before the real command is sent, as this completion is
        // the one it waits for.
        cd_set_sync_callback(saved);
        if (CD_command(com, param, result, no_wait ? 1 : 0) == 0) return 1;
    }
    cd_set_sync_callback(saved);
    return 0;
}

void ReadReady(uint8_t code, uint8_t *result);
void ReadDataDone(int32_t);

// Starts (or restarts from its first sector) the read in g_read.
int32_t ReadStart(bool retry) {
    cd_set_sync_callback(nullptr);
    cd_set_ready_callback(nullptr);
    if (g_read.flags & 1) DMACallback(3, nullptr);
    if (CdStatus() & CdlStatShellOpen) {
        if (VSync(-1) % 64 == 0) Line("CdRead: Shell open...\n");
        CdControlF(CdlNop, nullptr);
        Nubo_KernelLock();
        // The time limit starts over while the shell is open, so an open lid does not use up the
        // 1200 vertical blanks.
        g_read.start_vsync = VSync(-1);
        g_read.remaining = -1;
        Nubo_KernelUnlock();
        return -1;
    }
    if (retry) {
        Line("CdRead: retry...\n");
        CdControl(CdlPause, nullptr, nullptr);
        // A copy is needed because CdLastPos points into the live drive state, which the commands
        // sent here may change.
        CdlLOC pos = *CdLastPos();
        if (!CdControl(CdlSetloc, (const uint8_t *)&pos, nullptr)) {
            Nubo_KernelLock();
            g_read.remaining = -1;
            Nubo_KernelUnlock();
            return -1;
        }
    }
    CdFlush();
    if (retry || CdMode() != g_read.mode) {
        const uint8_t mode = g_read.mode;
        if (!CdControl(CdlSetmode, &mode, nullptr)) {
            Nubo_KernelLock();
            g_read.remaining = -1;
            Nubo_KernelUnlock();
            return -1;
        }
    }
    // The counters are set before the ready callback is installed and before CdlReadN is sent, so
    // the first sector delivered already finds the buffer start and the expected position.
    Nubo_KernelLock();
    g_read.expected = CdPosToInt(CdLastPos());
    g_read.cursor = g_read.start;
    g_read.remaining = g_read.total;
    g_read.last_vsync = VSync(-1);
    Nubo_KernelUnlock();
    cd_set_ready_callback(ReadReady);
    if (g_read.flags & 1) DMACallback(3, ReadDataDone);
    CdControlF(CdlReadN, nullptr);
    return g_read.total;
}

// Ends the read when it is done, failed or timed out.
void ReadFinishCheck() {
    g_read.last_vsync = VSync(-1);
    if (g_read.remaining < 0) ReadStart(true);
    const bool timed_out = VSync(-1) - g_read.start_vsync > 1200;
    if (timed_out) g_read.remaining = -1;
    if (g_read.remaining != 0 && !timed_out) return;
    // The callbacks saved by CdRead go back before read_callback runs, so a new CdRead made from
    // it saves the game's handlers and not the ones of this read.
    cd_set_sync_callback(g_read.saved_sync);
    cd_set_ready_callback(g_read.saved_ready);
    if (g_read.flags & 1) DMACallback(3, g_read.saved_data);
    CdControlF(CdlPause, nullptr);
    if (g_read.read_callback) g_read.read_callback(g_read.remaining == 0 ? CdlComplete : CdlDiskError, g_read.last_result);
}

void ReadReady(uint8_t code, uint8_t *result) {
    Nubo_KernelLock();
    g_read.last_result = result;
    if (code != CdlDataReady) g_read.remaining = -1;
    if (g_read.remaining > 0 && !(g_read.flags & 1)) {
        // Only 2048-byte reads check the position, because larger sizes deliver the header as part
        // of the data. The three header words must be taken first, since the data follows them.
        if (g_read.words == 512) {
            uint8_t header[12];
            CdGetSector(header, 3);
            CdlLOC pos = {header[0], header[1], header[2], 0};
            if (CdPosToInt(&pos) != g_read.expected) {
                Line("CdRead: sector error\n");
                g_read.remaining = -1;
            }
        }
        // This also runs after a position error. Remaining then goes from -1 to -2, which is still
        // negative, and the restart resets the cursor.
        CdGetSector(g_read.cursor, g_read.words);
        g_read.cursor += g_read.words * 4;
        g_read.remaining--;
        g_read.expected++;
    }
    ReadFinishCheck();
    Nubo_KernelUnlock();
}

// Data-callback mode: the data arrived by other means; count the sector.
void ReadDataDone(int32_t) {
    Nubo_KernelLock();
    if (g_read.remaining > 0) {
        g_read.cursor += g_read.words * 4;
        g_read.remaining--;
        g_read.expected++;
        ReadFinishCheck();
    }
    Nubo_KernelUnlock();
}

// ---- Streaming ----

uint8_t *SlotHeader(int32_t i) { return g_st.ring + (size_t)i * 32; }
// With 4 slots the headers fill bytes 0 to 127, body 0 starts at 128 and body 1 at 2144.
uint8_t *SlotBody(int32_t i) { return g_st.ring + (size_t)g_st.slots * 32 + (size_t)i * 2016; }
int16_t SlotState(int32_t i) {
    int16_t s;
    memcpy(&s, SlotHeader(i), 2);
    return s;
}
void SetSlotState(int32_t i, int16_t s) { memcpy(SlotHeader(i), &s, 2); }

// Frees the slots of an unfinished frame, including those it had not filled yet, so the writer can
// use them again.
void GiveUpPartialFrame() {
    if (!g_st.collecting) return;
    for (int32_t k = 0; k < g_st.expected; ++k) {
        const int32_t i = g_st.first_slot + k;
        if (i < g_st.slots) SetSlotState(i, 0);
    }
    g_st.collecting = 0;
}

// Channel 3 callback, reached when StCdInterrupt signals a complete frame. Setting the first slot
// to 2 is what makes the frame visible to StGetNext, and moving write_index only now means an
// abandoned frame leaves the writer where it was.
void StDataReady(int32_t) {
    if (!g_st.ring) return;
    SetSlotState(g_st.first_slot, 2);
    const uint8_t *h = SlotHeader(g_st.first_slot);
    memcpy(&g_st.last_frame_number, h + 8, 4);
    memcpy(&g_st.last_frame_pos, h + 28, 4);
    g_st.frames_done++;
    g_st.write_index = g_st.next_write;
    if (g_st.ready) g_st.ready();
}

void StreamReady(uint8_t, uint8_t *) { StCdInterrupt(); }

void StreamReadStart() {
    // A new data read: the collector starts afresh.
    g_st.collecting = 0;
}

// Built byte by byte, so neither the host's byte order nor the alignment of the pointer matters.
uint16_t Le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

} // namespace

// ---------------------------------------------------------------------------
// Commands

extern "C" void enable_cd_input(void) {
    if (Nubo_SpuRead(SPU_CUR_MAIN_VOL_L) == 0 && Nubo_SpuRead(SPU_CUR_MAIN_VOL_R) == 0) {
        Nubo_SpuWrite(SPU_MAIN_VOL_L, 0x3FFF);
        Nubo_SpuWrite(SPU_MAIN_VOL_R, 0x3FFF);
    }
    Nubo_SpuWrite(SPU_CD_VOL_L, 0x3FFF);
    Nubo_SpuWrite(SPU_CD_VOL_R, 0x3FFF);
    Nubo_SpuWrite(SPU_CONTROL, 0xC001);
    cd_audio_set_mix(0x80, 0, 0, 0x80);
}

// Tries the reset up to five times and turns on the CD sound only after one that worked. The hook
// makes each new data read drop a half-collected stream frame.
extern "C" int32_t CdInit(void) {
    cd_set_read_start_hook(StreamReadStart);
    for (int i = 0; i < 5; ++i) {
        if (cd_reset_sequence() == 0) {
            enable_cd_input();
            cd_clear_read_wait_fraction();
            return 1;
        }
    }
    return 0;
}

// Mode 2 does nothing and returns 1. Other modes make a single reset attempt, and only mode 1 sets
// up the sound input again.
extern "C" int32_t CdReset(int32_t mode) {
    if (mode == 2) return 1;
    cd_set_read_start_hook(StreamReadStart);
    if (cd_reset_sequence() != 0) return 0;
    if (mode == 1) enable_cd_input();
    return 1;
}

extern "C" int32_t CdControl(uint8_t com, const uint8_t *param, uint8_t *result) { return Control(com, param, result, false); }
extern "C" int32_t CdControlF(uint8_t com, const uint8_t *param) { return Control(com, param, nullptr, true); }
// Waits for the command to finish, so 1 means it completed, whereas CdControl returning 1 means
// only that it was accepted.
extern "C" int32_t CdControlB(uint8_t com, const uint8_t *param, uint8_t *result) {
    if (!Control(com, param, result, false)) return 0;
    return CdSync(0, result) == CdlComplete ? 1 : 0;
}
extern "C" int32_t CdSync(int32_t mode, uint8_t *result) { return cd_sync(mode, result); }
extern "C" int32_t CdReady(int32_t mode, uint8_t *result) { return cd_ready(mode, result); }
extern "C" CdlCB CdSyncCallback(CdlCB fn) { return cd_set_sync_callback(fn); }
extern "C" CdlCB CdReadyCallback(CdlCB fn) { return cd_set_ready_callback(fn); }
extern "C" void (*CdDataCallback(void (*fn)(int32_t)))(int32_t) { return DMACallback(3, fn); }
extern "C" int32_t CdGetSector(void *dst, int32_t words) { return get_sector_words(dst, words) == 0 ? 1 : 0; }
// Takes the member to read as a pointer, so the status, mode and last command share one locked
// access.
static int32_t DriveByte(const uint8_t CdDriveState::*field) {
    Nubo_KernelLock();
    const int32_t v = cd_drive_state()->*field;
    Nubo_KernelUnlock();
    return v;
}
extern "C" int32_t CdStatus(void) { return DriveByte(&CdDriveState::status); }
extern "C" int32_t CdMode(void) { return DriveByte(&CdDriveState::mode); }
extern "C" int32_t CdLastCom(void) { return DriveByte(&CdDriveState::last_command); }
// Gives the address of the live position, not a copy; it changes with the next position set.
extern "C" CdlLOC *CdLastPos(void) { return &cd_drive_state()->set_position; }

extern "C" int32_t CdMix(const CdlATV *vol) {
    if (!vol) return 0;
    // Stored as left to left, left to right, right to left, right to right.
    cd_audio_set_mix(vol->val0, vol->val1, vol->val3, vol->val2);
    return 1;
}

extern "C" int32_t CdFlush(void) { return 0; }
extern "C" int32_t CdSetDebug(int32_t level) {
    const int32_t old = g_debug;
    g_debug = level;
    return old;
}
extern "C" const char *CdComstr(uint8_t com) { return com > 27 ? "none" : kComNames[com]; }
extern "C" const char *CdIntstr(uint8_t code) { return code > 6 ? "none" : kIntNames[code]; }

// ---------------------------------------------------------------------------
// Reading

extern "C" int32_t CdRead(int32_t sectors, uint32_t *buffer, int32_t mode) {
    Nubo_KernelLock();
    // Bit 0x20 is always sent to the drive, so the sector header is there for the position check
    // in ReadReady.
    g_read.mode = (uint8_t)(mode | 0x20);
    const int32_t size = mode & 0x30;
    // The size comes from the caller's mode, before the added bit: 512 words are 2048 bytes, 585
    // are 2340 and 582 are 2328.
    g_read.words = size == 0 ? 512 : size == 0x20 ? 585 : 582;
    g_read.start = (uint8_t *)buffer;
    g_read.cursor = (uint8_t *)buffer;
    g_read.total = sectors;
    Nubo_KernelUnlock();
    g_read.saved_sync = cd_set_sync_callback(nullptr);
    g_read.saved_ready = cd_set_ready_callback(nullptr);
    if (g_read.flags & 1) g_read.saved_data = DMACallback(3, nullptr);
    g_read.start_vsync = VSync(-1);
    // A drive that is still busy is paused first. The callbacks are already off, so the game does
    // not see this pause complete.
    if (CdStatus() & (CdlStatRead | CdlStatSeek | CdlStatPlay)) CdControlB(CdlPause, nullptr, nullptr);
    return ReadStart(false) > 0 ? 1 : 0;
}

// Mode 0 waits until the read ends; any other mode looks once and returns the sectors left. The
// result is 0 when complete and -1 after 1200 vertical blanks.
extern "C" int32_t CdReadSync(int32_t mode, uint8_t *result) {
    int32_t r;
    do {
        cd_poll_wait();
        const int32_t now = VSync(-1);
        Nubo_KernelLock();
        // Copied together under the lock so the values belong to the same moment; the lock is
        // released before ReadStart, which may wait.
        const int32_t start = g_read.start_vsync, last = g_read.last_vsync, remaining = g_read.remaining;
        const int32_t total = g_read.total;
        Nubo_KernelUnlock();
        if (now - start > 1200) {
            r = -1;
            break;
        }
        // A failed read, or one with no sector for more than 60 vertical blanks, starts again.
        // Returning the full count keeps the waiting loop going.
        if (remaining < 0 || now - last > 60) {
            ReadStart(true);
            r = total;
        } else {
            r = remaining;
        }
    } while (r > 0 && mode == 0);
    CdReady(1, result);
    return r;
}

extern "C" CdlCB CdReadCallback(CdlCB fn) {
    Nubo_KernelLock();
    CdlCB old = g_read.read_callback;
    g_read.read_callback = fn;
    Nubo_KernelUnlock();
    return old;
}

extern "C" int32_t CdReadBreak(void) {
    Nubo_KernelLock();
    // With nothing remaining, a sector delivered before the callbacks are swapped is no longer
    // copied to the buffer.
    g_read.remaining = 0;
    Nubo_KernelUnlock();
    cd_set_sync_callback(g_read.saved_sync);
    cd_set_ready_callback(g_read.saved_ready);
    if (g_read.flags & 1) DMACallback(3, g_read.saved_data);
    return CdControlF(CdlPause, nullptr);
}

// Change this only between reads: CdRead saves the channel 3 callback only when bit 0 is set, and
// the end of the read restores it by the same bit.
extern "C" int32_t CdReadFlags(int32_t flags) {
    const int32_t old = g_read.flags;
    g_read.flags = flags;
    return old;
}

// Bit 0x100 lies above the mode byte sent to the drive and asks for streaming. Both stream
// handlers are installed before CdlReadS so that the first sector is collected.
extern "C" int32_t CdRead2(int32_t mode) {
    const uint8_t m = (uint8_t)mode;
    CdControl(CdlSetmode, &m, nullptr);
    if (mode & 0x100) {
        Nubo_KernelLock();
        g_st.no_position = (mode & 0x20) ? 0 : 1;
        Nubo_KernelUnlock();
        DMACallback(3, StDataReady);
        cd_set_ready_callback(StreamReady);
    }
    return CdControl(CdlReadS, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Files

extern "C" int32_t cd_read(int32_t sectors, int32_t sector, uint8_t *buffer) {
    CdlLOC pos;
    CdIntToPos(sector, &pos);
    CdControl(CdlSetloc, (const uint8_t *)&pos, nullptr);
    CdRead(sectors, (uint32_t *)buffer, 0x80);
    return CdReadSync(0, nullptr) == 0 ? 1 : 0;
}

// Reads the ISO 9660 volume descriptor at sector 16, then the first sector of the path table it
// points to, and fills the directory list. At most 128 directories are kept. A failure returns 0
// before the old list is cleared.
extern "C" int32_t CD_newmedia(void) {
    if (!cd_read(1, 16, g_iso.sector)) {
        if (g_debug > 0) Line("CD_newmedia: Read error in cd_read(PVD)");
        return 0;
    }
    if (memcmp(g_iso.sector + 1, "CD001", 5) != 0) {
        if (g_debug > 0) Line("CD_newmedia: Disc format error in cd_read(PVD)");
        return 0;
    }
    // Taken out before the next read, which overwrites the same sector buffer.
    const uint32_t table = Le32(g_iso.sector + 140);
    if (table > (uint32_t)INT32_MAX || !cd_read(1, (int32_t)table, g_iso.sector)) {
        if (g_debug > 0) printf("CD_newmedia: Read error (PT:%08x)\n", table), fflush(stdout);
        return 0;
    }
    if (g_debug > 1) Line("CD_newmedia: sarching dir..");
    memset(g_iso.dirs, 0, sizeof g_iso.dirs);
    int32_t n = 0, at = 0;
    while (n < 128 && at + 8 <= CD_DATA_SECTOR_SIZE) {
        const uint8_t *r = g_iso.sector + at;
        const int32_t len = r[0];
        // A zero length ends the table, and so does a record that would run past the sector.
        if (len == 0 || at + 8 + len > CD_DATA_SECTOR_SIZE) break;
        CdDirEntry *e = &g_iso.dirs[n];
        e->number = n + 1;
        // One byte is enough, because a stored directory has a number of at most 128.
        e->parent = r[6];
        e->extent = (int32_t)(Le32(r + 2) & 0x7FFFFFFF);
        if (len < (int32_t)sizeof e->name) {
            memcpy(e->name, r + 8, (size_t)len);
            e->name[len] = 0;
        } else {
            e->parent = -1; // a name too long to hold is never matched
        }
        if (g_debug > 1) printf("\t%08x,%04x,%04x,%s\n", (unsigned)e->extent, (unsigned)e->number, (unsigned)e->parent, e->name);
        ++n;
        // Records are padded to an even length: a 4-letter name takes 12 bytes and a 3-letter name
        // takes 8 + 3 + 1, also 12.
        at += 8 + len + (len & 1);
    }
    if (n < 128) g_iso.dirs[n].parent = 0;
    // The cached files belong to the previous list, so the next lookup must read its directory
    // again.
    g_iso.cached_dir = 0;
    if (g_debug > 1) printf("CD_newmedia: %d dir entries found\n", n);
    fflush(stdout);
    return 1;
}

// Loads up to 64 entries from the first sector of a directory, or returns 1 at once when it is the
// cached one. If the read fails the old files and their number both stay, so the cache still
// matches.
extern "C" int32_t CD_cachefile(int32_t dir) {
    if (dir == g_iso.cached_dir) return 1;
    if (dir < 1 || dir > 128 || !cd_read(1, g_iso.dirs[dir - 1].extent, g_iso.sector)) {
        if (g_debug > 0) Line("CD_cachefile: dir not found");
        return -1;
    }
    if (g_debug > 1) Line("CD_cachefile: searching...");
    memset(g_iso.files, 0, sizeof g_iso.files);
    int32_t n = 0, at = 0;
    CdIsoRecord rec;
    while (n < 64 && cd_iso_record_at(g_iso.sector, at, &rec)) {
        CdlFILE *f = &g_iso.files[n];
        CdIntToPos((int)(rec.extent & 0x7FFFFFFF), &f->pos);
        f->pos.track = 0;
        f->size = rec.size;
        // The first two records of an ISO directory are the directory itself and its parent, whose
        // stored names are not printable text.
        if (n == 0)
            strcpy(f->name, ".");
        else if (n == 1)
            strcpy(f->name, "..");
        else {
            const size_t len = rec.name_length < sizeof f->name - 1 ? rec.name_length : sizeof f->name - 1;
            memcpy(f->name, rec.name, len);
            f->name[len] = 0;
        }
        if (g_debug > 1)
            printf("\t(%02x:%02x:%02x) %8d %s\n", f->pos.minute, f->pos.second, f->pos.sector, (int)f->size, f->name);
        ++n;
        at += rec.length;
    }
    g_iso.cached_dir = dir;
    if (g_debug > 1) printf("CD_cachefile: %d files found\n", n);
    fflush(stdout);
    return 1;
}

// Walks an absolute path with backslashes. For "\DATA\A.BIN;1" the empty part before the first
// backslash finds the root, "DATA" is sought among the root's children, and the last part among
// that directory's files. The returned pointer leads into the cache and its contents change when
// another directory is loaded; file receives a lasting copy.
extern "C" CdlFILE *CdSearchFile(CdlFILE *file, const char *path) {
    if (!path) return nullptr;
    Nubo_KernelLock();
    const int32_t media = cd_drive_state()->media_counter;
    Nubo_KernelUnlock();
    if (media != g_iso.media_seen) {
        if (!CD_newmedia()) return nullptr;
        // Remembered only after the volume was read, so a failure is tried again.
        g_iso.media_seen = media;
    }
    if (path[0] != '\\') return nullptr;
    int32_t current = 1;
    const char *p = path;
    for (int level = 0;; ++level) {
        // Eight parts at most, counting the empty one for the root: up to six directories and a
        // file name.
        if (level >= 8) {
            if (g_debug >= 1) printf("%s: path level (%d) error\n", path, 8), fflush(stdout);
            return nullptr;
        }
        const char *end = strchr(p, '\\');
        const size_t len = end ? (size_t)(end - p) : strlen(p);
        char component[32];
        if (len >= sizeof component) {
            if (g_debug >= 1) printf("%s: dir was not found\n", path), fflush(stdout);
            return nullptr;
        }
        memcpy(component, p, len);
        component[len] = 0;
        if (end) {
            int32_t found = -1;
            // A parent of 0 ends the list, while -1 is merely passed over because it equals no
            // directory number.
            for (int i = 0; i < 128 && g_iso.dirs[i].parent != 0; ++i) {
                const CdDirEntry *e = &g_iso.dirs[i];
                if (level == 0 ? (e->parent == 1 && e->name[0] == 0 && len == 0)
                               : (e->parent == current && strcmp(e->name, component) == 0)) {
                    found = e->number;
                    break;
                }
            }
            if (found < 0) {
                if (g_debug >= 1) printf("%s: dir was not found\n", path), fflush(stdout);
                return nullptr;
            }
            current = found;
            p = end + 1;
            continue;
        }
        if (len == 0) {
            if (g_debug >= 1) printf("%s: dir was not found\n", path), fflush(stdout);
            return nullptr;
        }
        if (CD_cachefile(current) != 1) return nullptr;
        if (g_debug >= 2) printf("CdSearchFile: searching %s...\n", component), fflush(stdout);
        for (int i = 0; i < 64 && g_iso.files[i].name[0]; ++i) {
            // Twelve characters are compared, so a full-length name such as "ABCDEFGH.XYZ;1"
            // matches without its version. In a shorter name the version still counts.
            if (strncmp(g_iso.files[i].name, component, 12) == 0) {
                if (g_debug >= 2) printf("%s:  found\n", path), fflush(stdout);
                if (file) *file = g_iso.files[i];
                return &g_iso.files[i];
            }
        }
        if (g_debug >= 1) printf("%s: not found\n", path), fflush(stdout);
        return nullptr;
    }
}

// Returns 16 for an open shell, 2 for ready and 5 for not ready. Mode 1 answers from a single
// check. Otherwise it looks up to ten times, 30 vertical blanks apart, and once the standby bit is
// seen it keeps asking until the status is standby alone and CdlGetTN succeeds.
extern "C" int32_t CdDiskReady(int32_t mode) {
    uint8_t result[8] = {};
    CdControlB(CdlNop, nullptr, result);
    if (result[0] & CdlStatShellOpen) return 16;
    int32_t ok = CdControlB(CdlGetTN, nullptr, result);
    if (mode == 1) return (CdStatus() == CdlStatStandby && ok) ? 2 : 5;
    for (int round = 0; round < 10; ++round) {
        if (CdStatus() & CdlStatStandby) {
            while (!(CdStatus() == CdlStatStandby && ok)) {
                VSync(30);
                ok = CdControlB(CdlGetTN, nullptr, result);
            }
            return 2;
        }
        VSync(30);
        ok = CdControlB(CdlGetTN, nullptr, result);
    }
    return 5;
}

// Reads sector 16 and returns 2 when it holds the ISO 9660 mark "CD001" and 1 when it does not. An
// open shell gives 16. If ten tries deliver no sector, the last status decides the answer.
extern "C" int32_t CdGetDiskType(void) {
    uint8_t result[8] = {};
    CdControl(CdlNop, nullptr, result);
    if (result[0] & CdlStatShellOpen) return 16;
    CdlLOC pos;
    CdIntToPos(16, &pos);
    static uint8_t data[CD_DATA_SECTOR_SIZE];
    for (int i = 0; i < 10; ++i) {
        CdControl(CdlReadS, (const uint8_t *)&pos, result);
        if (CdReady(0, result) == 1) {
            uint8_t header[12];
            // The three header words come before the data, so they must be taken out for the next
            // 512 words to start at the descriptor.
            CdGetSector(header, 3);
            CdGetSector(data, 512);
            CdControl(CdlPause, nullptr, nullptr);
            return memcmp(data + 1, "CD001", 5) == 0 ? 2 : 1;
        }
    }
    if (result[0] & CdlStatShellOpen) return 16;
    if ((result[0] & CdlStatError) && (result[1] & 0x40)) {
        Text("Command Error: ");
        return 1;
    }
    return (result[0] & CdlStatStandby) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Streaming

extern "C" void StClearRing(void) {
    Nubo_KernelLock();
    g_st.read_index = g_st.write_index = g_st.next_write = 0;
    // Clearing the start of each header sets its state to free; the bodies keep their old bytes.
    for (int32_t i = 0; g_st.ring && i < g_st.slots; ++i) memset(SlotHeader(i), 0, 4);
    g_st.frames_done = 0;
    g_st.last_frame_number = 0;
    g_st.collecting = 0;
    Nubo_KernelUnlock();
}

// The memory must hold 2048 bytes a slot, 32 for the header and 2016 for the body. The lock is
// released before StClearRing, which takes it itself.
extern "C" void StSetRing(uint32_t *ring, uint32_t slots) {
    Nubo_KernelLock();
    g_st.ring = (uint8_t *)ring;
    g_st.slots = ring ? (int32_t)(slots > 0x7FFF ? 0x7FFF : slots) : 0;
    Nubo_KernelUnlock();
    StClearRing();
}

// Sets the accepted frame range and the callbacks, and turns the range check on. A last frame of 0
// means no upper limit, and then the end callback is not called.
extern "C" void StSetStream(uint32_t mode, uint32_t first, uint32_t last, void (*ready)(void), void (*end)(void)) {
    Nubo_KernelLock();
    g_st.mask_on = 1;
    g_st.first_frame = first;
    g_st.last_frame = last;
    g_st.mode_bit = mode & 1;
    g_st.ready = ready;
    g_st.end = end;
    g_st.frames_done = 0;
    g_st.last_frame_number = 0;
    Nubo_KernelUnlock();
}

extern "C" void StSetMask(uint32_t on, uint32_t first, uint32_t last) {
    Nubo_KernelLock();
    g_st.mask_on = on ? 1 : 0;
    g_st.first_frame = first;
    g_st.last_frame = last;
    Nubo_KernelUnlock();
}

// Takes off the two stream handlers, so sectors stop reaching the ring. The ring's address and
// slots remain set.
extern "C" void StUnSetRing(void) {
    EnterCriticalSection();
    DMACallback(3, nullptr);
    cd_set_ready_callback(nullptr);
    ExitCriticalSection();
}

// Puts one delivered sector into the ring. Sector 0 of a frame reserves slots for the whole frame,
// the following sectors must arrive in exact order, and the last one signals channel 3. A frame
// that is out of range or finds no room is dropped whole.
extern "C" void StCdInterrupt(void) {
    Nubo_KernelLock();
    const CdDriveState *cd = cd_drive_state();
    if (!g_st.ring || g_st.slots < 2 || cd->current_sector == -1 || (cd->sector_buffer[18] & 0x04)) {
        Nubo_KernelUnlock();
        return;
    }
    // The first 24 bytes are sync, header and subheader. The 2048 that follow are a 32-byte frame
    // header, with sector index, sector count and frame number at 4, 6 and 8, and a 2016-byte
    // body.
    const uint8_t *data = cd->sector_buffer + 24;
    const uint16_t index = Le16(data + 4), count = Le16(data + 6);
    const uint32_t frame = Le32(data + 8);
    if (index != 0) {
        // After a gap the partial frame is freed and sectors are ignored until one with index 0
        // opens a new frame.
        if (!(g_st.collecting && frame == g_st.frame && index == g_st.collected && count == g_st.expected)) {
            GiveUpPartialFrame();
            Nubo_KernelUnlock();
            return;
        }
    } else {
        GiveUpPartialFrame();
        if (count == 0 || count >= g_st.slots ||
            (g_st.mask_on && (frame < g_st.first_frame || (g_st.last_frame && frame > g_st.last_frame)))) {
            Nubo_KernelUnlock();
            return;
        }
        int32_t at = g_st.write_index;
        // A frame that ended exactly at the last slot leaves write_index equal to slots, which
        // means the start of the ring.
        if (at < 0 || at >= g_st.slots) at = 0;
        int32_t first = at;
        // A frame may not be split over the end. With 10 slots, a 5-sector frame at slot 7 would
        // need 12, so it goes to slot 0 instead. Slot 7 must be free, as it will carry the wrap
        // mark.
        if (at + count > g_st.slots) {
            if (SlotState(at) != 0) {
                Nubo_KernelUnlock();
                return;
            }
            first = 0;
        }
        for (int32_t k = 0; k < count; ++k)
            if (SlotState(first + k) != 0) {
                Nubo_KernelUnlock();
                return;
            }
        // Written only after all target slots proved free, so a dropped frame leaves no mark that
        // would send the reader to slot 0 for nothing.
        if (first == 0 && at != 0) SetSlotState(at, 1);
        g_st.collecting = 1;
        g_st.frame = frame;
        g_st.first_slot = first;
        g_st.collected = 0;
        g_st.expected = count;
    }
    const int32_t slot = g_st.first_slot + g_st.collected;
    memcpy(SlotBody(slot), data + 32, 2016);
    memcpy(SlotHeader(slot), data, 32);
    // The state goes in after the header copy, which overwrites the same two bytes. The disc
    // position likewise replaces header bytes 28 to 31.
    SetSlotState(slot, 3);
    CdlLOC pos;
    CdIntToPos(cd->current_sector, &pos);
    memcpy(SlotHeader(slot) + 28, &pos, 4);
    g_st.collected++;
    if (g_st.collected == g_st.expected) {
        g_st.collecting = 0;
        // Must be set before channel 3 is signalled, because StDataReady copies it to write_index.
        g_st.next_write = g_st.first_slot + g_st.expected;
        Nubo_DmaDone(3);
        if (g_st.last_frame && frame >= g_st.last_frame && g_st.end) g_st.end();
    }
    Nubo_KernelUnlock();
}

// Returns 0 with the next finished frame, or 1 when there is none. Read_index does not move here:
// until StFreeRing gives the frame back, its slot is in state 4 and further calls return 1.
extern "C" uint32_t StGetNext(uint32_t **body, uint32_t **header) {
    charge_read_wait();
    Nubo_KernelLock();
    uint32_t r = 1;
    if (g_st.ring && g_st.slots > 0) {
        if (g_st.read_index < 0 || g_st.read_index >= g_st.slots) g_st.read_index = 0;
        // The wrap mark says that the writer went on at slot 0, so the reader follows it there.
        if (SlotState(g_st.read_index) == 1) {
            if (g_st.last_frame) SetSlotState(g_st.read_index, 0);
            g_st.read_index = 0;
        }
        if (SlotState(g_st.read_index) == 2) {
            SetSlotState(g_st.read_index, 4);
            if (body) *body = (uint32_t *)SlotBody(g_st.read_index);
            if (header) *header = (uint32_t *)SlotHeader(g_st.read_index);
            r = 0;
        }
    }
    Nubo_KernelUnlock();
    return r;
}

// Takes the body pointer that StGetNext gave out; any other address, or a slot not in state 4,
// returns 1 and changes nothing. For example an offset of 4032 into the bodies is slot 2. Freeing
// the frame also moves the reader on to the one after it.
extern "C" uint32_t StFreeRing(uint32_t *body) {
    Nubo_KernelLock();
    uint32_t r = 1;
    if (g_st.ring && body) {
        const uint8_t *bodies = g_st.ring + (size_t)g_st.slots * 32;
        const ptrdiff_t offset = (const uint8_t *)body - bodies;
        if (offset >= 0 && offset % 2016 == 0 && offset / 2016 < g_st.slots) {
            const int32_t i = (int32_t)(offset / 2016);
            if (SlotState(i) == 4) {
                // The sector count comes from the frame header, which lies in memory the game can
                // write, so it is kept between 1 and the slots left before the end.
                int32_t count = Le16(SlotHeader(i) + 6);
                if (count < 1) count = 1;
                if (count > g_st.slots - i) count = g_st.slots - i;
                for (int32_t k = 0; k < count; ++k) SetSlotState(i + k, 0);
                g_st.read_index = i + count >= g_st.slots ? 0 : i + count;
                r = 0;
            }
        }
    }
    Nubo_KernelUnlock();
    return r;
}

// Returns the number of the last finished frame and sets loc to the sector after that frame's
// recorded first sector. It gives -1 when loc is null or CdRead2 started the stream without bit
// 0x20.
extern "C" int32_t StGetBackloc(CdlLOC *loc) {
    Nubo_KernelLock();
    if (g_st.no_position || !loc) {
        Nubo_KernelUnlock();
        return -1;
    }
    CdIntToPos(CdPosToInt(&g_st.last_frame_pos) + 1, loc);
    const int32_t frame = (int32_t)g_st.last_frame_number;
    Nubo_KernelUnlock();
    return frame;
}
