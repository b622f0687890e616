// The console SDK's low-level sound library over the emulated sound
// processor (see sdk/libspu.h).
#include "sdk/libspu.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "nubo/kernel.h"
#include "nubo/nubo_spu.h"

namespace {

// Upper bound on polls of a register, so a wait that never succeeds ends instead of hanging. The
// closing wait in DataPortWrite uses one read fewer.
constexpr int kWaitReads = 3841;

// One row of the preset table. work_area times 8 is the byte where the area starts, so 0xFB28
// means 0x7D940, and the area runs from there to the end of sound RAM. regs[i] belongs at register
// 0x1C0 + 2 * i.
struct ReverbPreset {
    uint16_t work_area; /* 8-byte units */
    uint16_t regs[32];  /* 0x1C0..0x1FE */
};

// The ten reverb presets: work-area start and the 32 registers 0x1C0-0x1FE.
const ReverbPreset kPresets[10] = {
    {0xFFFE, {0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000}},
    {0xFB28, {0x007D, 0x005B, 0x6D80, 0x54B8, 0xBED0, 0x0000, 0x0000, 0xBA80, 0x5800, 0x5300, 0x04D6, 0x0333, 0x03F0, 0x0227, 0x0374, 0x01EF, 0x0334, 0x01B5, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x01B4, 0x0136, 0x00B8, 0x005C, 0x8000, 0x8000}},
    {0xFC18, {0x0033, 0x0025, 0x70F0, 0x4FA8, 0xBCE0, 0x4410, 0xC0F0, 0x9C00, 0x5280, 0x4EC0, 0x03E4, 0x031B, 0x03A4, 0x02AF, 0x0372, 0x0266, 0x031C, 0x025D, 0x025C, 0x018E, 0x022F, 0x0135, 0x01D2, 0x00B7, 0x018F, 0x00B5, 0x00B4, 0x0080, 0x004C, 0x0026, 0x8000, 0x8000}},
    {0xF6F8, {0x00B1, 0x007F, 0x70F0, 0x4FA8, 0xBCE0, 0x4510, 0xBEF0, 0xB4C0, 0x5280, 0x4EC0, 0x0904, 0x076B, 0x0824, 0x065F, 0x07A2, 0x0616, 0x076C, 0x05ED, 0x05EC, 0x042E, 0x050F, 0x0305, 0x0462, 0x02B7, 0x042F, 0x0265, 0x0264, 0x01B2, 0x0100, 0x0080, 0x8000, 0x8000}},
    {0xF204, {0x00E3, 0x00A9, 0x6F60, 0x4FA8, 0xBCE0, 0x4510, 0xBEF0, 0xA680, 0x5680, 0x52C0, 0x0DFB, 0x0B58, 0x0D09, 0x0A3C, 0x0BD9, 0x0973, 0x0B59, 0x08DA, 0x08D9, 0x05E9, 0x07EC, 0x04B0, 0x06EF, 0x03D2, 0x05EA, 0x031D, 0x031C, 0x0238, 0x0154, 0x00AA, 0x8000, 0x8000}},
    {0xEA44, {0x01A5, 0x0139, 0x6000, 0x5000, 0x4C00, 0xB800, 0xBC00, 0xC000, 0x6000, 0x5C00, 0x15BA, 0x11BB, 0x14C2, 0x10BD, 0x11BC, 0x0DC1, 0x11C0, 0x0DC3, 0x0DC0, 0x09C1, 0x0BC4, 0x07C1, 0x0A00, 0x06CD, 0x09C2, 0x05C1, 0x05C0, 0x041A, 0x0274, 0x013A, 0x8000, 0x8000}},
    {0xE128, {0x033D, 0x0231, 0x7E00, 0x5000, 0xB400, 0xB000, 0x4C00, 0xB000, 0x6000, 0x5400, 0x1ED6, 0x1A31, 0x1D14, 0x183B, 0x1BC2, 0x16B2, 0x1A32, 0x15EF, 0x15EE, 0x1055, 0x1334, 0x0F2D, 0x11F6, 0x0C5D, 0x1056, 0x0AE1, 0x0AE0, 0x07A2, 0x0464, 0x0232, 0x8000, 0x8000}},
    {0xCFF8, {0x0001, 0x0001, 0x7FFF, 0x7FFF, 0x0000, 0x0000, 0x0000, 0x8100, 0x0000, 0x0000, 0x1FFF, 0x0FFF, 0x1005, 0x0005, 0x0000, 0x0000, 0x1005, 0x0005, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x1004, 0x1002, 0x0004, 0x0002, 0x8000, 0x8000}},
    {0xCFF8, {0x0001, 0x0001, 0x7FFF, 0x7FFF, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x1FFF, 0x0FFF, 0x1005, 0x0005, 0x0000, 0x0000, 0x1005, 0x0005, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x1004, 0x1002, 0x0004, 0x0002, 0x8000, 0x8000}},
    {0xF880, {0x0017, 0x0013, 0x70F0, 0x4FA8, 0xBCE0, 0x4510, 0xBEF0, 0x8500, 0x5F80, 0x54C0, 0x0371, 0x02AF, 0x02E5, 0x01DF, 0x02B0, 0x01D7, 0x0358, 0x026A, 0x01D6, 0x011E, 0x012D, 0x00B1, 0x011F, 0x0059, 0x01A0, 0x00E3, 0x0058, 0x0040, 0x0028, 0x0014, 0x8000, 0x8000}},
};

// Indexed by mode - 1, so mode 1 gives 0x8000 and mode 7 gives 0xE000. The low seven bits are
// clear in each word, which leaves room for a value of 0 to 127.
constexpr uint16_t kSweepWords[7] = {0x8000, 0x9000, 0xA000, 0xB000, 0xC000, 0xD000, 0xE000};

// State shared by the calls below, the completion timer and the device handler. The atomic fields
// are those that a waiting thread and the timer may touch at the same time.
struct SpuLibrary {
    uint16_t transfer_start; // 8-byte units
    SpuTransferCallback callback;
    // 1 from the scheduling of a transfer until its completion is claimed. Whoever swaps it back
    // to 0 has to deliver.
    std::atomic<int> completion_pending;
    std::atomic<uint64_t> completion_deadline; // emulated microseconds
    // Separate from completion_pending: delivering a completion does not set it.
    // SpuIsTransferCompleted sets it once nothing is pending.
    std::atomic<int> transfer_done;
    int32_t transfer_mode; // 0 normal, 1 data-port I/O
    // The copy that SpuWrite and SpuIsTransferCompleted act on. It follows transfer_mode except
    // while SpuClearReverbWorkArea holds it at 0.
    int32_t io_mode;
    // -1 means no event is open, and then nothing waits on it.
    int32_t event_handle;
    bool once_done;
    // Reverb.
    int32_t preset;
    uint16_t work_area; // 8-byte units
    int16_t depth_left, depth_right;
    int32_t delay, feedback;
    int32_t reverb_enabled;
    int32_t reverb_reserved; // never set
    // Allocator.
    SpuMallocEntry *table;
    int32_t table_size;
    // Index of the last used entry after Tidy, which is where the tail ends up; 0 for an empty
    // table.
    int32_t last;
    // Keys.
    uint32_t key_on_mask;
    int32_t deferred_keys; // nothing switches this on
    uint32_t pending_key_on, pending_key_off;
    uint16_t voice_note[24];
};

// The initializers are positional, so a new field needs its value at the matching place. Two
// values are not zero or null: transfer_done starts at 1 because nothing is in flight, and
// event_handle at -1.
SpuLibrary g_lib = {0, nullptr, {0}, {0}, {1}, 0, 0, -1, false, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, {}};

uint16_t R(uint32_t offset) {
    return Nubo_SpuRead(offset);
}
void W(uint32_t offset, uint16_t value) {
    Nubo_SpuWrite(offset, value);
}

// "SPU:T/O [...]" when the status does not settle within the allowed reads.
void WaitStatus(const char *name, int max_reads, uint16_t mask, uint16_t want, bool while_set = false) {
    // With while_set the wait ends when all mask bits are clear and want is ignored; otherwise the
    // masked status must equal want. A timeout only prints, so callers carry on either way.
    for (int i = 0; i < max_reads; i++) {
        uint16_t s = R(SPU_STATUS);
        if (while_set ? !(s & mask) : (s & mask) == want)
            return;
    }
    printf("SPU:T/O [%s]\n", name);
}

// Reads the environment variable on the first call and caches the answer, with -1 meaning not read
// yet. Later changes to the variable have no effect. Only the exact text "instant" turns the mode
// on.
int TimingInstant() {
    static std::atomic<int> cached{-1};
    int v = cached.load();
    if (v < 0) {
        const char *e = getenv("NUBO_SPU_TIMING");
        v = (e && strcmp(e, "instant") == 0) ? 1 : 0;
        cached.store(v);
    }
    return v;
}

// Calls the transfer callback, or raises the SPU event when there is none.
void DeliverCompletion() {
    // Cleared before the callback runs: a callback may start the next transfer, which sets the
    // flag again, and clearing it afterwards would lose that transfer's completion.
    g_lib.completion_pending.store(0);
    if (g_lib.callback)
        g_lib.callback();
    else
        Nubo_KernelRaise(SPU_EVENT_CLASS, SPU_EVENT_SPEC);
}

// Delivers a pending completion once, whichever thread gets there first.
bool DeliverPending() {
    // The exchange reads and clears in one step, so when the timer and a waiting thread race, only
    // one of them sees 1 and delivers.
    if (!g_lib.completion_pending.exchange(0))
        return false;
    DeliverCompletion();
    return true;
}

// The result is ignored because a waiting thread may already have delivered the completion, in
// which case there is nothing left to do.
void CompletionTimer(void) {
    DeliverPending();
}

// After a normal transfer: 8 CPU cycles a byte, rounded to the microsecond.
void ScheduleCompletion(uint32_t length) {
    // An earlier transfer still pending gets its completion now. Otherwise the new deadline would
    // overwrite its own and two transfers would share one completion.
    Nubo_KernelCancel(CompletionTimer);
    DeliverPending();
    // In instant mode the callback or event fires before SpuWrite or SpuRead returns to its
    // caller.
    if (TimingInstant()) {
        DeliverCompletion();
        return;
    }
    // Adding half the clock rate before dividing rounds to the nearest microsecond. The 64-bit
    // widening is needed: the largest length, 0x7EFF0, times 8000000 is about 4.2e12, far beyond
    // 32 bits.
    uint64_t delay = (static_cast<uint64_t>(length) * 8000000u + NUBO_CPU_HZ / 2) / NUBO_CPU_HZ;
    uint64_t deadline = Nubo_KernelNowUs() + delay;
    // The deadline is stored before the pending flag, so a thread that sees the flag also reads
    // the right deadline. The timer is posted last, since it would deliver nothing if it ran while
    // the flag was still 0.
    g_lib.completion_deadline.store(deadline);
    g_lib.completion_pending.store(1);
    Nubo_KernelPostAt(deadline, CompletionTimer);
}

// The device-completion handler (channel 4).
void DmaHandler(int32_t) {
    // Bits 4 and 5 are the field that DataPortWrite sets to 0x10 to start a write. They are
    // cleared and read back as zero before anyone is told, so a callback can begin a new transfer;
    // the poll gives up silently after kWaitReads reads.
    W(SPU_CONTROL, R(SPU_CONTROL) & ~0x30);
    for (int i = 0; i < kWaitReads; i++)
        if (!(R(SPU_CONTROL) & 0x30))
            break;
    if (g_lib.callback)
        g_lib.callback();
    else
        DeliverEvent(SPU_EVENT_CLASS, SPU_EVENT_SPEC);
}

// Writes through the data port at the transfer start, 64 bytes at a time.
void DataPortWrite(const uint8_t *source, uint32_t length) {
    // The low 11 status bits as they stood before the transfer. The last wait expects them to
    // return to this value.
    uint16_t remembered = R(SPU_STATUS);
    // The address is set once for the whole transfer; each later chunk relies on the sound
    // processor continuing where the previous one ended.
    W(SPU_TRANSFER_ADDR, g_lib.transfer_start);
    while (length > 0) {
        uint32_t chunk = length < 64 ? length : 64;
        for (uint32_t i = 0; i < chunk; i += 2) {
            uint16_t lo = source[i];
            // An odd length is padded with a zero high byte. The bytes 01 02 03 go out as 0x0201
            // and 0x0003. Only the last chunk can be odd, because the full ones hold 64 bytes.
            uint16_t hi = i + 1 < chunk ? source[i + 1] : 0;
            W(SPU_TRANSFER_DATA, static_cast<uint16_t>(lo | (hi << 8)));
        }
        // Setting the field to 0x10 starts the write of the words just queued. The next chunk must
        // not be queued until status bit 0x400 has dropped.
        W(SPU_CONTROL, static_cast<uint16_t>((R(SPU_CONTROL) & ~0x30) | 0x10));
        WaitStatus("wait (wrdy H -> L)", kWaitReads, 0x400, 0, true);
        source += chunk;
        length -= chunk;
    }
    W(SPU_CONTROL, R(SPU_CONTROL) & ~0x30);
    WaitStatus("wait (dmaf clear/W)", kWaitReads - 1, 0x7FF, remembered & 0x7FF);
}

// Brings the sound processor to a known state. Control stays 0 while the volumes, keys and voices
// are set, apart from the transfer field during the block upload, and gets 0xC000 only at the end.
// With full false, the pitch modulation, noise, input volume and voice registers keep their
// values.
void Reset(bool full) {
    // An outstanding completion is delivered first, while the old callback is still installed; the
    // callback is dropped at the end of the reset.
    Nubo_KernelCancel(CompletionTimer);
    DeliverPending();
    W(SPU_MAIN_VOL_L, 0);
    W(SPU_MAIN_VOL_R, 0);
    W(SPU_CONTROL, 0);
    g_lib.transfer_start = 0;
    g_lib.io_mode = 0;
    g_lib.transfer_mode = 0;
    WaitStatus("wait (reset)", kWaitReads, 0x7FF, 0);
    W(SPU_TRANSFER_CONTROL, 4);
    W(SPU_REVERB_OUT_VOL_L, 0);
    W(SPU_REVERB_OUT_VOL_R, 0);
    W(SPU_KEY_OFF_LO, 0xFFFF);
    W(SPU_KEY_OFF_HI, 0xFFFF);
    W(SPU_REVERB_ON_LO, 0);
    W(SPU_REVERB_ON_HI, 0);
    if (full) {
        W(SPU_PITCH_MOD_LO, 0);
        W(SPU_PITCH_MOD_HI, 0);
        W(SPU_NOISE_LO, 0);
        W(SPU_NOISE_HI, 0);
        W(SPU_CD_VOL_L, 0);
        W(SPU_CD_VOL_R, 0);
        W(SPU_EXT_VOL_L, 0);
        W(SPU_EXT_VOL_R, 0);
        // A silent block that loops on itself (shift 7, filter 0, end +
        // repeat + loop start) at byte 0x1000 for idle voices.
        uint8_t block[16];
        memset(block, 0x07, sizeof(block));
        // The block fills bytes 0x1000 to 0x100F, just below 0x1010, the lowest address that
        // SpuSetTransferStartAddr accepts and the allocator hands out. Neither can therefore lead
        // an upload onto it.
        g_lib.transfer_start = 0x1000 / 8;
        // Goes through the data port rather than SpuWrite, so the upload is finished on return and
        // no completion is scheduled in the middle of a reset.
        DataPortWrite(block, sizeof(block));
        g_lib.transfer_start = 0;
        // Each voice owns 16 bytes of registers, so voice v starts at v * 16. The start address is
        // again in 8-byte units.
        for (int v = 0; v < SPU_VOICE_COUNT; v++) {
            W(v * 16 + SPU_VOICE_VOL_L, 0);
            W(v * 16 + SPU_VOICE_VOL_R, 0);
            W(v * 16 + SPU_VOICE_PITCH, 0x3FFF);
            W(v * 16 + SPU_VOICE_START, 0x1000 / 8);
            W(v * 16 + SPU_VOICE_ADSR1, 0);
            W(v * 16 + SPU_VOICE_ADSR2, 0);
        }
        // Keys all 24 voices on and straight off again: 0xFFFF covers voices 0 to 15 and 0x00FF
        // voices 16 to 23. The start addresses above must be in place first, so that the voices
        // start on the looping block.
        W(SPU_KEY_ON_LO, 0xFFFF);
        W(SPU_KEY_ON_HI, 0x00FF);
        W(SPU_KEY_OFF_LO, 0xFFFF);
        W(SPU_KEY_OFF_HI, 0x00FF);
    }
    W(SPU_CONTROL, 0xC000);
    g_lib.callback = nullptr;
    g_lib.transfer_done.store(1);
}

// ---- Allocator ---------------------------------------------------------------

bool IsUnused(const SpuMallocEntry &e) {
    return e.address == SPU_MALLOC_UNUSED;
}
bool IsTail(const SpuMallocEntry &e) {
    return !IsUnused(e) && (e.address & SPU_MALLOC_TAIL);
}
bool IsFree(const SpuMallocEntry &e) {
    return !IsUnused(e) && !IsTail(e) && (e.address & SPU_MALLOC_FREE);
}
// An allocated entry has neither flag, so its word is the plain address. SpuFree relies on this
// when it compares addresses directly.
bool IsAllocated(const SpuMallocEntry &e) {
    return !IsUnused(e) && !(e.address & (SPU_MALLOC_TAIL | SPU_MALLOC_FREE));
}
uint32_t AddressOf(const SpuMallocEntry &e) {
    return e.address & SPU_MALLOC_ADDRESS_MASK;
}

// Merges adjacent free blocks, drops empty entries, sorts the blocks by
// address at the front of the table and lets free blocks right before the
// tail join it.
void Tidy() {
    SpuMallocEntry *t = g_lib.table;
    int n = g_lib.table_size;
    if (!t || n <= 0)
        return;
    for (int i = 0; i < n; i++) {
        if (!IsFree(t[i]) || t[i].size == 0)
            continue;
        // Repeats until no free block starts where this one ends. Free blocks 0x1010 of size 0x20
        // and 0x1030 of size 0x10 become 0x1010 of size 0x30. The absorbed entry is left with size
        // 0 and is dropped by the next pass.
        for (bool merged = true; merged;) {
            merged = false;
            uint32_t end = AddressOf(t[i]) + t[i].size;
            for (int j = 0; j < n; j++) {
                if (j != i && IsFree(t[j]) && t[j].size != 0 && AddressOf(t[j]) == end) {
                    t[i].size += t[j].size;
                    t[j].size = 0;
                    merged = true;
                    break;
                }
            }
        }
    }
    // Empty blocks become unused entries; the tail stays even when empty,
    // or nothing could be allocated or returned to it again.
    for (int i = 0; i < n; i++)
        if (!IsUnused(t[i]) && !IsTail(t[i]) && t[i].size == 0)
            t[i].address = SPU_MALLOC_UNUSED;
    // Used entries to the front, in address order (insertion sort: the table is small).
    int used = 0;
    for (int i = 0; i < n; i++) {
        if (IsUnused(t[i]))
            continue;
        // Copied by value, because shifting larger entries up can overwrite slot i when no unused
        // slot has been passed yet.
        SpuMallocEntry e = t[i];
        int k = used;
        while (k > 0 && AddressOf(t[k - 1]) > AddressOf(e)) {
            t[k] = t[k - 1];
            k--;
        }
        t[k] = e;
        used++;
    }
    // Moving entries forward leaves stale copies behind them, which would otherwise count as
    // blocks a second time.
    for (int i = used; i < n; i++) {
        t[i].address = SPU_MALLOC_UNUSED;
        t[i].size = 0;
    }
    g_lib.last = used > 0 ? used - 1 : 0;
    // Free blocks directly before the tail join it.
    while (g_lib.last > 0 && IsTail(t[g_lib.last]) && IsFree(t[g_lib.last - 1]) &&
           AddressOf(t[g_lib.last - 1]) + t[g_lib.last - 1].size == AddressOf(t[g_lib.last])) {
        // The free block takes over as tail with both sizes added, and the old tail entry is
        // released, so the table keeps a single tail and it stays the last used entry.
        SpuMallocEntry &f = t[g_lib.last - 1];
        f.address = SPU_MALLOC_TAIL | AddressOf(f);
        f.size += t[g_lib.last].size;
        t[g_lib.last].address = SPU_MALLOC_UNUSED;
        t[g_lib.last].size = 0;
        g_lib.last--;
    }
}

// Cuts a block from the start of the tail at entry i and moves the rest to entry i + 1, which must
// exist. The tail is the last used entry, so that slot is unused. In a fresh table a request of
// 104 bytes returns 0x1010 and leaves the tail at 0x1078.
int32_t AllocateFromTail(int i, uint32_t size) {
    SpuMallocEntry *t = g_lib.table;
    if (i + 1 >= g_lib.table_size)
        return -1;
    uint32_t avail = t[i].size - static_cast<uint32_t>(g_lib.reverb_reserved);
    // Compares the size with the reserve directly because the unsigned subtraction above wraps to
    // a huge number when the reserve is larger than the tail.
    if (t[i].size < static_cast<uint32_t>(g_lib.reverb_reserved) || avail < size)
        return -1;
    uint32_t address = AddressOf(t[i]);
    // The new tail is written first, while entry i still holds the old size that it is computed
    // from.
    t[i + 1].address = SPU_MALLOC_TAIL | (address + size);
    t[i + 1].size = t[i].size - size;
    t[i].address = address;
    t[i].size = size;
    Tidy();
    return static_cast<int32_t>(address);
}

// Whether an allocated block lies in a work area that starts at byte start.
bool AreaOverlaps(uint32_t start) {
    if (!g_lib.table)
        return false;
    for (int i = 0; i < g_lib.table_size; i++) {
        const SpuMallocEntry &e = g_lib.table[i];
        // Entries are kept in address order with the tail last, so no allocated block follows it.
        if (IsTail(e))
            break;
        if (!IsAllocated(e))
            continue;
        // The area reaches to the end of RAM, so a block overlaps as soon as it ends past start.
        // For start 0x7D940, a block at 0x7D900 of size 0x40 ends exactly there and does not
        // count; size 0x48 would.
        if (AddressOf(e) >= start || AddressOf(e) + e.size > start)
            return true;
    }
    return false;
}

// Reads the register and writes it back, so the other control bits keep their state.
void SetControlBit(uint16_t bit, bool on) {
    uint16_t c = R(SPU_CONTROL);
    W(SPU_CONTROL, on ? static_cast<uint16_t>(c | bit) : static_cast<uint16_t>(c & ~bit));
}

// Outside modes 1 to 7, or without a mode, the value is a plain volume with bit 15 cleared, so -1
// becomes 0x7FFF. With a mode, the value is clamped to 0 to 127: mode 3 and value 200 give 0xA07F.
uint16_t MainVolumeWord(int16_t value, int16_t mode, bool with_mode) {
    if (!with_mode || mode <= 0 || mode > 7)
        return static_cast<uint16_t>(value) & 0x7FFF;
    int16_t v = value < 0 ? 0 : (value > 127 ? 127 : value);
    return static_cast<uint16_t>(kSweepWords[mode - 1] | v);
}

} // namespace

