// Pointer tables of loaded blocks: the model-set slots, the triple cache and
// the course's object-model table, on small files built here word by word.
// Each file lies in a heap block of exactly its length, so that the
// sanitizer build catches any byte read past it. The slots and the cache
// live as long as the process, so the cases that need them empty run in a
// fresh process of this test. Allocations are seen through a wrap of
// realloc, and the fatal errors through a wrap of fatal_error that first
// checks that nothing was written.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "game/core/reloc.h"
#include "game/render3d/model_sets.h"

namespace {

bool g_record_allocations = false;
bool g_refuse_allocations = false;
std::vector<size_t> g_allocations;
std::function<void()> g_before_fatal;

} // namespace

extern "C" void *__real_realloc(void *old, size_t bytes);
extern "C" void *__wrap_realloc(void *old, size_t bytes) {
    if (g_record_allocations) g_allocations.push_back(bytes);
    if (g_refuse_allocations) return nullptr;
    return __real_realloc(old, bytes);
}

extern "C" [[noreturn]] void __real_fatal_error(const char *message);
extern "C" [[noreturn]] void __wrap_fatal_error(const char *message) {
    if (g_before_fatal) g_before_fatal();
    __real_fatal_error(message);
}

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

// A loaded file: words written little-endian, then copied into a heap block
// of `length` bytes (the words' bytes unless cut shorter).
struct TestFile {
    std::vector<uint8_t> bytes;
    uint8_t *data = nullptr;
    size_t length = 0;

    TestFile() = default;
    explicit TestFile(std::initializer_list<uint32_t> words) { Put(words); }
    TestFile(const TestFile &) = delete;
    TestFile &operator=(const TestFile &) = delete;
    ~TestFile() { free(data); }

    size_t Put(std::initializer_list<uint32_t> words) {
        const size_t at = bytes.size();
        for (uint32_t w : words)
            for (int i = 0; i < 4; i++) bytes.push_back((uint8_t)(w >> (8 * i)));
        return at;
    }
    LoadedFile Load(int32_t number, size_t cut = SIZE_MAX) {
        length = cut < bytes.size() ? cut : bytes.size();
        free(data);
        data = (uint8_t *)malloc(length ? length : 1);
        memcpy(data, bytes.data(), length);
        return LoadedFile{data, length, number};
    }
    uint8_t *At(size_t byte) { return data + byte; }
    void Poke(size_t byte, uint32_t w) { memcpy(data + byte, &w, 4); }
};

