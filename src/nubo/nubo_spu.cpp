// The emulated sound processor's state and register interface: register
// reads and writes with their side effects (key on/off, transfer port,
// reverb base), sound-RAM copies and the key-on of a voice. The mixer that
// turns this state into samples is in nubo_spu_mix.cpp.
#include "nubo/nubo_spu.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"
#include "nubo/nubo_spu_internal.h"

// Holds the sound processor as two globals: the raw 16-bit registers and the running state derived
// from them. A register write stores its value and, for a few offsets, also changes the state: key
// bits mark voices as pending, and the transfer registers set or advance a cursor through sound
// RAM. SpuKeyOnVoice later turns a marked voice's registers into a fresh note. Access to both
// globals goes under the audio lock, except through the two pointer getters, whose callers must
// take it themselves.
SpuRegisters g_spu_regs;
SpuState g_spu;

namespace {

// Each trace switch is read once, at first use: on when set, not empty and
// not beginning with "0".
int ReadSwitch(const char *name) {
    const char *v = getenv(name);
    return (v && v[0] && v[0] != '0') ? 1 : 0;
}

// The cache holds -1 until the first read, then 0 or 1. Relaxed order is enough, since threads
// that race here read the same environment and store the same answer.
int SwitchOn(std::atomic<int> &cache, const char *name) {
    int v = cache.load(std::memory_order_relaxed);
    if (v < 0) {
        v = ReadSwitch(name);
        cache.store(v, std::memory_order_relaxed);
    }
    return v;
}

std::atomic<int> g_reg_trace{-1};
std::atomic<int> g_key_trace{-1};

// Splits the copy where sound RAM ends: 4 bytes at 0x7FFFE become 2 bytes there and 2 at address
// 0. The caller holds the audio lock.
void CopyIn(uint32_t address, const uint8_t *src, uint32_t length) {
    address &= SPU_RAM_MASK;
    while (length > 0) {
        uint32_t run = SPU_RAM_SIZE - address;
        if (run > length)
            run = length;
        memcpy(g_spu.ram + address, src, run);
        src += run;
        length -= run;
        address = 0;
    }
}

void CopyOut(uint32_t address, uint8_t *dst, uint32_t length) {
    address &= SPU_RAM_MASK;
    while (length > 0) {
        uint32_t run = SPU_RAM_SIZE - address;
        if (run > length)
            run = length;
        memcpy(dst, g_spu.ram + address, run);
        dst += run;
        length -= run;
        address = 0;
    }
}

// Relies on ram being the first member of SpuState: everything behind it is cleared. That includes
// the initialised flag, which the caller has to set again.
void ClearStateKeepingRam(int keep_ram) {
    if (keep_ram) {
        memset(reinterpret_cast<uint8_t *>(&g_spu) + sizeof(g_spu.ram), 0, sizeof(g_spu) - sizeof(g_spu.ram));
    } else {
        memset(&g_spu, 0, sizeof(g_spu));
    }
}

} // namespace

extern "C" void Nubo_SpuInit(void) {
    Nubo_AudioLock();
    // Tested under the lock, so only the first caller clears; a later call leaves playing voices
    // and sound RAM alone.
    if (!g_spu.initialised) {
        memset(&g_spu, 0, sizeof(g_spu));
        g_spu.initialised = 1;
        NUBO_LOGI("SPU emulation initialized");
    }
    Nubo_AudioUnlock();
}

extern "C" void Nubo_SpuReset(int keep_ram) {
    Nubo_AudioLock();
    ClearStateKeepingRam(keep_ram);
    g_spu_regs.r[SPU_STATUS / 2] = 0;
    // The other registers keep their values through a reset. For voice 2 the index is (32 + 12) /
    // 2 = 22.
    for (int v = 0; v < SPU_VOICE_COUNT; v++)
        g_spu_regs.r[(v * 16 + SPU_VOICE_ENVX) / 2] = 0;
    g_spu.initialised = 1;
    Nubo_AudioUnlock();
}

