// The memory-card save format (see the header): the title frame, the game
// file's image built from the game's records and applied back to them, the
// mark files, the Japanese layout's variant of the image, and the checks of
// a loaded image. A loaded image is checked whole before any of it is
// applied: every field that later code uses as an index, a count, a shift,
// a file number or a string must lie in its range, and an emblem picture
// must have the header of one.
#include "game/saves/save_data.h"

#include <stddef.h>
#include <string.h>

#include "game/core/file_checks.h"
#include "game/core/implementer_data.h"
#include "game/game_globals.h"
#include "game/saves/course_records.h"
#include "game/sound/music_levels.h"
#include "game/sound/sound.h"
#include "game/ui/selection_rows.h"
#include "nubo/nubo_log.h"
#include "sdk/libgpu.h"

extern "C" {
// Entries run course by course, RECORD_RANKS to a course, so course c begins at c * RECORD_RANKS;
// apply_save_data takes a course's time-attack times from that first entry.
RecordEntry total_record_table[RECORD_TABLE_ENTRIES];
RecordEntry lap_record_table[RECORD_TABLE_ENTRIES];
// The one buffer a file's image lives in: card_make_header fills the header area, build_save_data
// the rest, and a load works on the bytes found here. The Japanese layout is produced and undone
// in place.
uint8_t card_work_buffer[CARD_WORK_BYTES];
// Reduced modulo MARK_FILES or 3 where it indexes, so a value past the last slot wraps: 4
// addresses the second of the three grand-prix slots.
uint16_t card_slot_cursor;
// Receives the grand-prix records of a load other than the start-up one, so that such a load
// leaves progress_slots as they are.
SelectionRecord card_progress_copy[3];
int16_t entrant_cursor;
CarListEntry versus_car_lists[2][2][CAR_LIST_ENTRIES];
CarListEntry link_car_lists[2][2][CAR_LIST_ENTRIES];
int32_t mark_table[MARK_FILES] = {-1, -1, -1};
int32_t mark_value;
EmblemRecord mark_pictures[2];
EmblemRecord emblem_backup;
CarListEntry *const garage_list = selection_car_table[1];
}