// Can be called again: each call resets the hardware and the library state. It also forgets the
// allocator table, so SpuInitMalloc must follow before SpuMalloc works.
extern "C" void SpuInit(void) {
    ResetCallback();
    Reset(true);
    for (int v = 0; v < SPU_VOICE_COUNT; v++)
        g_lib.voice_note[v] = 0xC000;
    // The transfer handler and the event are set up on the first call only; later calls keep the
    // handle already stored. The critical section keeps interrupts out while both are registered.
    if (!g_lib.once_done) {
        g_lib.once_done = true;
        EnterCriticalSection();
        DMACallback(4, DmaHandler);
        g_lib.event_handle = OpenEvent(SPU_EVENT_CLASS, SPU_EVENT_SPEC, NUBO_EV_MODE_MARK, nullptr);
        if (g_lib.event_handle != -1)
            EnableEvent(static_cast<uint32_t>(g_lib.event_handle));
        ExitCriticalSection();
    }
    g_lib.preset = 0;
    g_lib.work_area = kPresets[0].work_area;
    g_lib.depth_left = g_lib.depth_right = 0;
    g_lib.delay = g_lib.feedback = 0;
    g_lib.reverb_enabled = 0;
    g_lib.reverb_reserved = 0;
    g_lib.table = nullptr;
    g_lib.table_size = 0;
    g_lib.last = 0;
    g_lib.key_on_mask = 0;
    g_lib.deferred_keys = 0;
    g_lib.pending_key_on = g_lib.pending_key_off = 0;
    W(SPU_REVERB_BASE, kPresets[0].work_area);
}

