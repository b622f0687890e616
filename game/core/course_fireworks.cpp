// The course's fireworks (see the header).
#include "game/core/course_fireworks.h"

#include <string.h>

#include "frontend/startup.h"
#include "game/core/file_checks.h"
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"

extern "C" {
// The emitters and packet chains hold pointers into this same buffer, so it cannot be copied or
// moved as plain bytes.
alignas(8) FireworksBuffer fireworks_buffer;
effect_emitter *firework_emitters;
const uint8_t *firework_data_end;
// These point into the loaded course file, which must stay in memory while the fireworks are in
// use.
const uint8_t *firework_key_lists[2][FIREWORK_KEY_LISTS];
uint32_t firework_restart_word;
uint16_t firework_restart_half;
}

namespace {

constexpr uint32_t kRestartWord = 0x5D00420;
constexpr uint16_t kRestartHalf = 1552;
constexpr uint32_t kRingColour = 0x52000000;   // a gouraud line's command, black

// Needs a row and kind already in range and setup_fireworks done. Centre, position, angles, kind
// and the chain heads are kept.
void Restart(effect_emitter &e, int32_t row) {
    e.particle_counter = 0;
    firework_restart_word = kRestartWord;
    // setup_fireworks leaves this pointer null, so an emitter has no particles until its first
    // restart.
    e.particles = fireworks_buffer.particles[row];
    e.shown = 0;
    e.count = FIREWORK_PARTICLES;
    e.groups_per_step = 5;
    e.spawned = 0;
    e.age = 0;
    e.head_step = 0;
    e.tail_step = 0;
    e.head_speed = 4096;
    e.tail_speed = 4096;
    e.start_age = 32;
    e.end_age = 181;
    e.advance = 1;
    // The lists are looked up only here, so a new kind has no effect on them until the next
    // restart.
    e.head_keys = firework_key_lists[0][e.kind];
    e.tail_keys = firework_key_lists[1][e.kind];
    for (int i = 0; i < 16; i++) e.head_ring[i] = e.tail_ring[i] = kRingColour;
    e.head_key = e.tail_key = 0;
    e.chain_cursor[0] = e.chain_cursor[1] = nullptr;
    firework_restart_half = kRestartHalf;
    // VSync(1) returns a running line count without waiting, which varies the seed from burst to
    // burst. It reseeds the generator that psx_rand's other callers share.
    psx_srand((uint32_t)VSync(1));
}

} // namespace

// The table and the starts of its lists are checked before the buffer is cleared or a global
// changes.
extern "C" void setup_fireworks(const void *block, LoadedFile file) {
    const uint64_t at = file_offset(file, block);
    const uint64_t table_at = at + FIREWORK_KEY_TABLE_AT;
    const uint8_t *table = file_part(file, table_at, 18 * 4, "the fireworks block's table of key lists");
    // The offsets count from the table, not from the block. Only each list's first byte is
    // checked; firework_data_end is the limit for reading on.
    const uint8_t *lists[18];
    for (int i = 0; i < 18; i++)
        lists[i] = file_part(file, table_at + file_u32(table + 4 * i), 1, "a firework key list");

    memset(&fireworks_buffer, 0, sizeof fireworks_buffer);
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < FIREWORK_EMITTERS; k++) {
            LINE_G2 *chain = fireworks_buffer.chains[s][k];
            for (int p = 0; p < FIREWORK_PARTICLES; p++) {
                SetLineG2(&chain[p]);
                // Packets are linked in array order once, and packet 254 ends the chain.
                if (p + 1 < FIREWORK_PARTICLES)
                    setaddr(&chain[p], &chain[p + 1]);
                else
                    termPrim(&chain[p]);
            }
            fireworks_buffer.emitters[k].chain_head[s] = chain;
            fireworks_buffer.emitters[k].chain_cursor[s] = nullptr;
        }
    firework_emitters = fireworks_buffer.emitters;
    firework_data_end = (const uint8_t *)file.data + file.length;
    // Head and tail lists alternate in the file: kind 4 takes lists 8 and 9.
    for (int j = 0; j < FIREWORK_KEY_LISTS; j++) {
        firework_key_lists[0][j] = lists[2 * j];
        firework_key_lists[1][j] = lists[2 * j + 1];
    }
}

extern "C" void set_active_emitter(int32_t row, int32_t flags, const int32_t *position, int32_t kind) {
    if (row < 0 || row >= FIREWORK_EMITTERS) {
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "effect emitter %d does not exist; the call is ignored", (int)row);
        return;
    }
    effect_emitter &e = fireworks_buffer.emitters[row];
    if ((flags & EMITTER_SET_POSITION) && position) memcpy(e.centre, position, sizeof e.centre);
    // A negative kind is passed over silently. One above 8 is refused with a warning, yet a
    // restart in the same call still runs with the old kind.
    if ((flags & EMITTER_SET_KIND) && kind >= 0) {
        if (kind < FIREWORK_KEY_LISTS)
            e.kind = kind;
        else
            NUBO_LOG_ONCE(NUBO_LOG_WARN, "effect emitter kind %d has no key lists; emitter %d keeps kind %d",
                          (int)kind, (int)row, (int)e.kind);
    }
    // Done last, so that a call with flags 7 restarts with the kind it has just set.
    if (flags & EMITTER_RESTART) Restart(e, row);
}
