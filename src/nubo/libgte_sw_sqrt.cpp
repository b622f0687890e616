// Square roots by normalising the argument to an even bit count and looking
// the top eight bits up in a table of square roots of 1.0 .. 3.98.
#include "nubo/libgte_sw_sqrt.h"

#include "nubo/nubo_log.h"

namespace {

constexpr uint32_t ISqrt(uint64_t v)
{
    uint64_t r = 0;
    for (uint64_t bit = (uint64_t)1 << 31; bit; bit >>= 1)
        if ((r + bit) * (r + bit) <= v) r += bit;
    return (uint32_t)r;
}

struct Table {
    int16_t e[192];
};

// floor(4096 sqrt((i + 64) / 64)) = floor(sqrt(2^18 (i + 64))), exactly in integers.
constexpr Table MakeTable()
{
    Table t{};
    for (int i = 0; i < 192; i++) t.e[i] = (int16_t)ISqrt((uint64_t)262144 * (uint64_t)(i + 64));
    return t;
}
constexpr Table kTable = MakeTable();
static_assert(kTable.e[0] == 4096 && kTable.e[1] == 4127 && kTable.e[191] == 8175);

struct RootKind {
    const char *function; // for the log line
    const char *name;     // as the caller knows it
    bool negative_said, bounds_said;
    uint32_t result_shift;
};
RootKind g_root0 = {"SquareRoot0_impl", "SquareRoot0", false, false, 12};
RootKind g_root12 = {"SquareRoot12_impl", "SquareRoot12", false, false, 6};

int32_t Root(int32_t a, RootKind &k)
{
    if (a == 0) return 0;
    const uint32_t bits = a < 0 ? ~(uint32_t)a : (uint32_t)a;
    if (a < 0) {
        // A caller fault that could repeat every frame: said once.
        if (!k.negative_said) {
            k.negative_said = true;
            Nubo_Log(NUBO_LOG_WARN, __FILE__, __LINE__, k.function, "%s(%d) negative value", k.name, a);
        }
        if (bits == 0) return 0;
    }
    const uint32_t n = (uint32_t)__builtin_clz(bits);
    const uint32_t e = n & ~1u;
    int32_t v;
    if (e < 24) {
        const uint32_t s = 24 - e;
        v = a < 0 ? ~(int32_t)(~(uint32_t)a >> s) : (int32_t)((uint32_t)a >> s);
    } else {
        v = (int32_t)((uint32_t)a << (e - 24));
    }
    int32_t index = v - 64;
    if (index < 0 || index > 191) {
        if (!k.bounds_said) {
            k.bounds_said = true;
            Nubo_Log(NUBO_LOG_WARN, __FILE__, __LINE__, k.function, "%s(%d) out of bounds", k.name, a);
        }
        index = ((index % 192) + 192) % 192;
    }
    const uint32_t t = (uint32_t)SquareRootTable[index] << ((31 - e) >> 1);
    return (int32_t)(t >> k.result_shift);
}

} // namespace

const int16_t SquareRootTable[192] = {
#define SQ8(i) kTable.e[i], kTable.e[i + 1], kTable.e[i + 2], kTable.e[i + 3], kTable.e[i + 4], kTable.e[i + 5], \
               kTable.e[i + 6], kTable.e[i + 7]
#define SQ32(i) SQ8(i), SQ8(i + 8), SQ8(i + 16), SQ8(i + 24)
    SQ32(0), SQ32(32), SQ32(64), SQ32(96), SQ32(128), SQ32(160),
#undef SQ32
#undef SQ8
};

int32_t SquareRoot0_impl(int32_t a) { return Root(a, g_root0); }

int32_t SquareRoot12_impl(int32_t a) { return Root(a, g_root12); }
