// The game's data generated for tests (see the header).
#include "game_data.h"

#include <string.h>

#include "vab_builder.h"

namespace kvdata {

// ---- little-endian helpers ----

void Put16(Bytes &b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2, 0);
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

void Put32(Bytes &b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4, 0);
    for (int i = 0; i < 4; ++i) b[at + (size_t)i] = (uint8_t)(v >> (8 * i));
}

uint32_t Get32(const Bytes &b, size_t at) {
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

void Append16(Bytes &b, uint16_t v) { Put16(b, b.size(), v); }
void Append32(Bytes &b, uint32_t v) { Put32(b, b.size(), v); }
void Append(Bytes &b, const Bytes &more) { b.insert(b.end(), more.begin(), more.end()); }

void PadTo(Bytes &b, size_t multiple) {
    if (multiple && b.size() % multiple) b.resize(b.size() + multiple - b.size() % multiple, 0);
}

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

int32_t FileNumber(int32_t release, int32_t group, int32_t n) { return kGroupBases[release][group] + n; }

const char *BootFile(int32_t release) { return release == JAPAN ? "TQPS_051.84" : "TQES_022.91"; }

// ---- the pack file ----

void SetMember(Pack &pack, int32_t number, Bytes bytes) {
    if ((int32_t)pack.members.size() <= number) pack.members.resize((size_t)number + 1);
    pack.members[(size_t)number] = std::move(bytes);
}

void SetGroupMember(Pack &pack, int32_t release, int32_t group, int32_t n, Bytes bytes) {
    SetMember(pack, FileNumber(release, group, n), std::move(bytes));
}

int32_t PackHeaderSectors(int32_t members) {
    const int64_t bytes = 4 + 4 * ((int64_t)members + 1);
    const int32_t sectors = (int32_t)((bytes + SECTOR_BYTES - 1) / SECTOR_BYTES);
    return sectors > 0 ? sectors : 1;
}

Bytes BuildPack(const Pack &pack, std::vector<uint32_t> *starts) {
    const int32_t n = (int32_t)pack.members.size();
    std::vector<uint32_t> at;
    uint32_t sector = (uint32_t)PackHeaderSectors(n);
    for (const Bytes &m : pack.members) {
        at.push_back(sector);
        sector += (uint32_t)((m.size() + SECTOR_BYTES - 1) / SECTOR_BYTES);
    }
    at.push_back(sector);
    Bytes out;
    Append32(out, (uint32_t)n);
    for (uint32_t s : at) Append32(out, s);
    out.resize((size_t)PackHeaderSectors(n) * SECTOR_BYTES, 0);
    for (const Bytes &m : pack.members) {
        Append(out, m);
        PadTo(out, SECTOR_BYTES);
    }
    if (starts) *starts = at;
    return out;
}

void SetPackWord(Bytes &pack, int32_t word, uint32_t value) { Put32(pack, (size_t)word * 4, value); }

// ---- pictures ----

namespace {

constexpr uint32_t kTimId = 0x10;
constexpr uint32_t kTimHasClut = 0x08;
constexpr uint32_t kTim4Bit = 0x00, kTim16Bit = 0x02;

// A block {length, x, y, width, height, words}.
void AppendBlock(Bytes &b, int16_t x, int16_t y, int16_t width, int16_t height, const std::vector<uint16_t> &words) {
    Append32(b, (uint32_t)(12 + words.size() * 2));
    Append16(b, (uint16_t)x);
    Append16(b, (uint16_t)y);
    Append16(b, (uint16_t)width);
    Append16(b, (uint16_t)height);
    for (uint16_t w : words) Append16(b, w);
}

} // namespace

Bytes Tim16(int16_t x, int16_t y, int16_t width, int16_t height, const std::vector<uint16_t> &pixels) {
    Bytes b;
    Append32(b, kTimId);
    Append32(b, kTim16Bit);
    AppendBlock(b, x, y, width, height, pixels);
    return b;
}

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
    AppendBlock(b, x, y, (int16_t)(width / 4), height, Pack4Bit(pixels));
    return b;
}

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

uint32_t PartOffset(const Bytes &file, int32_t k) { return Get32(file, (size_t)k * 4); }

// ---- sound banks ----

// A bank without programs (version 7: 128 program entries, 8-byte units)
// whose waveforms are zeros of the given sizes.
static kvvab::Bank SizedBank(const std::vector<uint16_t> &waveform_sizes) {
    kvvab::Bank bank;
    bank.version = 7;
    if (!waveform_sizes.empty()) {
        bank.pre_size = waveform_sizes[0];
        bank.sizes.assign(waveform_sizes.begin() + 1, waveform_sizes.end());
    }
    return bank;
}

Bytes VabHeader(const std::vector<uint16_t> &waveform_sizes) { return kvvab::Header(SizedBank(waveform_sizes)); }

Bytes VabBody(const std::vector<uint16_t> &waveform_sizes) { return kvvab::Body(SizedBank(waveform_sizes)); }

Bytes SoundBankFile(const Bytes &header, const Bytes &body, const Bytes &images) {
    return OffsetTableFile({header, body, images});
}

// ---- the game's data and its disc ----

GameData DefaultGameData(int32_t release) {
    GameData data;
    data.release = release;
    data.pack.members.resize(kGroupBases[release][5]);
    return data;
}

kvdisc::IsoFile PackFile(const Bytes &pack) { return {"Q9.BIN;1", pack}; }

kvdisc::Volume GameDataVolume(int32_t release, const Bytes &pack) {
    kvdisc::GameOptions o;
    o.boot_file = std::string(BootFile(release)) + ";1";
    o.system_cnf_text = kvdisc::SystemCnf(o.boot_file);
    o.files.push_back(PackFile(pack));
    return kvdisc::BuildVolume(kvdisc::GameRoot(o));
}

std::string WriteGameDataDisc(const std::string &folder, int32_t release, const Bytes &pack, const std::string &name) {
    return kvdisc::WriteSingleTrackDisc(folder, name, GameDataVolume(release, pack));
}

std::string WriteGameDataDisc(const std::string &folder, const GameData &data, const std::string &name) {
    return WriteGameDataDisc(folder, data.release, BuildPack(data.pack), name);
}

} // namespace kvdata
