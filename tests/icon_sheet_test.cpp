// The icon-sheet dump on generated discs: the front end's picture files
// placed in the game's order (a later file over an earlier one), the 4-bit
// page at VRAM (704, 0) written through its three colour tables with colour
// 0 transparent, the file numbers of either release, the tool's own
// arguments, and damaged discs and files refused with a message and no
// picture written.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <string>
#include <vector>

#include "game_data.h"
#include "test_util.h"
#include "tools/icon_sheet.h"

namespace {

using kvdata::Bytes;

constexpr uint16_t kRed = 0x001F, kGreen = 0x03E0, kBlue = 0x7C00, kWhite = 0x7FFF;

// A 4-bit picture of `width` x 1 texels at the sheet's page with colour
// table `clut` (0..2) of 16 entries, entry k = colours[k] (0 after them).
Bytes SheetPicture(int clut, const std::vector<uint16_t> &colours, int16_t x, int16_t width,
                   const std::vector<uint8_t> &texels) {
    std::vector<uint16_t> table(16, 0);
    for (size_t k = 0; k < colours.size(); ++k) table[k] = colours[k];
    return kvdata::Tim4((int16_t)(704 + 16 * clut), 148, table, x, 0, width, 1, texels);
}

// A sound-set file: offsets 1 and 2 anything, 3 the picture list.
Bytes WithPartThree(const Bytes &list) { return kvdata::OffsetTableFile({Bytes(8, 1), Bytes(8, 2), list}); }

struct Files {
    Bytes title_wait, title_front, front_sounds;   // (1, 0), (1, 16), (2, 0)
};

// The front end's three files: the title wait's set puts texels 1, 1, 1, 1
// at x 704 and colour table 0 (red at 1); the title's front end puts 2, 0,
// 3, 1 over them with colour table 1 (green at 1, white at 2); the sound
// file's list colour table 2 (blue at 1) and table 0's entries 2 and 3.
Files FrontEnd() {
    Files f;
    f.title_wait = kvdata::ImageList({SheetPicture(0, {0, kRed}, 704, 4, {1, 1, 1, 1})});
    f.title_front = kvdata::ImageList({SheetPicture(1, {0, kGreen, kWhite}, 704, 4, {2, 0, 3, 1})});
    f.front_sounds = WithPartThree(kvdata::ImageList(
        {SheetPicture(2, {0, kBlue}, 704, 0, {}), SheetPicture(0, {0, kRed, kBlue, kGreen}, 704, 0, {})}));
    return f;
}

std::string WriteDisc(const kvtest::TempDir &dir, int32_t release, const Files &f, const std::string &name) {
    kvdata::Pack pack;
    kvdata::SetGroupMember(pack, release, 1, 0, f.title_wait);
    kvdata::SetGroupMember(pack, release, 1, 16, f.title_front);
    kvdata::SetGroupMember(pack, release, 2, 0, f.front_sounds);
    return kvdata::WriteGameDataDisc(dir.path, release, kvdata::BuildPack(pack), name);
}

struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    std::vector<int> At(int x, int y) const {
        const uint8_t *p = &rgba[((size_t)y * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

Png ReadPng(const std::string &path) {
    Png png;
    int n = 0;
    uint8_t *data = stbi_load(path.c_str(), &png.width, &png.height, &n, 4);
    if (!data) return png;
    png.rgba.assign(data, data + (size_t)png.width * png.height * 4);
    stbi_image_free(data);
    return png;
}

const std::vector<int> kClear = {0, 0, 0, 0}, kRedPx = {255, 0, 0, 255}, kGreenPx = {0, 255, 0, 255},
                       kBluePx = {0, 0, 255, 255}, kWhitePx = {255, 255, 255, 255};

TEST(IconSheet, FrontEndFilesInTheGamesOrderThroughEachColourTable) {
    for (int32_t release : {kvdata::EUROPE, kvdata::JAPAN}) {
        SCOPED_TRACE(release);
        kvtest::TempDir dir("icons");
        const std::string cue = WriteDisc(dir, release, FrontEnd(), "disc");
        std::string error;
        ASSERT_TRUE(icon_sheet::DumpIconSheet(cue, icon_sheet::kFrontEndFiles, dir.file("sheet.png"), error)) << error;
        const Png png = ReadPng(dir.file("sheet.png"));
        ASSERT_EQ(png.width, 768);
        ASSERT_EQ(png.height, 256);
        // Texels 2, 0, 3, 1: table 0 after the sound file = {0, red, blue, green}.
        EXPECT_EQ(png.At(0, 0), kBluePx);
        EXPECT_EQ(png.At(1, 0), kClear);
        EXPECT_EQ(png.At(2, 0), kGreenPx);
        EXPECT_EQ(png.At(3, 0), kRedPx);
        // Table 1 = {0, green, white}.
        EXPECT_EQ(png.At(256, 0), kWhitePx);
        EXPECT_EQ(png.At(258, 0), kClear);
        EXPECT_EQ(png.At(259, 0), kGreenPx);
        // Table 2 = {0, blue}.
        EXPECT_EQ(png.At(512 + 3, 0), kBluePx);
        // The rest of the page is texel 0 of an all-clear table entry.
        EXPECT_EQ(png.At(4, 0), kClear);
        EXPECT_EQ(png.At(255, 255), kClear);
    }
}

TEST(IconSheet, ChosenFilesAndParts) {
    kvtest::TempDir dir("icons");
    const std::string cue = WriteDisc(dir, kvdata::EUROPE, FrontEnd(), "disc");
    std::string error;
    // The title wait's file alone: texels 1, table 0 = {0, red}.
    ASSERT_TRUE(icon_sheet::DumpIconSheet(cue, {{1, 0, 0}}, dir.file("wait.png"), error)) << error;
    const Png png = ReadPng(dir.file("wait.png"));
    ASSERT_EQ(png.width, 768);
    EXPECT_EQ(png.At(0, 0), kRedPx);
    EXPECT_EQ(png.At(3, 0), kRedPx);
    EXPECT_EQ(png.At(256, 0), kClear);

    struct Case {
        const char *text;
        bool ok;
        icon_sheet::PackFile file;
    };
    const Case cases[] = {
        {"1:16", true, {1, 16, 0}}, {"2:0:3", true, {2, 0, 3}}, {"1", false, {}},       {"1:2:3:4", false, {}},
        {"1:-2", false, {}},        {"a:1", false, {}},         {"1:2x", false, {}},    {"", false, {}},
        {"1::2", false, {}},        {"1:999999999999", false, {}},
    };
    for (const Case &c : cases) {
        icon_sheet::PackFile file{-1, -1, -1};
        EXPECT_EQ(icon_sheet::ParsePackFile(c.text, file), c.ok) << c.text;
        if (c.ok) {
            EXPECT_TRUE(file.group == c.file.group && file.n == c.file.n && file.part == c.file.part) << c.text;
        }
    }
}

TEST(IconSheet, DamagedDiscsAndFilesAreRefusedAndNothingIsWritten) {
    kvtest::TempDir dir("icons");
    const Files good = FrontEnd();

    // A picture list whose record claims more than the file holds.
    Files long_record = good;
    long_record.title_front = kvdata::WithWord(good.title_front, 4, 1u << 30);
    // A pixel block larger than the file.
    Files big_block = good;
    big_block.title_wait = kvdata::ImageList({kvdata::Tim16(704, 0, 1000, 1000, {1, 2, 3})});
    // The sound file's offset 3 beyond the file.
    Files far_part = good;
    far_part.front_sounds = kvdata::WithWord(good.front_sounds, 12, 0x7FFFFFF0u);
    // A pack whose start table runs backwards.
    kvdata::Pack pack;
    kvdata::SetGroupMember(pack, kvdata::EUROPE, 1, 0, good.title_wait);
    Bytes backwards = kvdata::BuildPack(pack);
    kvdata::SetPackWord(backwards, 1 + 658, 5000);

    struct Case {
        const char *what;
        std::string cue;
        std::vector<icon_sheet::PackFile> files;
        const char *message;   // a part of the message
    };
    const Case cases[] = {
        {"no disc", dir.file("none.cue"), icon_sheet::kFrontEndFiles, "none.cue"},
        {"record", WriteDisc(dir, kvdata::EUROPE, long_record, "a"), icon_sheet::kFrontEndFiles, "file 16 of group 1"},
        {"block", WriteDisc(dir, kvdata::EUROPE, big_block, "b"), icon_sheet::kFrontEndFiles, "pixel block"},
        {"part", WriteDisc(dir, kvdata::EUROPE, far_part, "c"), icon_sheet::kFrontEndFiles, "picture list"},
        {"no part", WriteDisc(dir, kvdata::EUROPE, good, "d"), {{1, 16, 9}}, "has no offset 9"},
        {"group", WriteDisc(dir, kvdata::EUROPE, good, "e"), {{7, 0, 0}}, "group 7"},
        {"past the table", WriteDisc(dir, kvdata::EUROPE, good, "f"), {{4, 900, 0}}, "not in the pack's table"},
        {"backwards", kvdata::WriteGameDataDisc(dir.path, kvdata::EUROPE, backwards, "g"), {{1, 0, 0}}, "runs from"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string png = dir.file(std::string(c.what) + ".png");
        std::string error;
        EXPECT_FALSE(icon_sheet::DumpIconSheet(c.cue, c.files, png, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_FALSE(kvtest::FileExists(png));
    }
}

TEST(IconSheet, ADiscWithoutThePackFileIsNamed) {
    kvtest::TempDir dir("icons");
    kvdisc::GameOptions o;   // the European boot file, no pack
    const std::string cue = kvdisc::WriteSingleTrackDisc(dir.path, "bare", kvdisc::BuildVolume(kvdisc::GameRoot(o)));
    std::string error;
    EXPECT_FALSE(icon_sheet::DumpIconSheet(cue, icon_sheet::kFrontEndFiles, dir.file("bare.png"), error));
    EXPECT_NE(error.find("Q9.BIN"), std::string::npos) << error;
}

} // namespace
