// Sound banks: the 16 bank slots, opening a VAB header at a sound-RAM
// address (placing its waveforms and numbering its tone blocks in the
// caller's header), sending the body, closing, the tone and program
// attributes and the envelope-word split and pack.
//
// The header is read and written in place. Every count taken from it that
// bounds a table (programs, waveforms, tones) is checked when the bank
// opens, so that no number from the disc reads past the header.
#include <stddef.h>
#include <string.h>

#include "nubo/kernel.h"
#include "nubo/nubo_spu.h"
#include "sdk/libsnd.h"
#include "sdk/libsnd_internal.h"
#include "sdk/libspu.h"

namespace {

constexpr uint32_t kOpenCycles = 4284;
constexpr uint32_t kTransferCycles = 675;
constexpr uint32_t kHeaderFixed = 32;     // before the program entries
constexpr uint32_t kProgramEntry = 16;
constexpr uint32_t kToneBlock = 16 * VAB_TONE_SIZE; // the tone entries of one program
constexpr uint32_t kSizeTable = 512;      // 256 u16 waveform sizes
constexpr uint32_t kLowestBankAddress = 0x1010; // below: capture areas and the looping block
// The largest 32-bit value, so the length tests in OpenHead and TransBody pass for calls that give
// no length.
constexpr uint32_t kUnknownLength = 0xFFFFFFFFu;

// A slot goes from free to header-open in OpenHead, to ready in TransBody and back to free in
// SsVabClose. Free must stay 0, because clearing the slot memory is how slots are freed.
enum : uint8_t { kSlotFree = 0, kSlotReady = 1, kSlotHeaderOpen = 2 };

// The three pointers lead into the caller's header, which is not copied, so the header must stay
// in memory for as long as the bank is open.
struct VabSlot {
    uint8_t state;
    uint8_t *header;
    uint8_t *programs; // program entries
    uint8_t *tones;    // tone entries
    uint32_t address;  // sound-RAM byte address of the bank's first byte
    uint32_t body_size;
    int32_t entries;   // E
    // Also the number of tone blocks in the header; a block number at or above it has no tones.
    int32_t program_count; // P
    int32_t waveforms; // V
};

struct VabSlotTable {
    VabSlot slots[SS_VAB_SLOTS];
    int32_t open_count;
    // SsVabSelect tests a program number against this as well as against the slot's own entry
    // count.
    int32_t program_entries; // of the header opened last
};

VabSlotTable g_vab = {{}, 0, 128};

uint16_t Get16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened before its shift, so that a top byte of 0x80 or more does not shift into
// the sign of an int.
uint32_t Get32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t *p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// Claims a slot, checks the header, finds the sound-RAM address, then writes block numbers and
// waveform addresses into the header. Returns the slot, or -1. Mode 0 allocates the address with
// SpuMalloc and ignores the one passed; other modes use the caller's.
int16_t OpenHead(uint8_t *header, uint32_t length, int16_t slot_in, int32_t mode, uint32_t address) {
    Nubo_ChargeCycles(kOpenCycles);
    SsLock lock; // the tick looks at the slots from the interrupt thread
    SpuSetTransferState(1);
    int32_t slot = slot_in;
    if (slot > 15 || slot < -1 || !header)
        return -1;
    if (slot == -1) {
        // Takes the lowest free slot; the loop ends as soon as slot is no longer negative.
        for (int32_t i = 0; i < SS_VAB_SLOTS && slot < 0; i++)
            if (g_vab.slots[i].state == kSlotFree)
                slot = i;
        if (slot < 0)
            return -1;
    } else if (g_vab.slots[slot].state != kSlotFree) {
        return -1;
    }
    VabSlot &s = g_vab.slots[slot];
    // The slot is claimed before the header is checked; fail() undoes the state, the pointer and
    // the count together.
    s.state = kSlotHeaderOpen;
    s.header = header;
    g_vab.open_count++;

    // Every check comes before the first write, so that a refused header
    // is left as it was.
    auto fail = [&]() -> int16_t {
        s.state = kSlotFree;
        s.header = nullptr;
        g_vab.open_count--;
        SpuSetTransferState(0);
        return -1;
    };
    // The length test stands first, because the header bytes read from here to the waveform count
    // all lie within these 32 bytes.
    if (length < kHeaderFixed || header[1] != 'B' || header[2] != 'A' || header[3] != 'V')
        return fail();
    const uint32_t version = Get32(header + 4);
    const int32_t entries = (header[0] == 'p' && version > 4) ? 128 : 64;
    const int32_t programs = Get16(header + 18);
    const int32_t waveforms = header[22]; // the low byte only
    // Each program entry stores two waveform addresses, and index k = waveforms is stored too.
    // With 64 entries the highest count allowed is 127, whose address goes to entry 127 / 2 = 63,
    // the last one.
    if (programs > entries || waveforms >= 2 * entries)
        return fail();
    const uint32_t tones_at = kHeaderFixed + kProgramEntry * static_cast<uint32_t>(entries);
    // The size table follows the tone blocks of the programs counted in the header, not of all
    // entries. With 128 entries the tones start at 32 + 16 x 128 = 2080.
    const uint32_t sizes_at = tones_at + kToneBlock * static_cast<uint32_t>(programs);
    if (length < sizes_at + kSizeTable)
        return fail();
    // Bytes per step of the size table; the header's version chooses it.
    const uint32_t unit = version > 4 ? 8 : 4;
    uint32_t total = 0;
    // Index 0 is counted too, so waveforms + 1 sizes are added. Even 256 sizes of 65535 x 8 bytes
    // stay within 32 bits.
    for (int32_t k = 0; k <= waveforms; k++)
        total += Get16(header + sizes_at + 2 * k) * unit;
    if (mode == 0) {
        const int32_t got = SpuMalloc(static_cast<int32_t>(total));
        if (got < 0)
            return fail();
        address = static_cast<uint32_t>(got);
    } else if (address < kLowestBankAddress) {
        return fail();
    }
    // Subtracting from the RAM size avoids the wrap that address + total could have; the first
    // test keeps the subtraction from going below zero.
    if (address > SPU_RAM_SIZE || total > SPU_RAM_SIZE - address) {
        if (mode == 0)
            SpuFree(address);
        return fail();
    }

    uint8_t *program_entries = header + kHeaderFixed;
    uint32_t block = 0;
    // Programs with tones get consecutive block numbers, and an empty one gets the number of the
    // next block. Tone counts 3, 0, 2 give blocks 0, 1, 1.
    for (int32_t p = 0; p < entries; p++) {
        uint8_t *e = program_entries + kProgramEntry * p;
        Put32(e + VAB_PROGRAM_BLOCK, block);
        if (e[VAB_PROGRAM_TONES] != 0)
            block++;
    }
    uint32_t end = address;
    // Stores where waveform data k ends, in units of 8 bytes, which is where the next one starts.
    // From address 0x2000 with sizes 0 and 0x40 in units of 8, the stored values are 0x400 and
    // 0x440. Even k goes to byte 12 of entry k / 2, odd k to byte 14.
    for (int32_t k = 0; k <= waveforms; k++) {
        end += Get16(header + sizes_at + 2 * k) * unit;
        Put16(program_entries + kProgramEntry * (k / 2) + 12 + 2 * (k & 1), end / 8);
    }
    g_vab.program_entries = entries;
    s.programs = program_entries;
    s.tones = header + tones_at;
    s.address = address;
    s.body_size = total;
    s.entries = entries;
    s.program_count = programs;
    s.waveforms = waveforms;
    return static_cast<int16_t>(slot);
}

// Sends the body of a bank whose header is open and returns the slot. A bank that is already ready
// is refused, so a body goes out once per opening.
int16_t TransBody(const uint8_t *body, uint32_t length, int16_t slot) {
    Nubo_ChargeCycles(kTransferCycles);
    SsLock lock;
    if (slot < 0 || slot > 15 || g_vab.slots[slot].state != kSlotHeaderOpen) {
        SpuSetTransferState(0);
        return -1;
    }
    VabSlot &s = g_vab.slots[slot];
    // A null body is accepted for a bank of size 0. After a refusal here the header stays open,
    // and the call can be repeated.
    if (length < s.body_size || (!body && s.body_size != 0)) {
        SpuSetTransferState(0);
        return -1;
    }
    SpuSetTransferMode(SPU_TRANSFER_BY_DMA);
    SpuSetTransferStartAddr(s.address);
    SpuWrite(body, s.body_size);
    // Set as soon as the write has been issued; SsVabTransCompleted is the call that asks about
    // the end of the transfer.
    s.state = kSlotReady;
    return slot;
}

// The tone entry of (bank, program, tone) of a ready bank, or null.
uint8_t *ToneEntry(int16_t bank, int16_t program, int16_t tone) {
    VabProgram p;
    if (tone < 0 || tone > 15 || SsVabSelect(bank, program, &p) < 0 || !p.tones)
        return nullptr;
    return p.tones + VAB_TONE_SIZE * tone;
}

} // namespace

