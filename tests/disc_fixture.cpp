// Synthetic disc images for the CD tests.
#include "disc_fixture.h"

#include <stdio.h>
#include <string.h>

#include <functional>

namespace kvdisc {

// Builds CD images in memory for tests and writes them to files. BuildVolume turns a folder tree
// into 2048-byte logical sectors: it first numbers the folders and places every extent, then fills
// in tables, records, contents and descriptors, and last wraps each sector with MakeSector into
// 2352 raw bytes. Positions stay relative to the volume until first_lba is added for the results
// and sector headers. XaSector and XaWaveSector yield RawSpec values that a file can carry in
// place of plain data. The functions share no global state.
static uint8_t Bcd(int v) { return (uint8_t)((v / 10) * 16 + v % 10); }

// Bytes not set here stay zero, including the checksum areas. A payload too long for its mode is
// cut, a short one is zero-filled.
std::vector<uint8_t> MakeSector(int32_t lba, uint8_t mode, const RawSpec &spec) {
    std::vector<uint8_t> s(2352, 0);
    s[0] = 0;
    for (int i = 1; i <= 10; ++i) s[i] = 0xFF;
    s[11] = 0;
    // Sector 0 lies 150 frames (two seconds) into the disc, at 75 frames a second. For lba 16, p
    // is 166, giving 00:02:16, stored as BCD 00 02 16.
    const int p = lba + 150;
    s[12] = Bcd(p / 4500);
    s[13] = Bcd((p / 75) % 60);
    s[14] = Bcd(p % 75);
    s[15] = mode;
    // Mode 1 has no subheader, so data starts right after the 16-byte sync and header.
    if (mode == 1) {
        const size_t n = spec.payload.size() < 2048 ? spec.payload.size() : 2048;
        if (n) memcpy(&s[16], spec.payload.data(), n);
        return s;
    }
    // The four subheader bytes are stored twice in a row, which moves the payload to byte 24 and
    // leaves 2328 bytes for it.
    s[16] = s[20] = spec.file;
    s[17] = s[21] = spec.channel;
    s[18] = s[22] = spec.submode;
    s[19] = s[23] = spec.coding;
    const size_t n = spec.payload.size() < 2328 ? spec.payload.size() : 2328;
    if (n) memcpy(&s[24], spec.payload.data(), n);
    return s;
}

std::vector<uint8_t> Bytes(const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// ISO 9660 both-endian field, low byte first and then high byte first: 0x1234 becomes 34 12 12 34.
static void Put16Both(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 8); p[3] = (uint8_t)v;
}
static void Put32Le(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
static void Put32Be(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * (3 - i)));
}
static void Put32Both(uint8_t *p, uint32_t v) { Put32Le(p, v); Put32Be(p + 4, v); }

// 33 fixed bytes plus the name, padded to an even length: a 12-character name gives 45, so 46. The
// result must fit the record's one-byte length field, which limits names to 221 characters.
static int RecordLength(size_t name_length) {
    int n = 33 + (int)name_length;
    return n + (n & 1);
}

// Writes a directory record; returns its length.
static int WriteRecord(uint8_t *p, uint32_t extent, uint32_t size, uint8_t flags, const std::string &name) {
    const int len = RecordLength(name.size());
    memset(p, 0, (size_t)len);
    p[0] = (uint8_t)len;
    Put32Both(p + 2, extent);
    Put32Both(p + 10, size);
    // The year counts from 1900.
    p[18] = 99; p[19] = 1; p[20] = 1; // 1999-01-01
    p[25] = flags;
    Put16Both(p + 28, 1);
    p[32] = (uint8_t)name.size();
    memcpy(p + 33, name.data(), name.size());
    return len;
}

namespace {
struct DirInfo {
    const IsoDir *dir;
    std::string path;
    int number;  // path table number (1 = root)
    // Also a 1-based path table number; the root is its own parent.
    int parent;
    int32_t lba = 0;
    int32_t sectors = 1;
};
struct FileInfo {
    const IsoFile *file;
    std::string path;
    // Relative to the volume start, like DirInfo::lba.
    int32_t lba = 0;
    int32_t sectors = 0;
    uint32_t size = 0;
};
} // namespace

