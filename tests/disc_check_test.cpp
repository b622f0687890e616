// Disc image choice, the release check and the region.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "disc_fixture.h"
#include "frontend/disc_check.h"
#include "frontend/prefs.h"
#include "game/game_globals.h"
#include "nubo/cdimage.h"
#include "test_util.h"

namespace {

// Common tail of the messages for a disc that opens but is refused (statuses 2, 3 and 4). It
// starts with the semicolon so that it joins directly onto the sentence before it. Messages for an
// image that cannot be opened (status 1) do not carry it.
const std::string kNeeds =
    "; this port needs the European PAL disc TQES-02291 or the Japanese disc TQPS-05184.";

// Googletest builds a new fixture object for each test, so dir belongs to one test. Images within
// a test are kept apart only by the name given to WriteDisc, which is why the tables pass a
// different one for each row.
class DiscCheckTest : public ::testing::Test {
protected:
    kvtest::TempDir dir{"kvdisc"};
    // Builds the volume from the options and returns the path of the CUE sheet, which is what the
    // functions under test take.
    std::string WriteDisc(const kvdisc::GameOptions &o, const std::string &name = "game") {
        return kvdisc::WriteSingleTrackDisc(dir.path, name, kvdisc::BuildVolume(kvdisc::GameRoot(o)));
    }
    // The boot file on the disc and the BOOT line that names it are both set from one argument,
    // with the version suffix ";1", so they agree. A test that wants them to differ overwrites
    // system_cnf_text or system_cnf_name afterwards.
    kvdisc::GameOptions Game(const std::string &boot_file) {
        kvdisc::GameOptions o;
        o.boot_file = boot_file + ";1";
        o.system_cnf_text = kvdisc::SystemCnf(boot_file + ";1");
        return o;
    }
};

// Runs each image through both readers. Status 0 is a supported release, 1 an image that cannot be
// opened, 2 a disc with no boot name to be found, 3 a known release that is not supported and 4 a
// boot name that is not known.
TEST_F(DiscCheckTest, ReleasesOnGeneratedImages) {
    kvdisc::GameOptions no_cnf = Game("TQES_022.91");
    no_cnf.system_cnf = false;
    kvdisc::GameOptions no_boot = Game("TQES_022.91");
    // The file is there but holds no BOOT line. The expected status and message are the same as
    // when the file is absent.
    no_boot.system_cnf_text = "TCB = 4\r\nEVENT = 16\r\n";
    kvdisc::GameOptions lower = Game("TQES_022.91");
    // Key, device and file name are all in lower case, yet the row expects TQES_022.91 back: the
    // reader raises the name to upper case before it is looked up.
    lower.system_cnf_text = "boot = cdrom:\\tqes_022.91;1\n";
    kvdisc::GameOptions bare_name = Game("TQPS_051.84");
    bare_name.system_cnf_name = "SYSTEM.CNF";
    kvdisc::GameOptions lower_name = Game("TQPS_051.84");
    lower_name.system_cnf_name = "system.cnf;1";
    kvdisc::GameOptions letter_after = Game("TQES_022.91");
    // One letter more than the real name, to show that a match on the leading characters is not
    // enough.
    letter_after.system_cnf_name = "SYSTEM.CNFX;1";
    // The regular file is switched off, so the folder is the only entry with that name and must
    // not be taken for the file.
    kvdisc::GameOptions as_folder = Game("TQES_022.91");
    as_folder.system_cnf = false;
    as_folder.dirs.push_back({"SYSTEM.CNF", {}, {}});

    // The sheet is written but the BIN it names is not. The expected message gives the BIN's full
    // path, made here by cutting the four characters ".cue" and adding ".bin".
    const std::string missing_bin = dir.file("nobin.cue");
    kvdisc::WriteBytes(missing_bin, kvdisc::Bytes("FILE \"nobin.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"));

    struct Row {
        const char *label;
        std::string cue;
        int status;
        std::string message;
        std::string boot;
    } rows[] = {
        {"European", WriteDisc(Game("TQES_022.91"), "eu"), 0, "", "TQES_022.91"},
        {"Japanese", WriteDisc(Game("TQPS_051.84"), "jp"), 0, "", "TQPS_051.84"},
        {"lower-case BOOT line", WriteDisc(lower, "lower"), 0, "", "TQES_022.91"},
        {"SYSTEM.CNF without version", WriteDisc(bare_name, "bare"), 0, "", "TQPS_051.84"},
        {"system.cnf in lower case", WriteDisc(lower_name, "lname"), 0, "", "TQPS_051.84"},
        {"USA", WriteDisc(Game("TQUS_933.18"), "us"), 3,
         "This is the USA release of Korvane (TQUS-93318)" + kNeeds, "TQUS_933.18"},
        {"another game", WriteDisc(Game("ABCD_123.45"), "other"), 4,
         "This disc is not Korvane (it starts ABCD-12345)" + kNeeds, "ABCD_123.45"},
        {"no SYSTEM.CNF", WriteDisc(no_cnf, "nocnf"), 2,
         "This image is not a PlayStation game disc (it has no SYSTEM.CNF)" + kNeeds, ""},
        {"no BOOT line", WriteDisc(no_boot, "noboot"), 2,
         "This image is not a PlayStation game disc (it has no SYSTEM.CNF)" + kNeeds, ""},
        {"SYSTEM.CNFX", WriteDisc(letter_after, "cnfx"), 2,
         "This image is not a PlayStation game disc (it has no SYSTEM.CNF)" + kNeeds, ""},
        {"a folder named SYSTEM.CNF", WriteDisc(as_folder, "folder"), 2,
         "This image is not a PlayStation game disc (it has no SYSTEM.CNF)" + kNeeds, ""},
        {"missing BIN", missing_bin, 1,
         "Cannot open the disc image " + missing_bin + ": its track file " + missing_bin.substr(0, missing_bin.size() - 4) +
             ".bin is missing. Keep the CUE file next to its BIN file.",
         ""},
        {"missing CUE", dir.file("absent.cue"), 1,
         "Cannot open the disc image " + dir.file("absent.cue") + ": the CUE file cannot be read (No such file or directory).",
         ""},
        {"empty path", "", 1, "Cannot open the disc image .", ""},
    };
    // Both buffers start as "stale", so an expected empty string proves that the call cleared the
    // buffer and did not just leave it alone.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        char message[512] = "stale";
        EXPECT_EQ(disc_check_image(r.cue.c_str(), message, sizeof message), r.status);
        EXPECT_EQ(std::string(message), r.message);
        char boot[64] = "stale";
        // Reading the boot name does not judge the release: the USA disc and the other game have
        // check statuses 3 and 4 but still give 0 here, with their names. Only an unreadable image
        // (1) or a missing name (2) is an error.
        const int want = r.status == 1 ? 1 : r.boot.empty() ? 2 : 0;
        EXPECT_EQ(disc_read_boot_name(r.cue.c_str(), boot, sizeof boot), want);
        EXPECT_EQ(std::string(boot), r.boot);
    }
    // A null path must act like the empty path in the table's last row: the same status and the
    // same message, with nothing between "image" and the full stop.
    char message[512] = "stale";
    EXPECT_EQ(disc_check_image(nullptr, message, sizeof message), 1);
    EXPECT_EQ(std::string(message), "Cannot open the disc image .");
    char boot[64];
    EXPECT_EQ(disc_read_boot_name(nullptr, boot, sizeof boot), 1);
}