// Runs the checks in a new process of this test binary, where no table has
// been built yet; their failures come back on the child's error output.
void InFreshProcess(const std::function<void()> &checks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::testing::TestPartResultArray results;
            {
                ::testing::ScopedFakeTestPartResultReporter reporter(
                    ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
                checks();
            }
            for (int i = 0; i < results.size(); i++) {
                const ::testing::TestPartResult &r = results.GetTestPartResult(i);
                fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(), r.message());
            }
            _exit(results.size() > 0 ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Reloc, ModelBlockTable) {
    // A file head word, then the block at byte 4: 3 models, vertex table at
    // +28, normal table at +36, models at +44, +48, +52; 60 bytes in all.
    TestFile f({4, 3, 28, 36, 44, 48, 52, 0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD, 1, 2, 3, 0});
    const LoadedFile file = f.Load(700);
    uint8_t *const block = f.At(4);

    ModelSet *t = reloc_block(block, 8, file);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(model_set_table[8], t);
    EXPECT_EQ(t->count, 3u);
    EXPECT_EQ(t->vertices, block + 28);
    EXPECT_EQ(t->normals, block + 36);
    EXPECT_EQ(t->block, block);
    EXPECT_EQ(t->models[0], block + 44);
    EXPECT_EQ(t->models[1], block + 48);
    EXPECT_EQ(t->models[2], block + 52);

    // The same block again: the same table, filled again.
    f.Poke(4 + 16, 40);
    EXPECT_EQ(reloc_block(block, 8, file), t);
    EXPECT_EQ(t->count, 3u);
    EXPECT_EQ(t->models[1], block + 40);

    // Fewer models keep the allocation; more grow it.
    f.Poke(4, 1);
    EXPECT_EQ(reloc_block(block, 8, file), t);
    EXPECT_EQ(t->count, 1u);

    // Five empty models (an end header each) at +32 .. +48.
    TestFile big({5, 12, 0, 32, 36, 40, 44, 48, 0, 0, 0, 0, 0});
    const LoadedFile big_file = big.Load(701);
    ModelSet *grown = reloc_block(big.At(0), 8, big_file);
    EXPECT_EQ(model_set_table[8], grown);
    ASSERT_EQ(grown->count, 5u);
    for (int i = 0; i < 5; i++) EXPECT_EQ(grown->models[i], big.At(0) + 32 + 4 * i) << i;
    EXPECT_EQ(grown->block, big.At(0));
}

// A read that lands on any byte that a published model set's walks read
// takes the set out of its slot (it would walk the read's bytes); a read
// beside them keeps it, also over the rest of its file. The block lies at
// byte 8 of a 112-byte file: its header and model offset (16 bytes), one
// model of one flat quad naming vertices 0, 1, 2 and 5 (to byte 40), then
// the vertex rows 0 to 5 (to byte 88), then 16 bytes its walks never read:
// the set's bytes are [8, 96).
TEST(Reloc, ModelSetsOverwrittenByAReadLeaveTheirSlots) {
    TestFile f({0, 0,                                          // the file's head
                1, 40, 40, 16,                                 // 1 model; vertices and normals at 40; model at 16
                0x00010000, 0x00010000, 0x00050002, 0, 0, 0,   // 1 quad (row 4, or 0 mirrored), then the end
                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,            // vertex rows 0 to 5
                0, 0, 0, 0});
    const LoadedFile file = f.Load(702);
    EXPECT_EQ(model_set_extent(f.At(8)), 88u);
    const uintptr_t base = (uintptr_t)f.At(0);
    const struct {
        const char *what;
        intptr_t from;   // from the file's first byte
        size_t bytes;
        bool kept;
    } kCases[] = {
        {"a read that ends where the block starts", 0, 8, true},
        {"a read that ends on the block's first byte", 0, 9, false},
        {"a read inside the quad", 28, 4, false},
        {"a read on the last vertex row's last byte", 95, 1, false},
        {"a read over the file's bytes after the set", 96, 16, true},
        {"a read over the whole file and more", -4096, 8192, false},
        {"a read right after the file", 112, 2048, true},
    };
    for (const auto &c : kCases) {
        ModelSet *t = reloc_block(f.At(8), 9, file);
        reloc_forget_overwritten((const void *)(base + c.from), c.bytes);
        EXPECT_EQ(model_set_table[9], c.kept ? t : nullptr) << c.what;
    }
    // Its table is kept for the next load; other slots are left as they are.
    ModelSet *t = reloc_block(f.At(8), 9, file);
    reloc_forget_overwritten(f.At(0), 112);
    EXPECT_EQ(model_set_table[9], nullptr);
    EXPECT_EQ(reloc_block(f.At(8), 9, file), t);
    TestFile other({1, 12, 12, 16, 0});
    const LoadedFile other_file = other.Load(703);  // before At(0): the load places the bytes
    ModelSet *u = reloc_block(other.At(0), 10, other_file);
    reloc_forget_overwritten(f.At(0), 112);
    EXPECT_EQ(model_set_table[10], u);
    model_set_table[9] = model_set_table[10] = nullptr;
}

TEST(Reloc, AllocationsOfTheSlotsAndTheCache) {
    InFreshProcess([] {
        TestFile empty({0, 0, 8, 0});                 // no models; both tables at +0 and +8
        const LoadedFile empty_file = empty.Load(702);
        g_record_allocations = true;
        ModelSet *t = reloc_block(empty.At(0), 3, empty_file);
        EXPECT_EQ(g_allocations, std::vector<size_t>{40});
        EXPECT_EQ(t->count, 0u);
        EXPECT_EQ(t->vertices, empty.At(0));
        EXPECT_EQ(t->normals, empty.At(8));
        EXPECT_EQ(t->block, empty.At(0));

        TestFile three({3, 0, 0, 0, 0, 0});
        const LoadedFile three_file = three.Load(703);
        g_allocations.clear();
        reloc_block(three.At(0), 3, three_file);    // grows: 8 x 3 + 32
        reloc_block(empty.At(0), 3, empty_file);    // fits
        reloc_block(three.At(0), 3, three_file);    // fits
        reloc_block(three.At(0), 4, three_file);    // a new slot
        EXPECT_EQ(g_allocations, (std::vector<size_t>{56, 56}));

        TestFile triples({0, 5, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5, 0});
        const LoadedFile triples_file = triples.Load(704);
        g_allocations.clear();
        reloc_triples(triples.At(0), triples_file); // no entries: room for one, 24 + 8
        reloc_triples(triples.At(4), triples_file); // five entries: 24 x 5 + 8
        EXPECT_EQ(g_allocations, (std::vector<size_t>{32, 128}));

        TestFile objects({2, 28, 1, 36, 28, 0, 36, 0, 0, 0, 0, 0, 0, 0});
        const LoadedFile objects_file = objects.Load(705);
        g_allocations.clear();
        reloc_object_models(objects.At(0), objects_file); // 24 x 2 + 8
        reloc_object_models(objects.At(0), objects_file);
        EXPECT_EQ(g_allocations, std::vector<size_t>{56});
        g_record_allocations = false;
    });
}

// Triple blocks of one entry {offset A, value, offset B}, 16 bytes each, one
// after the other.
struct TripleFile {
    TestFile f;
    LoadedFile file;
    explicit TripleFile(int blocks) {
        for (int i = 0; i < blocks; i++) f.Put({1, 0, (uint32_t)(100 + i), 4});
        file = f.Load(706);
    }
    uint8_t *Block(int i) { return f.At(16 * (size_t)i); }
};

TEST(Reloc, TripleTableOfABlock) {
    // Two entries at byte 8: {+4, 7, +32}, {+0, -1, +28}; 44 bytes.
    TestFile f({0, 0, 2, 4, 7, 32, 0, 0xFFFFFFFF, 28, 0, 0});
    const LoadedFile file = f.Load(707);
    uint8_t *const block = f.At(8);
    RelocTripleTable *t = reloc_triples(block, file);
    ASSERT_EQ(t->count, 2);
    EXPECT_EQ(t->entries[0].a, block + 4);
    EXPECT_EQ(t->entries[0].value, 7u);
    EXPECT_EQ(t->entries[0].b, block + 32);
    EXPECT_EQ(t->entries[1].a, block);
    EXPECT_EQ(t->entries[1].value, 0xFFFFFFFFu);
    EXPECT_EQ(t->entries[1].b, block + 28);

    // The same block again: the same table, filled again from the block.
    f.Poke(8 + 8, 9);
    EXPECT_EQ(reloc_triples(block, file), t);
    EXPECT_EQ(t->entries[0].value, 9u);

    // A negative count is no entries.
    f.Poke(8, 0xFFFFFFFF);
    EXPECT_EQ(reloc_triples(block, file)->count, 0);
}

TEST(Reloc, TripleCacheRetiresOverwrittenBlocks) {
    InFreshProcess([] {
        // Block A (two entries, bytes 0-27) and block C right behind it (28-43).
        TestFile f({2, 0, 10, 4, 4, 11, 8, 1, 0, 12, 0});
        const LoadedFile file = f.Load(711);
        RelocTripleTable *a = reloc_triples(f.At(0), file);
        RelocTripleTable *c = reloc_triples(f.At(28), file);
        EXPECT_NE(c, a);
        EXPECT_EQ(reloc_triples(f.At(0), file), a) << "a block that only touches A leaves it cached";

        // Block B is loaded over A's second half (bytes 12-27): A's entry is
        // retired and, being the first free one, taken by B with its table.
        f.Poke(12, 1);
        f.Poke(16, 0);
        f.Poke(20, 55);
        f.Poke(24, 8);
        RelocTripleTable *b = reloc_triples(f.At(12), file);
        EXPECT_EQ(b, a);
        EXPECT_EQ(b->count, 1);
        EXPECT_EQ(b->entries[0].value, 55u);
        EXPECT_EQ(b->entries[0].a, f.At(12));
        EXPECT_EQ(reloc_triples(f.At(28), file), c) << "C does not overlap B";
    });
}

TEST(Reloc, TripleCacheReusesEntriesInTurnWhenFull) {
    InFreshProcess([] {
        TripleFile t(67);
        std::vector<RelocTripleTable *> tables;
        for (int i = 0; i < 64; i++) tables.push_back(reloc_triples(t.Block(i), t.file));
        for (int i = 0; i < 64; i++)
            for (int j = 0; j < i; j++) ASSERT_NE(tables[i], tables[j]) << i << " " << j;

        EXPECT_EQ(reloc_triples(t.Block(64), t.file), tables[0]) << "the 65th block takes entry 0";
        EXPECT_EQ(tables[0]->entries[0].value, 164u);
        EXPECT_EQ(reloc_triples(t.Block(65), t.file), tables[1]) << "then entry 1";
        EXPECT_EQ(reloc_triples(t.Block(2), t.file), tables[2]) << "block 2 is still cached";
        EXPECT_EQ(reloc_triples(t.Block(0), t.file), tables[2]) << "block 0 was dropped: it takes the next, entry 2";
        EXPECT_EQ(reloc_triples(t.Block(66), t.file), tables[3]);
    });
}

TEST(Reloc, EmptyTripleBlockKeepsItsEntry) {
    InFreshProcess([] {
        TestFile f({0, 1, 0, 5, 0});
        const LoadedFile file = f.Load(708);
        RelocTripleTable *empty = reloc_triples(f.At(0), file);
        EXPECT_EQ(empty->count, 0);
        RelocTripleTable *other = reloc_triples(f.At(4), file);
        EXPECT_NE(other, empty);
        EXPECT_EQ(empty->count, 0) << "the next block must not be written into a table still handed out";
        EXPECT_EQ(reloc_triples(f.At(0), file), empty);
    });
}

TEST(Reloc, ObjectModelBlocks) {
    // Two blocks: 1 vertex at +28 with packets at +36; 2 vertices at +36 with packets at +52.
    TestFile f({2, 28, 1, 36, 36, 2, 52, 10, 20, 30, 40, 50, 60, 0, 0});
    const LoadedFile file = f.Load(709);
    reloc_object_models(f.At(0), file);
    ASSERT_EQ(object_model_blocks.count, 2);
    const ObjectModelBlock *e = object_model_blocks.entries;
    EXPECT_EQ(e[0].vertices, f.At(28));
    EXPECT_EQ(e[0].vertex_count, 1u);
    EXPECT_EQ(e[0].packets, f.At(36));
    EXPECT_EQ(e[1].vertices, f.At(36));
    EXPECT_EQ(e[1].vertex_count, 2u);
    EXPECT_EQ(e[1].packets, f.At(52));

    // No blocks, or a negative count: only the count is published.
    for (uint32_t count : {0u, 0x80000000u, 0xFFFFFFFFu}) {
        reloc_object_models(f.At(0), file);
        TestFile none({count});
        const LoadedFile none_file = none.Load(710);
        reloc_object_models(none.At(0), none_file);
        EXPECT_EQ(object_model_blocks.count, 0) << count;
        EXPECT_EQ(object_model_blocks.entries, e) << count;
    }
}

enum class Rebuilder { Model, Triples, Objects };

struct BadCase {
    const char *what;
    Rebuilder rebuilder;
    std::vector<uint32_t> words;
    size_t cut;                     // the file's length; SIZE_MAX for all its words
    ptrdiff_t block;                // byte of the block in the file
    uint32_t slot;
    std::string message;
};

TEST(Reloc, DamagedBlocksEndTheProgramNamingFileAndField) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const size_t all = SIZE_MAX;
    const std::string past = " past the end of the file";
    const BadCase cases[] = {
        {"model count", Rebuilder::Model, {4, 1000, 12, 12, 0}, all, 4, 8,
         "Pack file 801 is damaged: in the model block at byte 4, its count of 1000 models runs" + past + " (20 bytes)."},
        {"model count past 32 bits", Rebuilder::Model, {4, 0xFFFFFFFF, 12, 12, 0}, all, 4, 8,
         "in the model block at byte 4, its count of 4294967295 models runs" + past + " (20 bytes)."},
        {"vertex table at the end", Rebuilder::Model, {4, 1, 20, 12, 12, 0}, all, 4, 0,
         "in the model block at byte 4, its vertex table offset (20) points" + past + " (24 bytes)."},
        {"normal table far out", Rebuilder::Model, {4, 0, 0, 0xFFFFFFF0}, all, 4, 4,
         "its normal table offset (4294967280) points" + past + " (16 bytes)."},
        {"model offset", Rebuilder::Model, {4, 2, 0, 0, 4, 20}, all, 4, 15,
         "Pack file 805 is damaged: in the model block at byte 4, model 1's offset (20) points" + past + " (24 bytes)."},
        {"model header cut", Rebuilder::Model, {4, 0, 0, 0}, 13, 4, 8,
         "in the model block at byte 4, its 12-byte header runs" + past + " (13 bytes)."},
        {"model block outside", Rebuilder::Model, {16, 0, 0, 0}, all, 16, 8,
         "Pack file 807 is damaged: its model block is said to start outside the file (16 bytes)."},
        {"slot 16", Rebuilder::Model, {0, 0, 0}, all, 0, 16,
         "The game asked for model set slot 16; the slots run from 0 to 15."},
        {"slot far out", Rebuilder::Model, {0, 0, 0}, all, 0, 0xFFFFFFFF,
         "The game asked for model set slot 4294967295; the slots run from 0 to 15."},
        {"triple count", Rebuilder::Triples, {4, 100}, all, 4, 0,
         "Pack file 810 is damaged: in the triple block at byte 4, its count of 100 entries runs" + past + " (8 bytes)."},
        {"largest triple count", Rebuilder::Triples, {0x7FFFFFFF, 0, 0, 0}, all, 0, 0,
         "its count of 2147483647 entries runs" + past + " (16 bytes)."},
        {"triple offset A", Rebuilder::Triples, {2, 0, 5, 0, 28, 6, 0}, all, 0, 0,
         "in the triple block at byte 0, entry 1's offset A (28) points" + past + " (28 bytes)."},
        {"triple offset B", Rebuilder::Triples, {1, 0, 5, 99}, all, 0, 0,
         "entry 0's offset B (99) points" + past + " (16 bytes)."},
        {"triple header cut", Rebuilder::Triples, {0, 0}, 7, 4, 0,
         "in the triple block at byte 4, its 4-byte header runs" + past + " (7 bytes)."},
        {"triple block before the file", Rebuilder::Triples, {0, 0}, all, -4, 0,
         "Pack file 815 is damaged: its triple block is said to start outside the file (8 bytes)."},
        {"object-model count", Rebuilder::Objects, {5}, all, 0, 0,
         "in the object-model table at byte 0, its count of 5 blocks runs" + past + " (4 bytes)."},
        {"object-model vertices", Rebuilder::Objects, {2, 28, 0, 36, 28, 2, 36, 0, 0, 0}, all, 0, 0,
         "Pack file 817 is damaged: in the object-model table at byte 0, block 1's vertex array (offset 28, "
         "3 vertices read) runs" + past + " (40 bytes)."},
        {"object-model vertex count past 32 bits", Rebuilder::Objects, {1, 16, 0x80000000, 16, 0}, all, 0, 0,
         "block 0's vertex array (offset 16, 129 vertices read) runs" + past + " (20 bytes)."},
        {"object-model packet list", Rebuilder::Objects, {1, 16, 0, 20, 0}, all, 0, 0,
         "block 0's packet list offset (20) points" + past + " (20 bytes)."},
        {"object-model vertex array", Rebuilder::Objects, {1, 19, 0, 0, 0}, 19, 0, 0,
         "block 0's vertex array offset (19) points" + past + " (19 bytes)."},
    };
    int number = 801;
    for (const BadCase &c : cases) {
        const int32_t file_number = number++;
        EXPECT_EXIT(
            {
                // Tables already published must stay as they are.
                TestFile good({0, 0, 0, 1, 0, 0, 0});
                const LoadedFile good_file = good.Load(800);
                reloc_block(good.At(0), c.slot < MODEL_SET_SLOTS ? c.slot : 0, good_file);
                reloc_object_models(good.At(12), good_file);
                ModelSet *slots[MODEL_SET_SLOTS];
                memcpy(slots, model_set_table, sizeof slots);
                const ObjectModelBlocks objects = object_model_blocks;

                TestFile f;
                for (uint32_t w : c.words) f.Put({w});
                const LoadedFile file = f.Load(file_number, c.cut);
                const std::vector<uint8_t> before(f.data, f.data + f.length);
                g_before_fatal = [&] {
                    const bool same = memcmp(slots, model_set_table, sizeof slots) == 0 &&
                                      objects.entries == object_model_blocks.entries &&
                                      objects.count == object_model_blocks.count &&
                                      memcmp(before.data(), f.data, f.length) == 0;
                    fprintf(stderr, same ? "nothing written\n" : "written\n");
                };
                uint8_t *const block = (uint8_t *)((uintptr_t)f.data + (uintptr_t)c.block);
                switch (c.rebuilder) {
                case Rebuilder::Model: reloc_block(block, c.slot, file); break;
                case Rebuilder::Triples: reloc_triples(block, file); break;
                case Rebuilder::Objects: reloc_object_models(block, file); break;
                }
                _exit(0);
            },
            ::testing::ExitedWithCode(1), AllOf(HasSubstr("nothing written\nkorvane-pc: "), HasSubstr(c.message)))
            << c.what;
    }
}

TEST(Reloc, RunningOutOfMemoryEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TestFile f({2, 0, 0, 0, 0});
            const LoadedFile file = f.Load(900);
            g_refuse_allocations = true;
            reloc_block(f.At(0), 11, file);
            _exit(0);
        },
        ::testing::ExitedWithCode(1),
        HasSubstr("korvane-pc: Out of memory: a pointer table of 48 bytes could not be allocated."));
}

} // namespace
