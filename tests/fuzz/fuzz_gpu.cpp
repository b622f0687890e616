// The GPU command stream with the CPU rasterizer behind it: GP0 blocks in
// both packet forms, GP0 words queued one by one, GP1 words, ordering-table
// chains of P_TAG packets (links inside the chain's memory, the end mark, or
// addresses that no game could own), VRAM transfers and rectangle fills.
//
// Input: a list of operations, each an op byte and its arguments (see Run).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <vector>

#include "cpu_renderer.h"
#include "fuzz_util.h"
#include "nubo/gpu_backend.h"
#include "nubo/libgpu_backend.h"
#include "platform/sdl3_software.h"

namespace {

constexpr int kPackets = 8;
constexpr int kMaxCount = 48;
void *g_no_access;

// The memory that a chain lives in: packets at fixed places, each with room
// for a P_TAG and kMaxCount 64-bit items.
struct ChainArena {
    uint64_t words[kPackets][2 + kMaxCount];
};

uint64_t Link(kvfuzz::Reader &in, ChainArena *arena) {
    const uint8_t pick = in.u8();
    switch (pick >> 4) {
    case 0: return NUBO_PTAG_END;
    case 1: return 0;                               // null
    case 2: return 0x1000 + (pick & 15) * 8;        // the lowest page, never the game's
    case 3: return (uint64_t)(uintptr_t)arena->words[pick & 7] + 4; // misaligned
    case 4: return 0xFFFF800000000000ull;           // kernel half
    case 5: return (uint64_t)(uintptr_t)g_no_access + (pick & 15) * 16; // a page nobody may read
    default: return (uint64_t)(uintptr_t)arena->words[pick % kPackets];
    }
}

void Chain(kvfuzz::Reader &in) {
    ChainArena *arena = (ChainArena *)calloc(1, sizeof(ChainArena));
    const int packets = 1 + in.u8() % kPackets;
    for (int p = 0; p < packets; ++p) {
        uint64_t *w = arena->words[p];
        const uint8_t count_byte = in.u8();
        const uint32_t count = count_byte % (kMaxCount + 1);
        w[0] = Link(in, arena);
        // Now and then a count no packet can have.
        w[1] = count_byte == 0xFF ? GPU_QUEUE_ITEMS + 1 + (in.u64() >> 1) : count;
        if (count_byte & 0x80) {
            uint32_t *body = (uint32_t *)(w + 2); // 32-bit form
            for (uint32_t i = 0; i < count; ++i) body[i] = in.u32();
        } else {
            for (uint32_t i = 0; i < count; ++i) w[2 + i] = in.u32();
        }
    }
    // Unused packets end the chain, so a link to one never reads stale data.
    for (int p = packets; p < kPackets; ++p) arena->words[p][0] = NUBO_PTAG_END;
    GPU_EnqueueOT((P_TAG *)arena->words[in.u8() % packets]);
    GPU_Sync(0);
    free(arena);
}

void Block(kvfuzz::Reader &in, uint8_t op) {
    const int32_t count = 1 + in.u8() % 64;
    if (op & 0x10) {
        // Room for the 64-bit form too: the packet's words decide its form.
        std::vector<uint32_t> body((size_t)count * 2);
        for (int32_t i = 0; i < count; ++i) body[(size_t)i] = in.u32();
        GPU_WriteBlock(body.data(), count);
    } else {
        std::vector<uint64_t> body((size_t)count);
        for (uint64_t &w : body) w = (op & 0x20) ? in.u64() : in.u32();
        GPU_WriteBlock(body.data(), count);
    }
}

RECT Rect(kvfuzz::Reader &in) {
    RECT r;
    r.x = (int16_t)in.u16();
    r.y = (int16_t)in.u16();
    r.w = (int16_t)in.u16();
    r.h = (int16_t)in.u16();
    return r;
}

void Transfer(kvfuzz::Reader &in, bool store) {
    const RECT r = Rect(in);
    const int64_t w = r.w > 0 ? r.w : 0, h = r.h > 0 ? r.h : 0;
    // The game's buffer holds the rectangle; larger ones than VRAM are not asked for.
    if (w * h > 1024 * 512) return;
    std::vector<uint16_t> pixels((size_t)(w * h) + 1);
    for (size_t i = 0; i < pixels.size() && !in.empty() && i < 64; ++i) pixels[i] = in.u16();
    if (store)
        GPU_StoreImage(&r, pixels.data());
    else
        GPU_LoadImage(&r, pixels.data());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kvfuzz::QuietLog();
    Software_Init();
    g_no_access = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 16384) return -1;
    kvfuzz::Reader in(data, size);
    Nubo_GpuDisplayCommand(0x00000000); // a GPU reset: each input starts from the same state
    for (int ops = 0; !in.empty() && ops < 64; ++ops) {
        const uint8_t op = in.u8();
        switch (op & 7) {
        case 0: Block(in, op); break;
        case 1: Nubo_GpuDisplayCommand(in.u32()); break;
        case 2:
            for (int n = 1 + in.u8() % 32; n > 0; --n) Nubo_GpuWriteGP0(in.u32());
            break;
        case 3: Chain(in); break;
        case 4: Transfer(in, (op & 0x10) != 0); break;
        case 5: {
            RECT r = Rect(in);
            GPU_ClearRect(&r, in.u32());
            break;
        }
        case 6: GPU_Sync(0); break;
        default: {
            // A cleared ordering table walked as it is.
            static P_TAG table[64];
            const int32_t n = 1 + in.u8() % 64;
            GPU_ClearOTagR(table, n);
            GPU_EnqueueOT(&table[n - 1]);
            break;
        }
        }
    }
    GPU_Sync(0);
    return 0;
}
