// Kernel library services on the audio-clocked clock: the cycle costs of the
// memory helpers, random numbers, controller start-up and the card directory
// search, and the file services. Costs are read from the deferred budget,
// which collects charges made while the kernel lock is held.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>

#include <SDL3/SDL_log.h>

#include <vector>

#include "nubo/kernel.h"
#include "nubo/libapi.h"
#include "nubo/pad.h"
#include "test_util.h"

namespace {

using kvtest::LogCapture;

// Measures one call's cycle charge. The lock is held throughout so the charge lands in the
// deferred budget, and the first take throws away whatever earlier code left there, which would
// otherwise be added to the result.
uint32_t CostOf(const std::function<void()> &call) {
    Nubo_KernelLock();
    Nubo_KernelTakeDeferredCycles();
    call();
    const uint32_t cycles = Nubo_KernelTakeDeferredCycles();
    Nubo_KernelUnlock();
    return cycles;
}

TEST(KernelLibrary, MemoryHelperCostsAndResults) {
    uint8_t buf[200], src[200];
    for (int i = 0; i < 200; ++i) src[i] = (uint8_t)i;
    struct Case {
        const char *name;
        std::function<void()> call;
        // The expected costs are a base plus a rate per byte: bzero and memset take 328 + 132 per
        // byte (10 bytes: 1648), memcpy takes 258 + 204 per byte (10 bytes: 2298). A zero or
        // negative count or a null pointer costs the base alone.
        uint32_t cycles;
    } cases[] = {
        {"bzero 100", [&] { kernel_bzero(buf, 100); }, 13528},
        {"bzero 0", [&] { kernel_bzero(buf, 0); }, 328},
        {"bzero negative", [&] { kernel_bzero(buf, -5); }, 328},
        {"bzero null", [&] { kernel_bzero(nullptr, 100); }, 328},
        {"memset 10", [&] { kernel_memset(buf, 7, 10); }, 1648},
        {"memset null", [&] { kernel_memset(nullptr, 7, 10); }, 328},
        {"memcpy 0", [&] { kernel_memcpy(buf, src, 0); }, 258},
        {"memcpy 10", [&] { kernel_memcpy(buf + 100, src, 10); }, 2298},
        {"memcpy null source", [&] { kernel_memcpy(buf, nullptr, 10); }, 258},
        {"rand", [&] { kernel_rand(); }, 433},
        {"srand", [&] { kernel_srand(5); }, 119},
        {"PadStartCom", [&] { PadStartCom(); }, 1317},
    };
    // The cases share buf and run in array order: bzero clears bytes 0 to 99, then memset puts 7
    // into the first ten, so swapping those two would break the content check below. The 0xEE fill
    // exposes stray writes.
    memset(buf, 0xEE, sizeof buf);
    for (const Case &c : cases) EXPECT_EQ(CostOf(c.call), c.cycles) << c.name;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(buf[i], i < 10 ? 7 : 0) << i;
    EXPECT_EQ(memcmp(buf + 100, src, 10), 0);
    EXPECT_EQ(buf[110], 0xEE) << "nothing beyond the count";
    EXPECT_EQ(kernel_memset(buf, 1, 3), buf);
    EXPECT_EQ(kernel_memcpy(buf, src, 3), buf);
}

TEST(KernelLibrary, RandomSequenceFromASeed) {
    kernel_srand(1);
    EXPECT_EQ(kernel_rand(), 16838);
    EXPECT_EQ(kernel_rand(), 5758);
    // Taken after two draws, so restoring it must repeat the third value, not 16838.
    const uint32_t seed = Nubo_GetRandSeed();
    const int32_t third = kernel_rand();
    Nubo_Srand(seed);  // a saved seed replays the sequence
    EXPECT_EQ(kernel_rand(), third);
}

TEST(KernelLibrary, PadInitDirectCostAndBuffers) {
    uint8_t a[34], b[34];
    // Non-zero fill, so the zero check further down proves that PadInitDirect cleared the buffer.
    memset(a, 1, sizeof a);
    memset(b, 1, sizeof b);
    EXPECT_EQ(CostOf([&] { EXPECT_EQ(PadInitDirect(a, b), 1); }), 63992u);
    int32_t length = 0;
    EXPECT_EQ(Nubo_PadBuffer(0, &length), a);
    EXPECT_EQ(length, 34);
    EXPECT_EQ(Nubo_PadBuffer(1, &length), b);
    EXPECT_EQ(Nubo_PadBuffer(2, &length), nullptr);
    for (uint8_t v : a) ASSERT_EQ(v, 0);
    // The library still holds the addresses of a and b here, and both arrays end with this test.
    InitPAD(nullptr, 0, nullptr, 0);
}

TEST(KernelLibrary, DirectorySearchChargesOnlyCardPaths) {
    kvtest::TempDir dir("kv_libapi");
    kvtest::WriteFile(dir.file("ONE"), "1");
    kvtest::WriteFile(dir.file("TWO"), "2");
    const std::string host = dir.path + "/";
    struct Case {
        std::string path;
        bool card;
    } cases[] = {{"bu00:*", true},  {"bu10:*", true}, {"bu13:*", true}, {"bu20:*", false},
                 {"bu04:*", false}, {"BU00:*", false}, {host, false}};
    for (const Case &c : cases) {
        ConsoleDirEntry entry;
        ConsoleDirEntry *found = nullptr;
        const uint32_t first = CostOf([&] { found = firstfile(c.path.c_str(), &entry); });
        // A card search costs more when it finds an entry (32000) than when it finds none (25800).
        // The nextfile charge below is 13700 in both cases.
        const uint32_t expected = c.card ? (found ? 32000u : 25800u) : 0u;
        EXPECT_EQ(first, expected) << c.path;
        const uint32_t next = CostOf([&] { nextfile(&entry); });
        EXPECT_EQ(next, c.card ? 13700u : 0u) << c.path;
        while (nextfile(&entry)) {
        }
    }
    ConsoleDirEntry entry;
    ASSERT_EQ(firstfile(host.c_str(), &entry), &entry);
    // Starts at 1 because firstfile has already delivered an entry. The total of 2 also shows that
    // "." and ".." are not listed.
    int names = 1;
    while (nextfile(&entry)) names++;
    EXPECT_EQ(names, 2);
}

TEST(KernelLibrary, EraseAndFormat) {
    kvtest::TempDir dir("kv_libapi");
    kvtest::WriteFile(dir.file("SAVE"), "data");
    EXPECT_EQ(erase(dir.file("SAVE").c_str()), 1);
    EXPECT_FALSE(kvtest::FileExists(dir.file("SAVE")));
    kvtest::WriteFile(dir.file("A"), "a");
    // Given a host folder, format deletes the files in it.
    EXPECT_EQ(format(dir.path.c_str()), 1);
    EXPECT_FALSE(kvtest::FileExists(dir.file("A")));
    // Must exist before the SystemError call to catch its message.
    LogCapture log;
    SystemError('x', 0x1F);
    EXPECT_EQ(log.Count("SystemError('x', 0x1F)"), 1);
}

}  // namespace
