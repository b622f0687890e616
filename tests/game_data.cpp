// The game's data generated for tests (see the header).
#include "game_data.h"

#include <string.h>

#include <algorithm>

#include "game/race/car_record.h"   // the dimension words' places, which this program chooses
#include "race_data.h"
#include "screen_data.h"
#include "vab_builder.h"

namespace kvdata {

// ---- little-endian helpers ----

void Put16(Bytes &b, size_t at, uint16_t v) {
    // Writing past the end grows the buffer and fills the gap with zeros, so a write at b.size()
    // appends and the builders below may write fields in whatever order suits them.
    if (b.size() < at + 2) b.resize(at + 2, 0);
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

// Low byte first: 0x12345678 at 0 is stored as 78 56 34 12. Like Put16 it grows the buffer when
// needed.
void Put32(Bytes &b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4, 0);
    for (int i = 0; i < 4; ++i) b[at + (size_t)i] = (uint8_t)(v >> (8 * i));
}

// The four bytes at `at` must exist, as nothing is checked or grown here. Each byte is widened to
// unsigned before its shift, since a byte of 0x80 or more shifted by 24 would not fit a signed
// int.
uint32_t Get32(const Bytes &b, size_t at) {
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

// Appending is a write at the present end and rests on Put16 growing the buffer; nothing is
// aligned first, so callers pad where they need it.
void Append16(Bytes &b, uint16_t v) { Put16(b, b.size(), v); }
void Append32(Bytes &b, uint32_t v) { Put32(b, b.size(), v); }
void Append(Bytes &b, const Bytes &more) { b.insert(b.end(), more.begin(), more.end()); }

// A size that is already a multiple, or a multiple of 0, is left alone. With 4, 10 bytes become 10
// + 4 - 2 = 12.
void PadTo(Bytes &b, size_t multiple) {
    if (multiple && b.size() % multiple) b.resize(b.size() + multiple - b.size() % multiple, 0);
}

// The buffer is taken by value, so the caller's own copy keeps its old word.
Bytes WithWord(Bytes b, size_t at, uint32_t v) {
    Put32(b, at, v);
    return b;
}

// Tag + 7 * i alone repeats every 256 bytes, which would make all 2048-byte stretches alike; i /
// 2048 moves each stretch on by one. With tag 0x40 the bytes start 0x40, 0x47, 0x4E, and byte 2048
// is 0x41.
Bytes Pattern(size_t n, uint8_t tag) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = (uint8_t)(tag + i * 7 + i / 2048);
    return b;
}

// ---- releases and file numbers ----

const uint16_t kGroupBases[2][6] = {
    {928, 658, 729, 900, 919, 950},  // European release
    {947, 658, 764, 919, 938, 969},  // Japanese release
};

// Release and group are used as indices unchecked. Member 5 of group 2 is file 729 + 5 = 734 in
// the European release and 764 + 5 = 769 in the Japanese one.
int32_t FileNumber(int32_t release, int32_t group, int32_t n) { return kGroupBases[release][group] + n; }

const char *BootFile(int32_t release) { return release == JAPAN ? "TQPS_051.84" : "TQES_022.91"; }

// ---- the pack file ----

void SetMember(Pack &pack, int32_t number, Bytes bytes) {
    // Numbers skipped on the way become empty members, and a number already set is replaced. The
    // number must not be negative: it would pass this test and then index out of range.
    if ((int32_t)pack.members.size() <= number) pack.members.resize((size_t)number + 1);
    pack.members[(size_t)number] = std::move(bytes);
}

void SetGroupMember(Pack &pack, int32_t release, int32_t group, int32_t n, Bytes bytes) {
    SetMember(pack, FileNumber(release, group, n), std::move(bytes));
}

// The header is the count word and members + 1 start sectors, rounded up to whole sectors. The sum
// is 64-bit so that a large count cannot overflow it.
int32_t PackHeaderSectors(int32_t members) {
    const int64_t bytes = 4 + 4 * ((int64_t)members + 1);
    const int32_t sectors = (int32_t)((bytes + SECTOR_BYTES - 1) / SECTOR_BYTES);
    return sectors > 0 ? sectors : 1;
}

// Works in two passes over the members, first their start sectors and then their bytes, so the
// rounding up in the first must match the padding in the second. Starts count from the beginning
// of the pack, header included, and an empty member has the same start as the next one.
Bytes BuildPack(const Pack &pack, std::vector<uint32_t> *starts) {
    const int32_t n = (int32_t)pack.members.size();
    std::vector<uint32_t> at;
    uint32_t sector = (uint32_t)PackHeaderSectors(n);
    for (const Bytes &m : pack.members) {
        at.push_back(sector);
        sector += (uint32_t)((m.size() + SECTOR_BYTES - 1) / SECTOR_BYTES);
    }
    // The entry after the last member is the end of the pack, so the last member's length in
    // sectors can also be had from two neighbouring entries.
    at.push_back(sector);
    Bytes out;
    Append32(out, (uint32_t)n);
    for (uint32_t s : at) Append32(out, s);
    // The header must fill exactly the sectors counted for it above, or all members would lie off
    // their start sectors.
    out.resize((size_t)PackHeaderSectors(n) * SECTOR_BYTES, 0);
    for (const Bytes &m : pack.members) {
        Append(out, m);
        PadTo(out, SECTOR_BYTES);
    }
    // The caller's list has n + 1 entries, the end sector included; null means it is not wanted.
    if (starts) *starts = at;
    return out;
}

// Word 0 is the member count and word 1 + k the start sector of member k. Only this word changes;
// the members stay where they are.
void SetPackWord(Bytes &pack, int32_t word, uint32_t value) { Put32(pack, (size_t)word * 4, value); }

// ---- pictures ----

namespace {

constexpr uint32_t kTimId = 0x10;
// This flag announces a colour table block ahead of the pixel block, and the low bits give the
// pixel depth.
constexpr uint32_t kTimHasClut = 0x08;
constexpr uint32_t kTim4Bit = 0x00, kTim16Bit = 0x02;

// A block {length, x, y, width, height, words}.
void AppendBlock(Bytes &b, int16_t x, int16_t y, int16_t width, int16_t height, const std::vector<uint16_t> &words) {
    // The length counts itself (4 bytes), the four halfwords (8) and the words: a table of 16
    // colours gives 12 + 32 = 44.
    Append32(b, (uint32_t)(12 + words.size() * 2));
    Append16(b, (uint16_t)x);
    Append16(b, (uint16_t)y);
    Append16(b, (uint16_t)width);
    Append16(b, (uint16_t)height);
    for (uint16_t w : words) Append16(b, w);
}

} // namespace

// A pixel is one 16-bit word here, so the width goes in unchanged. The block's length follows from
// the pixels given, so there must be width * height of them.
Bytes Tim16(int16_t x, int16_t y, int16_t width, int16_t height, const std::vector<uint16_t> &pixels) {
    Bytes b;
    Append32(b, kTimId);
    Append32(b, kTim16Bit);
    AppendBlock(b, x, y, width, height, pixels);
    return b;
}

// The first pixel of each four goes into the lowest four bits: 1, 2, 3, 4 become 0x4321. Five
// pixels take two words, the unused bits being zero, and only the low four bits of a pixel count.
std::vector<uint16_t> Pack4Bit(const std::vector<uint8_t> &pixels) {
    std::vector<uint16_t> words((pixels.size() + 3) / 4, 0);
    for (size_t i = 0; i < pixels.size(); ++i) words[i / 4] |= (uint16_t)((pixels[i] & 15) << (4 * (i % 4)));
    return words;
}

Bytes Tim4(int16_t clut_x, int16_t clut_y, const std::vector<uint16_t> &colours, int16_t x, int16_t y,
           int16_t width, int16_t height, const std::vector<uint8_t> &pixels) {
    Bytes b;
    Append32(b, kTimId);
    Append32(b, kTim4Bit | kTimHasClut);
    AppendBlock(b, clut_x, clut_y, (int16_t)colours.size(), 1, colours);
    // The block's width is in 16-bit words of four pixels. The pixels are packed as one run
    // without padding at row ends, so the width must be a multiple of 4 for rows to start on a
    // word.
    AppendBlock(b, x, y, (int16_t)(width / 4), height, Pack4Bit(pixels));
    return b;
}

// Each record is a size and the image, after one leading zero word. The closing zero stands where
// a next size would, so an empty image would write the same word as the end of the list.
Bytes ImageList(const std::vector<Bytes> &images) {
    Bytes b;
    Append32(b, 0);
    for (const Bytes &image : images) {
        // The game steps to the next record by the size rounded down to 4:
        // the size counts the image padded to a multiple of 4.
        Bytes padded = image;
        PadTo(padded, 4);
        Append32(b, (uint32_t)padded.size());
        Append(b, padded);
    }
    Append32(b, 0);
    return b;
}

// ---- files with a table of offsets ----

Bytes OffsetTableFile(const std::vector<Bytes> &parts) {
    // Word 0 is the number of parts and word 1 + k the offset of part k from the file's start. The
    // table gets its full size first because the first offset depends on it. Parts of 5 and 3
    // bytes give a 12-byte head and offsets 12 and 20; the last part is not padded, so the file
    // ends at 23.
    Bytes b;
    Append32(b, (uint32_t)parts.size());
    b.resize(4 + parts.size() * 4, 0);
    for (size_t k = 0; k < parts.size(); ++k) {
        PadTo(b, 4);
        Put32(b, 4 + k * 4, (uint32_t)b.size());
        Append(b, parts[k]);
    }
    return b;
}

// k counts words, not parts from 0: k = 1 is the first part's offset and k = 0 gives the number of
// parts.
uint32_t PartOffset(const Bytes &file, int32_t k) { return Get32(file, (size_t)k * 4); }

// ---- sound banks ----

// A bank without programs (version 7: 128 program entries, 8-byte units)
// whose waveforms are zeros of the given sizes.
static kvvab::Bank SizedBank(const std::vector<uint16_t> &waveform_sizes) {
    kvvab::Bank bank;
    bank.version = 7;
    // The first size goes to pre_size and the others to sizes: {100, 200, 300} gives 100 and {200,
    // 300}. An empty list must skip this, as it has no first element.
    if (!waveform_sizes.empty()) {
        bank.pre_size = waveform_sizes[0];
        bank.sizes.assign(waveform_sizes.begin() + 1, waveform_sizes.end());
    }
    return bank;
}

// Header and body are each built from the sizes alone, so a matching pair needs the same list in
// both calls.
Bytes VabHeader(const std::vector<uint16_t> &waveform_sizes) { return kvvab::Header(SizedBank(waveform_sizes)); }

Bytes VabBody(const std::vector<uint16_t> &waveform_sizes) { return kvvab::Body(SizedBank(waveform_sizes)); }

Bytes SoundBankFile(const Bytes &header, const Bytes &body, const Bytes &images) {
    return OffsetTableFile({header, body, images});
}

// ---- blocks of the 3D data ----

Bytes PacketList(const std::vector<PacketRun> &runs) {
    Bytes b;
    for (const PacketRun &run : runs) {
        // The kind takes the low half of the word and the count the high half: kind 0x12 with
        // count 3 is 0x00030012. The count is not compared with the halfwords given, and an odd
        // number of halfwords puts the next head word off a multiple of 4.
        Append32(b, (uint32_t)run.kind | (uint32_t)run.count << 16);
        for (uint16_t h : run.halfwords) Append16(b, h);
    }
    Append32(b, 0);
    return b;
}

Bytes ModelBlock(const std::vector<Bytes> &models, const Bytes &vertices, const Bytes &normals) {
    Bytes b;
    Append32(b, (uint32_t)models.size());
    // The head, with one offset per model, must have its full size before anything is appended,
    // since every offset below is the block's size at that moment.
    b.resize(MODEL_BLOCK_MODELS + 4 * models.size(), 0);
    Put32(b, MODEL_BLOCK_VERTICES, (uint32_t)b.size());
    Append(b, vertices);
    PadTo(b, 4);
    Put32(b, MODEL_BLOCK_NORMALS, (uint32_t)b.size());
    Append(b, normals);
    for (size_t i = 0; i < models.size(); ++i) {
        PadTo(b, 4);
        Put32(b, MODEL_BLOCK_MODELS + 4 * i, (uint32_t)b.size());
        Append(b, models[i]);
    }
    return b;
}

// After the count, each entry has three words: the offset of a, the value and the offset of b.
// With two entries the table ends at 4 + 24 = 28, which is the first a's offset. An empty a leaves
// both offsets equal.
Bytes TripleBlock(const std::vector<TripleEntry> &entries) {
    Bytes b;
    Append32(b, (uint32_t)entries.size());
    b.resize(4 + 12 * entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        Put32(b, 8 + 12 * i, entries[i].value);
        PadTo(b, 4);
        Put32(b, 4 + 12 * i, (uint32_t)b.size());
        Append(b, entries[i].a);
        PadTo(b, 4);
        Put32(b, 12 + 12 * i, (uint32_t)b.size());
        Append(b, entries[i].b);
    }
    PadTo(b, 4);
    return b;
}

// ---- courses ----

Bytes CoursePictureFile(const Bytes &first_list, const Bytes &second_list) {
    return OffsetTableFile({first_list, second_list});
}

// The fields fill bytes 0 to 59 at fixed places. The record must come out at exactly
// TRACK_SEGMENT_RECORD_BYTES, because TrackRingBlock strings the records together without offsets.
Bytes TrackSegmentRecord(const TrackSegment &g) {
    Bytes b(TRACK_SEGMENT_RECORD_BYTES, 0);
    const int16_t halves[] = {g.end1_x, g.end1_z, g.end2_x, g.end2_z};
    for (size_t i = 0; i < 4; ++i) Put16(b, 2 * i, (uint16_t)halves[i]);
    Put32(b, 8, (uint32_t)g.x);
    Put32(b, 12, (uint32_t)g.z);
    const int16_t rest[] = {g.height, g.heading, g.unread_20, g.cross_slope, g.half_width_negative,
                            g.half_width_positive, g.length, g.frame_heading, g.end_skew, g.start_skew,
                            g.course_offset, g.unread_38};
    // A field's place follows from its position in the array, so the order must stay: length is
    // entry 6 and lands at 16 + 12 = 28.
    for (size_t i = 0; i < 12; ++i) Put16(b, 16 + 2 * i, (uint16_t)rest[i]);
    b[40] = g.surface_positive;
    b[41] = g.unread_41;
    b[42] = g.surface_negative;
    b[43] = g.unread_43;
    const int16_t sides[] = {g.shoulder_positive,    g.shoulder_negative,   g.outer_slope_positive,
                             g.outer_slope_negative, g.kerb_width_positive, g.kerb_width_negative,
                             g.kerb_slope_positive,  g.kerb_slope_negative};
    for (size_t i = 0; i < 8; ++i) Put16(b, 44 + 2 * i, (uint16_t)sides[i]);
    return b;
}

Bytes TrackRingBlock(const std::vector<TrackSegment> &segments, const std::vector<int16_t> &grid) {
    // The buffer starts at the size of the whole head, so the first appended record lands at
    // TRACK_RING_SEGMENTS.
    Bytes b(TRACK_RING_SEGMENTS, 0);
    // Cells beyond 32 * 32 are dropped, as they would run on past the grid; cells not given stay
    // 0.
    for (size_t c = 0; c < grid.size() && c < 32 * 32; ++c) Put16(b, TRACK_RING_GRID + 2 * c, (uint16_t)grid[c]);
    Put32(b, TRACK_RING_COUNT, (uint32_t)segments.size());
    for (const TrackSegment &s : segments) Append(b, TrackSegmentRecord(s));
    return b;
}

Bytes SectionBlockBytes(const SectionBlock &block) {
    // A negative count is written to the block as it is but sizes everything else as 0.
    const size_t count = block.count > 0 ? (size_t)block.count : 0;
    Bytes b;
    Append32(b, (uint32_t)block.count);
    b.resize(SECTION_BLOCK_VISIBILITY + 4 * 8 * count, 0);
    // Aligns the end of the block, notes that place in the head's field and appends the part
    // there. The head must already have its full size. An empty part still gets an offset, the one
    // at which the next part will start.
    auto place = [&](size_t field, const Bytes &part) {
        PadTo(b, 4);
        Put32(b, field, (uint32_t)b.size());
        Append(b, part);
    };
    place(SECTION_BLOCK_TABLE, block.table);
    Bytes sections(count * COURSE_SECTION_RECORD_BYTES, 0);
    // The table always has count records: surplus sections are dropped, missing ones stay zero,
    // and a record of another length is cut or zero-filled so that it cannot run into its
    // neighbour.
    for (size_t i = 0; i < block.sections.size() && i < count; ++i)
        memcpy(sections.data() + i * COURSE_SECTION_RECORD_BYTES, block.sections[i].data(),
               std::min(block.sections[i].size(), (size_t)COURSE_SECTION_RECORD_BYTES));
    place(SECTION_BLOCK_SECTIONS, sections);
    for (size_t k = 0; k < 15; ++k)
        place(SECTION_BLOCK_ITEMS + 4 * k, k < block.item_arrays.size() ? block.item_arrays[k] : Bytes{});
    place(SECTION_BLOCK_FURTHER, block.further_table);
    // Eight lists per section, each a count word and its halfwords. A list that was not given is
    // still written, as a count of 0, so its offset never names another list's data.
    for (size_t i = 0; i < 8 * count; ++i) {
        Bytes list;
        const std::vector<uint16_t> none;
        const std::vector<uint16_t> &numbers = i < block.visibility.size() ? block.visibility[i] : none;
        Append32(list, (uint32_t)numbers.size());
        for (uint16_t n : numbers) Append16(list, n);
        place(SECTION_BLOCK_VISIBILITY + 4 * i, list);
    }
    PadTo(b, 4);
    return b;
}

// The 15 pairs take bytes 16 to 75, pair k at 16 + 4 * k, with zeros for those not given. The
// other bytes keep the pattern of the tag, which tells records apart.
Bytes SectionRecord(uint8_t tag, const std::vector<std::pair<uint16_t, uint16_t>> &pairs) {
    Bytes b = Pattern(COURSE_SECTION_RECORD_BYTES, tag);
    for (size_t k = 0; k < 15; ++k) {
        const std::pair<uint16_t, uint16_t> pair = k < pairs.size() ? pairs[k] : std::pair<uint16_t, uint16_t>{0, 0};
        Put16(b, 16 + 4 * k, pair.first);
        Put16(b, 18 + 4 * k, pair.second);
    }
    return b;
}

Bytes AlwaysDrawnList(const std::vector<uint16_t> &sections) {
    // The count is a single byte, so at most 255 sections fit. Sections 5 and 9 give 02 00 05 00
    // 09 00 and two bytes of padding.
    Bytes b = {(uint8_t)sections.size(), 0};
    for (uint16_t s : sections) Append16(b, s);
    PadTo(b, 4);
    return b;
}

Bytes TrackObjectList(const std::vector<std::vector<int32_t>> &objects, const std::vector<std::vector<int32_t>> &keys) {
    Bytes b;
    // Only the objects are counted. The keys follow directly, from byte 4 + 48 * objects, and rows
    // are cut or zero-filled to 12 and 9 words so that this sum holds.
    Append32(b, (uint32_t)objects.size());
    for (const std::vector<int32_t> &o : objects)
        for (size_t w = 0; w < 12; ++w) Append32(b, (uint32_t)(w < o.size() ? o[w] : 0));
    for (const std::vector<int32_t> &k : keys)
        for (size_t w = 0; w < 9; ++w) Append32(b, (uint32_t)(w < k.size() ? k[w] : 0));
    return b;
}

Bytes FireworksBlock(const std::vector<Bytes> &key_lists) {
    Bytes b = Pattern(FIREWORKS_TABLE, 0x5F);
    b.resize(FIREWORKS_TABLE + 18 * 4, 0);
    for (size_t i = 0; i < 18; ++i) {
        PadTo(b, 4);
        // Offsets count from the table, not from the start of the block, so the bytes ahead of the
        // table are taken off.
        Put32(b, FIREWORKS_TABLE + 4 * i, (uint32_t)(b.size() - FIREWORKS_TABLE));
        if (i < key_lists.size()) Append(b, key_lists[i]);
        // A missing or empty list becomes one zero word; without it two offsets would name the
        // same place.
        if (i >= key_lists.size() || key_lists[i].empty()) Append32(b, 0);
    }
    return b;
}

Bytes CourseDataFile(const CourseData &d) {
    std::vector<Bytes> parts = {d.sections,   d.model,      d.model_block, d.object_models,
                                d.track_ring, d.light_rows, d.lane_codes,  d.track_objects,
                                d.depth,      d.mirror_depth};
    // The fireworks must stay last: leaving them out then lowers the part count from 11 to 10
    // without moving another part's word in the table.
    if (!d.fireworks.empty()) parts.push_back(d.fireworks);
    // A part of no bytes still gets one word, so that its offset names a
    // byte of the file.
    for (Bytes &p : parts)
        if (p.empty()) Append32(p, 0);
    return OffsetTableFile(parts);
}

// Word 0 is the part count, so the track ring, fifth in CourseDataFile's list, is word 5.
uint32_t CourseDataOffset(const Bytes &file, int32_t word) { return Get32(file, (size_t)word * 4); }

Bytes CourseSceneTables(const int16_t counts[7], const std::vector<Bytes> &tables) {
    Bytes b;
    // The counts are written as given and not checked against the tables' sizes.
    for (int k = 0; k < 7; ++k) Append16(b, (uint16_t)counts[k]);
    Append16(b, 0xFFFF);   // not read
    // Seven counts and the filler make 16 bytes, and seven offsets bring the head to 44, where the
    // first table starts.
    b.resize(16 + 7 * 4, 0);
    for (size_t k = 0; k < 7; ++k) {
        PadTo(b, 4);
        Put32(b, SCENE_TABLE_OFFSETS + 4 * k, (uint32_t)b.size());
        if (k < tables.size()) Append(b, tables[k]);
        if (k >= tables.size() || tables[k].empty()) Append32(b, 0);
    }
    return b;
}

Bytes CourseSceneFile(const CourseScene &scene) {
    return OffsetTableFile({CourseSceneTables(scene.counts, scene.tables),
                            scene.part1.empty() ? Bytes(4, 0) : scene.part1, scene.start_positions, scene.part3});
}

Bytes CameraSpotRecord(const CameraSpot &c) {
    Bytes b(CAMERA_SPOT_BYTES, 0);
    // The zero holds the fourth word's place, so that pitch falls on byte 16. Bytes 28 to 31 are
    // not set and stay zero too.
    const int32_t words[] = {c.x, c.y, c.z, 0, c.pitch, c.yaw, c.third};
    for (size_t i = 0; i < 7; ++i) Put32(b, 4 * i, (uint32_t)words[i]);
    Put16(b, 32, (uint16_t)c.roll_cut);
    Put16(b, 34, (uint16_t)c.roll_end);
    Put16(b, 36, (uint16_t)c.roll_time);
    Put32(b, 40, (uint32_t)c.screen_distance);
    Put32(b, 44, (uint32_t)c.blend);
    Put16(b, 48, c.kind);
    Put16(b, CAMERA_SPOT_SEGMENT, (uint16_t)c.segment);
    return b;
}

Bytes ScenePart1(const std::vector<std::pair<int16_t, int16_t>> &path, const std::vector<CameraSpot> &spots) {
    // Two offsets come first, then path points of 8 bytes, then the spots: three points put the
    // spots at 8 + 24 = 32.
    Bytes b(8, 0);
    Put32(b, SCENE_PART1_PATH, (uint32_t)b.size());
    for (const auto &[x, z] : path) {
        Append16(b, (uint16_t)x);
        Append16(b, (uint16_t)z);
        Append32(b, 0);
    }
    Put32(b, SCENE_PART1_SPOTS, (uint32_t)b.size());
    for (const CameraSpot &spot : spots) Append(b, CameraSpotRecord(spot));
    // One spot with default values follows the given ones, so the array has a record even when no
    // spots are given.
    Append(b, CameraSpotRecord(CameraSpot{}));
    return b;
}

Bytes StartPositions(int32_t start_segment, const std::vector<std::pair<int32_t, int32_t>> &positions,
                     const std::vector<int16_t> &headings) {
    // The block has a fixed size with eight places: positions from byte 16, headings from byte 80.
    // Place 1 has its position at 24 and 28 and its heading at 82; places not given stay zero.
    Bytes b(96, 0);
    Put32(b, 0, (uint32_t)start_segment);
    for (size_t k = 0; k < 8 && k < positions.size(); ++k) {
        Put32(b, 16 + 8 * k, (uint32_t)positions[k].first);
        Put32(b, 20 + 8 * k, (uint32_t)positions[k].second);
    }
    for (size_t k = 0; k < 8 && k < headings.size(); ++k) Put16(b, 80 + 2 * k, (uint16_t)headings[k]);
    return b;
}

Bytes ScenePart3(const std::vector<std::vector<std::vector<int32_t>>> &key_tables, size_t tail,
                 const std::vector<Bytes> &start_objects) {
    Bytes b;
    // Each table takes 16 * 10 words, 640 bytes, whatever its rows hold.
    for (const auto &table : key_tables)
        for (size_t k = 0; k < 16; ++k)
            for (size_t w = 0; w < 10; ++w)
                Append32(b, (uint32_t)(k < table.size() && w < table[k].size() ? table[k][w] : 0));
    Append(b, Pattern(tail, 0x33));
    constexpr size_t kStartObjects = 2592, kRecordBytes = 128;
    for (size_t t = 0; t < start_objects.size(); ++t) {
        // The start objects have a fixed place, whatever the tables and tail come to: four tables
        // and a tail of 32 bytes end exactly at 2592. A shorter block is filled up with 0x33, and
        // a longer one is overwritten from there on.
        const size_t at = kStartObjects + kRecordBytes * t;
        if (b.size() < at + kRecordBytes) b.resize(at + kRecordBytes, 0x33);
        // Copies the whole record, but room is made for 128 bytes only, so a record must not be
        // longer.
        std::copy(start_objects[t].begin(), start_objects[t].end(), b.begin() + (ptrdiff_t)at);
    }
    PadTo(b, 4);
    return b;
}

namespace {
Bytes StartObjectBytes(const StartObject &o) {
    Bytes b(64, 0);
    for (size_t i = 0; i < 3; ++i) {
        Put16(b, 2 * i, (uint16_t)o.angles[i]);
        // The strides leave gaps that stay zero: colours are three bytes every 4 from byte 6,
        // directions three halfwords every 8 from byte 18.
        for (size_t c = 0; c < 3; ++c) {
            b[6 + 4 * i + c] = o.colours[i][c];
            Put16(b, 18 + 8 * i + 2 * c, (uint16_t)o.directions[i][c]);
        }
        b[42 + i] = o.back[i];
    }
    Put32(b, 48, (uint32_t)o.x);
    Put32(b, 52, (uint32_t)o.y);
    Put32(b, 56, (uint32_t)o.z);
    return b;
}
} // namespace

// Two halves of 64 bytes make the 128 that ScenePart3 sets aside for each record.
Bytes StartObjectRecord(const StartObject &first, const StartObject &second) {
    Bytes b = StartObjectBytes(first);
    Append(b, StartObjectBytes(second));
    return b;
}

// The fields cover all 48 bytes without a gap, so a field of another width would move those after
// it.
Bytes CpuDriverRecord(const CpuDriver &d) {
    Bytes b(48, 0);
    Put32(b, 0, (uint32_t)d.top_speed);
    Put32(b, 4, d.gears);
    for (size_t i = 0; i < 6; ++i) Put16(b, 8 + 2 * i, (uint16_t)d.scaled[i]);
    for (size_t i = 0; i < 9; ++i) Put16(b, 20 + 2 * i, (uint16_t)d.plain[i]);
    Put16(b, 38, (uint16_t)d.value_38);
    Put32(b, 40, (uint32_t)d.value_40);
    Put16(b, 44, (uint16_t)d.value_44);
    Put16(b, 46, (uint16_t)d.value_46);
    return b;
}

// There is neither a count nor a table of offsets: record k is found at 48 * k alone.
Bytes CpuDataFile(const std::vector<CpuDriver> &records) {
    Bytes b;
    for (const CpuDriver &r : records) Append(b, CpuDriverRecord(r));
    return b;
}

// ---- car packages ----

Bytes CarPackageFile(const CarPackage &p) {
    // The page is always 64 * 256 halfwords, 32768 bytes; a shorter one ends in zeros and surplus
    // texels are dropped.
    Bytes page(64 * 256 * 2, 0);
    for (size_t i = 0; i < p.page.size() && i < 64 * 256; ++i) Put16(page, 2 * i, p.page[i]);
    return OffsetTableFile({p.parameters, p.data, p.model_block, p.lamp_set, page});
}

Bytes CarParameterRecord(int32_t gear_count, const std::vector<std::vector<int16_t>> &gears) {
    // The pattern ends where the gear table begins, so the count appended next lands at
    // CAR_GEAR_TABLE, with 60 bytes per gear after it. The count is the caller's and need not
    // match the gears given.
    Bytes b = Pattern(CAR_GEAR_TABLE, 0x21);
    Append32(b, (uint32_t)gear_count);
    for (const std::vector<int16_t> &g : gears)
        for (size_t h = 0; h < 30; ++h) Append16(b, (uint16_t)(h < g.size() ? g[h] : 0));
    // 480 bytes is a minimum: more gears make the record longer, and nothing is cut.
    if (b.size() < 480) b.resize(480, 0);
    return b;
}

Bytes CarDataBlock(uint8_t lamp_kind, uint8_t softness, int16_t width, int16_t length, int16_t height) {
    // The pattern goes in first and the chosen fields over it, so bytes that are not set here
    // still hold known values.
    Bytes b = Pattern(24, 0x40);
    b[10] = lamp_kind;
    b[11] = softness;
    Put16(b, CAR_DIM_WIDTH, (uint16_t)width);
    Put16(b, CAR_DIM_LENGTH, (uint16_t)length);
    Put16(b, CAR_DIM_HEIGHT, (uint16_t)height);
    return b;
}

// ---- the game's data and its disc ----

GameData DefaultGameData(int32_t release) {
    GameData data;
    data.release = release;
    // Sized to the base number of group 5, 950 or 969 members, all empty until the calls below
    // fill some.
    data.pack.members.resize(kGroupBases[release][5]);
    AddScreenData(data.pack, release);
    AddRaceData(data.pack, release);
    return data;
}

kvdisc::IsoFile PackFile(const Bytes &pack) { return {"Q9.BIN;1", pack}; }

kvdisc::Volume GameDataVolume(int32_t release, const Bytes &pack) {
    kvdisc::GameOptions o;
    o.boot_file = std::string(BootFile(release)) + ";1";
    // The text is made from the boot file's name, so the name must be set first, with its ISO 9660
    // version suffix.
    o.system_cnf_text = kvdisc::SystemCnf(o.boot_file);
    o.files.push_back(PackFile(pack));
    return kvdisc::BuildVolume(kvdisc::GameRoot(o));
}

// Takes the pack as finished bytes, so a test can change words with SetPackWord before the disc is
// written; the overload below builds the pack itself.
std::string WriteGameDataDisc(const std::string &folder, int32_t release, const Bytes &pack, const std::string &name) {
    return kvdisc::WriteSingleTrackDisc(folder, name, GameDataVolume(release, pack));
}

std::string WriteGameDataDisc(const std::string &folder, const GameData &data, const std::string &name) {
    return WriteGameDataDisc(folder, data.release, BuildPack(data.pack), name);
}

} // namespace kvdata