// Accepts 0x1010 to 0x7FFF8 and rounds up to the next 8 bytes, so 0x1011 is stored as 0x203 and
// returned as 0x1018. The top address still fits 16 bits, as 0xFFFF. A refused address returns 0
// and leaves the old start in place.
extern "C" uint32_t SpuSetTransferStartAddr(uint32_t address) {
    if (address < 0x1010 || address > 0x7FFF8)
        return 0;
    g_lib.transfer_start = static_cast<uint16_t>((address + 7) >> 3);
    return static_cast<uint32_t>(g_lib.transfer_start) << 3;
}

// Any value other than SPU_TRANSFER_BY_IO selects the normal mode; the return value is the mode in
// force.
extern "C" int32_t SpuSetTransferMode(int32_t mode) {
    g_lib.transfer_mode = mode == SPU_TRANSFER_BY_IO ? 1 : 0;
    g_lib.io_mode = g_lib.transfer_mode;
    return g_lib.transfer_mode;
}

// Returns the length actually used. It is capped at 0x7EFF0, which is 0x80000 less 0x1010, and a
// null source returns 0 without touching anything.
extern "C" uint32_t SpuWrite(const uint8_t *source, uint32_t length) {
    if (length > 0x7EFF0)
        length = 0x7EFF0;
    if (!source)
        return 0;
    // The data-port path finishes before it returns: it schedules no completion, calls no callback
    // and raises no event.
    if (g_lib.io_mode) {
        DataPortWrite(source, length);
        return length;
    }
    W(SPU_TRANSFER_ADDR, g_lib.transfer_start);
    Nubo_SpuWriteRam(static_cast<uint32_t>(g_lib.transfer_start) * 8, source, length);
    // Cleared only when no callback is set. With a callback installed the flag keeps its value, so
    // SpuIsTransferCompleted may answer 1 while the completion is still pending. It must come
    // before scheduling, which can already run a completion.
    if (!g_lib.callback)
        g_lib.transfer_done.store(0);
    ScheduleCompletion(length);
    return length;
}

