// The console SDK's movie decoding library (see sdk/libpress.h): the
// bitstream decoder is the library's own work, the rest wraps the emulated
// decoder.
//
// DecDCTvlc keeps its decoding state between calls so that a frame stopped
// at the output limit goes on with a null bitstream. It runs on the game's
// thread; DecDCTout also runs from the output-completion callback.
#include "sdk/libpress.h"

#include <string.h>

#include "nubo/mdec.h"
#include "sdk/libpress_vlc.h"

namespace {

int PrintNothing(const char *, ...) { return 1; }

constexpr uint32_t kDefaultLimit = 0xFFFFFF;
constexpr uint32_t kEndOfBlock = 0xFE00;
constexpr uint32_t kFixedEnd = 0x1FF;        // version 2: this DC value ends the frame
constexpr uint32_t kDifferentialEnd = 0x3FF; // version 3: ten set bits end the frame

// ---- Command blocks -------------------------------------------------------------

struct CommandBlocks {
    uint32_t quant[33]; // 0x40000001, then luminance and chrominance tables
    uint32_t scale[33]; // 0x60000000, then 64 scale values
};

CommandBlocks &Blocks() {
    static CommandBlocks blocks = [] {
        CommandBlocks b;
        MdecTables t;
        MdecGetDefaultTables(&t);
        b.quant[0] = 0x40000001u;
        memcpy(&b.quant[1], t.luminance, 64);
        memcpy(reinterpret_cast<uint8_t *>(&b.quant[1]) + 64, t.chrominance, 64);
        b.scale[0] = 0x60000000u;
        memcpy(&b.scale[1], t.scale, 128);
        return b;
    }();
    return blocks;
}

// Every call that talks to the decoder first clears an error the decoder
// holds, keeping its tables.
void CheckDecoder(const char *name) {
    if (MdecError() == 0) return;
    Press_printf("%s timeout:\n", name);
    MdecReset(1);
}

void SendTables(const char *name) {
    CommandBlocks &b = Blocks();
    CheckDecoder(name);
    MdecWriteCommand(b.quant, 32);
    MdecWriteCommand(b.scale, 32);
}

void Rest(int32_t option, bool reset_callbacks) {
    switch (option) {
    case 0:
        if (reset_callbacks) ResetCallback();
        MdecReset(1);
        SendTables("MDEC_rest");
        break;
    case 1:
        MdecReset(1);
        break;
    default:
        Press_printf("MDEC_rest:bad option(%d)\n", option);
        break;
    }
}

// ---- Bitstream decoding -----------------------------------------------------------

// One entry of the coefficient look-up: the code's length with its sign bit
// (0: look further), what it is, and the run-level code it writes.
enum AcKind : uint8_t { kAcLonger, kAcCode, kAcEndOfBlock, kAcEscape };
struct AcEntry {
    uint8_t length;
    AcKind kind;
    uint16_t code;
};

// The first 13 bits decide every code of at most 12 bits with its sign bit;
// after eight zero bits the next 9 decide the long ones. Bit patterns the
// table does not know (twelve zero bits) are read as a 16-bit code with run
// 0 and level 0, so that every step takes bits and writes a code.
struct AcTables {
    AcEntry first[1 << 13];
    AcEntry after_zeros[1 << 9];
    uint8_t dc_size[2][256][2]; // [chroma][top 8 bits] = {size, length}
};

void Fill(AcEntry *table, int index_bits, uint32_t bits, int length, AcEntry entry) {
    const int spare = index_bits - length;
    for (uint32_t i = 0; i < (1u << spare); ++i) table[(bits << spare) | i] = entry;
}

const AcTables &Tables() {
    static const AcTables *tables = [] {
        static AcTables t;
        for (AcEntry &e : t.after_zeros) e = {17 - 8, kAcCode, 0};
        for (AcEntry &e : t.first) e = {0, kAcLonger, 0};
        for (const PressAcCode &c : kPressAcCodes) {
            for (uint32_t sign = 0; sign < 2; ++sign) {
                const int32_t level = sign ? -(int32_t)c.level : (int32_t)c.level;
                const uint16_t code = (uint16_t)(c.run << 10 | ((uint32_t)level & 0x3FFu));
                const uint32_t bits = (uint32_t)c.bits << 1 | sign;
                const int length = c.length + 1;
                if (c.length <= 12)
                    Fill(t.first, 13, bits, length, {(uint8_t)length, kAcCode, code});
                else
                    Fill(t.after_zeros, 9, bits, length - 8, {(uint8_t)(length - 8), kAcCode, code});
            }
        }
        Fill(t.first, 13, kPressEndOfBlockBits, kPressEndOfBlockLength,
             {kPressEndOfBlockLength, kAcEndOfBlock, kEndOfBlock});
        Fill(t.first, 13, kPressEscapeBits, kPressEscapeLength, {kPressEscapeLength, kAcEscape, 0});
        const PressDcSizeCode *dc[2] = {kPressDcSizeLuminance, kPressDcSizeChrominance};
        for (int chroma = 0; chroma < 2; ++chroma) {
            // Patterns no size code starts (seven or eight set bits) read as size 0 of length 8.
            for (auto &e : t.dc_size[chroma]) e[0] = 0, e[1] = 8;
            for (int size = 0; size <= 8; ++size) {
                const int spare = 8 - dc[chroma][size].length;
                for (uint32_t i = 0; i < (1u << spare); ++i) {
                    uint8_t *e = t.dc_size[chroma][(dc[chroma][size].bits << spare) | i];
                    e[0] = (uint8_t)size;
                    e[1] = dc[chroma][size].length;
                }
            }
        }
        return &t;
    }();
    return *tables;
}

struct VlcState {
    bool active;      // a frame is under way
    bool bounded;
    // Input: 16-bit words, each read from its most significant bit.
    const uint8_t *in;
    size_t words_left; // whole 16-bit words not yet loaded
    uint64_t bits;     // the next bits, most significant first
    int nbits;
    // Frame.
    uint32_t q_bits;   // q << 10
    bool differential;
    int block;         // Cr, Cb, Y0, Y1, Y2, Y3
    bool in_block;     // reading AC codes
    uint32_t predictor[3]; // Cr, Cb, Y
    bool padding;
    // Output, in 16-bit codes from the command word on.
    uint32_t *out;
    size_t pos;
    size_t target;     // 2 + N x 2
    size_t end;        // the twin's bound: min(target, capacity)
};

VlcState g_vlc;
uint32_t g_limit = kDefaultLimit;

void Put(uint32_t code) {
    uint32_t &word = g_vlc.out[g_vlc.pos >> 1];
    const int shift = (int)(g_vlc.pos & 1) * 16;
    word = (word & ~(0xFFFFu << shift)) | (code & 0xFFFFu) << shift;
    g_vlc.pos++;
}

// Loads the next 16-bit word; false when the input is used up.
bool LoadWord() {
    if (g_vlc.words_left == 0) return false;
    const uint64_t word = (uint64_t)g_vlc.in[0] | (uint64_t)g_vlc.in[1] << 8;
    g_vlc.in += 2;
    g_vlc.words_left--;
    g_vlc.bits |= word << (48 - g_vlc.nbits);
    g_vlc.nbits += 16;
    return true;
}

// Holds at least n bits; false when the input ends first. Words are loaded
// only for bits a symbol takes, so a frame is never read past its end code.
bool Need(int n) {
    while (g_vlc.nbits < n)
        if (!LoadWord()) return false;
    return true;
}

// The next n bits; bits not loaded yet read as 0.
uint32_t Peek(int n) { return (uint32_t)(g_vlc.bits >> (64 - n)); }

void Skip(int n) {
    g_vlc.bits <<= n;
    g_vlc.nbits -= n;
}

// The block's first code from its DC value; false at the frame's end.
bool NextDc(uint32_t *code) {
    if (!g_vlc.differential) {
        if (!Need(10)) return false;
        const uint32_t dc = Peek(10);
        if (dc == kFixedEnd) return false;
        Skip(10);
        *code = g_vlc.q_bits | dc;
        return true;
    }
    if (Need(10) && Peek(10) == kDifferentialEnd) return false;
    const uint8_t *size_code = Tables().dc_size[g_vlc.block < 2 ? 1 : 0][Peek(8)];
    const int size = size_code[0], length = size_code[1];
    if (!Need(length + size)) return false;
    Skip(length);
    int32_t diff = 0;
    if (size > 0) {
        const uint32_t v = Peek(size);
        Skip(size);
        diff = v >> (size - 1) ? (int32_t)v : (int32_t)v - (1 << size) + 1;
    }
    const int which = g_vlc.block < 2 ? g_vlc.block : 2;
    g_vlc.predictor[which] += (uint32_t)diff;
    *code = g_vlc.q_bits | ((g_vlc.predictor[which] * 4) & 0x3FFu);
    return true;
}

// A coefficient code, an end of block or an escape; false when the input
// ends inside it.
bool NextAc(uint32_t *code) {
    const AcTables &t = Tables();
    AcEntry e;
    int length;
    // Bits not loaded read as 0: a code no longer than the bits held is the
    // real one (the codes are prefix-free); else load a word and look again.
    for (;;) {
        e = t.first[Peek(13)];
        length = e.length;
        if (e.kind == kAcLonger) {
            e = t.after_zeros[(uint32_t)(g_vlc.bits << 8 >> (64 - 9))];
            length = 8 + e.length;
        }
        if (length <= g_vlc.nbits) break;
        if (!LoadWord()) return false;
    }
    if (e.kind == kAcEscape) {
        if (!Need(kPressEscapeLength + 16)) return false;
        Skip(kPressEscapeLength);
        *code = Peek(16);
        Skip(16);
        return true;
    }
    Skip(length);
    *code = e.code;
    if (e.kind == kAcEndOfBlock) {
        g_vlc.in_block = false;
        g_vlc.block = g_vlc.block == 5 ? 0 : g_vlc.block + 1;
    }
    return true;
}

// Reads the next symbol; false when the frame ends (its end code, or the
// input used up inside the symbol).
bool NextCode(uint32_t *code) {
    if (g_vlc.in_block) return NextAc(code);
    if (!NextDc(code)) return false;
    g_vlc.in_block = true;
    return true;
}

int32_t Run() {
    uint32_t written = 0;
    while (!g_vlc.padding) {
        if (g_vlc.bounded && g_vlc.pos >= g_vlc.end) {
            g_vlc.active = false;
            return 0;
        }
        if (written >= g_limit) return 1;
        uint32_t code;
        if (!NextCode(&code)) {
            g_vlc.padding = true;
            break;
        }
        Put(code);
        written++;
    }
    const size_t target = g_vlc.bounded ? g_vlc.end : g_vlc.target;
    while (g_vlc.pos < target) {
        if (written >= g_limit) return 1;
        Put(kEndOfBlock);
        written++;
    }
    g_vlc.active = false;
    return 0;
}

uint32_t U16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }

// Starts a frame; the output's first word is the frame's command word.
void Start(const uint8_t *frame, uint32_t *output, bool bounded, size_t words, size_t capacity) {
    const uint32_t n = U16(frame);
    g_vlc = VlcState{};
    g_vlc.active = true;
    g_vlc.bounded = bounded;
    g_vlc.in = frame + DECDCT_HEADER_BYTES;
    g_vlc.words_left = words;
    g_vlc.q_bits = (U16(frame + 4) & 0x3Fu) << 10;
    g_vlc.differential = U16(frame + 6) > 2;
    g_vlc.out = output;
    g_vlc.target = 2 + (size_t)n * 2;
    g_vlc.end = g_vlc.target < capacity ? g_vlc.target : capacity;
    output[0] = n | U16(frame + 2) << 16;
    g_vlc.pos = 2;
}

} // namespace

PressPrintFn Press_printf = PrintNothing;

extern "C" void DecDCTReset(int32_t option) { Rest(option, true); }

extern "C" void MDEC_rest(int32_t option) { Rest(option, false); }

extern "C" int32_t DecDCTvlc(const void *bitstream, uint32_t *output) {
    if (bitstream) Start(static_cast<const uint8_t *>(bitstream), output, false, SIZE_MAX, SIZE_MAX);
    return g_vlc.active ? Run() : 0;
}

