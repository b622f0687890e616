// CUE sheets, the track table, raw sector reads and CD positions.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "disc_fixture.h"
#include "nubo/cdimage.h"
#include "test_util.h"

using kvdisc::Bytes;
using kvdisc::WriteBytes;

namespace {

// Tests the CD image reader on sheets and track files written into a temporary folder. Most tests
// write a sheet, open it, and compare the track table in cdimage_state(), or read sectors whose
// first four bytes hold their own number, so a wrong offset shows as a wrong tag. The open image
// is state shared by the whole process, so the fixture clears it before and after each test.
// Messages sent through SDL's log gather in this list, where LogCapture searches them. The last
// tests cover CD positions, directory records and a generated game disc.
std::vector<std::string> g_log;
// Drops the category and priority, so tests match on the message text alone. The text is copied
// because SDL owns the pointer it passes.
void Capture(void *, int, SDL_LogPriority, const char *message) { g_log.push_back(message); }

// Creating one empties the shared list and points SDL's log at it, so a test sees only what was
// logged after that line. The redirection outlasts the object: messages keep gathering until the
// next LogCapture clears them. Two alive at once would share one list.
struct LogCapture {
    LogCapture() {
        g_log.clear();
        SDL_SetLogOutputFunction(Capture, nullptr);
    }
    // Looks for the text anywhere inside a single message, so callers pass only the telling part
    // and leave out paths.
    bool Has(const std::string &text) const {
        for (const auto &l : g_log)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Counts messages, not occurrences: a message that holds the text twice adds 1.
    int Count(const std::string &text) const {
        int n = 0;
        for (const auto &l : g_log) n += l.find(text) != std::string::npos;
        return n;
    }
};

// A track file whose sector n holds n in its first four bytes and 0xA5 elsewhere.
std::vector<uint8_t> NumberedSectors(int32_t count, int32_t extra_bytes = 0) {
    // extra_bytes adds a part of a sector at the end: 10 sectors and 1000 bytes make 24520 bytes,
    // which the reader must count as 11 sectors though the last cannot be read whole.
    std::vector<uint8_t> out((size_t)count * 2352 + (size_t)extra_bytes, 0xA5);
    // The number is stored in the host's byte order; SectorTag reads it back the same way, so the
    // order does not matter.
    for (int32_t n = 0; n < count; ++n) memcpy(&out[(size_t)n * 2352], &n, 4);
    return out;
}

// Copies the bytes out because a sector buffer need not be aligned for an int32_t.
int32_t SectorTag(const uint8_t *sector) {
    int32_t v;
    memcpy(&v, sector, 4);
    return v;
}

// With no slash in the path find_last_of gives npos, and npos + 1 wraps to 0, so the whole string
// comes back.
std::string Basename(const std::string &p) { return p.substr(p.find_last_of('/') + 1); }

// What one entry of the track table must hold. file_sector counts from the start of the track's
// own file, start_sector from the start of the disc: INDEX 01 at 00:00:02 in a file that follows
// 11 sectors gives 2 and 13.
struct TrackWant {
    int number;
    int kind;
    int file_sector;
    int start_sector;
    const char *file;
};

// One sheet and what opening it must give. An empty track list is a demand too: no entry of the
// table may be valid afterwards.
struct ParseCase {
    const char *label;
    std::string sheet;
    int result;
    int track_count;
    std::vector<TrackWant> tracks;
    const char *log; // a message the parse must log, or null
};

// TearDown runs before the members are destroyed, so the image is let go before dir goes away.
class CdImageTest : public ::testing::Test {
protected:
    kvtest::TempDir dir{"kvcd"};
    void SetUp() override {
        WriteBytes(dir.file("a.bin"), NumberedSectors(10, 1000));  // 10 sectors and a part: 11
        WriteBytes(dir.file("b.bin"), NumberedSectors(20));
        WriteBytes(dir.file("with space.bin"), NumberedSectors(5));
        // A folder with a track file's name, for the case where the name exists but is not a
        // regular file.
        mkdir(dir.file("folder.bin").c_str(), 0755);
        Nubo_CdOpenImage(nullptr);
    }
    void TearDown() override { Nubo_CdOpenImage(nullptr); }
    // The default name is used again by later calls, so a test that needs two sheets side by side
    // must name the second. The sheet lies beside the track files because FILE names resolve
    // against its folder.
    std::string Sheet(const std::string &text, const std::string &name = "disc.cue") {
        WriteBytes(dir.file(name), Bytes(text));
        return dir.file(name);
    }
};

TEST_F(CdImageTest, ParseTable) {
    const std::string longline(1100, 'x');
    // Makes a FILE line of 614 characters: long enough to break the limit on names, yet short
    // enough to pass the limit on lines, so the two refusals are told apart.
    const std::string longname(600, 'n');
    // INDEX times are minutes:seconds:frames with 75 frames to the second, so 00:00:12 is sector
    // 12 of its file. A file begins on the disc where the files before it end, each rounded up to
    // whole sectors. In the pregap case INDEX 00 lies at sector 8 of a.bin, but INDEX 01 is at the
    // start of b.bin, so the track gets file sector 0 and disc sector 11 + 0 = 11.
    const std::vector<ParseCase> cases = {
        {"one file, one track", "FILE \"b.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", 0, 1,
         {{1, CUE_KIND_MODE2, 0, 0, "b.bin"}}, nullptr},
        {"BOM, REM, CRLF and a quoted name with spaces",
         "\xEF\xBB\xBFREM comment\r\n  FILE \"with space.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n",
         0, 1, {{1, CUE_KIND_MODE2, 0, 0, "with space.bin"}}, "CUE line not recognized: REM comment"},
        {"two files: the second starts after the first's rounded-up size",
         "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nFILE b.bin BINARY\nTRACK 02 AUDIO\n"
         "INDEX 00 00:00:00\nINDEX 01 00:00:02\n",
         0, 2, {{1, CUE_KIND_MODE2, 0, 0, "a.bin"}, {2, CUE_KIND_AUDIO, 2, 13, "b.bin"}}, nullptr},
        {"one file, several tracks",
         "FILE b.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:05\n"
         "TRACK 03 AUDIO\nINDEX 01 00:00:12\n",
         0, 3,
         {{1, CUE_KIND_MODE2, 0, 0, "b.bin"}, {2, CUE_KIND_AUDIO, 5, 5, "b.bin"}, {3, CUE_KIND_AUDIO, 12, 12, "b.bin"}},
         nullptr},
        {"INDEX before TRACK is skipped",
         "FILE b.bin BINARY\nINDEX 01 00:00:03\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", 0, 1,
         {{1, CUE_KIND_MODE2, 0, 0, "b.bin"}}, "INDEX found before TRACK"},
        {"tracks 0 and 100 are skipped with their INDEX lines",
         "FILE b.bin BINARY\nTRACK 00 MODE2/2352\nINDEX 01 00:00:09\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
         "TRACK 100 AUDIO\nINDEX 01 00:00:04\n",
         0, 1, {{1, CUE_KIND_MODE2, 0, 0, "b.bin"}}, "Invalid track number: 100"},
        {"a pregap in the previous file: the track reads from its INDEX 01 file",
         "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:00:08\n"
         "FILE b.bin BINARY\nINDEX 01 00:00:00\n",
         0, 2, {{1, CUE_KIND_MODE2, 0, 0, "a.bin"}, {2, CUE_KIND_AUDIO, 0, 11, "b.bin"}}, nullptr},
        {"case-insensitive match of the file name",
         "FILE \"B.BIN\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", 0, 1,
         {{1, CUE_KIND_MODE2, 0, 0, "b.bin"}}, "not found; using"},
        {"only REM lines", "REM one\nREM two\n", -1, 0, {}, "No valid tracks found in CUE file"},
        {"missing track file", "FILE nothere.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", -1, 0, {},
         "line 1: track file not found"},
        {"a folder as track file", "FILE folder.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", -1, 0, {},
         "not a regular file"},
        {"empty file name", "FILE \"\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", -1, 0, {},
         "not a regular file"},
        {"line too long", "FILE b.bin BINARY\nREM " + longline + "\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", -1, 0,
         {}, "line 2: line longer"},
        {"name too long", "FILE \"" + longname + "\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", -1, 0, {},
         "file name longer"},
        {"seconds out of range", "FILE b.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:60:00\n", -1, 0, {},
         "line 3: INDEX 01 time"},
        {"frames out of range", "FILE b.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:75\n", -1, 0, {},
         "INDEX 01 time"},
        {"minutes out of range", "FILE b.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 100:00:00\n", -1, 0, {},
         "INDEX 01 time"},
        {"overflowing minutes", "FILE b.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 99999999999999999999:00:00\n", -1,
         0, {}, "INDEX 01 time"},
        {"negative frames", "FILE b.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:-1\n", -1, 0, {}, "INDEX 01 time"},
        {"track without INDEX 01",
         "FILE b.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 00 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:05\n", -1, 0, {},
         "track 1 has no INDEX 01"},
        {"last track without INDEX 01", "FILE b.bin BINARY\nTRACK 01 MODE2/2352\n", -1, 0, {},
         "track 1 has no INDEX 01"},
        {"tracks out of order",
         "FILE b.bin BINARY\nTRACK 02 MODE2/2352\nINDEX 01 00:00:00\nTRACK 01 AUDIO\nINDEX 01 00:00:05\n", -1, 0, {},
         "track 1 follows track 2"},
        {"repeated track",
         "FILE b.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nTRACK 01 AUDIO\nINDEX 01 00:00:05\n", -1, 0, {},
         "track 1 follows track 1"},
        {"a track starting before the one ahead of it",
         "FILE b.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:05\nTRACK 02 AUDIO\nINDEX 01 00:00:02\n", -1, 0, {},
         "track 2 does not start after track 1"},
        {"MODE1 data track", "FILE b.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", -1, 0, {},
         "track 1 is MODE1/2352"},
        {"other data track type", "FILE b.bin BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n", -1, 0, {},
         "track 1 is MODE2/2336"},
        {"TRACK before FILE", "TRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", -1, 0, {}, "TRACK 1 before any FILE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew for each case, so a message from the case before cannot satisfy this one.
        LogCapture log;
        const std::string cue = Sheet(c.sheet);
        // A wrong result ends the whole table here, as the checks below would compare a state of
        // the wrong kind.
        ASSERT_EQ(Nubo_CdOpenImage(cue.c_str()), c.result);
        const CueImage *img = cdimage_state();
        EXPECT_EQ(img->track_count, c.track_count);
        EXPECT_EQ(img->image_open, c.result == 0 ? 1 : 0);
        int valid = 0;
        // Goes over the whole table, not just the first track_count entries, so tracks left from
        // the case before are noticed: a case with three tracks is followed by one with a single
        // track.
        for (const auto &t : img->tracks) valid += t.valid;
        EXPECT_EQ(valid, (int)c.tracks.size());
        for (const auto &w : c.tracks) {
            // A track's place in the table is its number less one, not its order in the sheet.
            const CueTrack &t = img->tracks[w.number - 1];
            EXPECT_EQ(t.valid, 1);
            EXPECT_EQ(t.number, w.number);
            EXPECT_EQ(t.kind, w.kind);
            EXPECT_EQ(t.file_sector, w.file_sector);
            EXPECT_EQ(t.start_sector, w.start_sector);
            EXPECT_EQ(Basename(t.path), w.file);
        }
        if (c.log) {
            EXPECT_TRUE(log.Has(c.log)) << c.log;
        }
    }
}

TEST_F(CdImageTest, RemLinesWarnEachAndTheSheetHasNoTracks) {
    LogCapture log;
    // TITLE is a usual CUE command, but this parser counts it as unrecognized like the REM lines,
    // hence three messages.
    EXPECT_EQ(parse_cue_file(Sheet("REM a\nREM b\nTITLE x\n").c_str()), -1);
    EXPECT_EQ(log.Count("CUE line not recognized"), 3);
    EXPECT_TRUE(log.Has("No valid tracks found in CUE file"));
    EXPECT_EQ(parse_cue_file(dir.file("absent.cue").c_str()), -1);
    EXPECT_TRUE(log.Has("error opening CUE file"));
}

// A long run of unknown lines logs the first 20 and one count; a sheet above
// 256 KiB is not read at all.
TEST_F(CdImageTest, UnknownLinesAreCountedAfterTwentyAndHugeSheetsAreRefused) {
    std::string rems;
    for (int i = 0; i < 1000; ++i) rems += "REM line " + std::to_string(i) + "\n";
    const std::string valid = "FILE b.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n";
    {
        LogCapture log;
        EXPECT_EQ(parse_cue_file(Sheet(valid + rems).c_str()), 0) << "unknown lines do not spoil the sheet";
        EXPECT_EQ(log.Count("CUE line not recognized"), 20);
        EXPECT_TRUE(log.Has("CUE line not recognized: REM line 19"));
        EXPECT_FALSE(log.Has("REM line 20"));
        EXPECT_EQ(log.Count("980 more lines not recognized"), 1);
        // Unknown lines are only warnings: they must not leave a failure text behind.
        EXPECT_EQ(std::string(Nubo_CdImageFailure()), "");
    }
    {
        LogCapture log; // exactly 20: no count line
        EXPECT_EQ(parse_cue_file(Sheet(valid + rems.substr(0, rems.find("REM line 20"))).c_str()), 0);
        EXPECT_EQ(log.Count("CUE line not recognized"), 20);
        EXPECT_EQ(log.Count("more lines not recognized"), 0);
    }
    // 256 KiB is the largest sheet read; one byte more is refused before any line is read.
    const std::string pad = "REM " + std::string(995, 'p') + "\n"; // 1000 bytes a line
    // The tracks take 56 bytes; 262 padding lines bring that to 262056, and the last line fills
    // the remaining 88 with 87 letters and a newline. Padding comes in many lines because a single
    // long one would be refused for its length.
    std::string at_limit = valid;
    while (at_limit.size() + pad.size() <= 256 * 1024) at_limit += pad;
    at_limit += std::string(256 * 1024 - at_limit.size() - 1, 'x') + "\n";
    ASSERT_EQ(at_limit.size(), 262144u);
    {
        LogCapture log;
        EXPECT_EQ(parse_cue_file(Sheet(at_limit).c_str()), 0);
    }
    {
        LogCapture log;
        EXPECT_EQ(parse_cue_file(Sheet(at_limit + "\n").c_str()), -1);
        EXPECT_EQ(log.Count("CUE line not recognized"), 0);
        EXPECT_TRUE(log.Has("is not a CUE sheet: it is larger than 256 KiB"));
        EXPECT_NE(std::string(Nubo_CdImageFailure()).find("is not a CUE sheet: it is larger than 256 KiB"),
                  std::string::npos);
    }
}

TEST_F(CdImageTest, NamesResolveAgainstTheSheetFolderWithBackslashesAndAbsolutePaths) {
    mkdir(dir.file("sub").c_str(), 0755);
    WriteBytes(dir.file("sub/c.bin"), NumberedSectors(3));
    const std::string sheets[] = {
        "FILE \"sub\\c.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n",
        "FILE \"" + dir.file("sub/c.bin") + "\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n",
    };
    for (const auto &s : sheets) {
        ASSERT_EQ(Nubo_CdOpenImage(Sheet(s).c_str()), 0) << s;
        // Both spellings must end in the same stored path, with the backslash turned into a slash.
        EXPECT_EQ(std::string(cdimage_state()->tracks[0].path), dir.file("sub/c.bin"));
        uint8_t buf[2352];
        // Sector 2 is the last of c.bin's three, so the file's full length is reachable.
        EXPECT_EQ(read_sector_unlocked(2, buf), 0);
        EXPECT_EQ(SectorTag(buf), 2);
    }
    // A drive-letter name is used unchanged, and is missing here.
    EXPECT_EQ(Nubo_CdOpenImage(Sheet("FILE \"C:\\disc\\b.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n").c_str()),
              -1);
}

TEST_F(CdImageTest, SectorsMapToFilesAndOffsets) {
    const std::string cue = Sheet(
        "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
        "FILE b.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:02\nTRACK 03 AUDIO\nINDEX 01 00:00:10\n");
    ASSERT_EQ(Nubo_CdOpenImage(cue.c_str()), 0);
    // Track 2 starts at 11 + 2 = 13 (file b, sector 2); track 3 at 11 + 10 = 21 (file b, sector 10).
    struct { int32_t sector; int result; int32_t tag; int track; } rows[] = {
        {0, 0, 0, 1},  {9, 0, 9, 1},   {10, -1, 0, 1},  // sector 10 is the half sector at a.bin's end
        {12, -1, 0, 1}, {13, 0, 2, 2}, {20, 0, 9, 2},   {21, 0, 10, 3}, {30, 0, 19, 3},
        {31, -1, 0, 3}, {-1, -1, 0, 0}, {1 << 30, -1, 0, 3},
    };
    // Made after the open, so the check for an empty log below covers the reads alone.
    LogCapture log;
    // Sector 12 lies before track 2's INDEX 01, so it still belongs to track 1 and runs off the
    // end of a.bin. Sector 30 is file sector 10 + (30 - 21) = 19, the last of b.bin; 31 is past
    // it. The last track has no upper end, so 1 << 30 is found in track 3, and its byte offset,
    // too large for 32 bits, must fail and not wrap round to a real sector.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.sector);
        uint8_t buf[2352];
        EXPECT_EQ(read_sector_unlocked(r.sector, buf), r.result);
        // After a failed read the buffer may hold nothing meaningful, so its tag is compared only
        // on success.
        if (r.result == 0) {
            EXPECT_EQ(SectorTag(buf), r.tag);
        }
        // The rows hold track numbers, with 0 for none; less one, that gives the table index or
        // -1.
        EXPECT_EQ(cue_find_track(cdimage_state(), r.sector), r.track - 1);
    }
    EXPECT_TRUE(g_log.empty()) << "reads past the end fail without a message";
}

TEST_F(CdImageTest, AGapInTheTrackNumbersEndsTheTrackBeforeIt) {
    ASSERT_EQ(Nubo_CdOpenImage(Sheet("FILE b.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                                     "TRACK 03 AUDIO\nINDEX 01 00:00:06\n").c_str()),
              0);
    // The count is the highest track number, not the number of tracks present, so loops up to it
    // must allow for an entry that is not valid.
    EXPECT_EQ(cdimage_state()->track_count, 3);
    // Track 1 runs up to sector 5, the last before track 3's start at 6; the lookup must step over
    // the empty entry for track 2.
    EXPECT_EQ(cue_find_track(cdimage_state(), 5), 0);
    EXPECT_EQ(cue_find_track(cdimage_state(), 6), 2);
    EXPECT_EQ(cue_find_track(cdimage_state(), 19), 2);
}

TEST_F(CdImageTest, ReadingAnotherImageLeavesTheDriveDiscAlone) {
    ASSERT_EQ(Nubo_CdOpenImage(Sheet("FILE b.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n").c_str()), 0);
    uint8_t buf[2352];
    ASSERT_EQ(read_sector_unlocked(7, buf), 0);
    // Noted after a read from the drive's disc, to prove below that reading the other image
    // neither closes nor replaces this file.
    FILE *open_file = cdimage_state()->file;
    // Has its own file name so that the sheet of the open disc stays as it is.
    const std::string other = Sheet("FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:03\n", "other.cue");
    // Sectors count from the start of the image, not from the track's INDEX 01 at sector 3, so
    // sector 5 carries tag 5.
    EXPECT_EQ(Nubo_CdReadImageSector(other.c_str(), 5, buf), 0);
    EXPECT_EQ(SectorTag(buf), 5);
    EXPECT_EQ(Nubo_CdReadImageSector(other.c_str(), 10, buf), -1); // a.bin's half sector
    EXPECT_EQ(Nubo_CdReadImageSector(dir.file("nothere.cue").c_str(), 0, buf), -1);
    EXPECT_EQ(Nubo_CdReadImageSector(other.c_str(), 50, buf), -1);
    EXPECT_EQ(Nubo_CdReadImageSector(other.c_str(), -1, buf), -1);
    EXPECT_EQ(Nubo_CdReadImageSector(nullptr, 0, buf), -1);
    EXPECT_EQ(Nubo_CdReadImageSector(other.c_str(), 0, nullptr), -1);
    EXPECT_EQ(cdimage_state()->file, open_file);
    EXPECT_EQ(cdimage_state()->track_count, 1);
    // Both track files number their sectors alike, so a tag cannot tell them apart; the path can.
    EXPECT_EQ(std::string(cdimage_state()->tracks[0].path), dir.file("b.bin"));
    ASSERT_EQ(read_sector_unlocked(8, buf), 0);
    EXPECT_EQ(SectorTag(buf), 8);
}

TEST_F(CdImageTest, AFailedOpenLeavesNoDisc) {
    ASSERT_EQ(Nubo_CdOpenImage(Sheet("FILE b.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n").c_str()), 0);
    // The first track here is good and only the second file is missing, so the failure must
    // discard the tracks already parsed as well as the disc opened before.
    EXPECT_EQ(Nubo_CdOpenImage(Sheet("FILE b.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                                     "FILE nothere.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n").c_str()),
              -1);
    const CueImage *img = cdimage_state();
    EXPECT_EQ(img->track_count, 0);
    EXPECT_EQ(img->image_open, 0);
    EXPECT_EQ(img->tracks[0].valid, 0);
    uint8_t buf[2352];
    EXPECT_EQ(read_sector_unlocked(0, buf), -1);
    EXPECT_EQ(Nubo_CdOpenImage(nullptr), 0);
}

TEST(CdPositions, Conversions) {
    // Positions are binary-coded decimal and start 150 sectors (two seconds) ahead of sector 0.
    // Sector 4350 is 4350 + 150 = 4500 = 60 * 75, one minute exactly; 449849 gives 449999, which
    // is 99:59:74, the highest position two decimal digits can hold.
    struct { int sector; uint8_t m, s, f; } rows[] = {
        {0, 0x00, 0x02, 0x00}, {4350, 0x01, 0x00, 0x00}, {-150, 0x00, 0x00, 0x00},
        {74, 0x00, 0x02, 0x74}, {75, 0x00, 0x03, 0x00}, {449849, 0x99, 0x59, 0x74},
    };
    for (const auto &r : rows) {
        // The odd track value shows that the conversion leaves that field alone.
        CdlLOC loc = {0, 0, 0, 0x77};
        EXPECT_EQ(CdIntToPos(r.sector, &loc), &loc);
        EXPECT_EQ(loc.minute, r.m) << r.sector;
        EXPECT_EQ(loc.second, r.s) << r.sector;
        EXPECT_EQ(loc.sector, r.f) << r.sector;
        EXPECT_EQ(loc.track, 0x77);
        EXPECT_EQ(CdPosToInt(&loc), r.sector);
    }
    const CdlLOC zero = {0, 0, 0, 0};
    EXPECT_EQ(CdPosToInt(&zero), -150);
}

// In ISO 9660 a directory record holds its length in byte 0 and its name's length in byte 32, with
// the name from byte 33. The walker must check both against the record and the 2048-byte sector
// before a caller follows them.
TEST(IsoRecords, TheWalkerRefusesDamagedRecords) {
    uint8_t sector[2048] = {};
    auto put = [&](int at, int len, int name_len) {
        sector[at] = (uint8_t)len;
        // A record placed close to the end has its byte 32 outside the sector, so that write is
        // left out.
        if (at + 32 < 2048) sector[at + 32] = (uint8_t)name_len;
    };
    put(0, 34, 1);
    // The tightest fit: 33 bytes and a name of 7 make exactly 40. The same length with a name of
    // 8, tried further down, needs 41 and is refused.
    put(34, 40, 7);
    CdIsoRecord r;
    EXPECT_EQ(cd_iso_record_at(sector, 0, &r), 1);
    EXPECT_EQ(r.length, 34);
    EXPECT_EQ(cd_iso_record_at(sector, 34, &r), 1);
    EXPECT_EQ(r.name_length, 7);
    EXPECT_EQ(cd_iso_record_at(sector, 74, &r), 0); // length 0 ends the walk
    put(74, 33, 0);
    EXPECT_EQ(cd_iso_record_at(sector, 74, &r), 0); // below 34
    put(74, 40, 8);
    EXPECT_EQ(cd_iso_record_at(sector, 74, &r), 0); // name runs past the record
    // 2030 + 34 = 2064, past the 2048 bytes, although the start lies inside the sector.
    put(2030, 34, 1);
    EXPECT_EQ(cd_iso_record_at(sector, 2030, &r), 0); // passes the sector's end
    EXPECT_EQ(cd_iso_record_at(sector, 2048, &r), 0);
    EXPECT_EQ(cd_iso_record_at(sector, -1, &r), 0);
}

TEST_F(CdImageTest, OpeningADiscParksTheHeadBehindTheBootExecutable) {
    // Checked through the generated game disc: the executable is found and the disc opens.
    kvdisc::GameOptions o;
    o.exe_text_size = 10000;
    const kvdisc::Volume v = kvdisc::BuildVolume(kvdisc::GameRoot(o));
    const std::string cue = kvdisc::WriteSingleTrackDisc(dir.path, "game", v);
    ASSERT_EQ(Nubo_CdOpenImage(cue.c_str()), 0);
    uint8_t buf[2352];
    // at() throws when the volume has no such file, so a change in the generated disc shows here
    // and not as a wrong sector.
    const int32_t exe = v.lba.at("\\TQES_022.91;1");
    ASSERT_EQ(read_sector_unlocked(exe, buf), 0);
    // In a raw Mode 2 Form 1 sector the data starts at byte 24, after 12 bytes of sync, 4 of
    // header and 8 of subheader.
    EXPECT_EQ(memcmp(buf + 24, "PS-X EXE", 8), 0);
    CdlLOC loc;
    CdIntToPos(exe, &loc);
    // The header's first three bytes are the sector's own minute, second and frame in the same
    // coding CdIntToPos writes, so this ties the disc's stamp to the sector number asked for.
    EXPECT_EQ(memcmp(buf + 12, &loc, 3), 0);
    // The header's fourth byte is the sector's mode.
    EXPECT_EQ(buf[15], 2);
}

} // namespace
