// Car packages (see the header).
#include "game/core/car_package.h"

#include <stdio.h>
#include <string.h>

#include "frontend/startup.h"
#include "game/core/disc_read.h"
#include "game/core/file_checks.h"
#include "game/core/frame_loop.h"
#include "game/core/work_memory.h"
#include "game/race/car_record.h"
#include "game/race/car_textures.h"
#include "game/render3d/car_lamps.h"
#include "nubo/nubo_log.h"
#include "sdk/libgpu.h"

extern "C" {
// Each entry points into the package's own memory, so it holds only while those bytes stay in
// place. install_car_package sets it after the lamp set has passed its checks.
const RelocTripleTable *car_lamp_sets[CAR_SLOTS];

const uint8_t car_colour_groups[20] = {0, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 7, 8, 9, 0};
// The values stay below 24, which makes three rows of eight patches; at 20 lines a row they fill
// one 60-line band exactly.
const uint8_t car_palette_index[4][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {0, 1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 17, 18, 20, 22, 23},
    {0, 2, 3, 4, 6, 7, 8, 12, 14, 15, 16, 17, 18, 19, 20, 23},
    {0, 2, 3, 4, 5, 7, 8, 10, 11, 12, 13, 14, 17, 18, 20, 21},
};
}

namespace {

constexpr uint64_t kPackageHeaderBytes = 24;
constexpr uint64_t kSavedPointBytes = 8;       // one saved screen point per vertex
constexpr uint32_t kMaskBitsOff = 0xE6000000;  // drawing state: no mask test, no mask bit set

// The slot indexes the per-slot tables and places the page in VRAM. fatal_errorf does not return,
// so code after this call may index freely.
void CheckSlot(int32_t slot) {
    if (slot < 0 || slot >= CAR_SLOTS)
        fatal_errorf("The game asked to load a car into car slot %d; the slots run from 0 to 3.", (int)slot);
}

// Counts that are multiples of 3 stay as they are: 7 gives 9, 9 gives 9, 0 gives 0.
uint64_t RoundUp3(uint64_t n) { return (n + 2) / 3 * 3; }

// The vertex count of lamp-set entry `e`; its vertex array must hold them.
uint64_t LampVertices(const RelocTripleTable *table, int e, LoadedFile file) {
    const RelocTriple &entry = table->entries[e];
    const uint8_t *start = (const uint8_t *)file.data, *end = start + file.length;
    // The room is divided by the vertex size rather than the count multiplied, and the start is
    // tested first so that the subtraction cannot go negative.
    if (entry.a < start || entry.a >= end || (uint64_t)(end - entry.a) / kSavedPointBytes < entry.value)
        file_damaged(file, "the car's lamp set entry %d names %u vertices past the end of the package's parts", e,
                     (unsigned)entry.value);
    return entry.value;
}

uint8_t *Carve(uint64_t bytes, int32_t slot) {
    char what[48];
    snprintf(what, sizeof what, "car slot %d's lamp buffers", (int)slot);
    return work_carve((size_t)bytes, what);
}

} // namespace