// Directory sizes in sectors: records do not cross a sector boundary.
static int32_t DirSectors(const IsoDir &d) {
    // The one-byte names of the records for the folder itself and its parent, which every
    // directory starts with.
    std::vector<size_t> names = {1, 1};
    for (const auto &sub : d.dirs) names.push_back(sub.name.size());
    for (const auto &f : d.files) names.push_back(f.name.size());
    int32_t sectors = 1, used = 0;
    for (size_t n : names) {
        const int len = RecordLength(n);
        if (used + len > 2048) { ++sectors; used = 0; }
        used += len;
    }
    return sectors;
}

// The work lists point into root, so the tree must stay unchanged during the call. The returned
// Volume keeps no pointers to it.
Volume BuildVolume(const IsoDir &root, int32_t first_lba, int32_t trailing_sectors) {
    // Folders in path-table order (breadth first).
    std::vector<DirInfo> dirs;
    dirs.push_back({&root, "", 1, 1});
    // The list grows while it is walked, so folders come out level by level and a folder's number
    // is its index plus 1. If the root holds A and B, and A holds C, they become 2, 3 and 4, with
    // C's parent 2.
    for (size_t i = 0; i < dirs.size(); ++i) {
        // A copy, because push_back below may reallocate dirs and would leave a reference
        // dangling.
        const DirInfo parent = dirs[i];
        for (const auto &sub : parent.dir->dirs)
            dirs.push_back({&sub, parent.path + "\\" + sub.name, (int)dirs.size() + 1, parent.number});
    }
    int32_t next = 20; // 16 PVD, 17 terminator, 18 L table, 19 M table
    // All folders are placed before any file, so directory sizes must be known first; records can
    // then refer to any extent.
    for (auto &d : dirs) {
        d.sectors = DirSectors(*d.dir);
        d.lba = next;
        next += d.sectors;
    }
    std::vector<FileInfo> files;
    for (const auto &d : dirs) {
        for (const auto &f : d.dir->files) {
            FileInfo fi{&f, d.path + "\\" + f.name};
            if (!f.raw.empty()) {
                fi.sectors = (int32_t)f.raw.size();
                fi.size = (uint32_t)f.raw.size() * 2048;
            } else {
                // Rounds up: 2049 bytes take 2 sectors. An empty file still gets one, so that its
                // extent is its own.
                fi.sectors = (int32_t)((f.data.size() + 2047) / 2048);
                if (fi.sectors == 0) fi.sectors = 1;
                fi.size = (uint32_t)f.data.size();
            }
            // Changes only the recorded size; the sectors reserved and written stay the same.
            if (f.size_override) fi.size = f.size_override;
            fi.lba = next;
            next += fi.sectors;
            files.push_back(fi);
        }
    }
    const int32_t total = next + trailing_sectors;

    // Form 1 data of every sector, then the raw sectors that files bring themselves.
    std::vector<std::vector<uint8_t>> data((size_t)total, std::vector<uint8_t>(2048, 0));
    std::map<int32_t, RawSpec> raw_sectors;

    // Path table.
    std::vector<uint8_t> lpt, mpt;
    for (const auto &d : dirs) {
        const std::string id = d.number == 1 ? std::string(1, '\0') : d.dir->name;
        // Appends one entry: 8 fixed bytes, then the name padded to even length. Both tables hold
        // the same entries and differ only in the byte order of extent and parent number.
        auto add = [&](std::vector<uint8_t> &t, bool big) {
            const size_t at = t.size();
            t.resize(at + 8 + id.size() + (id.size() & 1), 0);
            t[at] = (uint8_t)id.size();
            if (big) {
                Put32Be(&t[at + 2], (uint32_t)(d.lba + 0));
                t[at + 6] = (uint8_t)(d.parent >> 8); t[at + 7] = (uint8_t)d.parent;
            } else {
                Put32Le(&t[at + 2], (uint32_t)d.lba);
                t[at + 6] = (uint8_t)d.parent; t[at + 7] = (uint8_t)(d.parent >> 8);
            }
            memcpy(&t[at + 8], id.data(), id.size());
        };
        add(lpt, false);
        add(mpt, true);
    }
    // Each table has one sector reserved, so at most 2048 bytes are copied.
    memcpy(data[18].data(), lpt.data(), lpt.size() < 2048 ? lpt.size() : 2048);
    memcpy(data[19].data(), mpt.data(), mpt.size() < 2048 ? mpt.size() : 2048);

    // Directories.
    auto dir_index = [&](const IsoDir *p) {
        for (size_t i = 0; i < dirs.size(); ++i) if (dirs[i].dir == p) return (int)i;
        return 0;
    };
    for (const auto &d : dirs) {
        const DirInfo &parent = dirs[(size_t)d.parent - 1];
        struct Rec { uint32_t extent, size; uint8_t flags; std::string name; };
        std::vector<Rec> recs;
        // Flag 2 marks a directory. A directory's size is recorded in whole sectors, not as the
        // bytes used.
        recs.push_back({(uint32_t)d.lba, (uint32_t)d.sectors * 2048, 2, std::string(1, '\0')});
        recs.push_back({(uint32_t)parent.lba, (uint32_t)parent.sectors * 2048, 2, std::string(1, '\1')});
        for (const auto &sub : d.dir->dirs) {
            const DirInfo &s = dirs[(size_t)dir_index(&sub)];
            recs.push_back({(uint32_t)s.lba, (uint32_t)s.sectors * 2048, 2, sub.name});
        }
        for (const auto &f : d.dir->files)
            for (const auto &fi : files)
                if (fi.file == &f) recs.push_back({(uint32_t)fi.lba, fi.size, 0, f.name});
        int32_t sector = d.lba;
        int used = 0;
        for (const auto &r : recs) {
            // The unused end of the sector stays zero, which tells a reader to go on to the next
            // one.
            if (used + RecordLength(r.name.size()) > 2048) { ++sector; used = 0; }
            used += WriteRecord(data[(size_t)sector].data() + used, r.extent, r.size, r.flags, r.name);
        }
    }

    // Files.
    Volume v;
    for (const auto &fi : files) {
        // Absolute position, while the directory records keep the relative one.
        v.lba[fi.path] = fi.lba + first_lba;
        if (!fi.file->raw.empty()) {
            for (size_t i = 0; i < fi.file->raw.size(); ++i) raw_sectors[fi.lba + (int32_t)i] = fi.file->raw[i];
        } else {
            for (int32_t i = 0; i < fi.sectors; ++i) {
                const size_t at = (size_t)i * 2048;
                // The size test keeps the unsigned subtraction from wrapping; an empty file copies
                // nothing and its sector stays zero.
                const size_t n = fi.file->data.size() > at ? std::min<size_t>(2048, fi.file->data.size() - at) : 0;
                if (n) memcpy(data[(size_t)(fi.lba + i)].data(), fi.file->data.data() + at, n);
            }
        }
    }
    for (const auto &d : dirs) v.dir_lba[d.path] = d.lba + first_lba;

    // Volume descriptors (extents relative to the track, which starts the disc here).
    uint8_t *pvd = data[16].data();
    pvd[0] = 1;
    memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    memset(pvd + 8, ' ', 32);
    memcpy(pvd + 8, "PLAYSTATION", 11);
    memset(pvd + 40, ' ', 32);
    memcpy(pvd + 40, "TESTDISC", 8);
    Put32Both(pvd + 80, (uint32_t)total);
    Put16Both(pvd + 120, 1);
    Put16Both(pvd + 124, 1);
    Put16Both(pvd + 128, 2048);
    // One size serves both tables, as their entries have equal lengths.
    Put32Both(pvd + 132, (uint32_t)lpt.size());
    // These two positions must match the sectors the tables were copied to above.
    Put32Le(pvd + 140, 18);
    Put32Be(pvd + 148, 19);
    // The root's own record is repeated here so that a reader can find the tree; with its one-byte
    // name it takes 34 bytes.
    WriteRecord(pvd + 156, (uint32_t)dirs[0].lba, (uint32_t)dirs[0].sectors * 2048, 2, std::string(1, '\0'));
    pvd[881] = 1;
    uint8_t *term = data[17].data();
    term[0] = 255;
    memcpy(term + 1, "CD001", 5);
    term[6] = 1;

    v.raw.reserve((size_t)total * 2352);
    for (int32_t i = 0; i < total; ++i) {
        std::vector<uint8_t> s;
        auto it = raw_sectors.find(i);
        // Sectors brought by a file replace the zeroed block at the same place and keep their own
        // subheader.
        if (it != raw_sectors.end()) {
            s = MakeSector(first_lba + i, 2, it->second);
        } else {
            RawSpec spec;
            spec.submode = SUB_DATA;
            spec.payload = data[(size_t)i];
            s = MakeSector(first_lba + i, 2, spec);
        }
        v.raw.insert(v.raw.end(), s.begin(), s.end());
    }
    v.sectors = total;
    return v;
}

