// The ISO 9660 walk of the release check: the data areas of the volume's
// sectors from 16 on (volume descriptor, path tables, directories, files)
// come from the fuzzer, wrapped in generated raw sectors, and the release
// check looks for SYSTEM.CNF and its boot line in that volume.
//
// Input: u8 flags (bit 0: Mode 1 sectors, else Mode 2 Form 1; bits 1-3: the
// size of the name buffer), then 2048-byte data areas for sectors 16, 17, ...
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "disc_fixture.h"
#include "frontend/disc_check.h"
#include "fuzz_util.h"
#include "nubo/cdimage.h"

namespace {
std::vector<uint8_t> g_raw; // the image, 2352 bytes a sector

int MemoryReader(const char *, int32_t sector, uint8_t *buffer) {
    if (sector < 0 || (size_t)sector >= g_raw.size() / CD_RAW_SECTOR_SIZE) return -1;
    memcpy(buffer, g_raw.data() + (size_t)sector * CD_RAW_SECTOR_SIZE, CD_RAW_SECTOR_SIZE);
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kvfuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 64 * CD_DATA_SECTOR_SIZE) return -1;
    kvfuzz::Reader in(data, size);
    const uint8_t flags = in.u8();
    const uint8_t mode = (flags & 1) ? 1 : 2;
    const size_t areas = (in.left() + CD_DATA_SECTOR_SIZE - 1) / CD_DATA_SECTOR_SIZE;
    g_raw.clear();
    for (int32_t lba = 0; lba < 16 + (int32_t)areas; ++lba) {
        kvdisc::RawSpec spec;
        spec.payload.assign(CD_DATA_SECTOR_SIZE, 0);
        if (lba >= 16) {
            std::vector<uint8_t> area = in.bytes(CD_DATA_SECTOR_SIZE);
            memcpy(spec.payload.data(), area.data(), area.size());
        }
        const std::vector<uint8_t> sector = kvdisc::MakeSector(lba, mode, spec);
        g_raw.insert(g_raw.end(), sector.begin(), sector.end());
    }
    static const size_t sizes[8] = {1, 2, 8, 12, 16, 32, 64, 256};
    std::vector<char> name(sizes[(flags >> 1) & 7], '\x7F');
    const int32_t r = disc_read_system_cnf(MemoryReader, "memory", name.data(), name.size());
    if (r < 0 || r > 2) abort();
    if (memchr(name.data(), 0, name.size()) == nullptr) abort(); // always terminated
    if (r == 0) {
        char message[512];
        disc_check_message(name.data(), message, sizeof message);
    }
    return 0;
}