extern "C" void Nubo_SpuWrite(uint32_t offset, uint16_t value) {
    // Refuses odd offsets and those from 0x200 up, so offset / 2 stays within the 256 registers.
    if (offset & ~0x1FEu) {
        NUBO_LOGW("Nubo_SpuWrite: bad offset 0x%X", offset);
        return;
    }
    // The status is read-only to callers; Nubo_SpuRead puts it together.
    if (offset == SPU_STATUS)
        return;
    // Covers the voice, main volume, key and flag registers below 0x1A0. Printing happens before
    // the lock is taken, so the mixer does not wait for it.
    if (offset < 0x1A0 && SwitchOn(g_reg_trace, "NUBO_SPU_REG_TRACE"))
        fprintf(stderr, "NUBO-SPU reg frame=%ld off=%03x val=%04x\n", static_cast<long>(VSync(-1)), offset,
                value);

    Nubo_AudioLock();
    g_spu_regs.r[offset / 2] = value;
    switch (offset) {
    case SPU_KEY_ON_LO:
    case SPU_KEY_ON_HI: {
        // The low register covers voices 0 to 15, the high one 16 to 23 with its upper eight bits
        // ignored: 0x0005 in the high register marks voices 16 and 18. Zero bits change nothing,
        // so marks from several writes add up until the voices are keyed on.
        int first = offset == SPU_KEY_ON_LO ? 0 : 16;
        int bits = offset == SPU_KEY_ON_LO ? 16 : 8;
        for (int b = 0; b < bits; b++)
            if (value & (1u << b))
                g_spu.voices[first + b].key_on_pending = 1;
        break;
    }
    case SPU_KEY_OFF_LO:
    case SPU_KEY_OFF_HI: {
        // Same bit layout as key-on. A key-off still pending when SpuKeyOnVoice runs is dropped,
        // because that resets key_off_state.
        int first = offset == SPU_KEY_OFF_LO ? 0 : 16;
        int bits = offset == SPU_KEY_OFF_LO ? 16 : 8;
        for (int b = 0; b < bits; b++)
            if (value & (1u << b))
                g_spu.voices[first + b].key_off_state = 1;
        break;
    }
    case SPU_REVERB_BASE:
        // The register counts in units of 8 bytes; its largest value, 0xFFFF, gives 0x7FFF8, still
        // inside sound RAM.
        g_spu.reverb_address = static_cast<uint32_t>(value) * 8;
        break;
    case SPU_TRANSFER_ADDR:
        g_spu.transfer_address = static_cast<uint32_t>(value) * 8;
        break;
    case SPU_TRANSFER_DATA:
        SpuRamWrite16(g_spu.transfer_address, value);
        // Moves on by one 16-bit word, wrapping from 0x7FFFE to 0.
        g_spu.transfer_address = (g_spu.transfer_address + 2) & SPU_RAM_MASK;
        break;
    default:
        break;
    }
    Nubo_AudioUnlock();
}

extern "C" uint16_t Nubo_SpuRead(uint32_t offset) {
    if (offset & ~0x1FEu) {
        NUBO_LOGW("Nubo_SpuRead: bad offset 0x%X", offset);
        return 0;
    }
    Nubo_AudioLock();
    uint16_t v;
    // Reports the moving cursor, not the value last written: after 0x200 and four data words the
    // address is 0x1008, which reads as 0x201.
    if (offset == SPU_TRANSFER_ADDR)
        v = static_cast<uint16_t>(g_spu.transfer_address / 8);
    else if (offset == SPU_STATUS)
        v = static_cast<uint16_t>((g_spu_regs.r[SPU_CONTROL / 2] & 0x3F) | (g_spu_regs.r[SPU_STATUS / 2] & 0x800));
    else
        v = g_spu_regs.r[offset / 2];
    Nubo_AudioUnlock();
    return v;
}

// Independent of the transfer address, which stays where it was.
extern "C" void Nubo_SpuWriteRam(uint32_t address, const void *source, uint32_t length) {
    if (!source || length == 0)
        return;
    Nubo_AudioLock();
    CopyIn(address, static_cast<const uint8_t *>(source), length);
    Nubo_AudioUnlock();
}

extern "C" void Nubo_SpuReadRam(uint32_t address, void *destination, uint32_t length) {
    if (!destination || length == 0)
        return;
    Nubo_AudioLock();
    CopyOut(address, static_cast<uint8_t *>(destination), length);
    Nubo_AudioUnlock();
}

extern "C" void Nubo_SpuFlushCdAudio(void) {
    Nubo_AudioLock();
    // The old frames stay in the array, but a count of 0 means that none of them is left to play.
    g_spu.cd.read_index = 0;
    g_spu.cd.count = 0;
    Nubo_AudioUnlock();
}

// Takes a plain byte address, unlike the register's units of 8 bytes. The stored register is not
// updated, yet Nubo_SpuRead shows the change because it computes that register from the cursor.
extern "C" void Nubo_SpuSetTransferAddress(uint32_t byte_address) {
    Nubo_AudioLock();
    g_spu.transfer_address = byte_address & SPU_RAM_MASK;
    Nubo_AudioUnlock();
}