// Mirrors SpuWrite but does not look at io_mode, so a read takes the timed path in either mode.
extern "C" uint32_t SpuRead(uint8_t *destination, uint32_t length) {
    if (length > 0x7EFF0)
        length = 0x7EFF0;
    if (!destination)
        return 0;
    W(SPU_TRANSFER_ADDR, g_lib.transfer_start);
    Nubo_SpuReadRam(static_cast<uint32_t>(g_lib.transfer_start) * 8, destination, length);
    if (!g_lib.callback)
        g_lib.transfer_done.store(0);
    ScheduleCompletion(length);
    return length;
}

// With wait equal to 1 it stays until the pending completion has been delivered; any other value
// polls once and returns 0 while one is pending.
extern "C" int32_t SpuIsTransferCompleted(int32_t wait) {
    if (g_lib.io_mode || g_lib.transfer_done.load())
        return 1;
    if (wait == 1) {
        while (g_lib.completion_pending.load()) {
            uint64_t before = Nubo_KernelNowUs();
            // Each pass charges 64 microseconds of emulated time, which is what moves the clock
            // towards the deadline.
            Nubo_ChargeNanoseconds(64000);
            uint64_t now = Nubo_KernelNowUs();
            // The timer cannot run on this thread while the caller holds the
            // kernel lock (nor on the interrupt thread, which needs that
            // lock), so a completion whose time has come is delivered here.
            // In the audio-clocked mode a clock that did not move (charged
            // from inside the mix, or paused) completes it at once.
            if (now >= g_lib.completion_deadline.load() || (Nubo_IsVideoClock() && now == before)) {
                // If the timer already ran or is about to, DeliverPending finds the flag taken and
                // does nothing, so the completion is still delivered once.
                Nubo_KernelCancel(CompletionTimer);
                DeliverPending();
            }
        }
        g_lib.transfer_done.store(1);
        return 1;
    }
    if (g_lib.completion_pending.load()) {
        // Charges one microsecond for each poll, so a program that spins on this call still
        // advances emulated time and reaches the deadline.
        Nubo_ChargeNanoseconds(1000);
        return 0;
    }
    g_lib.transfer_done.store(1);
    return 1;
}

