// korvane-icon-sheet: writes the garage's icon sheet of a disc image of the
// game to a PNG (see tools/icon_sheet.h), for measuring the emblem editor's
// icon positions. The disc image stays where it is; only the PNG is written.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "tools/icon_sheet.h"

namespace {

int Usage() {
    fprintf(stderr,
            "usage: korvane-icon-sheet DISC.cue OUT.png [--file G:N[:P]]...\n"
            "  Places the pictures of the front end's files (1:0, 1:16, 2:0:3, in the game's order) in VRAM and\n"
            "  writes the 4-bit page at (704, 0) through its three colour tables side by side (768 x 256).\n"
            "  --file takes these files' pictures instead, in the order given: file N of group G, or the\n"
            "  picture list at offset P of a file that begins with a table of offsets.\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) return Usage();
    std::vector<icon_sheet::PackFile> files;
    for (int i = 3; i < argc; ++i) {
        icon_sheet::PackFile file;
        if (strcmp(argv[i], "--file") != 0 || i + 1 >= argc || !icon_sheet::ParsePackFile(argv[i + 1], file))
            return Usage();
        files.push_back(file);
        ++i;
    }
    if (files.empty()) files = icon_sheet::kFrontEndFiles;
    std::string error;
    if (!icon_sheet::DumpIconSheet(argv[1], files, argv[2], error)) {
        fprintf(stderr, "korvane-icon-sheet: %s\n", error.c_str());
        return 1;
    }
    printf("%s: the icon sheet at VRAM (704, 0) in colour tables 0, 1 and 2\n", argv[2]);
    return 0;
}
