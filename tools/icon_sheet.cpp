// The icon-sheet dump (see the header): the disc through the runtime's CUE
// reader, the pack file's start table, the picture lists placed in a VRAM
// picture, and the sheet written with stb's PNG writer.
#include "tools/icon_sheet.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <stb_image_write.h>

#include "frontend/disc_check.h"
#include "nubo/cdimage.h"

namespace icon_sheet {

// Turns pictures from a game disc into a PNG. DumpIconSheet opens the disc, which tells the
// release and reads the pack's start table; it then loads each listed pack file, copies its
// pictures into one VRAM array, and at the end decodes a 4-bit texture area once per colour table.
// The files share that array, so a later file overwrites an earlier one where they overlap, and
// the order of the list counts. The first failure leaves its message in `error` and ends the dump
// before the PNG is written.
const std::vector<PackFile> kFrontEndFiles = {{1, 0, 0}, {1, 16, 0}, {2, 0, 3}};

namespace {

constexpr char kPackName[] = "Q9.BIN";        // the game's pack file in the disc's root
constexpr int32_t kVolumeDescriptor = 16;     // sector of the primary volume descriptor
constexpr int32_t kHeaderSectors = 2;         // the pack's start table, as the game reads it
constexpr uint32_t kRootDirectoryMax = 131072;
constexpr uint32_t kHasColourTable = 0x08;    // picture flags
constexpr size_t kBlockHeader = 12;           // u32 length, x, y, width, height

// Reads byte by byte, so the pointer needs no alignment and the host's byte order does not matter.
// The casts come first because a byte of 128 or more shifted by 24 does not fit an int.
uint32_t Le32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
int16_t Le16(const uint8_t *p) { return (int16_t)(p[0] | p[1] << 8); }

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The 2,048 data bytes of an absolute sector (Mode 1 or Mode 2 Form 1).
bool ReadData(const std::string &cue, int64_t sector, uint8_t out[CD_DATA_SECTOR_SIZE]) {
    if (sector < 0 || sector > INT32_MAX) return false;
    uint8_t raw[CD_RAW_SECTOR_SIZE];
    if (disc_read_sector(cue.c_str(), (int32_t)sector, raw) != 0) return false;
    // Byte 15, after 12 sync bytes and a 3-byte address, is the sector's mode. Mode 1 data follows
    // at 16; Mode 2 Form 1 has an 8-byte subheader first, so its data starts at 24.
    memcpy(out, raw + (raw[15] == 1 ? 16 : 24), CD_DATA_SECTOR_SIZE);
    return true;
}

// Skips directories (flag 0x02) and ignores case. The name must end or reach its version mark
// right after the match: "Q9.BIN;1" passes, "Q9.BINX" does not.
bool IsPackRecord(const CdIsoRecord &r) {
    const size_t n = sizeof kPackName - 1;
    if (r.flags & 0x02 || r.name_length < n || strncasecmp((const char *)r.name, kPackName, n) != 0) return false;
    return r.name_length == n || r.name[n] == ';';
}

// The pack file's record in the root directory.
bool FindPack(const std::string &cue, CdIsoRecord &pack, std::string &error) {
    uint8_t sector[CD_DATA_SECTOR_SIZE];
    if (!ReadData(cue, kVolumeDescriptor, sector) || sector[0] != 1 || memcmp(sector + 1, "CD001", 5) != 0) {
        error = "the disc image has no readable volume descriptor";
        return false;
    }
    // The root directory's record starts at byte 156 of the descriptor; its first sector is at +2
    // and its length in bytes at +10, little-endian copies first.
    const uint32_t root = Le32(sector + 158);
    uint32_t length = Le32(sector + 166);
    if (length > kRootDirectoryMax) length = kRootDirectoryMax;
    for (uint32_t offset = 0; offset < length; offset += CD_DATA_SECTOR_SIZE) {
        if (!ReadData(cue, (int64_t)root + offset / CD_DATA_SECTOR_SIZE, sector)) break;
        CdIsoRecord record;
        // Directory records do not cross sectors, so each sector is walked from byte 0 until
        // cd_iso_record_at finds no further record in it.
        for (int32_t at = 0; cd_iso_record_at(sector, at, &record); at += record.length) {
            if (!IsPackRecord(record)) continue;
            pack = record;
            pack.name = nullptr;   // points into the sector buffer
            return true;
        }
    }
    error = Format("the disc image has no %s in its root folder", kPackName);
    return false;
}

void Place(Vram &vram, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t *pixels) {
    for (int32_t row = 0; row < h; ++row)
        for (int32_t col = 0; col < w; ++col) {
            const int32_t vx = x + col, vy = y + row;
            if (vx < 0 || vx >= VRAM_WIDTH || vy < 0 || vy >= VRAM_HEIGHT) continue;
            vram.words[(size_t)vy * VRAM_WIDTH + vx] = (uint16_t)Le16(pixels + 2 * ((size_t)row * w + col));
        }
}

// A block {u32 length, x, y, width, height, pixels} at `at`: placed when
// its width and height are above 0. The block's length, or 0 on a block that
// runs past the file.
size_t PlaceBlock(const std::vector<uint8_t> &file, size_t at, Vram &vram) {
    if (at > file.size() || file.size() - at < kBlockHeader) return 0;
    const uint8_t *b = file.data() + at;
    const int32_t x = Le16(b + 4), y = Le16(b + 6), w = Le16(b + 8), h = Le16(b + 10);
    // An empty block is valid and has just its header. It must not return 0, which the caller
    // takes for a block that runs past the file.
    if (w <= 0 || h <= 0) return kBlockHeader;
    const size_t bytes = kBlockHeader + (size_t)w * (size_t)h * 2;
    if (file.size() - at < bytes) return 0;
    Place(vram, x, y, w, h, b + kBlockHeader);
    return bytes;
}

// Widens 5 bits to 8 by repeating the top three bits at the bottom, so 0 stays 0, 31 becomes 248 +
// 7 = 255 and 16 becomes 128 + 4 = 132.
uint8_t Channel(uint16_t word, int shift) {
    const uint32_t c = (word >> shift) & 31;
    return (uint8_t)(c << 3 | c >> 2);
}

} // namespace

bool OpenDisc(const std::string &cue, Disc &disc, std::string &error) {
    char message[1024];
    if (disc_check_image(cue.c_str(), message, sizeof message) != DISC_CHECK_OK) {
        error = message;
        return false;
    }
    char boot[64];
    const int32_t *region = disc_read_boot_name(cue.c_str(), boot, sizeof boot) == 0 ? region_from_boot_name(boot) : nullptr;
    const RegionRow *row = region ? region_row(*region) : nullptr;
    if (!row) {
        error = "the disc image's release could not be told";
        return false;
    }
    // Up to here a failure leaves the caller's disc as it was; a later one leaves it partly
    // filled.
    disc = Disc{};
    disc.cue = cue;
    disc.release = row->region_id;
    memcpy(disc.group_bases, row->file_group_bases, sizeof disc.group_bases);

    CdIsoRecord pack;
    if (!FindPack(cue, pack, error)) return false;
    disc.pack_sector = (int32_t)pack.extent;
    // Rounds up to whole sectors, 4,097 bytes to 3. The sum is made in 64 bits so that a size near
    // the 32-bit limit does not wrap.
    disc.pack_sectors = (uint32_t)(((uint64_t)pack.size + CD_DATA_SECTOR_SIZE - 1) / CD_DATA_SECTOR_SIZE);
    std::vector<uint8_t> header((size_t)kHeaderSectors * CD_DATA_SECTOR_SIZE);
    for (int32_t k = 0; k < kHeaderSectors; ++k)
        if (!ReadData(cue, (int64_t)pack.extent + k, header.data() + (size_t)k * CD_DATA_SECTOR_SIZE)) {
            error = Format("the start table of %s cannot be read", kPackName);
            return false;
        }
    const uint32_t count = Le32(header.data());
    // The table's 4,096 bytes hold 1,024 words. One is the count and one the end of the last file,
    // so at most 1,022 files fit, and the loop below reads count + 1 starts.
    const uint32_t most = (uint32_t)(header.size() / 4 - 2);   // starts the table has room for, less the end
    if (count == 0 || count > most) {
        error = Format("the start table of %s lists %u files", kPackName, (unsigned)count);
        return false;
    }
    for (uint32_t i = 0; i <= count; ++i) disc.starts.push_back(Le32(header.data() + 4 + 4 * (size_t)i));
    return true;
}

bool ReadFile(const Disc &disc, int32_t group, int32_t n, std::vector<uint8_t> &bytes, std::string &error) {
    bytes.clear();
    if (group < 0 || group > 4 || n < 0) {
        error = Format("there is no file %d of group %d", (int)n, (int)group);
        return false;
    }
    const int64_t number = (int64_t)disc.group_bases[group] + n;
    // A file ends where the next one starts, so entry number + 1 must exist too. Equal starts are
    // allowed and give an empty file.
    if (number + 1 >= (int64_t)disc.starts.size()) {
        error = Format("file %d of group %d (number %lld) is not in the pack's table", (int)n, (int)group,
                       (long long)number);
        return false;
    }
    const uint32_t start = disc.starts[(size_t)number], end = disc.starts[(size_t)number + 1];
    if (end < start || end > disc.pack_sectors) {
        error = Format("file %lld of the pack runs from sector %u to %u of its %u", (long long)number,
                       (unsigned)start, (unsigned)end, (unsigned)disc.pack_sectors);
        return false;
    }
    bytes.resize((size_t)(end - start) * CD_DATA_SECTOR_SIZE);
    for (uint32_t s = start; s < end; ++s)
        if (!ReadData(disc.cue, (int64_t)disc.pack_sector + s, bytes.data() + (size_t)(s - start) * CD_DATA_SECTOR_SIZE)) {
            error = Format("sector %u of file %lld of the pack cannot be read", (unsigned)(s - start), (long long)number);
            bytes.clear();
            return false;
        }
    return true;
}

// Walks a list that begins with a 4-byte header. Each record is an i32 size, an 8-byte picture
// header whose second word holds the flags, a colour table block if flagged, and a pixel block; a
// size of 0 or less ends the list. Pictures placed before damage is found stay in the VRAM.
bool PlacePictures(const std::vector<uint8_t> &file, size_t at, Vram &vram, std::string &error) {
    const auto damaged = [&](size_t where, const char *what) {
        error = Format("the picture list at byte %zu has a %s at byte %zu that runs past the file's %zu bytes", at,
                       what, where, file.size());
        return false;
    };
    if (at > file.size() || file.size() - at < 4) return damaged(at, "header");
    size_t record = at + 4;
    for (;;) {
        // `record` does not exceed the file's size at this point, which keeps the unsigned
        // subtraction from wrapping; the check before the step at the loop's end preserves that.
        if (file.size() - record < 4) return damaged(record, "record");
        const int32_t size = (int32_t)Le32(file.data() + record);
        if (size <= 0) return true;
        const size_t image = record + 4;
        if (file.size() - image < 8) return damaged(image, "picture header");
        size_t block = image + 8;
        if (Le32(file.data() + image + 4) & kHasColourTable) {
            if (PlaceBlock(file, block, vram) == 0) return damaged(block, "colour table");
            // The step to the pixel block uses the length stored in the table's block, not the one
            // worked out from its width and height, so it needs its own check.
            const uint32_t length = Le32(file.data() + block);
            if (length > file.size() - block) return damaged(block, "colour table");
            block += length;
        }
        if (PlaceBlock(file, block, vram) == 0) return damaged(block, "pixel block");
        // The size leaves out its own 4 bytes and is rounded down to a multiple of 4: 63 gives 60
        // + 4 = 64. Even a size of 1 moves on by 4, so the loop ends.
        const size_t next = (size_t)(size & ~3) + 4;
        if (next > file.size() - record) return damaged(record, "record");
        record += next;
    }
}

bool PlaceFile(const Disc &disc, const PackFile &file, Vram &vram, std::string &error) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(disc, file.group, file.n, bytes, error)) return false;
    size_t at = 0;
    if (file.part > 0) {
        // Parts count from 1 in a table of offsets behind a count word. Part 3 is at bytes 12 to
        // 15, so the count must be at least 3 and the file at least 16 bytes long.
        if (bytes.size() < 4 || (uint64_t)file.part > Le32(bytes.data()) || ((size_t)file.part + 1) * 4 > bytes.size()) {
            error = Format("file %d of group %d has no offset %d", (int)file.n, (int)file.group, (int)file.part);
            return false;
        }
        at = Le32(bytes.data() + 4 * (size_t)file.part);
    }
    if (!PlacePictures(bytes, at, vram, error)) {
        // Format returns a new string before the assignment, so `error` can be both its argument
        // and its target.
        error = Format("file %d of group %d: %s", (int)file.n, (int)file.group, error.c_str());
        return false;
    }
    return true;
}