// The sense is inverted: flag 1 marks a transfer as in progress and clears transfer_done, while
// any other value marks it as done.
extern "C" void SpuSetTransferState(int32_t flag) {
    g_lib.transfer_done.store(flag != 1 ? 1 : 0);
}

// The callback is looked up at delivery, so a change also affects a transfer that is already
// pending. Passing null returns to raising the event.
extern "C" SpuTransferCallback SpuSetTransferCallback(SpuTransferCallback callback) {
    SpuTransferCallback old = g_lib.callback;
    g_lib.callback = callback;
    return old;
}

// The table stays the caller's memory and must outlive the allocator's use of it. It begins as one
// tail from 0x1010 to the end of RAM. The tail always needs an entry, so a table of one entry can
// never satisfy SpuMalloc. A bad count or a null table switches the allocator off.
extern "C" int32_t SpuInitMalloc(int32_t count, SpuMallocEntry *table) {
    if (count <= 0 || !table) {
        g_lib.table = nullptr;
        g_lib.table_size = 0;
        return 0;
    }
    g_lib.table = table;
    g_lib.table_size = count;
    g_lib.last = 0;
    table[0].address = SPU_MALLOC_TAIL | 0x1010;
    table[0].size = SPU_RAM_SIZE - 0x1010;
    for (int32_t i = 1; i < count; i++) {
        table[i].address = SPU_MALLOC_UNUSED;
        table[i].size = 0;
    }
    return count;
}

