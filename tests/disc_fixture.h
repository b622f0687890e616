// Synthetic disc images for the CD tests: raw 2352-byte Mode 2 sectors with
// sync, BCD header and subheader around a small ISO 9660 volume (primary
// volume descriptor, path tables, directories, files), CD-DA tracks, Mode 1
// tracks and XA audio sectors, written out with their CUE sheets.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace kvdisc {

enum : uint8_t {
    SUB_EOR = 0x01, SUB_VIDEO = 0x02, SUB_AUDIO = 0x04, SUB_DATA = 0x08,
    SUB_FORM2 = 0x20, SUB_REALTIME = 0x40, SUB_EOF = 0x80,
};

// One raw sector before its position is known: subheader and payload (at byte 24).
struct RawSpec {
    uint8_t file = 0, channel = 0, submode = SUB_DATA, coding = 0;
    std::vector<uint8_t> payload; // up to 2328 bytes
};

struct IsoFile {
    std::string name;             // identifier as stored, e.g. "SYSTEM.CNF;1"
    std::vector<uint8_t> data;    // Form 1 contents (2048 bytes a sector)
    std::vector<RawSpec> raw;     // when not empty: these sectors instead of data
    uint32_t size_override = 0;   // recorded size when non-zero (else data size or raw count * 2048)
};

struct IsoDir {
    std::string name; // empty for the root
    std::vector<IsoFile> files;
    std::vector<IsoDir> dirs;
};

struct Volume {
    std::vector<uint8_t> raw;              // whole track, 2352 bytes a sector
    std::map<std::string, int32_t> lba;    // "\\DIR\\NAME;1" -> first sector
    std::map<std::string, int32_t> dir_lba;// "\\DIR" -> directory extent ("" for the root)
    int32_t sectors = 0;
    int32_t path_table_lba = 18;
};

// One raw sector at an absolute position (0 = 00:02:00) with the given mode.
std::vector<uint8_t> MakeSector(int32_t lba, uint8_t mode, const RawSpec &spec);
// Builds the volume as a Mode 2 track starting at absolute sector first_lba.
Volume BuildVolume(const IsoDir &root, int32_t first_lba = 0, int32_t trailing_sectors = 16);
// The bytes of a Form 1 sector's data area of the volume (for checks).
const uint8_t *SectorData(const Volume &v, int32_t lba);

std::vector<uint8_t> Bytes(const std::string &text);
// A boot executable: "PS-X EXE" header with the text size at offset 28, then text.
std::vector<uint8_t> BootExecutable(uint32_t text_size);

struct GameOptions {
    bool system_cnf = true;
    std::string system_cnf_name = "SYSTEM.CNF;1";
    std::string system_cnf_text = "BOOT = cdrom:\\TQES_022.91;1\r\nTCB = 4\r\nEVENT = 16\r\nSTACK = 801FFFF0\r\n";
    std::string boot_file = "TQES_022.91;1";
    uint32_t exe_text_size = 6144;
    std::vector<IsoFile> files; // more files in the root
    std::vector<IsoDir> dirs;   // more folders in the root
};
// A game-like root folder: SYSTEM.CNF, the boot executable, then the extra files.
IsoDir GameRoot(const GameOptions &options);
// A SYSTEM.CNF text whose BOOT line names the boot file.
std::string SystemCnf(const std::string &boot_file);

// Raw CD-DA sectors: 588 stereo frames each, left = base + i, right = -(base + i) (16-bit, wrapping).
std::vector<uint8_t> AudioTrack(int32_t sectors, int16_t base = 0);
// A Mode 1 track of zeroed data sectors.
std::vector<uint8_t> Mode1Track(int32_t sectors, int32_t first_lba = 0);

// An XA audio sector (Form 2, real time): every sound unit with the given
// parameter byte and every nibble = nibble.
RawSpec XaSector(uint8_t file, uint8_t channel, uint8_t coding, uint8_t parameter, uint8_t nibble);
// An XA audio sector of 37,800 Hz 4-bit ADPCM holding a waveform: stereo
// (coding 0x01) takes 2,016 frames of left and right, mono (coding 0x00)
// 4,032 samples of left. Each sound unit is coded without prediction
// (filter 0) at the finest range that holds it, so a decoder gives back
// every sample within half a step of that range.
RawSpec XaWaveSector(uint8_t file, uint8_t channel, bool stereo, const std::vector<int16_t> &left,
                     const std::vector<int16_t> &right = {});
enum : int32_t { XA_STEREO_FRAMES = 2016, XA_MONO_SAMPLES = 4032 };

bool WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes);

// Writes "<name>.bin" and "<name>.cue" (one MODE2/2352 track) into folder; returns the CUE path.
std::string WriteSingleTrackDisc(const std::string &folder, const std::string &name, const Volume &volume);
// The European, Japanese or another release's disc: boot file name as on the disc.
std::string WriteGameDisc(const std::string &folder, const std::string &boot_file, const std::string &name = "game");

} // namespace kvdisc
