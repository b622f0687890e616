// Pointer tables of loaded data blocks. The game's files store their tables
// of references as 32-bit offsets from the start of a block; the game never
// patches a loaded file. After a file is read, the rebuilders here turn a
// block of offsets into a separate table of 64-bit pointers (with the plain
// values that sit between them), kept on the heap and reused for the next
// block. Every count and offset is checked against the file that holds the
// block before anything is read through it or written; a block that fails
// ends the program with a message naming the file and the field.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    MODEL_SET_SLOTS = 16,
    RELOC_TRIPLE_CACHE_ENTRIES = 64,
};

/* A file as it lies in memory after its read: its first byte, the bytes
   read and its number in the pack file (for messages). */
typedef struct LoadedFile {
    const void *data;
    size_t length;
    int32_t number;
} LoadedFile;

/* A model block's table, one 8-byte word each: the model count, the block's
   vertex and normal tables, the block itself and its models. Loaded form:
   u32 count; u32 vertex table offset; u32 normal table offset; count u32
   model offsets. */
typedef struct ModelSet {
    uint64_t count;
    uint8_t *vertices;
    uint8_t *normals;
    uint8_t *block;
    uint8_t *models[];
} ModelSet;

/* One entry of a triple table. Loaded form (12 bytes): u32 offset A; 32-bit
   value; u32 offset B. */
typedef struct RelocTriple {
    uint8_t *a;                     /* block + offset A */
    uint32_t value;
    uint32_t pad;
    uint8_t *b;                     /* block + offset B */
} RelocTriple;

/* A triple block's table. Loaded form: i32 count (a negative count counts
   as 0 entries); count triples. */
typedef struct RelocTripleTable {
    int64_t count;
    RelocTriple entries[];
} RelocTripleTable;

/* One object-model block of the course: its 8-byte vertices {x, y, z,
   unused}, their count and its packet list. Loaded as a triple block whose
   entries are {vertex array offset, vertex count, packet list offset}. */
typedef struct ObjectModelBlock {
    uint8_t *vertices;
    uint32_t vertex_count;
    uint32_t special_list;          /* 1: a list of the special drawers, which no model walk reads */
    uint8_t *packets;
} ObjectModelBlock;

/* The course's object-model blocks, published by reloc_object_models. */
typedef struct ObjectModelBlocks {
    ObjectModelBlock *entries;
    int32_t count;
    const uint8_t *end;             /* the byte after the loaded file (for the lists read in place) */
} ObjectModelBlocks;

/* Slots 0-3 the car packages of car slots 0-3, 4 the course's (or the
   opening's) model block, 7 the result screens', 8 the lobby, options and
   racing-team blocks, 9 the racing team's second block. */
extern ModelSet *model_set_table[MODEL_SET_SLOTS];
extern ObjectModelBlocks object_model_blocks;

/* Rebuilds the model block at `block` inside `file` into slot `slot`'s
   table, publishes it in model_set_table and returns it. The block is first
   checked whole as a model set (validate_model_set: its packets and their
   vertex and normal indices too). The slot's allocation grows when the
   block has more models than it holds. */
ModelSet *reloc_block(void *block, uint32_t slot, LoadedFile file);

/* `bytes` at `start` are about to be overwritten (a disc read lands
   there): every published model set whose bytes they touch (those its walks
   read, model_set_extent) leaves model_set_table, so that its slot draws
   nothing until a loader rebuilds it, instead of walking whatever the read
   leaves there. */
void reloc_forget_overwritten(const void *start, size_t bytes);

/* Rebuilds the triple block at `block` inside `file`. The table comes from
   a cache of 64 entries and stays valid until its entry is reused: the same
   block address gets its entry's table back (filled again); a block loaded
   over an earlier one's bytes retires the earlier one's entry; when every
   entry is in use they are reused in turn. */
RelocTripleTable *reloc_triples(void *block, LoadedFile file);

/* Rebuilds the course's object-model triple block at `block` inside `file`
   into the one object-model table and publishes it in object_model_blocks;
   with no blocks only the count (0) is published. */
void reloc_object_models(void *block, LoadedFile file);

#ifdef __cplusplus
}
#endif