// Takes the first free block in address order that is large enough and turns to the tail last.
// Returns the byte address, or -1 when there is no table, the size is negative or nothing fits.
extern "C" int32_t SpuMalloc(int32_t size_in) {
    SpuMallocEntry *t = g_lib.table;
    if (!t || g_lib.table_size <= 0 || size_in < 0)
        return -1;
    uint32_t size = static_cast<uint32_t>(size_in);
    if (size & ~7u)
        size += 7;
    size &= ~7u;
    // A tail in entry 0 means there are no blocks before it, so there is nothing to tidy or
    // search.
    if (IsTail(t[0]))
        return AllocateFromTail(0, size);
    Tidy();
    for (int i = 0; i < g_lib.table_size; i++) {
        if (IsTail(t[i]))
            return AllocateFromTail(i, size);
        if (!IsFree(t[i]) || t[i].size < size)
            continue;
        uint32_t address = AddressOf(t[i]);
        if (t[i].size > size) {
            // The rest of the block goes into any unused slot, whatever its position, since Tidy
            // sorts the table afterwards. Taking 0x20 from a free block of 0x60 at 0x1010 leaves a
            // free block of 0x40 at 0x1030.
            for (int j = 0; j < g_lib.table_size; j++) {
                if (IsUnused(t[j])) {
                    t[j].address = SPU_MALLOC_FREE | (address + size);
                    t[j].size = t[i].size - size;
                    t[i].size = size;
                    break;
                }
            }
            // Without an unused entry the whole free block is handed out,
            // so that its rest is not lost.
        }
        // Storing the bare address clears the free flag, which is what marks the block as
        // allocated.
        t[i].address = address;
        Tidy();
        return static_cast<int32_t>(address);
    }
    return -1;
}

// The address must be the exact one that SpuMalloc returned. An unknown address, or one freed
// before, matches no allocated entry and changes nothing.
extern "C" void SpuFree(uint32_t address) {
    SpuMallocEntry *t = g_lib.table;
    if (!t)
        return;
    for (int i = 0; i < g_lib.table_size; i++) {
        if (IsTail(t[i]))
            break;
        if (IsAllocated(t[i]) && t[i].address == address) {
            t[i].address |= SPU_MALLOC_FREE;
            break;
        }
    }
    Tidy();
}

extern "C" void SpuSetCommonAttr(const SpuCommonAttr *a) {
    if (!a)
        return;
    // A mask of 0 means every field. Otherwise a main volume mode counts only together with its
    // volume bit; the mode bit alone writes nothing.
    uint32_t m = a->mask ? a->mask : 0xFFFFFFFFu;
    bool all = a->mask == 0;
    if (m & SPU_COMMON_MAIN_LEFT)
        W(SPU_MAIN_VOL_L, MainVolumeWord(a->main_left, a->main_mode_left, all || (m & SPU_COMMON_MAIN_MODE_LEFT)));
    if (m & SPU_COMMON_MAIN_RIGHT)
        W(SPU_MAIN_VOL_R, MainVolumeWord(a->main_right, a->main_mode_right, all || (m & SPU_COMMON_MAIN_MODE_RIGHT)));
    if (m & SPU_COMMON_CD_LEFT)
        W(SPU_CD_VOL_L, static_cast<uint16_t>(a->cd_left));
    if (m & SPU_COMMON_CD_RIGHT)
        W(SPU_CD_VOL_R, static_cast<uint16_t>(a->cd_right));
    if (m & SPU_COMMON_CD_REVERB)
        SetControlBit(0x0004, a->cd_reverb != 0);
    if (m & SPU_COMMON_CD_MIX)
        SetControlBit(0x0001, a->cd_mix != 0);
    if (m & SPU_COMMON_EXT_LEFT)
        W(SPU_EXT_VOL_L, static_cast<uint16_t>(a->ext_left));
    if (m & SPU_COMMON_EXT_RIGHT)
        W(SPU_EXT_VOL_R, static_cast<uint16_t>(a->ext_right));
    if (m & SPU_COMMON_EXT_REVERB)
        SetControlBit(0x0008, a->ext_reverb != 0);
    if (m & SPU_COMMON_EXT_MIX)
        SetControlBit(0x0002, a->ext_mix != 0);
}

// Bit n stands for voice n, with voices 0 to 15 in the low register and 16 to 23 in the high one,
// so voice 17 is written as 0x0002 to the high half. Values of on other than 0 and 1 are ignored.
extern "C" void SpuSetKey(int32_t on, uint32_t voice_bits) {
    voice_bits &= 0xFFFFFF;
    if (on == 1) {
        if (g_lib.deferred_keys) {
            g_lib.pending_key_on |= voice_bits;
        } else {
            W(SPU_KEY_ON_LO, static_cast<uint16_t>(voice_bits));
            W(SPU_KEY_ON_HI, static_cast<uint16_t>(voice_bits >> 16));
        }
        // Records what was asked for, not what is heard: a voice whose sound has died away stays
        // in the mask until it is keyed off.
        g_lib.key_on_mask |= voice_bits;
    } else if (on == 0) {
        if (g_lib.deferred_keys) {
            g_lib.pending_key_off |= voice_bits;
        } else {
            W(SPU_KEY_OFF_LO, static_cast<uint16_t>(voice_bits));
            W(SPU_KEY_OFF_HI, static_cast<uint16_t>(voice_bits >> 16));
        }
        g_lib.key_on_mask &= ~voice_bits;
    }
}

