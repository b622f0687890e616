// A manual kernel for tests that drive a device by hand: a clock that moves
// only when told, the posted and timed callback queues, the lock depth and
// charging. The test defines the rest of what its device calls (event
// delivery, the link's send) itself.
#pragma once

#include <stdint.h>

#include <vector>

#include "nubo/kernel.h"

namespace manual_kernel {

struct Timed {
    uint64_t deadline_us;
    NuboCallback fn;
};

extern uint64_t g_now_ns; // the kernel clock, in nanoseconds
extern std::vector<NuboCallback> g_posted;
extern std::vector<Timed> g_timed;
extern int g_lock_depth;

// Runs posted callbacks, then timed ones whose time has come, for at most
// max_rounds rounds (a callback that keeps posting itself is bounded).
void RunKernel(int max_rounds = 100);

} // namespace manual_kernel