extern "C" {

// The order matters: parts are checked against the page's start, the car's data is registered, the
// page is uploaded, and only then is the page's memory given to the lamp buffers.
void install_car_package(LoadedFile file, int32_t slot) {
    CheckSlot(slot);
    const uint8_t *header = file_part(file, 0, kPackageHeaderBytes, "the car package's header");
    uint32_t offset[CAR_PACKAGE_PAGE + 1];
    // Word k lies at byte 4k, so the five offsets are at bytes 4 to 20; word 0 is not read.
    for (int k = 1; k <= CAR_PACKAGE_PAGE; k++) offset[k] = file_u32(header + 4 * k);
    uint8_t *page = file_part(file, offset[CAR_PACKAGE_PAGE], CAR_PAGE_BYTES, "the car's texture page");
    // The other parts lie before the page, whose bytes the lamp buffers reuse.
    const LoadedFile parts = {file.data, offset[CAR_PACKAGE_PAGE], file.number};
    uint8_t *params = file_part(parts, offset[CAR_PACKAGE_PARAMETERS], CAR_PARAMETER_BYTES,
                                "the car's parameter record (before its texture page)");
    const int32_t gears = file_i32(params + CAR_GEAR_TABLE_AT);
    // The table's size follows from its own count: n = 5 means 4 + 6 * 60 = 364 bytes from byte
    // 456 of the record. A negative count has no table to check.
    if (gears >= 0)
        file_part(parts, offset[CAR_PACKAGE_PARAMETERS] + CAR_GEAR_TABLE_AT,
                  4 + ((uint64_t)gears + 1) * CAR_GEAR_BYTES, "the car's gear table (before its texture page)");
    const uint8_t *data = file_part(parts, offset[CAR_PACKAGE_DATA], CAR_DATA_BYTES,
                                    "the car data block (before its texture page)");
    // Only the first byte is checked here, as the block's size is not known yet; the calls below
    // get `parts` as their limit.
    uint8_t *model =
        file_part(parts, offset[CAR_PACKAGE_MODEL_BLOCK], 1, "the car's model block (before its texture page)");
    uint8_t *lamps = file_part(parts, offset[CAR_PACKAGE_LAMP_SET], 1, "the car's lamp set (before its texture page)");

    set_car_spec(params, slot);
    // This runs from the record to the page, not just over the 480 fixed bytes, so the gear table
    // is covered too.
    car_spec_bytes[slot] = (uint32_t)(parts.length - offset[CAR_PACKAGE_PARAMETERS]);
    car_spec_files[slot] = file.number;
    // bind_car_instances reads the lamp kind through this pointer, so it must be set before that
    // call.
    car_spec[slot] = data;
    patch_car_model_textures(model, slot, parts);
    reloc_block(model, (uint32_t)slot, parts);
    const RelocTripleTable *table = reloc_triples(lamps, parts);
    if (table->count < CAR_LAMP_SET_ENTRIES)
        file_damaged(file, "the car's lamp set has %lld entries of the %d the loader reads", (long long)table->count,
                     CAR_LAMP_SET_ENTRIES);
    // Called for the check alone: the counts of entries 1 and 4 size the buffers in
    // bind_car_instances, which does not test them against the file.
    LampVertices(table, 1, parts);
    LampVertices(table, 4, parts);
    patch_car_triple_textures(table, slot, parts);
    if (const char *why = validate_lamp_set(table, parts.data, parts.length))
        file_damaged(file, "the car's lamp set is damaged: %s", why);
    car_lamp_sets[slot] = table;

    // Slot 3's page starts at x = 384 + 3 * 64 = 576.
    RECT area = {(int16_t)(CAR_PAGE_X + CAR_PAGE_WIDTH * slot), 0, CAR_PAGE_WIDTH, CAR_PAGE_HEIGHT};
    LoadImage(&area, page);
    // LoadImage may still be reading the page when it returns. Waiting here keeps the lamp buffers
    // from overwriting pixels not yet sent.
    DrawSync(0);
    cd_read_ptr = page;
    bind_car_instances(table, slot);
}

// Meant to be called again and again: state 1 starts the read, state 2 waits and installs. The 1
// is returned once per request, since the latch then goes back to 0.
int32_t load_car_package(void) {
    RequestLatch &latch = request_latch;
    switch (latch.state) {
    case 1:
        CheckSlot(latch.slot);
        // A read that could not start leaves the state at 1, and the next call tries again.
        if (cd_read_file(latch.file_code, cd_read_ptr)) latch.state = 2;
        return 0;
    case 2: {
        const int32_t bytes = cd_read_bytes();
        if (bytes == 0) return 0;
        // The file is taken to lie at cd_read_ptr, so nothing may move that pointer between the
        // start of the read and this call.
        install_car_package(LoadedFile{cd_read_ptr, (size_t)bytes, latch.file_code}, latch.slot);
        // full_set is the colour choice plus one: 0 keeps the page's own colours, 1 asks for
        // choice 0. The copy follows the install because it writes into the uploaded page.
        if (latch.full_set != 0) copy_colour_patch(latch.team, latch.maker, latch.car, latch.full_set - 1, latch.slot);
        latch.state = 0;
        return 1;
    }
    default:
        return 0;
    }
}

void bind_car_instances(const RelocTripleTable *table, int32_t slot) {
    CheckSlot(slot);
    if (!table || table->count < CAR_LAMP_SET_ENTRIES)
        fatal_errorf("The lamp set of car slot %d has fewer than %d entries.", (int)slot, CAR_LAMP_SET_ENTRIES);
    // With 7 vertices in entry 1, each head buffer takes 8 * 9 = 72 bytes.
    const uint64_t head = kSavedPointBytes * RoundUp3(table->entries[1].value);
    const uint64_t tail = kSavedPointBytes * RoundUp3(table->entries[4].value);
    const bool sparks = car_spec[slot] && car_spec[slot][CAR_DATA_LAMP_KIND] == CAR_LAMP_SPARK_KIND;
    for (int i = 0; i < 4; i++) {
        // Slot 2 owns instances 8 to 11.
        car_lamp_instance &lamp = car_lamp_instances[4 * slot + i];
        // Clearing the whole instance also leaves `sparks` null for cars of another lamp kind.
        memset(&lamp, 0, sizeof lamp);
        lamp.lamp_set = table;
        // The four buffers of entry 1's points first, then the twelve of
        // entry 4's (the tail lamps', then the brake lamps').
        for (uint8_t *&points : lamp.head_points) points = Carve(head, slot);
        for (uint8_t *&points : lamp.tail_points) points = Carve(tail, slot);
        for (uint8_t *&brake : lamp.brake_points) brake = Carve(tail, slot);
        if (sparks) {
            lamp.sparks = (car_spark *)Carve(CAR_SPARK_BLOCK_BYTES, slot);
            // The memory comes from where the texture page lay, so old pixels must not pass for
            // sparks.
            memset(lamp.sparks, 0, CAR_SPARK_BLOCK_BYTES);
        }
    }
}

int32_t copy_colour_patch(int32_t team, int32_t maker, int32_t car, int32_t choice, int32_t slot) {
    if (maker == 0 && car == 19 && team == 2) return COLOUR_PATCH_NONE;
    if (maker < 0 || maker > 3 || car < 0 || car > 19 || choice < 0 || choice > 15 || slot < 0 ||
        slot >= CAR_SLOTS) {
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "no colour patch for maker %d, car %d, colour %d in car slot %d", (int)maker,
                      (int)car, (int)choice, (int)slot);
        return COLOUR_PATCH_NONE;
    }
    // Maker 1 with choice 11 gives k = 17, column 1 of row 2: for car 10 (group 5, band 60) the
    // source is x = 16 * 53 = 848, y = 40 + 60 = 100.
    const int32_t k = car_palette_index[maker][choice];
    const int32_t group = car_colour_groups[car];
    const int32_t band = group <= 3 ? 0 : group <= 6 ? 60 : 120;
    // One allocation holds both packets, so there is never a move without its mask packet.
    uint8_t *room = (uint8_t *)prim_alloc(sizeof(DR_MOVE) + sizeof(DR_TPAGE));
    if (!room) return 0;   // no room left in this frame's packets (logged)
    DR_MOVE *move = (DR_MOVE *)room;
    DR_TPAGE *mask = (DR_TPAGE *)(room + sizeof(DR_MOVE));
    RECT source = {(int16_t)(16 * ((k & 7) + 52)), (int16_t)(20 * (k >> 3) + band), COLOUR_PATCH_WIDTH,
                   COLOUR_PATCH_HEIGHT};
    // The patch lands 48 pixels into the slot's page, for slot 1 at (496, 216).
    SetDrawMove(move, &source, COLOUR_PATCH_X + 64 * slot, COLOUR_PATCH_Y);
    // The DR_TPAGE packet serves as a carrier for a single command word, hence length 1.
    setlen(mask, 1);
    mask->code[0] = kMaskBitsOff;
    // Linked last, the mask packet is drawn first: the move copies with the
    // mask bits off, at the end of the frame's drawing.
    AddPrim(&cur_ot[0], move);
    AddPrim(&cur_ot[0], mask);
    return 0;
}

// Buffer pointers, lamp set and spark blocks stay bound, so this needs no new carving.
void reset_car_anims(void) {
    for (car_lamp_instance &lamp : car_lamp_instances) {
        lamp.head_count = 0;
        lamp.tail_count = 0;
        lamp.brake_count = 0;
        lamp.streak_state = 0;
    }
}

} // extern "C"