// Draws the same texture area SHEET_CLUTS times side by side, each copy with the next colour
// table; the tables lie 16 words apart on one VRAM row.
std::vector<uint8_t> SheetPicture(const Vram &vram) {
    const int32_t width = SHEET_TEXELS * SHEET_CLUTS;
    std::vector<uint8_t> rgba((size_t)width * SHEET_TEXELS * 4);
    for (int32_t c = 0; c < SHEET_CLUTS; ++c)
        for (int32_t y = 0; y < SHEET_TEXELS; ++y)
            for (int32_t x = 0; x < SHEET_TEXELS; ++x) {
                const uint16_t texels = vram.words[(size_t)(SHEET_Y + y) * VRAM_WIDTH + SHEET_X + x / 4];
                // A word holds four texels, the leftmost in the lowest bits: x = 5 reads the
                // second word and shifts by 4.
                const int32_t index = texels >> (4 * (x % 4)) & 15;
                const uint16_t colour = vram.words[(size_t)SHEET_CLUT_Y * VRAM_WIDTH + SHEET_X + 16 * c + index];
                uint8_t *p = &rgba[((size_t)y * width + (size_t)c * SHEET_TEXELS + x) * 4];
                p[0] = Channel(colour, 0);
                p[1] = Channel(colour, 5);
                p[2] = Channel(colour, 10);
                // Only the word 0 is transparent; black with bit 15 set, 0x8000, stays opaque.
                p[3] = colour == 0 ? 0 : 255;
            }
    return rgba;
}