// Here lba counts from the start of the track, so with a non-zero first_lba it must be subtracted
// from the positions in Volume. The pointer lasts only as long as v.raw is unchanged.
const uint8_t *SectorData(const Volume &v, int32_t lba) { return v.raw.data() + (size_t)lba * 2352 + 24; }

std::vector<uint8_t> BootExecutable(uint32_t text_size) {
    std::vector<uint8_t> exe(2048 + text_size, 0);
    memcpy(exe.data(), "PS-X EXE", 8);
    Put32Le(&exe[16], 0x80010000);  // initial pc
    Put32Le(&exe[24], 0x80010000);  // text address
    Put32Le(&exe[28], text_size);   // text size
    // Since 7 is odd, each run of 256 bytes holds every value once, so misplaced reads within it
    // show up. Byte 37 is 259, stored as 3.
    for (uint32_t i = 0; i < text_size; ++i) exe[2048 + i] = (uint8_t)(i * 7);
    return exe;
}

std::string SystemCnf(const std::string &boot_file) {
    return "BOOT = cdrom:\\" + boot_file + "\r\nTCB = 4\r\nEVENT = 16\r\nSTACK = 801FFFF0\r\n";
}

// File order here becomes the order of extents and records on the disc.
IsoDir GameRoot(const GameOptions &o) {
    IsoDir root;
    if (o.system_cnf) root.files.push_back({o.system_cnf_name, Bytes(o.system_cnf_text)});
    root.files.push_back({o.boot_file, BootExecutable(o.exe_text_size)});
    for (const auto &f : o.files) root.files.push_back(f);
    root.dirs = o.dirs;
    return root;
}