extern "C" int32_t DecDCTvlcBounded(const void *bitstream, size_t bytes, uint32_t *output, size_t capacity) {
    if (bitstream) {
        if (bytes < DECDCT_HEADER_BYTES || !output || capacity < 2) return -1;
        Start(static_cast<const uint8_t *>(bitstream), output, true, (bytes - DECDCT_HEADER_BYTES) / 2, capacity);
    }
    return g_vlc.active ? Run() : 0;
}

extern "C" void DecDCTvlcSetLimit(uint32_t codes) { g_limit = codes; }

extern "C" uint32_t DecDCTBufSize(const void *bitstream) {
    return bitstream ? U16(static_cast<const uint8_t *>(bitstream)) : 0;
}

extern "C" void DecDCTin(uint32_t *codes, int32_t mode) {
    CheckDecoder("DecDCTin");
    if (!codes) {
        MdecWriteCommand(nullptr, 0); // sets the error word
        return;
    }
    uint32_t command = codes[0];
    if (mode & DECDCT_MODE_24BIT)
        command &= ~(1u << 27);
    else
        command |= 1u << 27;
    if (mode & DECDCT_MODE_BIT15)
        command |= MDEC_SET_BIT15;
    else
        command &= ~MDEC_SET_BIT15;
    codes[0] = command;
    MdecWriteCommand(codes, (int32_t)(command & MDEC_WORD_COUNT));
}

