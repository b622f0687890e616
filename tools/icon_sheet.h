// The icon-sheet dump, a developer program: reads the front end's picture
// files from a disc image of the game (through the runtime's CUE reader and
// the release check), places their pictures in a picture of VRAM as the game
// uploads them, and writes the garage's icon sheet (the 4-bit page at VRAM
// (704, 0)) as a PNG, once in each of its three colour tables side by side,
// so that the emblem editor's icon positions can be measured on it.
// Every length and position read from the disc is checked: a damaged disc
// gives a message, never a read outside the data.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace icon_sheet {

enum : int32_t {
    VRAM_WIDTH = 1024,        // 16-bit words a line
    VRAM_HEIGHT = 512,
    SHEET_X = 704,            // the sheet's texture page
    SHEET_Y = 0,
    SHEET_TEXELS = 256,       // a 4-bit page: 64 VRAM words, 256 texels a line, 256 lines
    SHEET_CLUT_Y = 148,       // its colour tables at x 704, 720 and 736
    SHEET_CLUTS = 3,
};

// A file of the pack: file n of group `group`; with `part` above 0 the
// picture list at offset `part` of a file that begins with a table of
// offsets, else the list at the file's start.
struct PackFile {
    int32_t group, n, part;
};

// The files the game uploads before the garage opens, in its order: the
// title wait's sound set (1, 0), the title's front end (1, 16) and the front
// end's sound file (2, 0), picture list at offset 3.
extern const std::vector<PackFile> kFrontEndFiles;

struct Vram {
    std::vector<uint16_t> words = std::vector<uint16_t>((size_t)VRAM_WIDTH * VRAM_HEIGHT, 0);
};

// The disc: the CUE sheet, its release's file-group bases and the pack
// file's first sector and start table (sectors from the pack's start).
struct Disc {
    std::string cue;
    int32_t release = 0;
    uint16_t group_bases[6] = {};
    int32_t pack_sector = 0;
    uint32_t pack_sectors = 0;
    std::vector<uint32_t> starts;   // member i runs from starts[i] to starts[i + 1]
};

// Opens the disc image: false with a message when it cannot be read, is not
// a supported release of the game or has no readable pack file.
bool OpenDisc(const std::string &cue, Disc &disc, std::string &error);
// The bytes of file (group, n): false with a message when the disc does not
// hold it whole.
bool ReadFile(const Disc &disc, int32_t group, int32_t n, std::vector<uint8_t> &bytes, std::string &error);
// Places every picture of the picture list at byte `at` of `file` (colour
// table and pixel block, clipped to VRAM); false with a message when a
// record runs past the file.
bool PlacePictures(const std::vector<uint8_t> &file, size_t at, Vram &vram, std::string &error);
// The picture list of a pack file: at its start, or at the offset of its
// table that `part` names.
bool PlaceFile(const Disc &disc, const PackFile &file, Vram &vram, std::string &error);

// The sheet as RGBA, 768 by 256: the page's texels through colour tables 0,
// 1 and 2 side by side. Colour 0 is transparent, as the GPU draws it.
std::vector<uint8_t> SheetPicture(const Vram &vram);

// The whole run: the files' pictures in order, then the sheet written to
// `png`. False with a message on any failure (nothing written then).
bool DumpIconSheet(const std::string &cue, const std::vector<PackFile> &files, const std::string &png,
                   std::string &error);

// "G:N" or "G:N:P" as a pack file; false for anything else.
bool ParsePackFile(const char *text, PackFile &file);

} // namespace icon_sheet