// The common way to a ready bank's tables. On -1 nothing has been written to out, so callers must
// test the result before they use it.
extern "C" int32_t SsVabSelect(int32_t bank, int32_t program, VabProgram *out) {
    if (bank < 0 || bank > 15)
        return -1;
    const VabSlot &s = g_vab.slots[bank];
    if (s.state != kSlotReady || program < 0 || program >= g_vab.program_entries || program >= s.entries)
        return -1;
    uint8_t *e = s.programs + kProgramEntry * program;
    out->bank = static_cast<int16_t>(bank);
    out->program = static_cast<int16_t>(program);
    out->block = Get32(e + VAB_PROGRAM_BLOCK);
    out->entry = e;
    // The block number comes from the header entry, so it is checked against the tone blocks
    // present; callers must expect null tones.
    out->tones = out->block < static_cast<uint32_t>(s.program_count) ? s.tones + kToneBlock * out->block : nullptr;
    // A tone block holds 16 entries, so a larger count would run into the next block.
    out->tone_count = e[VAB_PROGRAM_TONES] > 16 ? 16 : e[VAB_PROGRAM_TONES];
    out->master_volume = s.header[24];
    out->waveforms = s.waveforms;
    out->program_entries = s.programs;
    out->entries = s.entries;
    out->programs = s.program_count;
    return 0;
}

