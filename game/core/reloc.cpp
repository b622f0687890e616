// The rebuilders of loaded blocks' pointer tables (see the header). Every
// allocation is one per slot or cache entry and only ever grows; a table
// stays right only while its block stays in work memory, so the loaders
// rebuild what they need whenever a screen reloads it.
#include "game/core/reloc.h"

#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frontend/startup.h"
#include "game/render3d/model_sets.h"
#include "game/render3d/object_models.h"

ModelSet *model_set_table[MODEL_SET_SLOTS];
ObjectModelBlocks object_model_blocks;

namespace {

constexpr uint64_t kModelHeaderBytes = 12;   // count, vertex and normal table offsets
constexpr uint64_t kTripleBytes = 12;        // offset A, value, offset B

struct ObjectModelTable {
    int64_t count;
    ObjectModelBlock entries[];
};

static_assert(sizeof(ModelSet) == 32, "a model table is four words, then the models");
static_assert(sizeof(RelocTriple) == 24 && sizeof(RelocTripleTable) == 8, "triple tables are 8 + 24n bytes");
static_assert(sizeof(ObjectModelBlock) == 24 && sizeof(ObjectModelTable) == 8, "as the triple tables");

struct ModelSlot {
    ModelSet *table;
    uint64_t capacity;              // models the allocation holds, at least 1
    const uint8_t *end;             // the end of the published block's bytes that its walks read
};

struct TripleEntry {
    uintptr_t block;                // 0 when the entry holds no block
    uint64_t length;                // 12n + 4
    RelocTripleTable *table;
    uint64_t capacity;              // triples the allocation holds, at least 1
};

struct RelocState {
    ModelSlot slots[MODEL_SET_SLOTS];
    TripleEntry cache[RELOC_TRIPLE_CACHE_ENTRIES];
    uint32_t next_reuse;            // round-robin counter of a full cache
    ObjectModelTable *objects;
    uint64_t object_capacity;
};
RelocState g_reloc;

// A block being checked against its file: `room` bytes from its first byte
// to the end of the file.
struct Block {
    const LoadedFile *file;
    const char *kind;
    uint8_t *at;
    uint64_t offset;                // of the block in its file
    uint64_t room;
};

[[noreturn]] __attribute__((format(printf, 2, 3))) void Damaged(const Block &b, const char *format, ...) {
    char field[160];
    va_list ap;
    va_start(ap, format);
    vsnprintf(field, sizeof field, format, ap);
    va_end(ap);
    char message[400];
    snprintf(message, sizeof message,
             "Pack file %" PRId32 " is damaged: in the %s at byte %" PRIu64 ", %s past the end of the file (%zu bytes).",
             b.file->number, b.kind, b.offset, field, b.file->length);
    fatal_error(message);
}

// A block whose field `why` (worded whole) does not hold.
[[noreturn]] void Refused(const Block &b, const char *why) {
    char message[400];
    snprintf(message, sizeof message, "Pack file %" PRId32 " is damaged: in the %s at byte %" PRIu64 ", %s (%zu bytes).",
             b.file->number, b.kind, b.offset, why, b.file->length);
    fatal_error(message);
}

// The block at `at` inside `file`, with room for its fixed header.
Block Locate(const LoadedFile &file, const char *kind, void *at, uint64_t header_bytes) {
    const uintptr_t start = (uintptr_t)file.data, p = (uintptr_t)at;
    Block b = {&file, kind, (uint8_t *)at, p - start, 0};
    if (!file.data || p < start || p - start >= file.length) {
        char message[300];
        snprintf(message, sizeof message,
                 "Pack file %" PRId32 " is damaged: its %s is said to start outside the file (%zu bytes).",
                 file.number, kind, file.length);
        fatal_error(message);
    }
    b.room = file.length - (p - start);
    if (b.room < header_bytes) Damaged(b, "its %" PRIu64 "-byte header runs", header_bytes);
    return b;
}

uint32_t Word(const Block &b, uint64_t byte) {
    uint32_t w;
    memcpy(&w, b.at + byte, sizeof w);
    return w;
}

// An offset from the block must name a byte of the file.
bool InFile(const Block &b, uint32_t offset) { return offset < b.room; }

// n entries of `bytes` each from byte `first` of the block must lie in the file.
void CheckCount(const Block &b, uint64_t first, uint64_t n, uint64_t bytes, const char *what) {
    if (first + n * bytes > b.room) Damaged(b, "its count of %" PRIu64 " %s runs", n, what);
}

// Heap room for a table; running out ends the program.
void *Grow(void *old, uint64_t bytes) {
    void *p = bytes <= SIZE_MAX ? realloc(old, (size_t)bytes) : nullptr;
    if (!p) {
        char message[200];
        snprintf(message, sizeof message, "Out of memory: a pointer table of %" PRIu64 " bytes could not be allocated.",
                 bytes);
        fatal_error(message);
    }
    return p;
}

// What a triple block's entries hold, for messages.
struct TripleNames {
    const char *entries;            // "entries", "blocks"
    const char *entry;              // "entry", "block"
    const char *a, *b;              // the two offsets
};
constexpr TripleNames kTripleNames = {"entries", "entry", "offset A", "offset B"};
constexpr TripleNames kObjectNames = {"blocks", "block", "vertex array offset", "packet list offset"};

// The triple block's count and entries, checked; n counts a negative count as 0.
uint64_t CheckTriples(const Block &b, const TripleNames &names) {
    const int32_t count = (int32_t)Word(b, 0);
    const uint64_t n = count < 0 ? 0 : (uint64_t)count;
    CheckCount(b, 4, n, kTripleBytes, names.entries);
    for (uint64_t i = 0; i < n; i++) {
        const uint32_t a = Word(b, 4 + kTripleBytes * i), c = Word(b, 12 + kTripleBytes * i);
        if (!InFile(b, a)) Damaged(b, "%s %" PRIu64 "'s %s (%" PRIu32 ") points", names.entry, i, names.a, a);
        if (!InFile(b, c)) Damaged(b, "%s %" PRIu64 "'s %s (%" PRIu32 ") points", names.entry, i, names.b, c);
    }
    return n;
}

void FillTriples(const Block &b, uint64_t n, RelocTriple *out) {
    for (uint64_t i = 0; i < n; i++) {
        const uint64_t at = 4 + kTripleBytes * i;
        out[i].a = b.at + Word(b, at);
        out[i].value = Word(b, at + 4);
        out[i].pad = 0;
        out[i].b = b.at + Word(b, at + 8);
    }
}

bool Overlaps(const TripleEntry &e, uintptr_t block, uint64_t length) {
    return e.block != 0 && e.block < block + length && block < e.block + e.length;
}

// The cache entry for `block`: its own, else the first free one, else the
// next in turn. Entries over the block's bytes are retired on the way.
TripleEntry &CacheEntryFor(uintptr_t block, uint64_t length) {
    TripleEntry *hit = nullptr;
    for (TripleEntry &e : g_reloc.cache) {
        if (e.block == block) hit = &e;
        else if (Overlaps(e, block, length)) e.block = 0; // its bytes were overwritten; the table is kept
    }
    if (hit) return *hit;
    for (TripleEntry &e : g_reloc.cache)
        if (e.block == 0) return e;
    return g_reloc.cache[g_reloc.next_reuse++ % RELOC_TRIPLE_CACHE_ENTRIES];
}

} // namespace

