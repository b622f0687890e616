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
#include "manual_kernel.h"

namespace {
using namespace manual_kernel;
bool g_link_takes = true;
} // namespace

extern "C" {
void DeliverEvent(uint32_t, uint32_t) {}
int32_t Nubo_LinkSend(int32_t, const void *payload, int32_t length) {
    if (length < 0 || length > 255 || (length > 0 && !payload)) abort();
    return g_link_takes ? 1 : 0;
}
}

namespace {

// A worker that keeps rescheduling itself at the same time is a hang: the
// kernel runs are bounded at 1,000 rounds.
constexpr int kRounds = 1000;

void Advance(uint64_t ns) {
    const uint64_t end = g_now_ns + ns;
    for (int steps = 0; steps < 10000; ++steps) {
        RunKernel(kRounds);
        uint64_t next = end;
        for (const Timed &t : g_timed)
            if (t.deadline_us * 1000 < next) next = t.deadline_us * 1000;
        g_now_ns = next > g_now_ns ? next : g_now_ns + 1;
        if (g_now_ns >= end) break;
    }
    RunKernel(kRounds);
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
    RunKernel(kRounds);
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
        RunKernel(kRounds);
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