extern "C" void DecDCTout(uint32_t *buffer, int32_t words) {
    CheckDecoder("DecDCTout");
    MdecWaitOutput();
    MdecReadOutput(buffer, words);
}

extern "C" int32_t DecDCTinSync(int32_t mode) {
    if (mode == 0) return MdecError() != 0 ? -1 : 0;
    return (int32_t)(MdecStatus() >> 29 & 1u);
}

extern "C" int32_t DecDCToutSync(int32_t mode) {
    if (mode == 0) return MdecWaitOutput() != 0 ? -1 : 0;
    return (int32_t)(MdecStatus() >> 24 & 1u);
}

extern "C" int32_t MDEC_in_sync(void) { return DecDCTinSync(0); }

extern "C" int32_t MDEC_out_sync(void) { return DecDCToutSync(0); }

extern "C" NuboDmaCallback DecDCTinCallback(NuboDmaCallback callback) { return DMACallback(0, callback); }

extern "C" NuboDmaCallback DecDCToutCallback(NuboDmaCallback callback) { return DMACallback(1, callback); }

extern "C" void DecDCTPutEnv(const DECDCTENV *env) {
    if (!env) return;
    CommandBlocks &b = Blocks();
    uint8_t *tables = reinterpret_cast<uint8_t *>(&b.quant[1]);
    memcpy(tables, env->iq_y, 64);
    memcpy(tables + 64, env->iq_c, 64);
    SendTables("DecDCTPutEnv");
}

extern "C" void DecDCTGetEnv(DECDCTENV *env) {
    if (!env) return;
    const CommandBlocks &b = Blocks();
    const uint8_t *tables = reinterpret_cast<const uint8_t *>(&b.quant[1]);
    memcpy(env->iq_y, tables, 64);
    memcpy(env->iq_c, tables + 64, 64);
    memcpy(env->dct, &b.scale[1], 128);
}
