// The serial port's use of what the link delivers: network events (raw
// bytes, line states of any length, connects and disconnects) from the
// fuzzer, interleaved with the game's control calls, reads and writes. The
// kernel's clock, queues and events and the link's send are replaced here by
// a manual clock, as in the serial port's unit tests.
//
// Input: a list of operations, each an op byte and its arguments (see below).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fuzz_util.h"
#include "nubo/kernel.h"
#include "nubo/libcomb.h"
#include "nubo/link_net.h"

namespace {
uint64_t g_now_ns = 1000000000;
std::vector<NuboCallback> g_posted;
struct Timed {
    uint64_t deadline_us;
    NuboCallback fn;
};
std::vector<Timed> g_timed;
int g_lock_depth = 0;
bool g_link_takes = true;
} // namespace

extern "C" {
uint64_t Nubo_KernelNowUs(void) { return g_now_ns / 1000; }
void Nubo_KernelLock(void) { ++g_lock_depth; }
void Nubo_KernelUnlock(void) { --g_lock_depth; }
void Nubo_KernelPost(NuboCallback callback) { g_posted.push_back(callback); }
void Nubo_KernelPostAt(uint64_t deadline_us, NuboCallback callback) {
    for (Timed &t : g_timed)
        if (t.fn == callback) {
            t.deadline_us = deadline_us;
            return;
        }
    g_timed.push_back({deadline_us, callback});
}
void Nubo_KernelCancel(NuboCallback callback) {
    for (size_t i = 0; i < g_timed.size(); ++i)
        if (g_timed[i].fn == callback) {
            g_timed.erase(g_timed.begin() + (long)i);
            return;
        }
}
void DeliverEvent(uint32_t, uint32_t) {}
void Nubo_ChargeCycles(uint32_t) {}
void Nubo_ChargeNanoseconds(uint64_t ns) { g_now_ns += ns; }
int32_t Nubo_LinkSend(int32_t, const void *payload, int32_t length) {
    if (length < 0 || length > 255 || (length > 0 && !payload)) abort();
    return g_link_takes ? 1 : 0;
}
}

namespace {

// Runs posted workers, then timed ones whose time has come (bounded: a
// worker that keeps rescheduling itself at the same time is a hang).
void RunKernel() {
    for (int round = 0; round < 1000; ++round) {
        bool ran = false;
        std::vector<NuboCallback> posted;
        posted.swap(g_posted);
        for (NuboCallback fn : posted) {
            fn();
            ran = true;
        }
        for (size_t i = 0; i < g_timed.size(); ++i) {
            if (g_timed[i].deadline_us * 1000 > g_now_ns) continue;
            NuboCallback fn = g_timed[i].fn;
            g_timed.erase(g_timed.begin() + (long)i);
            fn();
            ran = true;
            break;
        }
        if (!ran) return;
    }
}

void Advance(uint64_t ns) {
    const uint64_t end = g_now_ns + ns;
    for (int steps = 0; steps < 10000; ++steps) {
        RunKernel();
        uint64_t next = end;
        for (const Timed &t : g_timed)
            if (t.deadline_us * 1000 < next) next = t.deadline_us * 1000;
        g_now_ns = next > g_now_ns ? next : g_now_ns + 1;
        if (g_now_ns >= end) break;
    }
    RunKernel();
}

int32_t g_poll_limit;
// Synchronous transfers wait a bounded number of polls, with time passing.
int32_t TimeoutCallback(int32_t, int32_t polls) {
    Advance(20000);
    return polls < g_poll_limit ? 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kvfuzz::QuietLog();
    SioEventLockInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return -1;
    kvfuzz::Reader in(data, size);
    Queue(SIO_NET_DISCONNECTED, nullptr, 0);
    AddCOMB();
    RunKernel();
    g_link_takes = true;
    // Asynchronous transfers use the game's buffers until they end: these live on.
    static uint8_t buffer[512], outgoing[512];
    for (int ops = 0; !in.empty() && ops < 64; ++ops) {
        const uint8_t op = in.u8();
        switch (op & 15) {
        case 0: Queue(SIO_NET_CONNECTED, nullptr, 0); break;
        case 1: Queue(SIO_NET_DISCONNECTED, nullptr, 0); break;
        case 2: {
            const std::vector<uint8_t> p = in.bytes(in.u16() % 600);
            Queue(SIO_NET_RAW, p.data(), (int32_t)p.size());
            break;
        }
        case 3: {
            const std::vector<uint8_t> p = in.bytes(in.u8() % 24);
            Queue(SIO_NET_LINE_STATE, p.data(), (int32_t)p.size());
            break;
        }
        case 4: {
            const std::vector<uint8_t> p = in.bytes(in.u8() % 32);
            Queue((int32_t)(int8_t)in.u8(), p.data(), (int32_t)p.size());
            break;
        }
        case 5: {
            const int32_t command = in.u8() % 8, sub = in.u8() % 8;
            _comb_control(command, sub, (int32_t)in.u32());
            break;
        }
        case 6: {
            // The rates and chunk sizes the game uses, so transfers move.
            static const int32_t rates[4] = {9600, 38400, 115200, 518400};
            _comb_control(1, 3, rates[in.u8() & 3]);
            _comb_control(1, 4, 1 << (in.u8() & 3));
            break;
        }
        case 7:
        case 8: {
            const int32_t count = in.u16() % (int32_t)sizeof buffer;
            const bool async = (op & 0x10) != 0;
            g_poll_limit = 1 + in.u8() % 64;
            Nubo_SioSetTimeoutCallback(TimeoutCallback);
            if ((op & 15) == 7) {
                const int32_t n = sio_read(buffer, count, async ? 1 : 0);
                if (n > count) abort();
            } else {
                const std::vector<uint8_t> p = in.bytes((size_t)count);
                if (!p.empty()) memcpy(outgoing, p.data(), p.size());
                sio_write(outgoing, (int32_t)p.size(), async ? 1 : 0);
            }
            break;
        }
        case 9: g_link_takes = (op & 0x10) != 0; break;
        default: Advance((uint64_t)in.u16() * 1000); break;
        }
        RunKernel();
        if (g_lock_depth != 0) abort();
    }
    // Asynchronous transfers end before the next input's port start-up.
    Advance(100000000);
    _comb_control(2, 2, 0);
    _comb_control(2, 3, 0);
    Nubo_SioSetTimeoutCallback(nullptr);
    g_posted.clear();
    g_timed.clear();
    return 0;
}
