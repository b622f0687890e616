// The pack file and its load routines (see the header). The header read at
// start-up is trusted no further than the pack file's own size: an entry
// whose start goes backwards or past the end is marked bad and never read.
#include "game/core/pack_file.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "frontend/startup.h"
#include "game/core/disc_read.h"
#include "game/core/file_checks.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/modes/modes.h"
#include "game/race/small_routines.h"
#include "game/sound/sound.h"
#include "nubo/nubo_log.h"
#include "sdk/libgpu.h"

extern "C" {
const char pack_file_path[] = "\\Q9.BIN;1";

const SoundBankRow sound_bank_table[SOUND_BANK_ROWS] = {
    {17, 0x1010, 0},   // header file; the body is file 18 (the title wait's sound set)
    {1, 0x8000, 2},    // result screens
    {1, 0x20000, 3},   // result screens
    {19, 0x8000, 1},   // race scenes
    {20, 0x16000, 4},  // race scenes
    {21, 0x16000, 4},  // race scenes
    {0, 0x8000, 7},    // race scenes
};

const OverlayRow overlay_table[OVERLAY_MODULES] = {
    {"grand_prix", 659, 670, 0, grand_prix_snapshot},
    {"time_attack", 660, 669, 0, time_attack_snapshot},
    {"versus", 661, 671, 0, versus_snapshot},
    {"garage", 662, 0, 0, garage_snapshot},
    {"records", 663, 0, 0, records_snapshot},
    {"options", 665, 0, 0, options_snapshot},
    {"extra_trial", 666, 0, 0, extra_trial_snapshot},
    {"serial_link", 667, 672, 0, serial_link_snapshot},
    {"movie_playback", 668, 0, 0, movie_playback_snapshot},
};

uint8_t loader_step;
uint8_t loader_index;
int32_t loader_phase[2];
int32_t loader_count[2];
uint8_t *loader_ptr;
}