std::vector<uint8_t> AudioTrack(int32_t sectors, int16_t base) {
    std::vector<uint8_t> out((size_t)sectors * 2352);
    // Unsigned arithmetic makes both the count and the negation wrap at 16 bits.
    uint16_t v = (uint16_t)base;
    for (size_t i = 0; i < out.size(); i += 4) {
        const uint16_t l = v, r = (uint16_t)(0u - v);
        out[i] = (uint8_t)l; out[i + 1] = (uint8_t)(l >> 8);
        out[i + 2] = (uint8_t)r; out[i + 3] = (uint8_t)(r >> 8);
        ++v;
    }
    return out;
}

RawSpec XaSector(uint8_t file, uint8_t channel, uint8_t coding, uint8_t parameter, uint8_t nibble) {
    RawSpec s;
    s.file = file;
    s.channel = channel;
    s.submode = SUB_AUDIO | SUB_FORM2 | SUB_REALTIME;
    s.coding = coding;
    // 18 groups of 128 bytes take 2304; the last 20 bytes stay zero.
    s.payload.assign(2324, 0);
    for (int g = 0; g < 18; ++g) {
        uint8_t *group = &s.payload[(size_t)g * 128];
        for (int k = 0; k < 16; ++k) group[k] = parameter;
        // Both halves of the byte get the value, so nibble 3 gives 0x33; it must be 0 to 15.
        for (int i = 16; i < 128; ++i) group[i] = (uint8_t)(nibble | nibble << 4);
    }
    return s;
}