namespace {

constexpr int32_t kJapanese = 1;
constexpr uint8_t kIconFlagOneFrame = 0x11;
constexpr uint8_t kIconFlagThreeFrames = 0x13;
constexpr int32_t kIconFrameBytes = 128;
constexpr int32_t kPaletteBytes = 32;
constexpr int32_t kEmptyLevel = 255;
constexpr int32_t kNotRaced = 255;

// Header area offsets.
constexpr int32_t kAtIconFlag = 0x02;
constexpr int32_t kAtBlocks = 0x03;
constexpr int32_t kAtTitle = 0x04;
constexpr int32_t kAtMonoFrames = 0x50;
constexpr int32_t kAtCardId = 0x52;
constexpr int32_t kAtPalette = 0x60;
constexpr int32_t kAtFrame1 = 0x80;
constexpr int32_t kAtFrame2 = 0x100;
constexpr int32_t kAtFrame3 = 0x180;
constexpr int32_t kAtMonoIcon = 0x200;

// An emblem picture's TIM header: 4-bit pixels with a CLUT.
constexpr uint32_t kTimId = 0x10;
constexpr uint32_t kTimFlags4BitClut = 8;
// A TIM block's length counts its own 12-byte header: 12 + 16 colours * 2 bytes = 44 here, and 12
// + 16 halfwords * 64 rows * 2 bytes = 2060 for the pixels.
constexpr uint32_t kTimClutBytes = 44;
constexpr uint32_t kTimPixelBytes = 2060;

// Writes the bytes one by one, lowest first, so the target needs no alignment and the result does
// not depend on the host's byte order.
void PutWord(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// The sum (modulo 2^32) of the little-endian words of the first `bytes`.
uint32_t WordSum(const uint8_t *p, int32_t bytes) {
    uint32_t s = 0;
    // Steps by whole words: `bytes` has to be a multiple of 4, or the last read passes the end of
    // the range.
    for (int32_t i = 0; i < bytes; i += 4) s += file_u32(p + i);
    return s;
}

// The sum begins at byte 0 and so covers the header area too. Changing the title or the icon after
// build_save_data would make the stored checksum wrong.
uint32_t ImageChecksum(const uint8_t *image) {
    return WordSum(image, SAVE_SUMMED_BYTES) + file_u32(image + SAVE_AT_SUM_WORD);
}

void ReadBack(uint8_t *out, int32_t x, int32_t y, int32_t w, int32_t h) {
    RECT r = {(int16_t)x, (int16_t)y, (int16_t)w, (int16_t)h};
    StoreImage(&r, out);
    // StoreImage only queues the transfer; without this wait the caller would go on before the
    // pixels have arrived in `out`.
    DrawSync(0);
}

// ---- checks of a loaded image; each answers the faulty field's name, or null

bool NameEnds(const char *name, size_t size) { return memchr(name, '\0', size) != nullptr; }
bool In(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
// -1 marks an empty entry and passes; any other code has to be one the game knows.
bool CodeOk(int32_t code) { return code == -1 || car_code_valid(code); }

// Answers the first fault found, as a phrase that apply_save_data puts into its log message; null
// means that all settings of both players are in range.
const char *CheckOptions(const GameOptions &o) {
    for (int32_t p = 0; p < 2; ++p) {
        if (!In(o.pad[p].layout, 0, 7)) return "pad button layout";
        const TwirlonSettings &t = o.twirlon[p];
        if (!In(t.play, 0, 3)) return "Twirlon play setting";
        if (!In(t.range, 0, 3)) return "Twirlon range setting";
        if (!In(t.layout, 0, 7)) return "Twirlon layout";
        if (!In(o.dialon[p][0], 0, 3)) return "Dialon setting 1";
        if (!In(o.dialon[p][1], 0, 4)) return "Dialon setting 2";
        if (!In(o.dialon[p][2], 0, 2)) return "Dialon setting 3";
        if (!In(o.dialon[p][3], 0, 7)) return "Dialon layout";
    }
    if (o.music_volume > 16) return "music volume";
    if (o.effect_volume > 16) return "effects volume";
    if (!In(o.mono, 0, 1)) return "mono switch";
    if (!In(o.language, 0, 5)) return "language";
    return nullptr;
}

// Looks at the whole list, including entries that follow an empty one, because the load copies all
// of them.
const char *CheckGarage(const CarListEntry *list) {
    for (int32_t i = 0; i < CAR_LIST_ENTRIES; ++i)
        if (!CodeOk(list[i].code)) return "garage car code";
    return nullptr;
}

// Compares the header alone, not the colours or pixels. The sizes must match exactly, since the
// record has a fixed size and the header describes how much of it is picture.
const char *CheckEmblem(const EmblemRecord &e) {
    if (e.id != kTimId || e.flags != kTimFlags4BitClut) return "emblem picture's kind";
    if (e.clut_bytes != kTimClutBytes || e.clut_width != 16 || e.clut_height != 1) return "emblem picture's colour table";
    if (e.pixel_bytes != kTimPixelBytes || e.width != 16 || e.height != 64) return "emblem picture's pixel block";
    return nullptr;
}

const char *CheckRecordTable(const RecordEntry *table) {
    for (int32_t i = 0; i < RECORD_TABLE_ENTRIES; ++i) {
        // The terminator must lie inside the field; otherwise a string read would run on into the
        // fields behind the name.
        if (!NameEnds(table[i].name, sizeof table[i].name)) return "record table name";
        if (!CodeOk(table[i].car_code)) return "record table car code";
    }
    return nullptr;
}

} // namespace

// A grand-prix record's fields that the game indexes with; null when all
// are in range. Shared with the read of the records alone and with replays.
extern "C" const char *selection_record_fault(const SelectionRecord *record) {
    const SelectionRecord &r = *record;
    // The cast lets an empty level stored as 0xFF match 255 even where the field reads as -1.
    if (!(In(r.level, 0, SELECTION_LEVELS - 1) || (uint8_t)r.level == kEmptyLevel)) return "level";
    for (uint8_t place : r.places)
        if (!(place <= 8 || place == kNotRaced)) return "place";
    if (r.opponent_band > 4) return "opponent band";
    if (r.level_class > 2) return "class";
    if (r.series > 8) return "series";
    for (const uint8_t(&row)[4] : r.rows)
        if (!selection_row_valid(row)) return "selection row";
    return nullptr;
}

// Reads one record of the image; a wrong sum or field leaves it empty.
static void TakeSelectionRecord(SelectionRecord *out, const uint8_t *at, int32_t n) {
    // The whole record is copied before it is checked, and a fault changes nothing but the level.
    // The other fields then still hold the loaded bytes, so the level has to be looked at first.
    memcpy(out, at, sizeof *out);
    const char *fault = out->sum != selection_record_sum(out) ? "record sum" : selection_record_fault(out);
    // A record that already carries the empty level is not worth a warning: its sum may be wrong
    // simply because nothing was stored there.
    if (fault && (uint8_t)out->level != kEmptyLevel) {
        NUBO_LOG(NUBO_LOG_WARN, "grand-prix record %d of the card file has a wrong %s: it shows as empty", (int)n + 1,
                 fault);
        out->level = SELECTION_EMPTY;
    } else if (fault) {
        out->level = SELECTION_EMPTY;
    }
}

extern "C" {

uint16_t selection_record_sum(const SelectionRecord *record) {
    uint8_t bytes[sizeof(SelectionRecord)];
    memcpy(bytes, record, sizeof bytes);
    uint32_t s = 0;
    // Adds 22 little-endian halfwords, 44 bytes, and keeps the low 16 bits. Halfword 8 (bytes 16
    // and 17) is left out: a sum kept in the record must not take part in its own calculation, or
    // it would no longer match when checked.
    for (int32_t h = 0; h < 22; ++h)
        if (h != 8) s += (uint32_t)(bytes[2 * h] | bytes[2 * h + 1] << 8);
    return (uint16_t)s;
}

// Call this before build_save_data, which leaves the header area alone but includes it in the
// checksum. The palette and icon must already be in video memory at the given positions, as they
// are read back from there.
void card_make_header(uint8_t *buffer, const char *title, int32_t palette_x, int32_t palette_y, int32_t icon_x,
                      int32_t icon_y, const uint8_t *monochrome_icon) {
    memset(buffer, 0, SAVE_HEADER_BYTES);
    buffer[0] = 'S';
    buffer[1] = 'C';
    buffer[kAtIconFlag] = region_id == kJapanese ? kIconFlagThreeFrames : kIconFlagOneFrame;
    buffer[kAtBlocks] = 1;
    // Copies at most SAVE_TITLE_BYTES - 1 bytes; the memset above supplies the terminator, also
    // for a title that is cut.
    if (title) memcpy(buffer + kAtTitle, title, strnlen(title, SAVE_TITLE_BYTES - 1));
    buffer[kAtMonoFrames] = 1;
    // Five bytes: the four letters and their terminator.
    memcpy(buffer + kAtCardId, "CRD0", 5);
    ReadBack(buffer + kAtPalette, palette_x, palette_y, 16, 1);
    static_assert(kPaletteBytes == 16 * 2, "16 colours of 16 bits");
    // 4 halfwords by 16 rows are 128 bytes, one icon frame of 16 by 16 pixels at 4 bits. The
    // Japanese frames 2 and 3 lie 4 and 8 halfwords to the right.
    ReadBack(buffer + kAtFrame1, icon_x, icon_y, 4, 16);
    if (region_id == kJapanese) {
        ReadBack(buffer + kAtFrame2, icon_x + 4, icon_y, 4, 16);
        ReadBack(buffer + kAtFrame3, icon_x + 8, icon_y, 4, 16);
    } else if (monochrome_icon) {
        memcpy(buffer + kAtFrame2, monochrome_icon, kIconFrameBytes);
        memcpy(buffer + kAtFrame3, monochrome_icon, kIconFrameBytes);
    }
    if (monochrome_icon) memcpy(buffer + kAtMonoIcon, monochrome_icon, kIconFrameBytes);
}

// Kinds from SAVE_KIND_MARK_VALUE up to, but not including, SAVE_KIND_HANDHELD are mark files,
// titled by slot. Other kinds get the game title, which changes once the entry has the bonus car.
const char *save_kind_title(int32_t kind) {
    const bool japanese = region_id == kJapanese;
    if (kind >= SAVE_KIND_MARK_VALUE && kind < SAVE_KIND_HANDHELD) {
        const int32_t slot = card_slot_cursor % MARK_FILES;
        return japanese ? save_title_marks_japanese[slot] : save_title_marks[slot];
    }
    if (player_entry.bonus_car != 0) return japanese ? save_title_bonus_japanese : save_title_bonus;
    return japanese ? save_title_game_japanese : save_title_game;
}

const uint8_t *save_kind_icon(int32_t kind) {
    if (kind >= SAVE_KIND_MARK_VALUE && kind < SAVE_KIND_HANDHELD) return save_icon_marks[card_slot_cursor % MARK_FILES];
    return save_icon_game;
}

void build_save_data(int32_t kind) {
    uint8_t *b = card_work_buffer;
    // Clears everything behind the header so that gaps between fields hold zeros and not remains
    // of an earlier file; those gaps can count in the checksum.
    memset(b + SAVE_HEADER_BYTES, 0, SAVE_BLOCK_BYTES - SAVE_HEADER_BYTES);
    if (kind == SAVE_KIND_MARK_FILE) {
        PutWord(b + MARK_AT_VALUE, (uint32_t)mark_value);
        memcpy(b + MARK_AT_PICTURE_1, &mark_pictures[0], sizeof(EmblemRecord));
        memcpy(b + MARK_AT_PICTURE_2, &mark_pictures[1], sizeof(EmblemRecord));
        // A mark file consists of its value and two pictures and ends here, without a checksum. On
        // loading, the picture headers are what gets checked.
        return;
    }
    memcpy(b + SAVE_AT_ENTRY, &player_entry, sizeof player_entry);
    memcpy(b + SAVE_AT_OPTIONS, &game_options, sizeof game_options);
    memcpy(b + SAVE_AT_GARAGE, garage_list, CAR_LIST_ENTRIES * sizeof(CarListEntry));
    for (int32_t i = 0; i < 3; ++i) {
        // The sums are renewed in progress_slots itself just before the copy; a stale one would
        // make TakeSelectionRecord empty the slot at the next load.
        progress_slots[i].sum = selection_record_sum(&progress_slots[i]);
        memcpy(b + SAVE_AT_SLOTS + i * sizeof(SelectionRecord), &progress_slots[i], sizeof(SelectionRecord));
    }
    memcpy(b + SAVE_AT_SPLITS, reference_split_rows, sizeof reference_split_rows);
    memcpy(b + SAVE_AT_RECORDS_1, total_record_table, sizeof total_record_table);
    memcpy(b + SAVE_AT_RECORDS_2, lap_record_table, sizeof lap_record_table);
    memcpy(b + SAVE_AT_EMBLEM, &CustomEmblemBuffers[0], sizeof(EmblemRecord));
    // The running grand prix replaces the chosen slot in the image alone, after the three stored
    // slots were copied; progress_slots keeps its old record.
    if (kind == SAVE_KIND_GRAND_PRIX) {
        SelectionState.sum = selection_record_sum(&SelectionState);
        memcpy(b + SAVE_AT_SLOTS + (card_slot_cursor % 3) * sizeof(SelectionRecord), &SelectionState,
               sizeof(SelectionRecord));
    }
    // Has to follow the last field written, and save_list_sum has to follow it, because that
    // rearranges the finished image for the Japanese layout.
    PutWord(b + SAVE_AT_CHECKSUM, ImageChecksum(b));
    save_list_sum();
}

void save_list_sum(void) {
    if (region_id != kJapanese) return;
    uint8_t *b = card_work_buffer;
    // Closes the gap in front of the garage, dropping the word that save_list_check later refills
    // with the language. The ranges overlap, hence memmove; the sum is taken afterwards because it
    // covers the moved layout.
    memmove(b + SAVE_AT_GARAGE - SAVE_JAPANESE_SHIFT, b + SAVE_AT_GARAGE, SAVE_JAPANESE_MOVED_BYTES);
    PutWord(b + SAVE_AT_SUM_WORD, WordSum(b, SAVE_SUMMED_BYTES));
    PutWord(b + SAVE_AT_CHECKSUM, 0);
}

void save_list_check(void) {
    if (region_id != kJapanese) return;
    uint8_t *b = card_work_buffer;
    // Sum and stored word are taken before the move, which overwrites both the layout they belong
    // to and the sum word. The conversion works in place, so a second call on the same image would
    // shift it again.
    const uint32_t s1 = WordSum(b, SAVE_SUMMED_BYTES);
    const uint32_t w = file_u32(b + SAVE_AT_SUM_WORD);
    memmove(b + SAVE_AT_GARAGE, b + SAVE_AT_GARAGE - SAVE_JAPANESE_SHIFT, SAVE_JAPANESE_MOVED_BYTES);
    // The Japanese file holds no language, so the current one is filled in and survives the later
    // assignment of the options.
    PutWord(b + SAVE_AT_GARAGE - SAVE_JAPANESE_SHIFT, (uint32_t)game_options.language);
    const uint32_t s2 = WordSum(b, SAVE_SUMMED_BYTES);
    // The move up put the image's last moved word where the sum word was;
    // the stored sum goes back there so that the common check (sum plus
    // that word) passes exactly when the stored sum matched.
    PutWord(b + SAVE_AT_SUM_WORD, w);
    // With s1 = w = 500 and s2 = 620 this stores 1120, which ImageChecksum finds again as 620 +
    // 500. With w = 501 it stores 1122 against 1121, and the load is refused.
    PutWord(b + SAVE_AT_CHECKSUM, s2 + w + (w != s1 ? 1u : 0u));
}

// Returns 1 when the file was applied and 0 when it was refused. A refusal leaves the game's
// records untouched, since data is checked in local copies before the first global is written.
int32_t apply_save_data(int32_t kind) {
    const uint8_t *b = card_work_buffer;
    if (kind == SAVE_KIND_MARK_VALUE) {
        mark_table[card_slot_cursor % MARK_FILES] = (int32_t)file_u32(b + MARK_AT_VALUE);
        return 1;
    }
    if (kind == SAVE_KIND_MARK_FILE) {
        EmblemRecord pictures[2];
        memcpy(&pictures[0], b + MARK_AT_PICTURE_1, sizeof(EmblemRecord));
        memcpy(&pictures[1], b + MARK_AT_PICTURE_2, sizeof(EmblemRecord));
        for (const EmblemRecord &p : pictures) {
            if (const char *fault = CheckEmblem(p)) {
                NUBO_LOG(NUBO_LOG_WARN, "the mark file's %s is wrong: the file is not loaded", fault);
                return 0;
            }
        }
        mark_value = (int32_t)file_u32(b + MARK_AT_VALUE);
        mark_table[card_slot_cursor % MARK_FILES] = mark_value;
        memcpy(mark_pictures, pictures, sizeof mark_pictures);
        return 1;
    }

    // Must come before the checksum test: it brings a Japanese image into the common layout and
    // writes the checksum that the test reads.
    save_list_check();
    if (ImageChecksum(b) != file_u32(b + SAVE_AT_CHECKSUM)) {
        NUBO_LOG(NUBO_LOG_WARN, "the card's game file has a wrong checksum: the file is not loaded");
        return 0;
    }
    EntryRecord entry;
    CarListEntry garage[CAR_LIST_ENTRIES];
    EmblemRecord emblem;
    memcpy(&entry, b + SAVE_AT_ENTRY, sizeof entry);
    memcpy(garage, b + SAVE_AT_GARAGE, sizeof garage);
    memcpy(&emblem, b + SAVE_AT_EMBLEM, sizeof emblem);
    const char *fault = !NameEnds(entry.name, sizeof entry.name) ? "entry name" : CheckGarage(garage);
    if (!fault) fault = CheckEmblem(emblem);

    // Another player's file supplies just the garage, the name and the emblem. The options,
    // records and progress of this game stay, so faults in those parts of the file are not looked
    // for.
    if (kind == SAVE_KIND_OTHER_PLAYER) {
        if (fault) {
            NUBO_LOG(NUBO_LOG_WARN, "the other player's game file has a wrong %s: the file is not loaded", fault);
            return 0;
        }
        const int32_t player = entrant_cursor & 1;
        if (GameModeType == 2 || GameModeType == 3) {
            memcpy(versus_car_lists[player][1], garage, sizeof garage);
            memcpy(name_slots[player], entry.name, sizeof name_slots[player]);
        } else if (GameModeType == 4) {
            memcpy(link_car_lists[player][1], garage, sizeof garage);
            // The name goes by the cursor's low two bits but the list by the lowest one: cursor 3
            // fills link list 1 and name slot 3.
            memcpy(name_slots[entrant_cursor & 3], entry.name, sizeof name_slots[0]);
        }
        CustomEmblemBuffers[player] = emblem;
        return 1;
    }

    GameOptions options;
    memcpy(&options, b + SAVE_AT_OPTIONS, sizeof options);
    if (!fault) fault = CheckOptions(options);
    static RecordEntry tables[2][RECORD_TABLE_ENTRIES];
    memcpy(tables[0], b + SAVE_AT_RECORDS_1, sizeof tables[0]);
    memcpy(tables[1], b + SAVE_AT_RECORDS_2, sizeof tables[1]);
    if (!fault) fault = CheckRecordTable(tables[0]);
    if (!fault) fault = CheckRecordTable(tables[1]);
    if (fault) {
        NUBO_LOG(NUBO_LOG_WARN, "the card's game file has a wrong %s: the file is not loaded", fault);
        return 0;
    }

    // All checks that can refuse the file are behind this point, so the game cannot end up with
    // half of it.
    player_entry = entry;
    game_options = options;
    memcpy(garage_list, garage, sizeof garage);
    memcpy(reference_split_rows, b + SAVE_AT_SPLITS, sizeof reference_split_rows);
    SelectionRecord *slots = kind == SAVE_KIND_STARTUP ? progress_slots : card_progress_copy;
    // Faults in a grand-prix record do not refuse the file; the slot concerned shows as empty and
    // the rest still loads.
    for (int32_t i = 0; i < 3; ++i) TakeSelectionRecord(&slots[i], b + SAVE_AT_SLOTS + i * sizeof(SelectionRecord), i);
    memcpy(total_record_table, tables[0], sizeof total_record_table);
    memcpy(lap_record_table, tables[1], sizeof lap_record_table);
    for (int32_t c = 0; c < COURSE_CHOICES; ++c) {
        time_attack_course_times[c].total = total_record_table[c * RECORD_RANKS].time;
        time_attack_course_times[c].best_lap = lap_record_table[c * RECORD_RANKS].time;
    }
    CustomEmblemBuffers[0] = emblem;
    // Needs the new game_options in place, because the volumes are scaled by them.
    apply_sound_options();
    return 1;
}

void check_progress_slots(int32_t read_ok) {
    const int32_t shift = region_id == kJapanese ? SAVE_JAPANESE_SHIFT : 0;
    // Here the buffer holds a partial read that starts at file offset PROGRESS_READ_OFFSET. The
    // file is still in its stored layout, so the Japanese shift is subtracted and not undone by a
    // move.
    const uint8_t *at = card_work_buffer + PROGRESS_READ_AT + (SAVE_AT_SLOTS - PROGRESS_READ_OFFSET) - shift;
    for (int32_t i = 0; i < 3; ++i) {
        if (read_ok)
            TakeSelectionRecord(&progress_slots[i], at + i * sizeof(SelectionRecord), i);
        else
            progress_slots[i].level = SELECTION_EMPTY;
    }
}

void apply_sound_options(void) {
    // Sends the unchanged level again so that a new volume option takes effect. cd_music_set_level
    // would not do here, as it returns early when the level is the same.
    cd_music_level(cd_music_current_level());
    seq_set_level(seq_current_level());
    set_channel_mode(game_options.mono);
}

// Keeps this player's emblem for copy_emblem_back. Loading another player's file as player 0
// writes the same buffer.
void card_copy_block(void) { emblem_backup = CustomEmblemBuffers[0]; }
void copy_emblem_back(void) { CustomEmblemBuffers[0] = emblem_backup; }

// Counts the entries before the first empty one, so codes 5, 7, -1, 9 give 2. The ninth entry
// counts only when the first eight are filled and it holds the bonus car; the list therefore needs
// nine entries.
int32_t count_slots(const CarListEntry *list) {
    for (int32_t i = 0; i < 8; ++i)
        if (list[i].code == -1) return i;
    return list[8].code == GARAGE_BONUS_CAR ? 9 : 8;
}

} // extern "C"