namespace {

constexpr int32_t kHeaderBytes = (int32_t)PACK_HEADER_SECTORS * (int32_t)CD_SECTOR_BYTES;
constexpr int32_t kSoundGroup = 2;
constexpr int32_t kBankPairBodyFile = 18;
constexpr uint32_t kTimHasClut = 0x08;

// The header is read here rather than over the start of work memory, so that
// reading it again after the shell was opened loses none of the screen's files.
alignas(8) uint8_t g_header[kHeaderBytes];

uint32_t Word(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

int32_t SignedWord(const uint8_t *p) { return (int32_t)Word(p); }

// Reads the two header sectors until a read succeeds, giving up after ten
// failures in a row.
void ReadHeader(const CdlFILE &pack) {
    for (int32_t failures = 0;;) {
        cd_calls.CdControl(CdlSetloc, (const uint8_t *)&pack.pos, nullptr);
        int32_t left = -1;
        if (cd_calls.CdRead(PACK_HEADER_SECTORS, (uint32_t *)g_header, CD_READ_MODE)) {
            do left = cd_calls.CdReadSync(1, nullptr);
            while (left > 0);
        }
        if (left == 0) return;
        if (++failures == 1)
            NUBO_LOGW("the header of the game's data file %s at %02x:%02x:%02x could not be read; reading it again",
                      pack_file_path, pack.pos.minute, pack.pos.second, pack.pos.sector);
        if (failures >= CD_READ_FAILURE_LIMIT)
            fatal_errorf("The game's data file %s cannot be read from the disc image: %d reads in a row failed.",
                         pack_file_path, (int)failures);
    }
}

// ---- pictures ----------------------------------------------------------------------------------------------------

// Image data comes from loaded files: in work memory its blocks must end
// before work memory does; inside a file whose length is known, before the
// file does. Fixed buffers hold the program's own pictures.
struct ImageData {
    const uint8_t *p;
    size_t room;              // bytes from p to the end of work memory or the file; SIZE_MAX when unbounded
    const LoadedFile *file;   // the file that holds the picture, when known
};

ImageData DataAt(const void *address) {
    const uint8_t *p = (const uint8_t *)address;
    const uintptr_t at = (uintptr_t)p, start = (uintptr_t)work_memory, end = start + WORK_MEMORY_BYTES;
    return {p, at >= start && at < end ? (size_t)(end - at) : SIZE_MAX, nullptr};
}

// `address` lies inside the file (the loaders hand over parts they checked).
ImageData DataIn(const void *address, const LoadedFile &file) {
    const uint8_t *p = (const uint8_t *)address, *start = (const uint8_t *)file.data;
    return {p, p >= start && p < start + file.length ? (size_t)(start + file.length - p) : 0, &file};
}

void Need(const ImageData &d, size_t bytes, const char *what) {
    if (bytes <= d.room) return;
    if (d.file)
        file_damaged(*d.file, "a picture's %s (%zu bytes at byte %llu) runs past its %zu bytes", what, bytes,
                     (unsigned long long)file_offset(*d.file, d.p), d.file->length);
    fatal_errorf("A picture in the game's data is damaged: its %s of %zu bytes runs past the end of work memory.",
                 what, bytes);
}

ImageData Skip(const ImageData &d, size_t bytes, const char *what) {
    Need(d, bytes, what);
    return {d.p + bytes, d.room == SIZE_MAX ? SIZE_MAX : d.room - bytes, d.file};
}

// One block {u32 length, x, y, width, height, 16-bit pixels}: uploaded when
// its width and height are above 0, or always (the colour table).
void UploadBlock(const ImageData &block, bool always, const char *what) {
    Need(block, 12, what);
    RECT area;
    memcpy(&area, block.p + 4, sizeof area);
    const bool sized = area.w > 0 && area.h > 0;
    if (!sized && !always) return;
    if (sized) Need(block, 12 + (size_t)area.w * (size_t)area.h * 2, what);
    LoadImage(&area, block.p + 12);
    DrawSync(0);
}

void UploadImage(const ImageData &image) {
    Need(image, 8, "image header");
    ImageData block = Skip(image, 8, "image header");
    if (Word(image.p + 4) & kTimHasClut) {
        UploadBlock(block, true, "colour table");
        block = Skip(block, Word(block.p), "colour table");
    }
    UploadBlock(block, false, "pixel block");
}

// The images of an image list, in order; the size word that ended it.
int32_t UploadImages(ImageData list) {
    ImageData record = Skip(list, 4, "image list");  // the list's header word
    for (;;) {
        Need(record, 4, "image list");
        const int32_t size = SignedWord(record.p);
        if (size <= 0) return size;
        UploadImage(Skip(record, 4, "image list"));
        record = Skip(record, (size_t)(size & ~3) + 4, "image list");
    }
}

// ---- sound banks --------------------------------------------------------------------------------------------------

int32_t AlignUp4(int32_t bytes) { return (bytes + 3) & ~3; }

} // namespace

extern "C" {

void load_pack_file(void) {
    dbg_printf("Now Loading [%s]->[0x%08x] ... ", pack_file_path, (unsigned)(uintptr_t)g_header);
    CdlFILE pack;
    if (!cd_calls.CdSearchFile(&pack, pack_file_path)) {
        dbg_printf("File not found: %s\n", pack_file_path);
        fatal_errorf("The game's data file %s is not on the disc image.", pack_file_path);
    }
    ReadHeader(pack);
    dbg_printf("read:%dsector\n", (int)PACK_HEADER_SECTORS);

    const uint32_t count = Word(g_header);
    if (count == 0) {
        NUBO_LOGE("the game's data file %s lists no files; the game keeps the table it had", pack_file_path);
        return;
    }
    const int32_t entries = count < (uint32_t)DISC_FILES ? (int32_t)count : DISC_FILES;
    const int32_t pack_start = cd_calls.CdPosToInt(&pack.pos);
    const uint32_t pack_sectors = (uint32_t)(((uint64_t)pack.size + CD_SECTOR_BYTES - 1) / CD_SECTOR_BYTES);
    int32_t first_bad = -1;
    for (int32_t i = 0; i < entries; ++i) {
        const uint32_t start = Word(g_header + 4 + 4 * (size_t)i), end = Word(g_header + 8 + 4 * (size_t)i);
        DiscFileEntry &entry = disc_file_table[i];
        entry.position = CdlLOC{0, 0, 0, 0};
        const bool bad = end < start || end > pack_sectors;
        disc_file_bad[i] = bad ? 1 : 0;
        entry.sectors = bad ? 0 : (int32_t)(end - start);
        cd_calls.CdIntToPos(pack_start + (int32_t)(bad ? 0 : start), &entry.position);
        if (bad && first_bad < 0) {
            first_bad = i;
            NUBO_LOGW("the game's data file %s is damaged: file %d runs from sector %u to sector %u of its %u; "
                      "reading it will stop the game",
                      pack_file_path, (int)i, (unsigned)start, (unsigned)end, (unsigned)pack_sectors);
        }
    }
    disc_file_count = entries;
}

int32_t get_pack_file_no(int32_t group, int32_t n) {
    if (group < 0 || group >= FILE_GROUPS) return -1;
    return region_record->file_group_bases[group] + n;
}

void load_tex_image(const void *image) { UploadImage(DataAt(image)); }

int32_t load_tex_images(const void *list) { return UploadImages(DataAt(list)); }

void load_file_image(const void *image, LoadedFile file) { UploadImage(DataIn(image, file)); }

int32_t load_file_images(const void *list, LoadedFile file) { return UploadImages(DataIn(list, file)); }

int32_t load_sound_bank_pair(void *header_buffer, size_t capacity) {
    static int32_t header_bytes;
    int32_t &phase = loader_phase[1];
    switch (phase) {
    case 0:
        if (cd_read_file_sized(get_pack_file_no(kSoundGroup, sound_bank_table[0].file), header_buffer, capacity))
            phase = 1;
        return 0;
    case 1:
        header_bytes = cd_read_bytes();
        if (header_bytes == 0) return 0;
        phase = 2;
        [[fallthrough]];
    case 2:
        if (cd_read_file(get_pack_file_no(kSoundGroup, kBankPairBodyFile), loader_ptr)) phase = 3;
        return 0;
    default: {
        const int32_t body_bytes = cd_read_bytes();
        if (body_bytes == 0) return 0;
        const VabFiles files = {header_buffer, loader_ptr, (uint32_t)header_bytes, (uint32_t)body_bytes,
                                get_pack_file_no(kSoundGroup, sound_bank_table[0].file),
                                get_pack_file_no(kSoundGroup, kBankPairBodyFile)};
        load_vab(&files, (int32_t)sound_bank_table[0].address, sound_bank_table[0].slot);
        phase = 0;
        return 1;
    }
    }
}

int32_t load_bank_row(int32_t row, int32_t part) {
    if (row < 0 || row >= SOUND_BANK_ROWS)
        fatal_errorf("The game asked for sound bank row %d, which does not exist.", (int)row);
    const SoundBankRow &bank = sound_bank_table[row];
    const int32_t number = get_pack_file_no(kSoundGroup, bank.file);
    int32_t &phase = loader_phase[1];
    if (phase == 0) {
        if (cd_read_file(number, loader_ptr)) phase = 1;
        return 0;
    }
    const int32_t bytes = cd_read_bytes();
    if (bytes == 0) return 0;
    const LoadedFile file = {loader_ptr, (size_t)bytes, number};
    const int32_t k = part > 0 ? part : 0;
    uint8_t *header = file_offset_part(file, k + 1), *body = file_offset_part(file, k + 2);
    const VabFiles files = {header, body, file_rest(file, header), file_rest(file, body), number, number};
    load_vab(&files, (int32_t)bank.address, bank.slot);
    if (part > 0) {
        const int32_t index = SoundRecord.bgm_number;
        if (index >= 0 && index < 2) {
            const uint8_t *seq = file_offset_part(file, 1);
            SoundRecord.seq_data[index] = seq;
            SoundRecord.seq_length[index] = (uint32_t)file_rest(file, seq);
        }
    }
    loader_ptr += AlignUp4(bytes);
    phase = 0;
    return 1;
}

int32_t overlay_load(int32_t file, int32_t, int32_t) {
    for (const OverlayRow &row : overlay_table) {
        if (file == row.file || (row.second_file != 0 && file == row.second_file)) {
            row.snapshot();
            return 1;
        }
    }
    return 0;
}

void re_init_loader(void) {
    loader_phase[0] = loader_phase[1] = 0;
    loader_count[0] = loader_count[1] = 0;
    loader_ptr = cd_read_ptr;
}

} // extern "C"
