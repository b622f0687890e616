// Test-side stand-in of the precise-vertex copy that the GPU queue calls.
#include <stdint.h>

extern "C" void Nubo_PgxpCopyPinned(uint32_t *, uint32_t *, uint32_t) {}
