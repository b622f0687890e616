// The save data's field checks: any bytes as the card image that a load
// left in the work buffer, checked and applied as the game file (each of its
// loads), a mark file (its value or the whole file) or the grand-prix
// records read alone, in the European or the Japanese layout. Each image is
// tried as it is and once more with the grand-prix records' sums and the
// image checksum made right, so that mutations reach the field checks.
// A refused image changes none of the game's records; an accepted one
// leaves only values in their ranges.
//
// Input: a kind byte, a flags byte (bit 0 the Japanese layout, bits 2-3 the
// dialog's slot cursor, bits 4-6 the mode and entrant), then the image.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz_util.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/saves/course_records.h"
#include "game/saves/save_data.h"
#include "game/ui/selection_rows.h"

// The sound calls that applying options makes: nothing plays here.
extern "C" {
void __wrap_cd_music_level(int32_t) {}
void __wrap_seq_set_level(int32_t) {}
void __wrap_set_channel_mode(int32_t) {}
}

namespace {

constexpr int32_t kProgressRead = -1;   // the three grand-prix records read alone
const int32_t kKinds[8] = {SAVE_KIND_STARTUP, SAVE_KIND_MENU,       SAVE_KIND_RACE,      SAVE_KIND_OTHER_PLAYER,
                           SAVE_KIND_GARAGE,  SAVE_KIND_MARK_VALUE, SAVE_KIND_MARK_FILE, kProgressRead};

[[noreturn]] void Stop(const char *what) {
    fprintf(stderr, "%s\n", what);
    abort();
}

uint32_t Word(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
void PutWord(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
uint32_t Sum(const uint8_t *p, int32_t bytes) {
    uint32_t s = 0;
    for (int32_t i = 0; i < bytes; i += 4) s += Word(p + i);
    return s;
}

// The game's records that a load may change, as one byte string.
std::string Snapshot() {
    std::string s;
    auto add = [&](const void *p, size_t n) { s.append((const char *)p, n); };
    add(&player_entry, sizeof player_entry);
    add(&game_options, sizeof game_options);
    add(garage_list, CAR_LIST_ENTRIES * sizeof(CarListEntry));
    add(progress_slots, sizeof progress_slots);
    add(card_progress_copy, sizeof card_progress_copy);
    add(reference_split_rows, sizeof reference_split_rows);
    add(total_record_table, sizeof total_record_table);
    add(lap_record_table, sizeof lap_record_table);
    add(CustomEmblemBuffers, sizeof CustomEmblemBuffers);
    add(time_attack_course_times, sizeof time_attack_course_times);
    add(versus_car_lists, sizeof versus_car_lists);
    add(link_car_lists, sizeof link_car_lists);
    add(name_slots, sizeof name_slots);
    add(mark_table, sizeof mark_table);
    add(&mark_value, sizeof mark_value);
    add(mark_pictures, sizeof mark_pictures);
    return s;
}

bool EmblemOk(const EmblemRecord &e) {
    return e.id == 0x10 && e.flags == 8 && e.clut_bytes == 44 && e.clut_width == 16 && e.clut_height == 1 &&
           e.pixel_bytes == 2060 && e.width == 16 && e.height == 64;
}
bool CodeOk(int32_t code) { return code == -1 || car_code_valid(code); }
bool ListOk(const CarListEntry *list) {
    for (int32_t i = 0; i < CAR_LIST_ENTRIES; ++i)
        if (!CodeOk(list[i].code)) return false;
    return true;
}
bool TableOk(const RecordEntry *table) {
    for (int32_t i = 0; i < RECORD_TABLE_ENTRIES; ++i)
        if (!memchr(table[i].name, 0, sizeof table[i].name) || !CodeOk(table[i].car_code)) return false;
    return true;
}
bool RecordsOk(const SelectionRecord *slots) {
    for (int32_t i = 0; i < 3; ++i)
        if (slots[i].level != SELECTION_EMPTY && selection_record_fault(&slots[i])) return false;
    return true;
}
bool OptionsOk(const GameOptions &o) {
    for (int p = 0; p < 2; ++p)
        if (o.pad[p].layout < 0 || o.pad[p].layout > 7 || o.twirlon[p].layout < 0 || o.twirlon[p].layout > 7 ||
            o.dialon[p][3] < 0 || o.dialon[p][3] > 7)
            return false;
    return o.music_volume <= 16 && o.effect_volume <= 16 && o.language >= 0 && o.language <= 5;
}

// The grand-prix records' sums and the image checksum made right for the layout.
void MakeSumsRight(uint8_t *b, bool japanese) {
    const int32_t shift = japanese ? SAVE_JAPANESE_SHIFT : 0;
    for (int32_t i = 0; i < 3; ++i) {
        SelectionRecord r;
        uint8_t *at = b + SAVE_AT_SLOTS - shift + i * (int32_t)sizeof r;
        memcpy(&r, at, sizeof r);
        r.sum = selection_record_sum(&r);
        memcpy(at, &r, sizeof r);
    }
    if (japanese)
        PutWord(b + SAVE_AT_SUM_WORD, Sum(b, SAVE_SUMMED_BYTES));
    else
        PutWord(b + SAVE_AT_CHECKSUM, Sum(b, SAVE_SUMMED_BYTES) + Word(b + SAVE_AT_SUM_WORD));
}

void Check(int32_t kind, const uint8_t *image, size_t size) {
    memset(card_work_buffer, 0, sizeof card_work_buffer);
    memcpy(card_work_buffer, image, size);
    const std::string before = Snapshot();
    if (kind == kProgressRead) {
        // The records alone: 256 bytes from the file's offset 768 land high in the work buffer.
        memcpy(card_work_buffer + PROGRESS_READ_AT, card_work_buffer + PROGRESS_READ_OFFSET, PROGRESS_READ_BYTES);
        check_progress_slots(1);
        if (!RecordsOk(progress_slots)) Stop("a grand-prix record with a bad field was taken");
        return;
    }
    const int32_t applied = apply_save_data(kind);
    if (applied != 0 && applied != 1) Stop("an answer other than 0 or 1");
    if (!applied) {
        if (Snapshot() != before) Stop("a refused image changed the game's records");
        return;
    }
    if (kind == SAVE_KIND_MARK_VALUE) return;
    if (kind == SAVE_KIND_MARK_FILE) {
        if (!EmblemOk(mark_pictures[0]) || !EmblemOk(mark_pictures[1])) Stop("a mark file's bad picture was taken");
        return;
    }
    const int32_t player = entrant_cursor & 1;
    if (!EmblemOk(CustomEmblemBuffers[kind == SAVE_KIND_OTHER_PLAYER ? player : 0])) Stop("a bad emblem was taken");
    for (int32_t i = 0; i < 4; ++i)
        if (!memchr(name_slots[i], 0, sizeof name_slots[i])) Stop("a name without its end was taken");
    if (kind == SAVE_KIND_OTHER_PLAYER) {
        if (!ListOk(versus_car_lists[player][1]) || !ListOk(link_car_lists[player][1])) Stop("a bad car list was taken");
        return;
    }
    if (!memchr(player_entry.name, 0, sizeof player_entry.name)) Stop("an entry name without its end was taken");
    if (!OptionsOk(game_options)) Stop("options out of range were taken");
    if (!ListOk(garage_list)) Stop("a bad garage list was taken");
    if (!TableOk(total_record_table) || !TableOk(lap_record_table)) Stop("a bad record table was taken");
    if (!RecordsOk(kind == SAVE_KIND_STARTUP ? progress_slots : card_progress_copy)) Stop("a bad grand-prix record was taken");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kvfuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > 2 + SAVE_BLOCK_BYTES) return -1;
    const int32_t kind = kKinds[data[0] & 7];
    const uint8_t flags = data[1];
    const bool japanese = flags & 1;
    region_id = japanese ? 1 : 0;
    card_slot_cursor = (uint16_t)((flags >> 2) & 3);
    static const uint16_t kModes[4] = {0, 2, 3, 4};
    GameModeType = kModes[(flags >> 4) & 3];
    entrant_cursor = (int16_t)((flags >> 6) & 3);
    Check(kind, data + 2, size - 2);
    static uint8_t fixed[SAVE_BLOCK_BYTES];
    memset(fixed, 0, sizeof fixed);
    memcpy(fixed, data + 2, size - 2);
    MakeSumsRight(fixed, japanese);
    Check(kind, fixed, sizeof fixed);
    return 0;
}