// Works on a pair of registers as one 24-bit voice mask, with the high half 2 bytes after the low
// one. Returns the new mask. An unknown operation writes nothing and returns the current one.
extern "C" uint32_t SpuVoiceBitOperation(uint32_t low_offset, int32_t operation, uint32_t voice_bits) {
    voice_bits &= 0xFFFFFF;
    uint32_t old = R(low_offset) | (static_cast<uint32_t>(R(low_offset + 2) & 0xFF) << 16);
    uint32_t now;
    switch (operation) {
    case SPU_BIT_SET:
        now = old | voice_bits;
        break;
    case SPU_BIT_CLEAR:
        now = old & ~voice_bits;
        break;
    case SPU_BIT_ASSIGN:
        now = voice_bits;
        break;
    default:
        return old;
    }
    W(low_offset, static_cast<uint16_t>(now));
    W(low_offset + 2, static_cast<uint16_t>(now >> 16));
    return now;
}

extern "C" uint32_t SpuSetNoiseVoice(int32_t operation, uint32_t voice_bits) {
    return SpuVoiceBitOperation(SPU_NOISE_LO, operation, voice_bits);
}

extern "C" uint32_t SpuSetReverbVoice(int32_t operation, uint32_t voice_bits) {
    return SpuVoiceBitOperation(SPU_REVERB_ON_LO, operation, voice_bits);
}

extern "C" int32_t SpuGetKeyStatus(uint32_t voice_bits) {
    voice_bits &= 0xFFFFFF;
    if (!voice_bits)
        return -1;
    int voice = 0;
    // Only the lowest voice in the mask is reported. The zero check above guarantees that the loop
    // ends.
    while (!(voice_bits & (1u << voice)))
        voice++;
    const bool keyed = (g_lib.key_on_mask & (1u << voice)) != 0;
    const bool sounding = R(static_cast<uint32_t>(voice) * 16 + SPU_VOICE_ENVX) != 0;
    // 1 is keyed on and sounding, 3 keyed on with the envelope at zero, 2 keyed off but still
    // sounding, and 0 off and silent.
    if (keyed)
        return sounding ? 1 : 3;
    return sounding ? 2 : 0;
}

extern "C" void SpuGetVoiceEnvelope(int32_t voice, int16_t *level) {
    if (!level)
        return;
    *level = (voice >= 0 && voice < SPU_VOICE_COUNT) ? static_cast<int16_t>(R(voice * 16 + SPU_VOICE_ENVX)) : 0;
}

// Switching on is refused, and reverb turned off, when an allocated block lies in the work area,
// so callers must check the result. Values other than 0 and 1 change nothing and just return the
// current state.
extern "C" int32_t SpuSetReverb(int32_t on) {
    if (on == 1) {
        if (AreaOverlaps(static_cast<uint32_t>(g_lib.work_area) * 8)) {
            SetControlBit(SPU_CTRL_REVERB_WRITE, false);
            g_lib.reverb_enabled = 0;
        } else {
            SetControlBit(SPU_CTRL_REVERB_WRITE, true);
            g_lib.reverb_enabled = 1;
        }
    } else if (on == 0) {
        SetControlBit(SPU_CTRL_REVERB_WRITE, false);
        g_lib.reverb_enabled = 0;
    }
    return g_lib.reverb_enabled;
}

extern "C" int32_t SpuClearReverbWorkArea(int32_t preset) {
    if (preset < 0 || preset > 9)
        return -1;
    uint32_t start = static_cast<uint32_t>(kPresets[preset].work_area) * 8;
    if (AreaOverlaps(start))
        return -1;
    if (preset == 0)
        start = SPU_RAM_SIZE - 128;
    // Saved after the last early return, so each path that changes these two settings also
    // restores them.
    int32_t io = g_lib.io_mode;
    SpuTransferCallback callback = g_lib.callback;
    g_lib.io_mode = 0;
    g_lib.callback = nullptr;
    static const uint8_t zeros[1024] = {};
    for (uint32_t a = start; a < SPU_RAM_SIZE; a += 1024) {
        // The last chunk is cut off at the end of RAM. With 0x80000 bytes of RAM, preset 1 clears
        // 9920 bytes from 0x7D940: nine full chunks and one of 704.
        uint32_t n = SPU_RAM_SIZE - a < 1024 ? SPU_RAM_SIZE - a : 1024;
        W(SPU_TRANSFER_ADDR, static_cast<uint16_t>(a / 8));
        Nubo_SpuWriteRam(a, zeros, n);
        // Both charges follow one formula, 8 cycles a byte plus 3070: a full chunk costs 1024 * 8
        // + 3070 = 11262.
        Nubo_ChargeCycles(a + n < SPU_RAM_SIZE ? 11262u : n * 8 + 3070);
        // This chunk's completion (the transfer callback is suspended), which
        // leaves a pending transfer of the game's alone.
        Nubo_KernelRaise(SPU_EVENT_CLASS, SPU_EVENT_SPEC);
        if (g_lib.event_handle != -1)
            WaitEvent(static_cast<uint32_t>(g_lib.event_handle));
    }
    g_lib.io_mode = io;
    g_lib.callback = callback;
    return 0;
}