bool DumpIconSheet(const std::string &cue, const std::vector<PackFile> &files, const std::string &png,
                   std::string &error) {
    Disc disc;
    if (!OpenDisc(cue, disc, error)) return false;
    Vram vram;
    for (const PackFile &file : files)
        if (!PlaceFile(disc, file, vram, error)) return false;
    const std::vector<uint8_t> rgba = SheetPicture(vram);
    const int32_t width = SHEET_TEXELS * SHEET_CLUTS;
    if (!stbi_write_png(png.c_str(), width, SHEET_TEXELS, 4, rgba.data(), width * 4)) {
        error = "cannot write " + png;
        return false;
    }
    return true;
}

// Takes group:n or group:n:part, so "2:0:3" gives {2, 0, 3} and "1:16" gives {1, 16, 0}. `file` is
// written only when the whole text is valid.
bool ParsePackFile(const char *text, PackFile &file) {
    if (!text) return false;
    int32_t values[3] = {0, 0, 0};
    int32_t count = 0;
    const char *p = text;
    for (;;) {
        char *end = nullptr;
        // strtol would accept leading spaces and signs; requiring a digit first refuses those and
        // empty fields such as "1::2".
        if (*p < '0' || *p > '9') return false;
        const long v = strtol(p, &end, 10);
        // The limit also catches numbers too long for strtol, which returns LONG_MAX for them, and
        // the count check stops a fourth field before it is stored past the array.
        if (v > 100000 || count == 3) return false;
        values[count++] = (int32_t)v;
        if (*end == 0) break;
        if (*end != ':') return false;
        p = end + 1;
    }
    if (count < 2) return false;
    file = PackFile{values[0], values[1], values[2]};
    return true;
}

} // namespace icon_sheet