// Waveforms count from 1, and waveform n starts where data n - 1 ends. Waveform 3 gives k = 2,
// read from byte 12 of entry 1. The result is in units of 8 bytes, or 0 when outside the entries.
extern "C" uint16_t SsVabWaveformAddress(const VabProgram *p, int32_t waveform) {
    const int32_t k = waveform - 1;
    if (k < 0 || k / 2 >= p->entries)
        return 0;
    return Get16(p->program_entries + kProgramEntry * (k / 2) + 12 + 2 * (k & 1));
}

extern "C" int32_t SsVabProgramEntries(void) {
    return g_vab.program_entries;
}

// Writes the low byte into the caller's header. A sounding voice keeps its level until its volumes
// are next worked out from the bank.
extern "C" int32_t SsVabSetProgramVolume(int32_t bank, int32_t program, int32_t volume) {
    VabProgram p;
    if (SsVabSelect(bank, program, &p) < 0)
        return -1;
    p.entry[VAB_PROGRAM_VOLUME] = static_cast<uint8_t>(volume);
    return 0;
}

extern "C" int32_t SsVabOpenCount(void) {
    return g_vab.open_count;
}

extern "C" int32_t SsVabSlotState(int32_t slot) {
    return slot >= 0 && slot < SS_VAB_SLOTS ? g_vab.slots[slot].state : -1;
}

// Forgets the banks without SpuFree; SsVoiceStart sets up the sound-RAM allocator anew just before
// it calls this.
extern "C" void SsVabReset(void) {
    memset(g_vab.slots, 0, sizeof g_vab.slots);
    g_vab.open_count = 0;
    g_vab.program_entries = 128;
}

extern "C" int16_t SsVabOpenHeadCore(uint8_t *header, int16_t slot, int32_t mode, uint32_t address) {
    return OpenHead(header, kUnknownLength, slot, mode, address);
}

extern "C" int16_t SsVabOpenHead(uint8_t *header, int16_t slot, uint32_t address) {
    return OpenHead(header, kUnknownLength, slot, 1, address);
}

extern "C" int16_t SsVabOpenHeadSized(uint8_t *header, uint32_t length, int16_t slot, uint32_t address) {
    return OpenHead(header, length, slot, 1, address);
}

extern "C" int16_t SsVabTransBody(const uint8_t *body, int16_t slot) {
    return TransBody(body, kUnknownLength, slot);
}