// Damaged volumes: every bound of the walk is checked and nothing is read out of place.
TEST_F(DiscCheckTest, DamagedVolumesAreRefusedCleanly) {
    // The undamaged volume that each case copies, with the sector where its root directory begins.
    kvdisc::Volume base = kvdisc::BuildVolume(kvdisc::GameRoot(Game("TQES_022.91")));
    const int32_t root = base.dir_lba.at("");
    // Turns a sector and an offset in its user data into a byte of the raw image. A raw Mode 2
    // Form 1 sector has 2352 bytes, with 24 bytes of sync, header and subheader before the data;
    // sector 16, offset 1 is thus raw byte 16 * 2352 + 24 + 1 = 37657.
    auto raw_at = [](kvdisc::Volume &v, int32_t sector, int offset) -> uint8_t & {
        return v.raw[(size_t)sector * 2352 + 24 + (size_t)offset];
    };
    // The damage is a plain function pointer, so the lambdas in the table cannot capture; the
    // volume, the root sector and the byte accessor are handed to them instead.
    struct Case {
        const char *label;
        void (*damage)(kvdisc::Volume &, int32_t, uint8_t &(*)(kvdisc::Volume &, int32_t, int));
        int status;
    };
    using Raw = uint8_t &(*)(kvdisc::Volume &, int32_t, int);
    // ISO 9660 offsets: the descriptor in sector 16 holds the root's record at 156, so its extent
    // is at 158 and its length at 166. In the root directory, the entries for itself and its
    // parent take 34 bytes each, so the first file's record starts at 68, with its extent at 70
    // and its name length at 100. Each loop overwrites the 4 little-endian bytes of a number. An
    // oversized root length is the one damage that still gives status 0, since the files are found
    // before the bad part matters.
    const Case cases[] = {
        {"no volume descriptor", [](kvdisc::Volume &v, int32_t, Raw at) { at(v, 16, 1) = 'X'; }, 2},
        {"root length 0",
         [](kvdisc::Volume &v, int32_t, Raw at) { for (int i = 0; i < 4; ++i) at(v, 16, 166 + i) = 0; }, 2},
        {"root length huge (cut to 64 sectors, then past the image)",
         [](kvdisc::Volume &v, int32_t, Raw at) { for (int i = 0; i < 4; ++i) at(v, 16, 166 + i) = 0xFF; }, 0},
        {"root extent far away",
         [](kvdisc::Volume &v, int32_t, Raw at) { for (int i = 0; i < 4; ++i) at(v, 16, 158 + i) = 0xFF; }, 2},
        {"first record runs past the sector",
         [](kvdisc::Volume &v, int32_t r, Raw at) { at(v, r, 0) = 0xFF; }, 2},
        {"record shorter than its name",
         [](kvdisc::Volume &v, int32_t r, Raw at) { at(v, r, 34 + 34 + 32) = 200; }, 2},
        {"SYSTEM.CNF extent far away",
         [](kvdisc::Volume &v, int32_t r, Raw at) { for (int i = 0; i < 4; ++i) at(v, r, 68 + 2 + i) = 0xFF; }, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh copy for each case, so that damage does not add up from one case to the next.
        kvdisc::Volume v = base;
        c.damage(v, root, raw_at);
        const std::string cue = kvdisc::WriteSingleTrackDisc(dir.path, "damaged", v);
        char message[512];
        EXPECT_EQ(disc_check_image(cue.c_str(), message, sizeof message), c.status) << message;
    }
}

// True when every byte of text is printable UTF-8 or a line feed.
bool PrintableUtf8(const std::string &text) {
    // The loop header has no step: i moves on by 1 for an ASCII byte and by the whole sequence
    // length otherwise. Tab, carriage return, escape and DEL fit no branch and make the result
    // false.
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = (unsigned char)text[i];
        if (b == '\n' || (b >= 0x20 && b < 0x7F)) {
            ++i;
            continue;
        }
        // Lead byte, sequence length and the smallest code point it may carry.
        size_t n;
        // cp gathers the code point, and min refuses overlong forms: C0 AF decodes to 0x2F, below
        // the 0xA0 asked of two bytes. The same bound catches C2 9B, which decodes to the control
        // 0x9B.
        uint32_t cp, min;
        if ((b & 0xE0) == 0xC0) n = 2, cp = b & 0x1F, min = 0xA0;   // C1 controls (0x80-0x9F) are not printable
        else if ((b & 0xF0) == 0xE0) n = 3, cp = b & 0x0F, min = 0x800;
        else if ((b & 0xF8) == 0xF0) n = 4, cp = b & 0x07, min = 0x10000;
        else return false;
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + n > text.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            if (((unsigned char)text[i + k] & 0xC0) != 0x80) return false;
            cp = cp << 6 | ((unsigned char)text[i + k] & 0x3F);
        }
        // Besides overlong forms, this refuses surrogates and values past the end of Unicode: ED
        // A0 80 decodes to 0xD800, and F4 90 80 80 to 0x110000.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

// Images that cannot be used: each is refused with the front end's message,
// the log names the reason, stays small, and shows no byte of the file that
// is not printable text.
TEST_F(DiscCheckTest, HostileImagesAreRefusedWithTheirReason) {
    const kvdisc::Volume volume = kvdisc::BuildVolume(kvdisc::GameRoot(Game("TQES_022.91")));
    const std::string game = kvdisc::WriteSingleTrackDisc(dir.path, "game", volume);
    // The BIN lies next to its sheet under the same stem, so its path comes from swapping the last
    // four characters.
    const std::string game_bin = game.substr(0, game.size() - 4) + ".bin";

    // A BIN whose lines are short: every one of them reaches the log as an unknown line.
    std::vector<uint8_t> binary;
    for (int i = 0; i < 6000; ++i) binary.push_back(i % 40 == 39 ? '\n' : (uint8_t)(i * 37 + 11));
    // A REM line with bytes that must not reach a terminal as they are: an escape sequence that
    // clears the screen, a bell, a lone FF, an overlong form, a C1 control, a surrogate, a code
    // point above 0x10FFFF and a sequence broken off by the line feed.
    const uint8_t nasty[] = {'R', 'E', 'M', ' ', 0x1B, '[', '2', 'J', 0x07, 0xFF, 0xC0, 0xAF, 0xC2, 0x9B,
                             0xED, 0xA0, 0x80, 0xF4, 0x90, 0x80, 0x80, 0xE2, 0x82, '\n'};
    binary.insert(binary.begin(), nasty, nasty + sizeof nasty);
    kvdisc::WriteBytes(dir.file("binary.cue"), binary);

    // Every line starts with REM, so only the size can refuse this sheet. At 34 bytes a line it
    // has more than 150,000 lines, and logging each of them would break the limit on the log's
    // size below.
    std::string five_mb;
    while (five_mb.size() < 5u * 1024 * 1024) five_mb += "REM a line that is not recognized\n";
    kvdisc::WriteBytes(dir.file("huge.cue"), kvdisc::Bytes(five_mb));

    // The game's BIN cut to 10 sectors: the sheet places sector 16 beyond its end.
    std::vector<uint8_t> short_bin(volume.raw.begin(), volume.raw.begin() + 10 * 2352);
    // Ten raw sectors are 10 * 2352 = 23520 bytes, while sector 16 would end at 17 * 2352 = 39984;
    // the expected message quotes both numbers.
    kvdisc::WriteBytes(dir.file("short.bin"), short_bin);
    kvdisc::WriteBytes(dir.file("short.cue"),
                       kvdisc::Bytes("FILE \"short.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"));
    kvdisc::WriteBytes(dir.file("nobin.cue"),
                       kvdisc::Bytes("FILE \"nobin.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"));
    // A folder exists under its path but cannot be read as a file, so its reason must differ from
    // that of an absent sheet.
    mkdir(dir.file("folder.cue").c_str(), 0755);

    // The two texts are checked differently: reason is searched for within the error output and
    // may be only the start of a line, while cause must complete the window's message exactly.
    const struct Row {
        const char *label;
        std::string cue;
        const char *reason; // the reason line's text after "korvane-pc: the disc image cannot be used: "
        std::string cause;  // the window's message after "Cannot open the disc image <cue>"
    } rows[] = {
        {"a 5 MB sheet", dir.file("huge.cue"), "huge.cue is not a CUE sheet: it is larger than 256 KiB",
         ": it is not a CUE sheet."},
        {"a BIN of short lines given as the CUE", dir.file("binary.cue"),
         "binary.cue is not a CUE sheet: line 4 and 2 lines before it are no CUE commands", ": it is not a CUE sheet."},
        {"the game's BIN given as the CUE", game_bin, "game.bin line 1: line longer than 1022 characters; not a CUE sheet",
         ": it is not a CUE sheet."},
        {"a short BIN", dir.file("short.cue"),
         "short.bin is shorter than the sheet says: it holds 23520 bytes, and sector 16 of the disc would end at "
         "byte 39984",
         ": track file " + dir.file("short.bin") + " is shorter than the sheet says: it holds 23520 bytes, and sector 16 of the "
         "disc would end at byte 39984."},
        {"a missing BIN", dir.file("nobin.cue"), "track file not found: ",
         ": its track file " + dir.file("nobin.bin") + " is missing. Keep the CUE file next to its BIN file."},
        {"a folder as the CUE", dir.file("folder.cue"), "cannot read the CUE sheet: Is a directory",
         ": the CUE file cannot be read (Is a directory)."},
        {"a missing CUE", dir.file("absent.cue"), "cannot read the CUE sheet: No such file or directory",
         ": the CUE file cannot be read (No such file or directory)."},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        // Made anew for each row, so that the size and text checks below see this row's lines
        // only.
        kvtest::LogCapture log;
        ::testing::internal::CaptureStderr();
        char message[512];
        EXPECT_EQ(disc_check_image(r.cue.c_str(), message, sizeof message), DISC_CHECK_UNREADABLE);
        // The capture ends before the first ASSERT, so a failed row that leaves the test early
        // does not leave stderr redirected.
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::string(message), "Cannot open the disc image " + r.cue + r.cause);
        // The reason is searched for from this position on, so the same words earlier in the
        // output do not count.
        const size_t at = err.find("korvane-pc: the disc image cannot be used: ");
        ASSERT_NE(at, std::string::npos) << err;
        EXPECT_NE(err.find(r.reason, at), std::string::npos) << err;
        // Output comes by two ways, stderr and the captured log. They are joined so that the limit
        // and the printable-text check cover both.
        std::string all = err;
        for (const std::string &l : log.Lines()) all += l + "\n";
        EXPECT_LT(all.size(), 100u * 1024) << "the log stays small";
        EXPECT_TRUE(PrintableUtf8(all)) << all;
    }
    // The binary sheet's REM line reaches the log escaped; its other lines,
    // no CUE commands, end the read after a few with one message.
    kvtest::LogCapture log;
    char message[512];
    disc_check_image(dir.file("binary.cue").c_str(), message, sizeof message);
    // Each unprintable or malformed byte is written as \xHH, one by one, while the plain "[2J"
    // after the escape byte stays as it is.
    EXPECT_EQ(log.Count("CUE line not recognized: REM \\x1B[2J\\x07\\xFF\\xC0\\xAF\\xC2\\x9B\\xED\\xA0\\x80"
                        "\\xF4\\x90\\x80\\x80\\xE2\\x82"),
              1);
    // One such line in all: the foreign lines that end the read are not logged one by one, only
    // summed up in the single message counted next.
    EXPECT_EQ(log.Count("CUE line not recognized"), 1);
    EXPECT_EQ(log.Count("are no CUE commands"), 1);
    // A sheet whose REM, TITLE and PERFORMER lines come before its FILE reads; so do blank lines.
    std::string sheet = "REM GENRE Racing\nTITLE \"Korvane\"\nPERFORMER \"someone\"\n\nCATALOG 0000000000000\n";
    // The game's working sheet is appended, so the FILE line comes after the commands and the
    // blank line, and the sheet still points at a real BIN.
    sheet += kvtest::ReadFile(game);
    kvdisc::WriteBytes(dir.file("commands.cue"), kvdisc::Bytes(sheet));
    EXPECT_EQ(disc_check_image(dir.file("commands.cue").c_str(), message, sizeof message), DISC_CHECK_OK) << message;
    // Two foreign lines before the FILE line are still read as a sheet (with their warnings).
    kvdisc::WriteBytes(dir.file("two.cue"), kvdisc::Bytes("hello\nworld\n" + kvtest::ReadFile(game)));
    // Two foreign lines are one short of the three in a row that end a read.
    EXPECT_EQ(disc_check_image(dir.file("two.cue").c_str(), message, sizeof message), DISC_CHECK_OK) << message;
    // A text file given as the CUE sheet.
    kvdisc::WriteBytes(dir.file("letter.cue"), kvdisc::Bytes("Dear reader,\nthis is a letter\nof many lines\nand more\n"));
    // A separate capture, so that the warnings of the sheets read above do not enter the count of
    // 0 expected here.
    kvtest::LogCapture letter_log;
    EXPECT_EQ(disc_check_image(dir.file("letter.cue").c_str(), message, sizeof message), DISC_CHECK_UNREADABLE);
    EXPECT_EQ(std::string(message), "Cannot open the disc image " + dir.file("letter.cue") + ": it is not a CUE sheet.");
    EXPECT_EQ(letter_log.Count("CUE line not recognized"), 0);
    // The game's own sheet reads, and leaves no reason behind.
    EXPECT_EQ(disc_check_image(game.c_str(), message, sizeof message), DISC_CHECK_OK);
    // The call before the last one failed on the letter, so a reason that a successful read did
    // not clear would show up here.
    EXPECT_STREQ(Nubo_CdImageFailure(), "");
}

