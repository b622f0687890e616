// The kernel library's services: controller buffers, system errors,
// directory search with the memory card's costs, deletion, formatting and
// the memory helpers with their cycle costs.
#include "nubo/libapi.h"

#include <string.h>

#include "nubo/host_pad.h"
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"
#include "nubo/pad.h"
#include "sdk/libcard.h"

namespace {

constexpr uint32_t kCardFoundCycles = 32000;
constexpr uint32_t kCardMissingCycles = 25800;
constexpr uint32_t kCardNextCycles = 13700;
// A fill or copy costs a base plus a rate per byte: filling 100 bytes charges 328 + 132 * 100 =
// 13528 cycles.
constexpr uint64_t kFillBase = 328, kFillPerByte = 132;
constexpr uint64_t kCopyBase = 258, kCopyPerByte = 204;

struct PadBuffer {
    uint8_t *buffer;
    int32_t length;
};

PadBuffer g_pad_buffers[2];
// 1 while the latest firstfile named a memory card. One flag serves every search, so starting
// another search changes what nextfile charges.
int32_t g_card_search;

// Charges a cost that may exceed 32 bits in pieces.
void Charge(uint64_t cycles) {
    // The kernel takes 32-bit charges. A cost of 0x100000000 goes out as 0xFFFFFFFF, then 1; a
    // cost of exactly 0xFFFFFFFF skips the loop.
    while (cycles > 0xFFFFFFFFull) {
        Nubo_ChargeCycles(0xFFFFFFFFu);
        cycles -= 0xFFFFFFFFull;
    }
    Nubo_ChargeCycles((uint32_t)cycles);
}

// "bu" + port digit 0..1 + slot digit 0..3 names a memory card.
bool CardPath(const char *path, int32_t *channel) {
    // Each test returns before the next character is read, so a string shorter than four
    // characters is never read past its terminator. Text after the fourth is ignored: "bu12" and
    // "bu12:X" both give channel 1 * 16 + 2 = 18. On failure *channel keeps its value.
    if (!path || path[0] != 'b' || path[1] != 'u') return false;
    if (path[2] != '0' && path[2] != '1') return false;
    if (path[3] < '0' || path[3] > '3') return false;
    *channel = (path[2] - '0') * 16 + (path[3] - '0');
    return true;
}

void Register(int port, uint8_t *buffer, int32_t length, const char *missing) {
    if (buffer) {
        if (length > 0) memset(buffer, 0, (size_t)length);
    } else {
        NUBO_LOGW("%s", missing);
    }
    // A null buffer still replaces the earlier registration, with length 0, so pointer and length
    // stay in step.
    g_pad_buffers[port].buffer = buffer;
    g_pad_buffers[port].length = buffer ? length : 0;
}

}  // namespace

extern "C" int32_t InitPAD(uint8_t *bufA, int32_t lenA, uint8_t *bufB, int32_t lenB) {
    MyPadInit();
    Register(0, bufA, lenA, "bufA is NULL");
    Register(1, bufB, lenB, "bufB is NULL");
    return 1;
}

extern "C" uint8_t *Nubo_PadBuffer(int32_t port, int32_t *length) {
    if (port < 0 || port > 1) {
        if (length) *length = 0;
        return nullptr;
    }
    if (length) *length = g_pad_buffers[port].length;
    return g_pad_buffers[port].buffer;
}

extern "C" int32_t Nubo_PadStart(void) {
    MyPadInit();
    return 1;
}

extern "C" int32_t Nubo_PadReadPort(int32_t port, uint8_t *buffer) {
    // The caller's buffer must have room for NUBO_PAD_REPLY_BYTES; no length is passed to check
    // it.
    if (port < 0 || port > 1 || !buffer) return 0;
    return Nubo_PadReadReply(port, buffer, NUBO_PAD_REPLY_BYTES);
}

extern "C" void SystemError(char c, int32_t code) { NUBO_LOGE("SystemError('%c', 0x%X)", c, (unsigned)code); }

extern "C" ConsoleDirEntry *firstfile(const char *path, ConsoleDirEntry *entry) {
    int32_t channel = 0;
    const bool card = CardPath(path, &channel);
    if (card) card_access_wait(channel);
    g_card_search = card ? 1 : 0;
    ConsoleDirEntry *found = nubo_firstfile(path, entry);
    // Charged after the lookup because the cost depends on whether an entry was found.
    if (card) Nubo_ChargeCycles(found ? kCardFoundCycles : kCardMissingCycles);
    return found;
}

extern "C" ConsoleDirEntry *nextfile(ConsoleDirEntry *entry) {
    // The step is charged before the lookup, so the call that finds no further entry costs the
    // same.
    if (g_card_search) Nubo_ChargeCycles(kCardNextCycles);
    return nubo_nextfile(entry);
}

extern "C" int32_t erase(const char *path) { return nubo_erase(path) ? 1 : 0; }

extern "C" int32_t format(const char *path) { return my_format(path); }

extern "C" void kernel_bzero(void *buffer, int32_t n) {
    if (!buffer || n <= 0) {
        Charge(kFillBase);
        return;
    }
    // Widening n first keeps the product from wrapping: above 32537628 bytes the cost no longer
    // fits 32 bits, and Charge splits it.
    Charge(kFillBase + kFillPerByte * (uint64_t)n);
    memset(buffer, 0, (size_t)n);
}

extern "C" void *kernel_memset(void *buffer, int32_t value, int32_t n) {
    if (!buffer || n <= 0) {
        Charge(kFillBase);
        return buffer;
    }
    Charge(kFillBase + kFillPerByte * (uint64_t)n);
    memset(buffer, value, (size_t)n);
    return buffer;
}

extern "C" void *kernel_memcpy(void *destination, const void *source, int32_t n) {
    // Nothing is copied, but the call still costs the base 258 cycles.
    if (!destination || !source || n <= 0) {
        Charge(kCopyBase);
        return destination;
    }
    Charge(kCopyBase + kCopyPerByte * (uint64_t)n);
    memcpy(destination, source, (size_t)n);
    return destination;
}

extern "C" int32_t kernel_rand(void) { return Nubo_Rand(); }

extern "C" void kernel_srand(uint32_t seed) { Nubo_Srand(seed); }