namespace {

// Sound unit `unit` (0..7) of a group: 28 samples at filter 0 with the
// smallest shift whose nibbles (-8..7) reach every sample.
void EncodeUnit(uint8_t *group, int unit, const int16_t *samples, int stride) {
    int shift = 0;
    // Each step doubles the quantiser step; the half step added before dividing rounds to nearest.
    // A peak of 100 gives 13 at shift 3, too large, and 6 at shift 4, which decodes to 96. Shift
    // 12 is accepted untested.
    for (; shift < 12; ++shift) {
        bool fits = true;
        for (int i = 0; i < 28 && fits; ++i) {
            const int32_t v = samples[i * stride];
            const int32_t n = (v >= 0 ? v + (1 << shift >> 1) : v - (1 << shift >> 1)) / (1 << shift);
            fits = n >= -8 && n <= 7;
        }
        if (fits) break;
    }
    const uint8_t parameter = (uint8_t)(12 - shift);  // filter 0, range 12 - shift
    // Parameters of units 0-3 at bytes 0-3 and 4-7, of units 4-7 at 8-11 and 12-15.
    const int at = unit < 4 ? unit : 4 + unit;
    group[at] = group[at + 4] = parameter;
    for (int i = 0; i < 28; ++i) {
        const int32_t v = samples[i * stride];
        int32_t n = (v >= 0 ? v + (1 << shift >> 1) : v - (1 << shift >> 1)) / (1 << shift);
        // Needed at shift 12, where 32767 rounds to 8.
        n = n < -8 ? -8 : n > 7 ? 7 : n;
        // Each sample index has a 4-byte row shared by the eight units, two to a byte, with odd
        // units in the high half. The other half is kept.
        uint8_t &byte = group[16 + 4 * i + unit / 2];
        byte = (unit & 1) ? (uint8_t)((byte & 0x0F) | (n & 15) << 4) : (uint8_t)((byte & 0xF0) | (n & 15));
    }
}

} // namespace

// Missing samples become silence and surplus ones are ignored; mono does not read right.
RawSpec XaWaveSector(uint8_t file, uint8_t channel, bool stereo, const std::vector<int16_t> &left,
                     const std::vector<int16_t> &right) {
    RawSpec s = XaSector(file, channel, stereo ? 0x01 : 0x00, 0, 0);
    std::vector<int16_t> frames;
    if (stereo) {
        frames.assign((size_t)XA_STEREO_FRAMES * 2, 0);
        for (size_t i = 0; i < (size_t)XA_STEREO_FRAMES; ++i) {
            frames[2 * i] = i < left.size() ? left[i] : 0;
            frames[2 * i + 1] = i < right.size() ? right[i] : 0;
        }
    } else {
        frames.assign((size_t)XA_MONO_SAMPLES, 0);
        for (size_t i = 0; i < frames.size() && i < left.size(); ++i) frames[i] = left[i];
    }
    for (int g = 0; g < 18; ++g) {
        uint8_t *group = &s.payload[(size_t)g * 128];
        for (int unit = 0; unit < 8; ++unit) {
            if (stereo) {
                // Units 2j (left) and 2j + 1 (right) hold frames j x 28 .. j x 28 + 27 of the group's 112.
                const size_t frame = (size_t)g * 112 + (size_t)(unit / 2) * 28;
                // In group 1, unit 3 starts at frame 140 and entry 281; stride 2 then skips the
                // other channel.
                EncodeUnit(group, unit, &frames[2 * frame + (size_t)(unit & 1)], 2);
            } else {
                EncodeUnit(group, unit, &frames[(size_t)g * 224 + (size_t)unit * 28], 1);
            }
        }
    }
    return s;
}

std::vector<uint8_t> Mode1Track(int32_t sectors, int32_t first_lba) {
    std::vector<uint8_t> out;
    for (int32_t i = 0; i < sectors; ++i) {
        auto s = MakeSector(first_lba + i, 1, RawSpec{});
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

bool WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    // The close is checked too, since buffered data may fail to reach the disk only then.
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// The folder must already exist. The sheet names the .bin without a path, so the two files belong
// side by side.
std::string WriteSingleTrackDisc(const std::string &folder, const std::string &name, const Volume &volume) {
    WriteBytes(folder + "/" + name + ".bin", volume.raw);
    const std::string cue = folder + "/" + name + ".cue";
    const std::string text = "FILE \"" + name + ".bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";
    WriteBytes(cue, Bytes(text));
    return cue;
}

// Pass boot_file without its version: ";1" is added both to the directory name and to the BOOT
// line, which keeps them equal.
std::string WriteGameDisc(const std::string &folder, const std::string &boot_file, const std::string &name) {
    GameOptions o;
    o.boot_file = boot_file + ";1";
    o.system_cnf_text = SystemCnf(boot_file + ";1");
    return WriteSingleTrackDisc(folder, name, BuildVolume(GameRoot(o)));
}

} // namespace kvdisc