// Applies the preset first, then delay and feedback, which depend on it. A mask of 0 selects
// everything, but loading a preset sets both depths to 0 and skips the depth fields, so the depth
// has to be set in a later call.
extern "C" int32_t SpuSetReverbModeParam(const SpuReverbAttr *a) {
    if (!a)
        return -1;
    uint32_t m = a->mask;
    bool all = m == 0;
    if (all || (m & SPU_REVERB_PRESET)) {
        bool clear = (a->preset & SPU_REVERB_CLEAR_AREA) != 0;
        int32_t n = a->preset & ~SPU_REVERB_CLEAR_AREA;
        if (n < 0 || n > 9)
            return -1;
        // Both refusals come before any state or register changes, so -1 leaves the current reverb
        // as it was.
        if (AreaOverlaps(static_cast<uint32_t>(kPresets[n].work_area) * 8))
            return -1;
        g_lib.preset = n;
        g_lib.work_area = kPresets[n].work_area;
        g_lib.delay = (n == 7 || n == 8) ? 127 : 0;
        g_lib.feedback = n == 7 ? 127 : 0;
        // Reverb writes are stopped while the registers and the base address change, so nothing is
        // written to a half-configured area. They resume only if they were on before.
        bool was_on = (R(SPU_CONTROL) & SPU_CTRL_REVERB_WRITE) != 0;
        if (was_on)
            SetControlBit(SPU_CTRL_REVERB_WRITE, false);
        W(SPU_REVERB_OUT_VOL_L, 0);
        W(SPU_REVERB_OUT_VOL_R, 0);
        g_lib.depth_left = g_lib.depth_right = 0;
        for (int i = 0; i < 32; i++)
            W(0x1C0 + 2 * i, kPresets[n].regs[i]);
        if (clear)
            SpuClearReverbWorkArea(n);
        W(SPU_REVERB_BASE, kPresets[n].work_area);
        if (was_on)
            SetControlBit(SPU_CTRL_REVERB_WRITE, true);
    } else {
        if (m & SPU_REVERB_DEPTH_LEFT) {
            W(SPU_REVERB_OUT_VOL_L, static_cast<uint16_t>(a->depth_left));
            g_lib.depth_left = a->depth_left;
        }
        if (m & SPU_REVERB_DEPTH_RIGHT) {
            W(SPU_REVERB_OUT_VOL_R, static_cast<uint16_t>(a->depth_right));
            g_lib.depth_right = a->depth_right;
        }
    }
    // Delay and feedback apply to presets 7 and 8 only; for the others they are ignored and the
    // call still returns 0. A preset loaded earlier in the same call already counts here.
    bool echo = g_lib.preset == 7 || g_lib.preset == 8;
    if ((all || (m & SPU_REVERB_DELAY)) && echo) {
        const uint16_t *p = kPresets[g_lib.preset].regs;
        // Turns a register offset into a table index, so 0x1C4 reads entry 2. Offsets are added to
        // the preset's own values rather than the current registers, so repeated calls do not
        // accumulate.
        auto preset_reg = [p](uint32_t offset) { return p[(offset - 0x1C0) / 2]; };
        // Scales delay so that 127 gives the full 4096 and 8192; a delay of 64 gives 2064 and
        // 4128.
        uint16_t a4096 = static_cast<uint16_t>(a->delay * 4096 / 127);
        uint16_t b8192 = static_cast<uint16_t>(a->delay * 8192 / 127);
        W(SPU_REV_SAME_WRITE_L, static_cast<uint16_t>(b8192 - preset_reg(SPU_REV_APF1_DELAY)));
        W(SPU_REV_SAME_WRITE_R, static_cast<uint16_t>(a4096 - preset_reg(SPU_REV_APF2_DELAY)));
        W(SPU_REV_COMB1_L, static_cast<uint16_t>(preset_reg(SPU_REV_COMB1_R) + a4096));
        W(SPU_REV_SAME_READ_L, static_cast<uint16_t>(preset_reg(SPU_REV_SAME_READ_R) + a4096));
        W(SPU_REV_APF1_L, static_cast<uint16_t>(preset_reg(SPU_REV_APF2_L) + a4096));
        W(SPU_REV_APF1_R, static_cast<uint16_t>(preset_reg(SPU_REV_APF2_R) + a4096));
        g_lib.delay = a->delay;
    }
    if ((all || (m & SPU_REVERB_FEEDBACK)) && echo) {
        // Feedback 127 gives 0x8100, a value also found in preset 7's row, and 0 gives 0.
        W(SPU_REV_WALL, static_cast<uint16_t>(a->feedback * 0x8100 / 127));
        g_lib.feedback = a->feedback;
    }
    return 0;
}

extern "C" void SpuSetReverbDepth(int16_t left, int16_t right) {
    W(SPU_REVERB_OUT_VOL_L, static_cast<uint16_t>(left));
    W(SPU_REVERB_OUT_VOL_R, static_cast<uint16_t>(right));
    g_lib.depth_left = left;
    g_lib.depth_right = right;
}

// Only selects the preset: no register is written and no overlap is checked. The new work area is
// tested when SpuSetReverb next turns reverb on, and the reverb registers need
// SpuSetReverbModeParam.
extern "C" int32_t SpuSetReverbPreset(int32_t preset) {
    if (preset < 0 || preset > 9)
        return -1;
    g_lib.preset = preset;
    g_lib.work_area = kPresets[preset].work_area;
    return 0;
}

// Opens the event that a completion raises when no callback is set, and stores the handle that
// SpuClearReverbWorkArea waits on. On failure it returns -1 and enables nothing.
extern "C" int32_t SpuOpenTransferEvent(void) {
    g_lib.event_handle = OpenEvent(SPU_EVENT_CLASS, SPU_EVENT_SPEC, NUBO_EV_MODE_MARK, nullptr);
    if (g_lib.event_handle != -1)
        EnableEvent(static_cast<uint32_t>(g_lib.event_handle));
    return g_lib.event_handle;
}

// A preset outside 0 to 9 answers 0, the same as no overlap.
extern "C" int32_t SpuReverbAreaOverlaps(int32_t preset) {
    if (preset < 0 || preset > 9)
        return 0;
    return AreaOverlaps(static_cast<uint32_t>(kPresets[preset].work_area) * 8) ? 1 : 0;
}

// Returns the bare flag without charging time or updating it. After a transfer without a callback
// it stays 0 until SpuIsTransferCompleted or SpuSetTransferState sets it, so it is no substitute
// for polling the former.
extern "C" int32_t SpuIsTransferDone(void) {
    return g_lib.transfer_done.load();
}

extern "C" void SpuNop(void) {}