// The name is what follows the last colon, slash or backslash, up to a space, semicolon, line end
// or zero byte, in upper case. "cdrom:\DIR\SUB/GAME.EXE arg" thus gives GAME.EXE. The first BOOT
// line decides: an empty one gives 0 even when a good one follows, while BOOT2 is another key and
// is passed over.
TEST(DiscBootLine, ParseTable) {
    // size is the room given for the name, not the length of the text: 5 leaves 4 characters and
    // the terminator, hence "TQES". The texts with a zero byte inside need std::string with an
    // explicit length, or they would end at that byte.
    struct Row {
        std::string text;
        size_t size;
        int result;
        const char *name;
    } rows[] = {
        {"BOOT = cdrom:\\TQES_022.91;1\r\n", 64, 1, "TQES_022.91"},
        {"BOOT=cdrom:TQES_022.91;1", 64, 1, "TQES_022.91"},
        {"  \tboot\t=\tcdrom:\\tqps_051.84;1\n", 64, 1, "TQPS_051.84"},
        {"TCB = 4\nBOOT = cdrom:\\DIR\\SUB/GAME.EXE arg\n", 64, 1, "GAME.EXE"},
        {"BOOT = TQES_022.91", 64, 1, "TQES_022.91"},
        {"BOOT2 = cdrom:\\X.EXE\nBOOT = cdrom:\\Y.EXE\n", 64, 1, "Y.EXE"},
        {"BOOT cdrom:\\X.EXE\n", 64, 0, ""},
        {"BOOT =\nBOOT = cdrom:\\Y.EXE\n", 64, 0, ""},
        {"BOOT = cdrom:\\;1\n", 64, 0, ""},
        {"TCB = 4\nSTACK = 801FFFF0\n", 64, 0, ""},
        {"BOOT = cdrom:\\TQES_022.91;1", 5, 1, "TQES"},
        {std::string("BOOT = A\0BCD", 12), 64, 1, "A"},
        {std::string("XX\0BOOT = Z.EXE", 15), 64, 1, "Z.EXE"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        char name[64] = "stale";
        EXPECT_EQ(disc_parse_boot_line(r.text.data(), r.text.size(), name, r.size), r.result);
        EXPECT_STREQ(name, r.name);
    }
    // The length bounds the text.
    char name[64];
    // The first 9 characters are "BOOT = AB", so the name stops at AB although the literal goes
    // on.
    EXPECT_EQ(disc_parse_boot_line("BOOT = ABCDEF", 9, name, sizeof name), 1);
    EXPECT_STREQ(name, "AB");
}

// For display the underscore becomes a hyphen and the dot is dropped: TQUS_933.18 is shown as
// TQUS-93318.
TEST(DiscCheckMessage, DisplayFormAndLookup) {
    char message[512];
    EXPECT_EQ(disc_check_message("TQES_022.91", message, sizeof message), 0);
    EXPECT_STREQ(message, "");
    // The lookup does not fold case itself. A disc with a lower-case BOOT line still passes
    // because the name was raised to upper case when it was read.
    EXPECT_EQ(disc_check_message("tqes_022.91", message, sizeof message), 4); // exact, case-sensitive
    EXPECT_EQ(std::string(message), "This disc is not Korvane (it starts tqes-02291)" + kNeeds);
    EXPECT_EQ(disc_check_message("", message, sizeof message), 2);
    // A name too long for the display form is cut to 31 characters, and the rest of the message
    // still follows it.
    const std::string longname(60, 'A');
    EXPECT_EQ(disc_check_message(longname.c_str(), message, sizeof message), 4);
    EXPECT_EQ(std::string(message), "This disc is not Korvane (it starts " + std::string(31, 'A') + ")" + kNeeds);
    // Ten bytes hold 9 characters and the terminator. The message is cut, but the status is still
    // the full answer, 3.
    char small[10];
    EXPECT_EQ(disc_check_message("TQUS_933.18", small, sizeof small), 3);
    EXPECT_STREQ(small, "This is t");
    // The USA release is in the table but marked unsupported, which is what sets status 3 apart
    // from status 4 for a name that is not there.
    EXPECT_EQ(disc_find_release("TQUS_933.18")->supported, 0);
    EXPECT_EQ(disc_find_release("nothing"), nullptr);
    EXPECT_EQ(region_row(1)->picture_height, 240);
    EXPECT_EQ(region_row(2), nullptr);
    EXPECT_EQ(region_row(-1), nullptr);
}

// ---- The choice through a scripted callback table ----

struct Script {
    // The callbacks get a Script through their user pointer, take their results from it and append
    // each call to calls, so a test can compare the exact order of steps.
    std::deque<std::string> answers;        // dialog answers; none left = cancel
    std::map<std::string, int> check;       // check results by path (default 0)
    std::map<std::string, int> open;        // open results by path (default 0)
    std::vector<std::string> calls;
};

// Returns 1 with a path, or 0 for a cancelled dialog. An empty queue counts as a cancel, so a
// choice that keeps asking comes to an end when its script runs out.
int Ask(void *user, char *path, size_t size) {
    Script *s = (Script *)user;
    s->calls.push_back("ask");
    if (s->answers.empty()) return 0;
    snprintf(path, size, "%s", s->answers.front().c_str());
    s->answers.pop_front();
    return 1;
}
void ShowError(void *user, const char *message) { ((Script *)user)->calls.push_back(std::string("show:") + message); }
// The message is written only on refusal; on success the buffer is left untouched, so the final
// text in the caller's buffer is the work of choose_disc_image.
int Check(void *user, const char *path, char *message, size_t size) {
    Script *s = (Script *)user;
    s->calls.push_back(std::string("check:") + path);
    const int r = s->check.count(path) ? s->check[path] : 0;
    if (r) snprintf(message, size, "bad %s", path);
    return r;
}
// Any result other than 0 is a failure. No text comes with it, so the message for a failed open
// has to be made by the caller.
int Open(void *user, const char *path) {
    Script *s = (Script *)user;
    s->calls.push_back(std::string("open:") + path);
    return s->open.count(path) ? s->open[path] : 0;
}
// Notes the image as it stands at the moment of saving: a bare "save:" proves that the path was
// cleared before the record was written.
void SavePrefs(void *user, const preferences *record) {
    ((Script *)user)->calls.push_back(std::string("save:") + record->image);
}

// result_is_record tells which storage the returned pointer must point into: the record's own
// image field, or the argument that was given.
struct ChoiceCase {
    const char *label;
    const char *given;
    int interactive;
    std::string remembered;
    Script script;
    const char *result; // null for none
    bool result_is_record;
    int status;
    std::string message;
    std::string image_after;
    std::vector<std::string> calls;
};

TEST(ChooseDiscImage, ScriptedOrders) {
    // The text expected when the check passes but the open fails; the scripts use x.cue for that
    // case.
    const std::string cannot = "Cannot open the disc image x.cue.";
    // Each script's braces hold the dialog answers, the check results, the open results and the
    // call log, which starts empty. A null result with status 0 means that nothing was chosen, not
    // that something failed. Headless runs return the failure's status; interactive runs show the
    // message and ask again. Only an image picked in the dialog is saved, and only after it has
    // opened.
    std::vector<ChoiceCase> cases = {
        {"headless argument", "a.cue", 0, "p.cue", {}, "a.cue", false, 0, "", "p.cue",
         {"check:a.cue", "open:a.cue"}},
        {"headless refused release", "a.cue", 0, "", {{}, {{"a.cue", 3}}, {}, {}}, nullptr, false, 3, "bad a.cue", "",
         {"check:a.cue"}},
        {"headless open fails", "x.cue", 0, "", {{}, {}, {{"x.cue", -1}}, {}}, nullptr, false, 1, cannot, "",
         {"check:x.cue", "open:x.cue"}},
        {"headless without a path never asks", nullptr, 0, "p.cue", {}, nullptr, false, 0, "", "p.cue", {}},
        {"headless empty path (an empty KV7_DISC)", "", 0, "p.cue", {}, nullptr, false, 0, "", "p.cue", {}},
        {"interactive argument is not remembered", "a.cue", 1, "p.cue", {}, "a.cue", false, 0, "", "p.cue",
         {"check:a.cue", "open:a.cue"}},
        {"interactive remembered image", nullptr, 1, "p.cue", {}, "p.cue", true, 0, "", "p.cue",
         {"check:p.cue", "open:p.cue"}},
        {"remembered image vanished: shown, forgotten, saved, then asked; cancel", nullptr, 1, "p.cue",
         {{}, {{"p.cue", 1}}, {}, {}}, nullptr, false, 0, "bad p.cue", "",
         {"check:p.cue", "show:bad p.cue", "save:", "ask"}},
        {"bad argument, then the dialog's answer is remembered", "a.cue", 1, "",
         {{"d.cue"}, {{"a.cue", 4}}, {}, {}}, "d.cue", true, 0, "", "d.cue",
         {"check:a.cue", "show:bad a.cue", "ask", "check:d.cue", "open:d.cue", "save:d.cue"}},
        {"dialog: refused, unopenable, then good", nullptr, 1, "",
         {{"b.cue", "x.cue", "g.cue"}, {{"b.cue", 2}}, {{"x.cue", -1}}, {}}, "g.cue", true, 0, "", "g.cue",
         {"ask", "check:b.cue", "show:bad b.cue", "ask", "check:x.cue", "open:x.cue", "show:" + cannot, "ask",
          "check:g.cue", "open:g.cue", "save:g.cue"}},
        {"dialog cancelled at once", nullptr, 1, "", {}, nullptr, false, 0, "", "", {"ask"}},
    };
    // Taken by non-const reference, because the callbacks use up the answers and fill the call log
    // of this very case.
    for (auto &c : cases) {
        SCOPED_TRACE(c.label);
        static preferences record;
        // The record is static and shared by all cases, so it is cleared before each one gets its
        // remembered image.
        memset(&record, 0, sizeof record);
        snprintf(record.image, sizeof record.image, "%s", c.remembered.c_str());
        const disc_setup_ops ops = {&c.script, Ask, ShowError, Check, Open, SavePrefs};
        // Neither -7 nor "stale" is an expected value, so the call has to set the status and the
        // message even when nothing goes wrong.
        int32_t status = -7;
        char message[512] = "stale";
        const char *r = choose_disc_image(&ops, &record, c.given, c.interactive, &status, message, sizeof message);
        if (c.result) {
            ASSERT_NE(r, nullptr);
            EXPECT_STREQ(r, c.result);
            // Compares addresses, not text: the caller gets a pointer into the record or its own
            // argument back, so that storage must outlive the use of the result.
            EXPECT_EQ(r, c.result_is_record ? (const char *)record.image : c.given);
        } else {
            EXPECT_EQ(r, nullptr);
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(std::string(message), c.message);
        EXPECT_EQ(std::string(record.image), c.image_after);
        EXPECT_EQ(c.script.calls, c.calls);
    }
}

// The real callbacks on generated images: check and open through the CD module.
TEST_F(DiscCheckTest, HeadlessChoiceOpensTheDisc) {
    const std::string eu = WriteDisc(Game("TQES_022.91"), "eu");
    const std::string us = WriteDisc(Game("TQUS_933.18"), "us");
    // Null entries make the choice fall back on the real check and open. The dialog entries can be
    // null as well, since a headless choice neither asks nor shows anything.
    const disc_setup_ops ops = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    static preferences record;
    int32_t status = -1;
    char message[512];
    EXPECT_EQ(choose_disc_image(&ops, &record, eu.c_str(), 0, &status, message, sizeof message), eu.c_str());
    EXPECT_EQ(status, 0);
    // The choice leaves the disc open in the CD module, ready for use, and does not merely check
    // it.
    EXPECT_EQ(cdimage_state()->image_open, 1);
    EXPECT_EQ(choose_disc_image(&ops, &record, us.c_str(), 0, &status, message, sizeof message), nullptr);
    EXPECT_EQ(status, 3);
    Nubo_CdOpenImage(nullptr);
}

// ---- The region ----

TEST_F(DiscCheckTest, RegionRowsTimingAndCardNames) {
    // With region 0 the choice in want decides the timing, and a value such as 7 counts as 1. An
    // unknown region is treated as region 0: {-1, 0} gives id 0 and height 256.
    struct Row { int region, want; int id, flag, height; } rows[] = {
        {0, 0, 0, 0, 256}, {0, 1, 0, 1, 256}, {7, 1, 0, 1, 256}, {-1, 0, 0, 0, 256},
    };
    for (const auto &r : rows) {
        // The flag comes back as the result and is also stored in video_60hz; both must agree.
        EXPECT_EQ(region_apply(r.region, r.want), r.flag);
        EXPECT_EQ(region_id, r.id);
        EXPECT_EQ(video_60hz, r.flag);
        ASSERT_NE(region_record, nullptr);
        EXPECT_EQ(region_record->picture_height, r.height);
        EXPECT_EQ(region_record->file_group_bases[0], 928);
        EXPECT_STREQ(game_card_names[0], "DIUBADS68877UB0_LDRP");
    }
    // A known but unsupported release has no region either, just like an unknown name or a null
    // one.
    EXPECT_EQ(region_from_boot_name("TQUS_933.18"), nullptr);
    EXPECT_EQ(region_from_boot_name("nothing"), nullptr);
    EXPECT_EQ(region_from_boot_name(nullptr), nullptr);
    // Unlike disc_check_message, this lookup ignores case.
    EXPECT_EQ(*region_from_boot_name("tqes_022.91"), 0);

    // The Japanese disc: 60 Hz whatever the choice, 240 lines, the card names' product code.
    char boot[64];
    // The boot name is read from a generated image and not written out here, so the reader and the
    // region lookup are tested as they work together.
    ASSERT_EQ(disc_read_boot_name(WriteDisc(Game("TQPS_051.84"), "jp").c_str(), boot, sizeof boot), 0);
    const int32_t *id = region_from_boot_name(boot);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(*id, 1);
    // A wish of 0 is overruled: region 1 still returns 1.
    EXPECT_EQ(region_apply(*id, 0), 1);
    EXPECT_EQ(region_id, 1);
    EXPECT_EQ(region_record->picture_height, 240);
    EXPECT_EQ(region_record->file_group_bases[2], 764);
    const char *want[] = {"BITQPSP05184UB0_LDRP", "BITQPSP05184KV7_PDA", "BITQPSP05184KV7MARK1",
                          "BITQPSP05184KV7MARK2", "BITQPSP05184KV7MARK3"};
    // The bound is the game's own count, so want needs an entry for each card name; a larger count
    // would need a longer list here.
    for (int i = 0; i < GAME_CARD_NAME_COUNT; ++i) EXPECT_STREQ(game_card_names[i], want[i]);
}

} // namespace
