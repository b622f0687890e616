// The game's data generated for tests: typed writers of the files the game
// reads (the pack file with its header, TIM pictures and image lists, files
// that begin with a table of offsets, sound banks), the game data a test
// starts from, and the step that puts the pack into a disc image of either
// release, so that the game finds it through CdSearchFile and reads it
// through the real CD runtime. Every layout here is written from the game's
// own description of its files; expected values in tests come from these
// writers' inputs, never from the game's code.
//
// Adding a kind of file: write a typed writer that returns the file's bytes
// (little-endian, through the Put/Append helpers), and, when the game needs
// the file to run, place it in DefaultGameData at its (group, n).
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "disc_fixture.h"

namespace kvdata {

using Bytes = std::vector<uint8_t>;

enum : int32_t {
    EUROPE = 0,
    JAPAN = 1,
    SECTOR_BYTES = 2048,
    DISC_FILES = 969,    // files of the pack that the game's table holds
    FILE_GROUPS = 5,
};

// ---- little-endian helpers ----
void Put16(Bytes &b, size_t at, uint16_t v);
void Put32(Bytes &b, size_t at, uint32_t v);
uint32_t Get32(const Bytes &b, size_t at);
void Append16(Bytes &b, uint16_t v);
void Append32(Bytes &b, uint32_t v);
void Append(Bytes &b, const Bytes &more);
void PadTo(Bytes &b, size_t multiple);
// A copy of b with the 32-bit word at `at` set to v (to damage a file).
Bytes WithWord(Bytes b, size_t at, uint32_t v);
// n bytes of a recognisable pattern: byte i = tag + i * 7 + i / 2048.
Bytes Pattern(size_t n, uint8_t tag);

// ---- releases and file numbers ----
// The five group bases of each release, and as sixth entry the release's
// number of pack files (European 950, Japanese 969).
extern const uint16_t kGroupBases[2][6];
// base of `group` + n in the release.
int32_t FileNumber(int32_t release, int32_t group, int32_t n);
// The release's boot file (without version), as in SYSTEM.CNF.
const char *BootFile(int32_t release);

// ---- the pack file ----
// Members by absolute file number; a member may be empty.
struct Pack {
    std::vector<Bytes> members;
};
// Puts a member at an absolute number; the pack grows with empty members.
void SetMember(Pack &pack, int32_t number, Bytes bytes);
// Puts a member at (group, n) of the release.
void SetGroupMember(Pack &pack, int32_t release, int32_t group, int32_t n, Bytes bytes);
// Header sectors for n members: {n, n + 1 start sectors} rounded up to whole
// sectors, at least one.
int32_t PackHeaderSectors(int32_t members);
// The pack's bytes: the header {N, start of each member, end of the last},
// starts in sectors from the pack's first sector, then the members, each
// padded to whole sectors. `starts`, when given, receives the N + 1 starts.
Bytes BuildPack(const Pack &pack, std::vector<uint32_t> *starts = nullptr);
// Header word i of built pack bytes: word 0 the count, word 1 + i start i.
void SetPackWord(Bytes &pack, int32_t word, uint32_t value);

// ---- pictures ----
// A TIM image of 16-bit pixels (width and height in pixels).
Bytes Tim16(int16_t x, int16_t y, int16_t width, int16_t height, const std::vector<uint16_t> &pixels);
// A 4-bit TIM image with its 16-colour table at (clut_x, clut_y): pixels
// holds one colour index per pixel, `width` pixels a row (a multiple of 4);
// the pixel block is width / 4 VRAM words wide. Width 0 gives a pixel block
// of width 0 (only the colour table is uploaded).
Bytes Tim4(int16_t clut_x, int16_t clut_y, const std::vector<uint16_t> &colours, int16_t x, int16_t y,
           int16_t width, int16_t height, const std::vector<uint8_t> &pixels);
// The VRAM words of a 4-bit image's pixel block: four indices a word, the
// first in the low nibble.
std::vector<uint16_t> Pack4Bit(const std::vector<uint8_t> &pixels);
// An image list: a header word, then {size, image} records (each image
// padded to a multiple of 4, its size counting the padding), then size 0.
Bytes ImageList(const std::vector<Bytes> &images);

// ---- files with a table of offsets ----
// Word 0 the number of parts, words 1..k the offsets of the parts from the
// file's start; the parts follow, each starting on a multiple of 4.
Bytes OffsetTableFile(const std::vector<Bytes> &parts);
// The offset of part k (1-based, as the game counts) in such a file.
uint32_t PartOffset(const Bytes &file, int32_t k);

// ---- sound banks ----
// (Banks with programs and tones: kvvab in vab_builder.h, which these use.)
// A sound bank's header with no programs and the given waveform sizes (in
// units of 8 bytes; entry 0 the block before the first waveform).
Bytes VabHeader(const std::vector<uint16_t> &waveform_sizes);
// The matching body: the waveforms as silent sound data.
Bytes VabBody(const std::vector<uint16_t> &waveform_sizes);
// A sound-bank file: offsets 1 header, 2 body, 3 the image list.
Bytes SoundBankFile(const Bytes &header, const Bytes &body, const Bytes &images);

// ---- blocks of the 3D data ----
// A packet list: runs {header: kind in the low half, count in the high
// half; the items' halfwords}, then a header of 0. A run of a kind the game
// passes by its header alone carries no items.
struct PacketRun {
    uint16_t kind;
    uint16_t count;
    std::vector<uint16_t> halfwords;   // count items, each of the kind's size
};
Bytes PacketList(const std::vector<PacketRun> &runs);
// A model block: u32 model count, vertex table offset, normal table offset,
// one offset per model (each a packet list); then the vertex table, the
// normal table and the models. Offsets from the block's start.
Bytes ModelBlock(const std::vector<Bytes> &models, const Bytes &vertices, const Bytes &normals);
enum : size_t { MODEL_BLOCK_VERTICES = 4, MODEL_BLOCK_NORMALS = 8, MODEL_BLOCK_MODELS = 12 };
// A triple block: i32 count, then per entry {offset A, value, offset B}
// (12 bytes), then each entry's A part and B part in turn. Offsets from the
// block's start; entry i's words at 4 + 12 i.
struct TripleEntry {
    Bytes a;
    uint32_t value;
    Bytes b;
};
Bytes TripleBlock(const std::vector<TripleEntry> &entries);

// ---- courses ----
// Course n: pack files 2n (pictures) and 2n + 1 (data).
// The picture file: word 0 the part count, offsets 1 and 2 of two image lists.
Bytes CoursePictureFile(const Bytes &first_list, const Bytes &second_list);

// A track segment's fields, written at their places in the 60-byte record.
struct TrackSegment {
    int16_t end1_x = 0, end1_z = 0, end2_x = 0, end2_z = 0;   // 0, 2, 4, 6
    int32_t x = 0, z = 0;                                     // 8, 12
    int16_t height = 0, heading = 0, unread_20 = 0, cross_slope = 0;
    int16_t half_width_negative = 0, half_width_positive = 0; // 24, 26
    int16_t length = 0, frame_heading = 0;                    // 28, 30
    int16_t end_skew = 0, start_skew = 0, course_offset = 0, unread_38 = 0;
    uint8_t surface_positive = 0, unread_41 = 0, surface_negative = 0, unread_43 = 0;
    int16_t shoulder_positive = 0, shoulder_negative = 0;     // 44, 46
    int16_t outer_slope_positive = 0, outer_slope_negative = 0;
    int16_t kerb_width_positive = 0, kerb_width_negative = 0;
    int16_t kerb_slope_positive = 0, kerb_slope_negative = 0; // 56, 58
};
enum : size_t { TRACK_SEGMENT_RECORD_BYTES = 60, TRACK_SEGMENT_LENGTH_AT = 28 };
Bytes TrackSegmentRecord(const TrackSegment &segment);
// A track ring block: word 0 (not read), the 32 x 32 start grid of segment
// numbers from byte 4 (cells beyond `grid` are 0), the segment count at
// byte 2052, the segments from byte 2056.
enum : size_t { TRACK_RING_GRID = 4, TRACK_RING_COUNT = 2052, TRACK_RING_SEGMENTS = 2056 };
Bytes TrackRingBlock(const std::vector<TrackSegment> &segments, const std::vector<int16_t> &grid = {});

// A course section block: the section count; the offsets (from the block's
// start) of the block's table (byte 8), the section array (12), the item
// array of each of the 15 kinds (16 + 4k), a further table (76); from byte
// 80 the visibility index (per section s and octant o, at 80 + 4 (8s + o),
// the offset of a list {u32 count, u16 sections}).
struct SectionBlock {
    int32_t count = 0;
    Bytes table;
    std::vector<Bytes> sections;           // 80 bytes each; missing records are zeros
    std::vector<Bytes> item_arrays;        // up to 15; missing arrays are empty
    Bytes further_table;
    std::vector<std::vector<uint16_t>> visibility;   // entry 8s + o; missing lists are empty
};
enum : size_t {
    SECTION_BLOCK_TABLE = 8, SECTION_BLOCK_SECTIONS = 12, SECTION_BLOCK_ITEMS = 16, SECTION_BLOCK_FURTHER = 76,
    SECTION_BLOCK_VISIBILITY = 80, COURSE_SECTION_RECORD_BYTES = 80,
};
Bytes SectionBlockBytes(const SectionBlock &block);
// A course_section record: bytes 0-15 and 76-79 (not read by the game) a
// pattern of `tag`, at 16 + 4k the pair {u16 count, u16 first} of item kind
// k (missing pairs are {0, 0}).
Bytes SectionRecord(uint8_t tag, const std::vector<std::pair<uint16_t, uint16_t>> &pairs = {});
// The always-drawn list that a section block's further table holds: a
// count byte, a byte not read, then the 16-bit section numbers.
Bytes AlwaysDrawnList(const std::vector<uint16_t> &sections);

// A track-object list: i32 count, the 48-byte descriptors (12 words each),
// then the key table (36-byte keys, 9 words each).
Bytes TrackObjectList(const std::vector<std::vector<int32_t>> &objects, const std::vector<std::vector<int32_t>> &keys);

// Course 7's fireworks block: bytes the game does not read here, then at
// byte 98,140 a table of 18 offsets (from the table's start) of the colour
// key lists, then the lists.
enum : size_t { FIREWORKS_TABLE = 98140 };
Bytes FireworksBlock(const std::vector<Bytes> &key_lists);

// The course data file: word 0 the part count, words 1 to 10 (11 with the
// fireworks) the offsets of its parts, the parts in this order.
enum CourseDataWord : int32_t {
    COURSE_SECTIONS = 1, COURSE_MODEL, COURSE_MODEL_BLOCK, COURSE_OBJECT_MODELS, COURSE_TRACK_RING, COURSE_LIGHT_ROWS,
    COURSE_LANE_CODES, COURSE_TRACK_OBJECTS, COURSE_DEPTH, COURSE_MIRROR_DEPTH, COURSE_FIREWORKS,
};
struct CourseData {
    Bytes sections;          // SectionBlockBytes
    Bytes model;             // the course's block model
    Bytes model_block;       // ModelBlock
    Bytes object_models;     // TripleBlock of {vertex array, vertex count, packet list}
    Bytes track_ring;        // TrackRingBlock
    Bytes light_rows;        // 44-byte rows
    Bytes lane_codes;        // one i16 per segment
    Bytes track_objects;     // TrackObjectList
    Bytes depth;             // 8 i16 per section
    Bytes mirror_depth;      // 8 bytes per section
    Bytes fireworks;         // course 7: FireworksBlock; empty for the others (no word 11)
};
Bytes CourseDataFile(const CourseData &data);
// The offset that header word `word` of a course data file holds.
uint32_t CourseDataOffset(const Bytes &file, int32_t word);

// The course scene file: word 0 the part count; offsets at bytes 4 (the
// course tables block), 8 (part 1), 12 (the start positions), 16 (part 3).
// The tables block: seven i16 counts and 2 bytes, then at bytes 16 to 40 the
// seven tables' offsets from the block's start, then the tables.
struct CourseScene {
    int16_t counts[7] = {};
    std::vector<Bytes> tables;    // 7
    Bytes part1;
    Bytes start_positions;        // StartPositions
    Bytes part3;                  // ScenePart3
};
enum : size_t { SCENE_TABLES = 4, SCENE_PART1 = 8, SCENE_START_POSITIONS = 12, SCENE_PART3 = 16,
                SCENE_TABLE_OFFSETS = 16 };
Bytes CourseSceneTables(const int16_t counts[7], const std::vector<Bytes> &tables);
Bytes CourseSceneFile(const CourseScene &scene);
// A camera spot (68 bytes): position 0, 4, 8; pitch, yaw, third value 16,
// 20, 24; rolls at the cut and the end and the roll time 32, 34, 36; screen
// distance 40; blend or distance 44; kind 48; segment 50 (-1 ends a list).
struct CameraSpot {
    int32_t x = 0, y = 0, z = 0;
    int32_t pitch = 0, yaw = 0, third = 0;
    int16_t roll_cut = 0, roll_end = 0, roll_time = 0;
    int32_t screen_distance = 0, blend = 0;
    uint16_t kind = 0;
    int16_t segment = -1;
};
enum : size_t { CAMERA_SPOT_BYTES = 68, CAMERA_SPOT_SEGMENT = 50 };
Bytes CameraSpotRecord(const CameraSpot &spot);
// The scene's part 1: the offsets (from the part's start) of the path
// points (one {x, z, 4 bytes} per segment) and of the camera spots (the
// given ones, then an entry of segment -1), then the two lists.
Bytes ScenePart1(const std::vector<std::pair<int16_t, int16_t>> &path, const std::vector<CameraSpot> &spots);
enum : size_t { SCENE_PART1_PATH = 0, SCENE_PART1_SPOTS = 4 };
// Start segment; at byte 16 eight {x, z}; at byte 80 eight headings (96 bytes).
Bytes StartPositions(int32_t start_segment, const std::vector<std::pair<int32_t, int32_t>> &positions,
                     const std::vector<int16_t> &headings);
// The race introduction's camera keys: tables of 16 keys of ten words (640
// bytes), then `tail` bytes of a pattern (the part reaches to + 3,104 and
// beyond).
// The course scene's third part: the introduction's four key tables (16
// keys of ten words each), then `tail` bytes of pattern; over them, from
// byte 2,592, the grand prix's start objects' records (StartObjectRecord),
// one per racing team.
Bytes ScenePart3(const std::vector<std::vector<std::vector<int32_t>>> &key_tables, size_t tail,
                 const std::vector<Bytes> &start_objects = {});
// A start object (64 bytes): its light record (pitch, yaw, roll; three light
// colours r, g, b with a pad byte; three directions x, y, z with a pad
// word; the back colour r, g, b), then at byte 48 its position x, y, z.
struct StartObject {
    int16_t angles[3] = {};
    uint8_t colours[3][3] = {};
    int16_t directions[3][3] = {};
    uint8_t back[3] = {};
    int32_t x = 0, y = 0, z = 0;
};
// A record of the start objects' table (128 bytes): the object drawn on
// every course, then the second one of the class-7 courses.
Bytes StartObjectRecord(const StartObject &first, const StartObject &second);

// The computer drivers' data: 48-byte records, the seven cars' first.
struct CpuDriver {
    int32_t top_speed = 0;
    uint32_t gears = 0;
    int16_t scaled[6] = {};       // bytes 8 to 18
    int16_t plain[9] = {};        // bytes 20 to 36
    int16_t value_38 = 0;
    int32_t value_40 = 0;
    int16_t value_44 = 0;
    int16_t value_46 = 0;
};
Bytes CpuDriverRecord(const CpuDriver &driver);
Bytes CpuDataFile(const std::vector<CpuDriver> &records);

// ---- car packages ----
// Words 1 to 5 the offsets of: the parameter record, the car data block, the
// model block, the lamp set (a triple block) and the 64 x 256 texture page,
// which comes last.
enum CarPackageWord : int32_t { CAR_PARAMETERS = 1, CAR_DATA, CAR_MODEL_BLOCK, CAR_LAMP_SET, CAR_PAGE };
struct CarPackage {
    Bytes parameters;              // CarParameterRecord
    Bytes data;                    // CarDataBlock
    Bytes model_block;             // ModelBlock
    Bytes lamp_set;                // TripleBlock
    std::vector<uint16_t> page;    // 64 x 256 pixels
};
Bytes CarPackageFile(const CarPackage &package);
// The parameter record: 456 bytes of a pattern, then the gear table {i32
// count n, n + 1 entries of 60 bytes (each the entry's 30 halfwords)}, at
// least 480 bytes.
enum : size_t { CAR_GEAR_TABLE = 456 };
Bytes CarParameterRecord(int32_t gear_count, const std::vector<std::vector<int16_t>> &gears);
// The car data block: the lamp kind at byte 10, the softness at 11, the
// dimension words at the car record's dimension offsets (24 bytes).
Bytes CarDataBlock(uint8_t lamp_kind, uint8_t softness, int16_t width, int16_t length, int16_t height);

// ---- the game's data and its disc ----
struct GameData {
    int32_t release = EUROPE;
    Pack pack;
};
// What the game needs to start and run its screens and the attract race:
// the release's number of pack files, each empty unless a part of the game
// reads it; the screens' files of screen_data.h and the race files of
// race_data.h are in.
GameData DefaultGameData(int32_t release);

// The pack as a disc file ("Q9.BIN;1").
kvdisc::IsoFile PackFile(const Bytes &pack);
// A disc volume of the release with the pack file in its root.
kvdisc::Volume GameDataVolume(int32_t release, const Bytes &pack);
// Writes "<name>.bin" and "<name>.cue" into folder; returns the CUE path.
std::string WriteGameDataDisc(const std::string &folder, int32_t release, const Bytes &pack,
                              const std::string &name);
std::string WriteGameDataDisc(const std::string &folder, const GameData &data, const std::string &name);

} // namespace kvdata
