// The motion decoder (MDEC) on the host: a decode command turns all its
// run-level data into pixels at once; the emulated output transfer then
// paces the reader at 101 microseconds of kernel time per output unit.
#include "nubo/mdec.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"

namespace {

// The MPEG-1 default intra quantiser matrix in zigzag order, its DC entry 2
// instead of 8.
constexpr uint8_t kDefaultQuant[64] = {
    2,  16, 16, 19, 16, 19, 22, 22, 22, 22, 22, 22, 26, 24, 26, 27, 27, 27, 26, 26, 26, 26,
    27, 27, 27, 29, 29, 29, 34, 34, 34, 29, 29, 29, 27, 27, 29, 29, 32, 32, 34, 34, 37, 38,
    37, 35, 35, 34, 35, 38, 38, 40, 40, 40, 48, 48, 46, 46, 56, 56, 58, 69, 69, 83,
};

// Zigzag position -> natural (row x 8 + column) position.
constexpr uint8_t kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Bytes of output per unit (a block for depths 0 and 1, a macroblock for 2 and 3).
constexpr uint32_t kUnitBytes[4] = {32, 64, 768, 512};

constexpr size_t kFirstOutputBytes = 4096;

struct MdecState {
    bool ready;
    MdecTables tables;
    int32_t idct_scale[64]; // scale >> 3, as the transform uses it
    uint32_t command;
    int32_t error;
    bool decode_failed;     // the current output ended early on bad data
    uint8_t *output;        // grows, kept for the life of the process
    size_t capacity;
    size_t end;             // bytes produced by the current decode
    size_t read;            // bytes handed out
    uint64_t decode_us;     // kernel time of the decode
    bool pending;           // an output completion is due
    uint64_t due_us;
};

MdecState g_mdec;

const MdecTables &DefaultTables() {
    static const MdecTables tables = [] {
        MdecTables t;
        memcpy(t.luminance, kDefaultQuant, 64);
        memcpy(t.chrominance, kDefaultQuant, 64);
        for (int k = 0; k < 8; ++k) {
            const double c = k == 0 ? 1.0 / sqrt(2.0) : 1.0;
            for (int j = 0; j < 8; ++j)
                t.scale[8 * k + j] = (int16_t)floor(32768.0 * c * cos((2 * j + 1) * k * M_PI / 16.0));
        }
        return t;
    }();
    return tables;
}

void LoadScale() {
    for (int i = 0; i < 64; ++i) g_mdec.idct_scale[i] = g_mdec.tables.scale[i] >> 3;
}

// The caller holds the kernel lock.
void EnsureReady() {
    if (g_mdec.ready) return;
    g_mdec.tables = DefaultTables();
    LoadScale();
    g_mdec.ready = true;
}

struct Locked {
    Locked() {
        Nubo_KernelLock();
        EnsureReady();
    }
    ~Locked() { Nubo_KernelUnlock(); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
};

int32_t Signed10(uint32_t code) { return (int32_t)((code & 0x3FFu) ^ 0x200u) - 0x200; }

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// ---- Blocks -----------------------------------------------------------------

// The run-level codes of the current command: two per word, low half first.
struct CodeReader {
    const uint32_t *words;
    size_t count;
    size_t pos;
    bool AtEnd() const { return pos >= count; }
    uint32_t Peek() const { return (words[pos >> 1] >> ((pos & 1) * 16)) & 0xFFFFu; }
    uint32_t Next() {
        uint32_t code = Peek();
        pos++;
        return code;
    }
};

enum BlockResult { kBlockDone, kNoMoreBlocks, kBlockCut };

// One pass of the inverse transform: each column c of `in` gives row c of
// `out`, out[c][j] = (sum over k of in[k][c] x (S[k][j] >> 3) + 4095) >> 13.
// The sums fit 32 bits: coefficients are within +-1,024, first-pass results
// within +-4,096 and S >> 3 within -4,096..4,095, so |sum| < 8 x 4,096 x
// 4,096 = 2^27.
void IdctPass(const int32_t *in, int32_t *out, const int32_t *s) {
    for (int c = 0; c < 8; ++c) {
        int32_t sum[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (int k = 0; k < 8; ++k) {
            const int32_t v = in[8 * k + c];
            if (v == 0) continue;
            for (int j = 0; j < 8; ++j) sum[j] += v * s[8 * k + j];
        }
        for (int j = 0; j < 8; ++j) out[8 * c + j] = (sum[j] + 4095) >> 13;
    }
}

// Decodes the next block of the data into 64 samples, each a signed 9-bit
// value in row order.
BlockResult DecodeBlock(CodeReader &r, const uint8_t *quant, int32_t *samples) {
    while (!r.AtEnd() && r.Peek() == MDEC_END_OF_BLOCK) r.pos++;
    if (r.AtEnd()) return kNoMoreBlocks;
    int32_t coef[64];
    memset(coef, 0, sizeof coef);
    uint32_t code = r.Next();
    const int32_t q = (int32_t)(code >> 10);
    if (q == 0)
        coef[0] = Signed10(code) * 2;
    else
        coef[0] = Clamp(Signed10(code) * quant[0], -1024, 1023);
    int32_t p = 0;
    while (p < 63) {
        if (r.AtEnd()) return kBlockCut;
        code = r.Next();
        const int32_t next = p + (int32_t)(code >> 10) + 1;
        if (next > 63) break;
        p = next;
        const int32_t level = Signed10(code);
        if (q == 0)
            coef[p] = level * 2;
        else
            coef[kZigzag[p]] = Clamp((q * level * quant[p] + 4) >> 3, -1024, 1023);
    }
    int32_t pass1[64], pass2[64];
    IdctPass(coef, pass1, g_mdec.idct_scale);
    IdctPass(pass1, pass2, g_mdec.idct_scale);
    for (int i = 0; i < 64; ++i) samples[i] = (pass2[i] & 0xFF) - (pass2[i] & 0x100);
    return kBlockDone;
}

// ---- Output -----------------------------------------------------------------

bool Reserve(size_t bytes) {
    const size_t need = g_mdec.end + bytes;
    if (need <= g_mdec.capacity) return true;
    size_t size = g_mdec.capacity ? g_mdec.capacity * 2 : kFirstOutputBytes;
    if (size < need) size = need;
    uint8_t *grown = (uint8_t *)realloc(g_mdec.output, size);
    if (!grown) {
        NUBO_LOG_ONCE(NUBO_LOG_ERROR, "MDEC: cannot grow the output buffer to %zu bytes", size);
        return false;
    }
    g_mdec.output = grown;
    g_mdec.capacity = size;
    return true;
}

// A 5-bit component of a 15-bit pixel from a signed 8-bit one.
uint32_t Component5(int32_t c, uint32_t flip) {
    const int32_t v = c + 128;
    return (v > 251 ? 31u : (uint32_t)(v + 4) >> 3) ^ flip;
}

// Cr, Cb, Y0 (top left), Y1 (top right), Y2 (bottom left), Y3 (bottom
// right). Each row is worked out in plain arrays so that the compiler can
// vectorise it.
void WriteColourMacroblock(const int32_t blocks[6][64], uint32_t depth, bool is_signed, bool bit15,
                           uint8_t *dst) {
    const uint32_t flip8 = is_signed ? 0u : 0x80u;
    const uint32_t flip5 = is_signed ? 0x10u : 0u;
    const uint32_t high = bit15 ? 0x8000u : 0u;
    for (int y = 0; y < 16; ++y) {
        const int32_t *cr = blocks[0] + (y >> 1) * 8, *cb = blocks[1] + (y >> 1) * 8;
        const int32_t *left = blocks[2 + (y >> 3) * 2] + (y & 7) * 8;
        const int32_t *right = left + 64;
        int32_t luma[16], red[8], green[8], blue[8], r[16], g[16], b[16];
        for (int x = 0; x < 8; ++x) {
            luma[x] = left[x];
            luma[8 + x] = right[x];
            red[x] = (359 * cr[x] + 128) >> 8;
            green[x] = (183 * cr[x] + 88 * cb[x] + 127) >> 8;
            blue[x] = (454 * cb[x] + 128) >> 8;
        }
        for (int x = 0; x < 16; ++x) {
            r[x] = Clamp(luma[x] + red[x >> 1], -128, 127);
            g[x] = Clamp(luma[x] - green[x >> 1], -128, 127);
            b[x] = Clamp(luma[x] + blue[x >> 1], -128, 127);
        }
        if (depth == MDEC_DEPTH_24BIT) {
            uint8_t *px = dst + y * 16 * 3;
            for (int x = 0; x < 16; ++x) {
                px[3 * x] = (uint8_t)((uint32_t)r[x] ^ flip8);
                px[3 * x + 1] = (uint8_t)((uint32_t)g[x] ^ flip8);
                px[3 * x + 2] = (uint8_t)((uint32_t)b[x] ^ flip8);
            }
        } else {
            uint8_t *px = dst + y * 16 * 2;
            for (int x = 0; x < 16; ++x) {
                const uint32_t pixel =
                    Component5(r[x], flip5) | Component5(g[x], flip5) << 5 | Component5(b[x], flip5) << 10 | high;
                px[2 * x] = (uint8_t)pixel;
                px[2 * x + 1] = (uint8_t)(pixel >> 8);
            }
        }
    }
}

void WriteMonoBlock(const int32_t *samples, uint32_t depth, bool is_signed, uint8_t *dst) {
    const uint32_t flip = is_signed ? 0u : 0x80u;
    uint8_t bytes[64];
    for (int i = 0; i < 64; ++i) bytes[i] = (uint8_t)((uint32_t)Clamp(samples[i], -128, 127) ^ flip);
    if (depth == MDEC_DEPTH_8BIT) {
        memcpy(dst, bytes, 64);
        return;
    }
    for (int i = 0; i < 32; ++i) dst[i] = (uint8_t)((bytes[2 * i] >> 4) | (bytes[2 * i + 1] & 0xF0));
}

// Decodes every macroblock (or block) of the data into the output; false
// when the data is cut inside one or the output cannot grow.
bool DecodeAll(const uint32_t *data, uint32_t words) {
    const uint32_t depth = (g_mdec.command >> 27) & 3u;
    const bool is_signed = (g_mdec.command & MDEC_SIGNED) != 0;
    const bool bit15 = (g_mdec.command & MDEC_SET_BIT15) != 0;
    const uint32_t unit = kUnitBytes[depth];
    CodeReader r = {data, (size_t)words * 2, 0};
    int32_t blocks[6][64];
    for (;;) {
        if (depth >= MDEC_DEPTH_24BIT) {
            for (int b = 0; b < 6; ++b) {
                const BlockResult res = DecodeBlock(r, b < 2 ? g_mdec.tables.chrominance : g_mdec.tables.luminance,
                                                    blocks[b]);
                if (res == kNoMoreBlocks && b == 0) return true;
                if (res != kBlockDone) return false;
            }
            if (!Reserve(unit)) return false;
            WriteColourMacroblock(blocks, depth, is_signed, bit15, g_mdec.output + g_mdec.end);
        } else {
            const BlockResult res = DecodeBlock(r, g_mdec.tables.luminance, blocks[0]);
            if (res == kNoMoreBlocks) return true;
            if (res != kBlockDone) return false;
            if (!Reserve(unit)) return false;
            WriteMonoBlock(blocks[0], depth, is_signed, g_mdec.output + g_mdec.end);
        }
        g_mdec.end += unit;
    }
}

// ---- Output completion --------------------------------------------------------

void MdecOutputDone(void) {
    Locked lock;
    if (!g_mdec.pending) return;
    g_mdec.pending = false;
    Nubo_DmaDone(1);
}

// Signals a pending completion now, in place of the posted one.
void DeliverPending() {
    Locked lock;
    if (!g_mdec.pending) return;
    Nubo_KernelCancel(MdecOutputDone);
    g_mdec.pending = false;
    Nubo_DmaDone(1);
}

void CancelPending() {
    if (!g_mdec.pending) return;
    Nubo_KernelCancel(MdecOutputDone);
    g_mdec.pending = false;
}

} // namespace

extern "C" void MdecWriteCommand(const uint32_t *words, int32_t count) {
    {
        Locked lock;
        g_mdec.error = 0;
        if (!words || count < 0) {
            g_mdec.error = -1;
            return;
        }
        const uint32_t command = words[0];
        g_mdec.command = command;
        const uint32_t *data = words + 1;
        switch (command >> 29) {
        case MDEC_CMD_DECODE: {
            g_mdec.end = 0;
            g_mdec.read = 0;
            g_mdec.decode_failed = false;
            const uint32_t n = command & MDEC_WORD_COUNT;
            if ((uint32_t)count < n) {
                g_mdec.error = -1;
                break;
            }
            g_mdec.decode_us = Nubo_KernelNowUs();
            if (!DecodeAll(data, n)) {
                g_mdec.error = -1;
                g_mdec.decode_failed = true;
            }
            break;
        }
        case MDEC_CMD_SET_QUANT: {
            const bool both = (command & 1u) != 0;
            if (count < (both ? 32 : 16)) {
                g_mdec.error = -1;
                break;
            }
            uint8_t bytes[128];
            for (int i = 0; i < (both ? 128 : 64); ++i) bytes[i] = (uint8_t)(data[i >> 2] >> ((i & 3) * 8));
            memcpy(g_mdec.tables.luminance, bytes, 64);
            if (both) memcpy(g_mdec.tables.chrominance, bytes + 64, 64);
            break;
        }
        case MDEC_CMD_SET_SCALE:
            if (count < 32) {
                g_mdec.error = -1;
                break;
            }
            for (int i = 0; i < 64; ++i) g_mdec.tables.scale[i] = (int16_t)(data[i >> 1] >> ((i & 1) * 16));
            LoadScale();
            break;
        default:
            break;
        }
        if (g_mdec.error == -1) return;
    }
    Nubo_DmaDone(0);
}

extern "C" void MdecReadOutput(uint32_t *destination, int32_t count) {
    Locked lock;
    if (count == 0) return;
    const bool blocked = g_mdec.error != 0 && !g_mdec.decode_failed;
    if (!destination || count < 0 || blocked || g_mdec.end - g_mdec.read < (size_t)count * 4) {
        g_mdec.error = -1;
        g_mdec.decode_failed = false;
        return;
    }
    CancelPending();
    memcpy(destination, g_mdec.output + g_mdec.read, (size_t)count * 4);
    g_mdec.read += (size_t)count * 4;
    const uint32_t unit = kUnitBytes[(g_mdec.command >> 27) & 3u];
    const uint64_t units = (g_mdec.read + unit - 1) / unit;
    const uint64_t due = g_mdec.decode_us + units * MDEC_UNIT_US;
    if (Nubo_KernelNowUs() >= due) {
        Nubo_DmaDone(1);
        return;
    }
    g_mdec.due_us = due;
    g_mdec.pending = true;
    Nubo_KernelPostAt(due, MdecOutputDone);
}

extern "C" int32_t MdecWaitOutput(void) {
    const bool audio_clock = Nubo_IsVideoClock() != 0;
    for (;;) {
        uint64_t due;
        {
            Locked lock;
            if (!g_mdec.pending) return g_mdec.error;
            due = g_mdec.due_us;
        }
        const uint64_t now = Nubo_KernelNowUs();
        if (now < due && audio_clock && Nubo_AudioClockAdvance(due - now) && Nubo_KernelNowUs() != now) continue;
        if (audio_clock || Nubo_KernelNowUs() >= due)
            DeliverPending();
        else
            Nubo_KernelPoll();
    }
}

extern "C" uint32_t MdecStatus(void) {
    Locked lock;
    uint32_t status = 0x4FFFFu | ((g_mdec.command >> 25) & 0xFu) << 23;
    if (g_mdec.read == g_mdec.end)
        status |= 1u << 31;
    else
        status |= 1u << 29 | 1u << 27;
    return status;
}

extern "C" void MdecReset(int32_t option) {
    Locked lock;
    if (option != 0 && option != 1) {
        g_mdec.error = -1;
        return;
    }
    CancelPending();
    g_mdec.command = 0;
    g_mdec.error = 0;
    g_mdec.decode_failed = false;
    g_mdec.end = 0;
    g_mdec.read = 0;
    if (option == 0) {
        g_mdec.tables = DefaultTables();
        LoadScale();
    }
}

extern "C" int32_t MdecError(void) {
    Locked lock;
    return g_mdec.error;
}

extern "C" void MdecGetTables(MdecTables *out) {
    if (!out) return;
    Locked lock;
    *out = g_mdec.tables;
}

extern "C" void MdecGetDefaultTables(MdecTables *out) {
    if (out) *out = DefaultTables();
}