extern "C" ModelSet *reloc_block(void *block, uint32_t slot, LoadedFile file) {
    if (slot >= MODEL_SET_SLOTS) {
        char message[120];
        snprintf(message, sizeof message, "The game asked for model set slot %" PRIu32 "; the slots run from 0 to %d.",
                 slot, MODEL_SET_SLOTS - 1);
        fatal_error(message);
    }
    const Block b = Locate(file, "model block", block, kModelHeaderBytes);
    // The whole set, down to its packets and their vertex and normal
    // indices, before anything is published.
    if (const char *why = validate_model_set(b.at, b.room)) Damaged(b, "%s", why);
    const uint64_t n = Word(b, 0);
    const uint32_t vertices = Word(b, 4), normals = Word(b, 8);

    ModelSlot &s = g_reloc.slots[slot];
    if (!s.table || s.capacity < n) {
        const uint64_t bytes = !s.table && n == 0 ? 40 : 8 * n + 32;
        s.table = (ModelSet *)Grow(s.table, bytes);
        s.capacity = n > 0 ? n : 1;
    }
    ModelSet *t = s.table;
    t->count = n;
    t->vertices = b.at + vertices;
    t->normals = b.at + normals;
    t->block = b.at;
    for (uint64_t i = 0; i < n; i++) t->models[i] = b.at + Word(b, kModelHeaderBytes + 4 * i);
    s.end = b.at + model_set_extent(b.at);
    model_set_table[slot] = t;
    return t;
}

extern "C" void reloc_forget_overwritten(const void *start, size_t bytes) {
    const uintptr_t from = (uintptr_t)start, to = from + bytes;
    for (uint32_t slot = 0; slot < MODEL_SET_SLOTS; slot++) {
        const ModelSet *t = model_set_table[slot];
        if (t && (uintptr_t)t->block < to && from < (uintptr_t)g_reloc.slots[slot].end) model_set_table[slot] = nullptr;
    }
}

extern "C" RelocTripleTable *reloc_triples(void *block, LoadedFile file) {
    const Block b = Locate(file, "triple block", block, 4);
    const uint64_t n = CheckTriples(b, kTripleNames);
    const uint64_t length = kTripleBytes * n + 4;

    TripleEntry &e = CacheEntryFor((uintptr_t)block, length);
    // A block without entries still holds its entry, so that its table is
    // not handed to the next block while the caller keeps it.
    const uint64_t want = n > 0 ? n : 1;
    if (!e.table || e.capacity < want) {
        e.table = (RelocTripleTable *)Grow(e.table, 24 * want + 8);
        e.capacity = want;
    }
    e.block = (uintptr_t)block;
    e.length = length;
    e.table->count = (int64_t)n;
    FillTriples(b, n, e.table->entries);
    return e.table;
}

extern "C" void reloc_object_models(void *block, LoadedFile file) {
    const Block b = Locate(file, "object-model table", block, 4);
    const int32_t count = (int32_t)Word(b, 0);
    if (count < 1) {
        object_model_blocks.count = 0;
        return;
    }
    const uint64_t n = CheckTriples(b, kObjectNames);
    // The whole file, down to its packets and their vertex indices, before
    // anything is published.
    if (const char *why = validate_object_models(b.at, b.room)) Refused(b, why);

    if (!g_reloc.objects || g_reloc.object_capacity < n) {
        g_reloc.objects = (ObjectModelTable *)Grow(g_reloc.objects, 24 * n + 8);
        g_reloc.object_capacity = n;
    }
    ObjectModelTable *t = g_reloc.objects;
    t->count = (int64_t)n;
    for (uint64_t i = 0; i < n; i++) {
        const uint64_t at = 4 + kTripleBytes * i;
        t->entries[i].vertices = b.at + Word(b, at);
        t->entries[i].vertex_count = Word(b, at + 4);
        t->entries[i].special_list = (uint32_t)object_block_special((int32_t)i);
        t->entries[i].packets = b.at + Word(b, at + 8);
    }
    object_model_blocks.entries = t->entries;
    object_model_blocks.count = (int32_t)n;
    object_model_blocks.end = b.at + b.room;
}