extern "C" int16_t SsVabTransBodySized(const uint8_t *body, uint32_t length, int16_t slot) {
    return TransBody(body, length, slot);
}

extern "C" int32_t SsVabTransCompleted(int32_t mode) {
    return SpuIsTransferCompleted(mode);
}

// Acts on a ready bank; a slot in another state is left alone. Once the slot is cleared,
// SsVabSelect refuses it, so voices still naming this bank no longer find their tones.
extern "C" void SsVabClose(int16_t slot) {
    SsLock lock;
    if (slot < 0 || slot > 15 || g_vab.slots[slot].state != kSlotReady)
        return;
    SpuFree(g_vab.slots[slot].address);
    g_vab.slots[slot] = VabSlot{};
    g_vab.open_count--;
}

extern "C" int16_t SsUtGetVagAtr(int16_t bank, int16_t program, int16_t tone, VagAtr *attr) {
    SsLock lock;
    const uint8_t *t = ToneEntry(bank, program, tone);
    if (!t || !attr)
        return -1;
    memcpy(attr, t, sizeof *attr);
    return 0;
}

// Changes the caller's header in place. Later volume and pitch updates of sounding voices read the
// new values, while the envelope words are taken at key-on.
extern "C" int16_t SsUtSetVagAtr(int16_t bank, int16_t program, int16_t tone, const VagAtr *attr) {
    SsLock lock;
    uint8_t *t = ToneEntry(bank, program, tone);
    if (!t || !attr)
        return -1;
    memcpy(t, attr, sizeof *attr);
    return 0;
}

extern "C" int16_t SsUtGetProgAtr(int16_t bank, int16_t program, ProgAtr *attr) {
    SsLock lock;
    VabProgram p;
    if (!attr || SsVabSelect(bank, program, &p) < 0)
        return -1;
    memcpy(attr, p.entry, sizeof *attr);
    return 0;
}

// For example, 0x80FF splits into attack mode 1, attack rate 0, decay rate 15 and sustain level
// 15. Bit 13 of adsr2 goes to no field.
extern "C" void SsUtSplitAdsr(uint16_t adsr1, uint16_t adsr2, AdsrFields *f) {
    f->attack_mode = (adsr1 >> 15) & 1;
    f->attack_rate = (adsr1 >> 8) & 0x7F;
    f->decay_rate = (adsr1 >> 4) & 0xF;
    f->sustain_level = adsr1 & 0xF;
    f->sustain_mode = (adsr2 >> 15) & 1;
    f->sustain_direction = (adsr2 >> 14) & 1;
    f->sustain_rate = (adsr2 >> 6) & 0x7F;
    f->release_mode = (adsr2 >> 5) & 1;
    f->release_rate = adsr2 & 0x1F;
}

// Modes count as set for any nonzero value; rates and levels are masked, not clamped, so an attack
// rate of 130 becomes 2. Bit 13 of adsr2 is written as 0.
extern "C" void SsUtPackAdsr(const AdsrFields *f, uint16_t *adsr1, uint16_t *adsr2) {
    *adsr1 = static_cast<uint16_t>((f->attack_mode ? 0x8000 : 0) | ((f->attack_rate & 0x7F) << 8) |
                                   ((f->decay_rate & 0xF) << 4) | (f->sustain_level & 0xF));
    *adsr2 = static_cast<uint16_t>((f->sustain_mode ? 0x8000 : 0) | (f->sustain_direction ? 0x4000 : 0) |
                                   ((f->sustain_rate & 0x7F) << 6) | (f->release_mode ? 0x20 : 0) |
                                   (f->release_rate & 0x1F));
}

// The attribute calls copy records with memcpy straight from and to the header, so the struct
// layouts must match its bytes.
static_assert(sizeof(VagAtr) == 24, "the tone attribute record is the first 24 bytes of a tone entry");
static_assert(offsetof(VagAtr, bend_down) == 12 && offsetof(VagAtr, adsr1) == 16 && offsetof(VagAtr, waveform) == 22,
              "tone entry layout");
static_assert(sizeof(ProgAtr) == 8 && offsetof(ProgAtr, pan) == 4 && offsetof(ProgAtr, word6) == 6,
              "program entry layout");