extern "C" uint32_t Nubo_SpuGetTransferAddress(void) {
    Nubo_AudioLock();
    uint32_t a = g_spu.transfer_address;
    Nubo_AudioUnlock();
    return a;
}

extern "C" void Nubo_SpuWriteTransferWord(uint16_t value) {
    Nubo_AudioLock();
    SpuRamWrite16(g_spu.transfer_address, value);
    Nubo_AudioUnlock();
}

extern "C" void Nubo_SpuWriteTransferBlock(const void *source, uint32_t length) {
    if (!source || length == 0)
        return;
    Nubo_AudioLock();
    CopyIn(g_spu.transfer_address, static_cast<const uint8_t *>(source), length);
    // Wraps just as CopyIn does: 0x20 bytes from 0x7FFF0 leave the address at 0x10.
    g_spu.transfer_address = (g_spu.transfer_address + length) & SPU_RAM_MASK;
    Nubo_AudioUnlock();
}

extern "C" SpuState *Nubo_SpuGetState(void) {
    return &g_spu;
}

extern "C" SpuRegisters *Nubo_SpuGetRegisters(void) {
    return &g_spu_regs;
}

// Starts a note from the voice's current registers, discarding whatever the voice was playing. The
// mixer calls this with the audio lock already held, so that lock has to nest on one thread.
extern "C" void SpuKeyOnVoice(int voice) {
    if (voice < 0 || voice >= SPU_VOICE_COUNT)
        return;
    int key_trace = SwitchOn(g_key_trace, "NUBO_SPU_KEY_TRACE");
    Nubo_AudioLock();
    SpuVoice *v = &g_spu.voices[voice];
    // Each voice owns eight 16-bit registers, so voice 3 starts at r[24].
    const uint16_t *r = &g_spu_regs.r[voice * 8];
    v->current_address = (static_cast<uint32_t>(r[SPU_VOICE_START / 2]) * 8) & SPU_RAM_MASK;
    v->repeat_address = (static_cast<uint32_t>(r[SPU_VOICE_REPEAT / 2]) * 8) & SPU_RAM_MASK;
    // The ADPCM decoder predicts from its last two samples; zeros keep the previous note out of
    // the first block.
    v->adpcm_s1 = 0;
    v->adpcm_s2 = 0;
    v->block_flags = 0;
    // Marks the decoded block as used up, so old samples are not played before the first new block
    // is fetched.
    v->block_position = 28;
    v->block_needed = 1;
    // Four source samples fill the interpolation history before the first output.
    v->pitch_counter = 0x40000;
    uint32_t pitch = r[SPU_VOICE_PITCH / 2];
    // Pitch 0x1000 gives 0x10000, or 1.0 in 16.16: one source sample per output frame. The limit
    // of 0x3FFF keeps the step just under four.
    v->pitch_step = (pitch > 0x3FFF ? 0x3FFF : pitch) * 16;
    memset(v->interp_history, 0, sizeof(v->interp_history));
    v->interp_write = 0;
    v->active = 1;
    v->key_on_pending = 0;
    v->envelope_level = 0;
    v->envelope_counter = 0;
    v->envelope_phase = SPU_ENV_ATTACK;
    v->key_off_state = 0;
    v->adsr1 = r[SPU_VOICE_ADSR1 / 2];
    v->adsr2 = r[SPU_VOICE_ADSR2 / 2];
    // Readers of the level register see 0 at once instead of the last note's level.
    g_spu_regs.r[(voice * 16 + SPU_VOICE_ENVX) / 2] = 0;
    v->key_on_delay = 4;
    // Prints raw register values: addresses in units of 8 bytes, and the pitch before it is
    // limited.
    if (key_trace)
        fprintf(stderr, "NUBO-SPU key-on voice=%d addr=%u repeat=%u pitch=%u left=%d right=%d adsr1=%u adsr2=%u\n",
                voice, static_cast<unsigned>(r[SPU_VOICE_START / 2]), static_cast<unsigned>(r[SPU_VOICE_REPEAT / 2]),
                static_cast<unsigned>(r[SPU_VOICE_PITCH / 2]), static_cast<int>(static_cast<int16_t>(r[0])),
                static_cast<int>(static_cast<int16_t>(r[1])), static_cast<unsigned>(r[SPU_VOICE_ADSR1 / 2]),
                static_cast<unsigned>(r[SPU_VOICE_ADSR2 / 2]));
    Nubo_AudioUnlock();
}
