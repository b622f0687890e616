// CUE sheets and the sector mapping: the sheet text and up to three small
// track files come from the fuzzer; the sheet is opened as the drive's disc
// (which also looks for the boot executable) and as another image, and a few
// sectors are read and looked up.
//
// Input: u8 file count (0..3); per file u16 sector count (0..39), u8 fill
// kind, u32 fill word; four u32 sectors to read; the rest is the sheet text.
// Track files are named "t0.bin", "t1.bin", "t2.bin" beside the sheet.
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "fuzz_util.h"
#include "nubo/cdimage.h"
#include "nubo/host_audio.h"

namespace {
std::string g_dir;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kvfuzz::QuietLog();
    g_dir = kvfuzz::TempFolder("cue");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kvfuzz::Reader in(data, size);
    kvfuzz::EmptyFolder(g_dir);
    const int files = in.u8() % 4;
    for (int f = 0; f < files; ++f) {
        const uint32_t sectors = in.u16() % 40;
        const uint8_t kind = in.u8();
        const uint32_t word = in.u32();
        std::vector<uint8_t> bytes((size_t)sectors * CD_RAW_SECTOR_SIZE, (uint8_t)word);
        for (uint32_t s = 0; s < sectors; ++s) {
            uint8_t *p = bytes.data() + (size_t)s * CD_RAW_SECTOR_SIZE;
            if (kind & 1) {
                // A boot executable's header where the drive looks for it.
                memcpy(p + 24, "PS-X EXE", 8);
                memcpy(p + 52, &word, 4);
            }
            if (kind & 2) p[15] = (uint8_t)(1 + (s & 1));
        }
        // A last partial sector when asked for.
        if (kind & 4) bytes.resize(bytes.size() + (word % CD_RAW_SECTOR_SIZE));
        kvfuzz::WriteFile(g_dir + "/t" + std::to_string(f) + ".bin", bytes.data(), bytes.size());
    }
    int32_t picks[4];
    for (int32_t &p : picks) p = (int32_t)in.u32();
    const std::vector<uint8_t> sheet = in.rest();
    const std::string cue = g_dir + "/disc.cue";
    kvfuzz::WriteFile(cue, sheet.data(), sheet.size());

    static uint8_t buffer[CD_RAW_SECTOR_SIZE];
    if (Nubo_CdOpenImage(cue.c_str()) == 0) {
        CueImage *image = cdimage_state();
        if (image->track_count < 1 || image->track_count > CD_MAX_TRACKS) abort();
        for (int32_t p : picks) {
            Nubo_AudioLock();
            const int entry = cue_find_track(image, p);
            if (entry < -1 || entry >= image->track_count) abort();
            read_sector_unlocked(p, buffer);
            Nubo_AudioUnlock();
        }
    }
    for (int32_t p : picks) Nubo_CdReadImageSector(cue.c_str(), p, buffer);
    Nubo_CdOpenImage(nullptr);
    return 0;
}
