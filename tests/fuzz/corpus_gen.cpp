// Writes the fuzz targets' seed corpora: small valid inputs made with the
// project's own generators (the disc fixture, the preferences writer) in each
// target's input layout. Usage: fuzz_corpus_gen <folder>; makes
// <folder>/<target>/seed-NN for every target.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "disc_fixture.h"
#include "frontend/prefs.h"
#include "frontend/replay.h"
#include "frontend/replay_record.h"
#include "fuzz_util.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/saves/course_records.h"
#include "game/saves/save_data.h"
#include "mdec_encoder.h"
#include "nubo/cdrom.h"
#include "replay_fixture.h"
#include "seq_builder.h"
#include "vab_builder.h"

namespace {

// Each seed function creates a Target, which makes that target's folder, and serialises its inputs
// field by field through a kvfuzz::Writer, mostly inside a local add lambda, before Target::Add
// writes them as numbered files. main sets g_out first, as the Target constructor reads it, and
// then runs the functions one after another. Field order and width in every lambda must match what
// the fuzz target reads, for nothing in a seed describes its own layout. SaveData and ReplayValues
// go through the game's own records instead of made-up bytes. A failed write or encoding ends the
// program with status 1.
std::string g_out;

struct Target {
    // One target's folder and its running seed number. The result of mkdir is not looked at, so an
    // existing folder is simply used again; a folder that could not be made shows up when the
    // first seed is written.
    std::string dir;
    int count = 0;
    explicit Target(const char *name) : dir(g_out + "/" + name) { mkdir(dir.c_str(), 0777); }
    void Add(const std::vector<uint8_t> &bytes) {
        char name[32];
        // The number is raised before it is used, so names start at seed-01 and depend only on the
        // order of the Add calls: a rerun gives the same input the same name.
        snprintf(name, sizeof name, "/seed-%02d", ++count);
        if (!kvfuzz::WriteFile(dir + name, bytes.data(), bytes.size())) {
            fprintf(stderr, "cannot write %s%s\n", dir.c_str(), name);
            exit(1);
        }
    }
    void Add(const kvfuzz::Writer &w) { Add(w.out); }
};

// ---- CUE sheets ----

struct TrackFile {
    uint32_t sectors;
    uint8_t kind;
    uint32_t word;
};

void Cue() {
    Target t("cue");
    // Layout: the file count, then sectors, kind and fill word for each file, then the sector
    // numbers to pick, then the sheet as the rest of the input. The picks carry no count of their
    // own, so every seed here gives four.
    auto add = [&](std::vector<TrackFile> files, std::vector<int32_t> picks, const std::string &sheet) {
        kvfuzz::Writer w;
        w.u8((uint32_t)files.size());
        for (const TrackFile &f : files) {
            w.u16(f.sectors);
            w.u8(f.kind);
            w.u32(f.word);
        }
        for (int32_t p : picks) w.u32((uint32_t)p);
        w.text(sheet);
        t.Add(w);
    };
    // The file holds sectors 0 to 29, so the last pick, 30, is the first one past the end.
    add({{30, 3, 6144}}, {16, 0, 29, 30}, "FILE \"t0.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n");
    // The two files hold 20 + 12 = 32 sectors; picks 19 and 20 stand on either side of the border
    // between them, and 31 is the last sector.
    add({{20, 3, 2048}, {12, 0, 0x12345678}}, {0, 19, 20, 31},
        "FILE \"t0.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
        "FILE \"t1.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:02\n");
    // Three tracks share one file here, so the index times alone divide it. A CUE time counts 75
    // frames to the second: 00:00:10 is sector 10 and 00:00:30 is sector 30 of the 36.
    add({{36, 2, 0}}, {0, 10, 25, 35},
        "FILE t0.bin BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
        "    INDEX 00 00:00:10\n    INDEX 01 00:00:12\n  TRACK 03 AUDIO\n    INDEX 01 00:00:30\n");
    // Spelling variants in one sheet: a UTF-8 byte order mark, lower-case keywords, numbers
    // without leading zeros, and a file name in capitals.
    add({{8, 4, 1000}, {8, 0, 0}, {8, 1, 4096}}, {0, 8, 16, 23},
        "\xEF\xBB\xBFREM a comment\nCATALOG 0000000000000\nfile \"t0.bin\" binary\n TRACK 1 MODE2/2352\n"
        "  INDEX 1 0:0:0\nFILE \"T1.BIN\" BINARY\n TRACK 02 AUDIO\n  PREGAP 00:02:00\n  INDEX 01 00:00:00\n"
        "FILE \"t2.bin\" BINARY\n TRACK 03 AUDIO\n  INDEX 01 00:00:00\n");
}

// ---- ISO 9660 volumes ----

std::vector<uint8_t> VolumeAreas(const kvdisc::Volume &v) {
    // Returns the volume from sector 16, where ISO 9660 descriptors begin, to its last sector that
    // is not blank. Only trailing blanks go, which keeps the seed small; blank sectors in between
    // stay, so sector n is still at (n - 16) * 2048, for example 18 at byte 4096.
    std::vector<uint8_t> out;
    int32_t last = v.sectors - 1;
    auto blank = [&](int32_t lba) {
        const uint8_t *d = kvdisc::SectorData(v, lba);
        for (int i = 0; i < 2048; ++i)
            if (d[i]) return false;
        return true;
    };
    while (last > 16 && blank(last)) --last;
    for (int32_t lba = 16; lba <= last; ++lba) {
        const uint8_t *d = kvdisc::SectorData(v, lba);
        out.insert(out.end(), d, d + 2048);
    }
    return out;
}

void Iso() {
    Target t("iso");
    // The first byte packs two values: bit 0, and a number in the bits above it. 1 | 5 << 1 is 11,
    // as the shift binds tighter than the or.
    auto add = [&](uint8_t flags, const kvdisc::GameOptions &o) {
        kvfuzz::Writer w;
        w.u8(flags);
        w.bytes(VolumeAreas(kvdisc::BuildVolume(kvdisc::GameRoot(o))));
        t.Add(w);
    };
    kvdisc::GameOptions o;
    o.exe_text_size = 2048;
    add(4 << 1, o);
    kvdisc::GameOptions japanese = o;
    japanese.boot_file = "TQPS_051.84;1";
    // The text names the boot file, so it has to be made again once boot_file has changed; the
    // copied options still hold the old text.
    japanese.system_cnf_text = kvdisc::SystemCnf(japanese.boot_file);
    japanese.dirs.push_back({"DATA", {{"TRACK.DAT;1", kvdisc::Bytes("track")}}, {}});
    add(1 | 5 << 1, japanese);
    kvdisc::GameOptions none = o;
    none.system_cnf = false;
    add(3 << 1, none);
    kvdisc::GameOptions plain = o;
    plain.system_cnf_name = "system.cnf";
    plain.system_cnf_text = "boot=cdrom:TQUS_933.18;1\n";
    add(2 << 1, plain);
}

void BootLine() {
    Target t("boot_line");
    // The size byte is an independent parameter and not the length of the text: the third seed
    // pairs 4 with a line of 24 characters. The text comes last and so needs no length.
    auto add = [&](uint8_t size, const std::string &text) {
        kvfuzz::Writer w;
        w.u8(size);
        w.text(text);
        t.Add(w);
    };
    add(64, kvdisc::SystemCnf("TQES_022.91;1"));
    add(12, "TCB=4\n\tboot\t=\tcdrom0:\\slus_000.00;1 \r\n");
    add(4, "BOOT = cdrom:/A/B/C:NAME");
    add(32, "REM nothing\r\nBOOT=\r\nBOOT = x");
}

// ---- Preferences ----

void Prefs() {
    Target t("prefs");
    const std::string dir = kvfuzz::TempFolder("corpus");
    // Each record goes through prefs_write to a real file and is read back, so the seed is exactly
    // the text the program itself writes. The extra lines are appended afterwards, since
    // prefs_write has no way to produce them.
    auto add = [&](const preferences &record, const std::string &extra) {
        const std::string path = dir + "/korvane.toml";
        if (prefs_write(&record, path.c_str()) != 1) exit(1);
        FILE *f = fopen(path.c_str(), "rb");
        std::vector<uint8_t> bytes;
        int c;
        while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
        fclose(f);
        bytes.insert(bytes.end(), extra.begin(), extra.end());
        t.Add(bytes);
        // The temporary folder must be empty again by the end, or the rmdir below would fail and
        // leave it behind.
        unlink(path.c_str());
    };
    prefs_init_defaults();
    // A copy, so that the changes below leave the defaults as they were for the last seed.
    preferences record = *prefs_defaults();
    add(record, "");
    record.internal_resolution = 4;
    record.fullscreen = 1;
    record.volume = 35;
    record.steering.deadzone = 0.25f;
    record.mode = 2;
    record.port = 5000;
    // Quotes, a backslash and a tab are characters that a TOML basic string has to escape, so this
    // seed carries escape sequences for the parser to undo.
    snprintf(record.address, sizeof record.address, "host \"one\"\\two\t");
    snprintf(record.image, sizeof record.image, "/discs/Korvane (Europe)/disc \xC3\xA9.cue");
    record.keyboard[3] = 40;
    add(record, "");
    add(*prefs_defaults(), "\n# the user's own lines\n[unknown]\nkey = \"value\"\n[video]\nvolume = 300\n");
    rmdir(dir.c_str());
}

// ---- GPU command stream ----

void Gpu() {
    Target t("gpu");
    // Op 0 with bit 4: a GP0 block of 32-bit words.
    auto block32 = [](kvfuzz::Writer &w, std::vector<uint32_t> words) {
        w.u8(0x10);
        // The count is stored less one, so one byte covers 1 to 256 words and an empty block
        // cannot be expressed.
        w.u8((uint32_t)words.size() - 1);
        for (uint32_t x : words) w.u32(x);
    };
    auto block64 = [](kvfuzz::Writer &w, std::vector<uint32_t> words) {
        w.u8(0x00);
        w.u8((uint32_t)words.size() - 1);
        for (uint32_t x : words) w.u32(x);
    };
    auto state = [&](kvfuzz::Writer &w) {
        // Sets the drawing state before any primitive of the seed. The drawing area's lower right
        // corner packs y above x: 239 << 10 | 319 closes an area of 320 by 240, outside which the
        // GPU would clip the shapes.
        block64(w, {0xE1000200u | 8, 0xE2000000u, 0xE3000000u, 0xE4000000u | 239u << 10 | 319u, 0xE5000000u,
                    0xE6000000u});
    };
    {
        kvfuzz::Writer w;
        state(w);
        // A vertex packs y in the upper half and x in the lower: 0x00100080 is x 128, y 16.
        block32(w, {0x20FF0000u, 0x00100010u, 0x00100080u, 0x00800040u});                           // flat triangle
        block32(w, {0x380000FFu, 0x00000000u, 0x0000FF00u, 0x00000040u, 0x00FF0000u, 0x00400000u,
                    0x00FFFFFFu, 0x00400040u});                                                        // shaded quad
        block32(w, {0x64808080u, 0x00200020u, 0x7FC01020u, 0x00100010u});                             // textured sprite
        // The last word, 0x55555555, is the end mark of a polyline. Without it the GPU would take
        // the commands that follow as further vertices.
        block32(w, {0x4800FF00u, 0x00000000u, 0x00200020u, 0x00400000u, 0x55555555u});               // polyline
        block64(w, {0x02102030u, 0x00000000u, 0x00100010u});                                         // fill
        block64(w, {0x80000000u, 0x00000000u, 0x00000100u, 0x00100010u});                           // copy
        w.u8(6);
        t.Add(w);
    }
    {
        kvfuzz::Writer w;
        w.u8(1); w.u32(0x08000001u);               // GP1 display mode
        w.u8(1); w.u32(0x05000000u | 256u << 10);  // display start
        w.u8(2); w.u8(3);                          // four GP0 words one by one
        for (uint32_t x : {0x2800FFFFu, 0x00000000u, 0x00000010u, 0x00100000u}) w.u32(x);
        // 16 by 4 pixels make the 64 halfwords of the loop below; the two must change together, or
        // the reader would take pixels for operations. The download that follows starts at the
        // same place, 640,0, and so reads back pixels sent here.
        w.u8(4); w.u16(640); w.u16(0); w.u16(16); w.u16(4);          // upload
        for (int i = 0; i < 64; ++i) w.u16(0x7C00u + (uint32_t)i);
        w.u8(0x14); w.u16(640); w.u16(0); w.u16(4); w.u16(4);        // download
        w.u8(5); w.u16(0); w.u16(0); w.u16(320); w.u16(240); w.u32(0x404040u); // clear
        t.Add(w);
    }
    {
        // A chain of three packets: draw state, a triangle, a sprite.
        kvfuzz::Writer w;
        w.u8(3);
        // The number of packets and the table size are stored less one, 2 for three and 15 for
        // sixteen, while the item count inside a packet is stored as it is. A link byte of 0x60 +
        // n leads to packet n and 0x00 ends the chain.
        w.u8(2);                                     // three packets
        w.u8(2); w.u8(0x60 + 1);                     // 0: two 64-bit items, next packet 1
        w.u32(0xE1000000u); w.u32(0xE6000000u);
        w.u8(0x80 | 4); w.u8(0x60 + 2);              // 1: four 32-bit words, next packet 2
        for (uint32_t x : {0x2000FF00u, 0x00000000u, 0x00000030u, 0x00300000u}) w.u32(x);
        w.u8(0x80 | 3); w.u8(0x00);                  // 2: three 32-bit words, the end
        for (uint32_t x : {0x7C808080u, 0x00500050u, 0x7FC00000u}) w.u32(x);
        w.u8(0);                                     // walk from packet 0
        w.u8(7); w.u8(15);                           // a cleared table of 16
        t.Add(w);
    }
}

// ---- Card files ----

void CardFiles() {
    Target t("card_files");
    // A file name in the stream: the device, a length byte, then the characters without a
    // terminator, so a name has at most 255. An empty name is valid, as the format operation below
    // shows.
    auto name = [](kvfuzz::Writer &w, int device, const std::string &n) {
        w.u8((uint32_t)device);
        w.u8((uint32_t)n.size());
        w.text(n);
    };
    {
        kvfuzz::Writer w;
        w.u8(0x00); name(w, 0, "BESLES-00000KVSAVE00"); w.u16(0x0200 | 3); // create
        // The length must equal the number of data bytes that follow, here 128, since the next
        // operation begins right after them. The read further down asks for 256, twice what was
        // written.
        w.u8(0x02); w.u16(128); for (int i = 0; i < 128; ++i) w.u8((uint32_t)i);
        w.u8(0x04); w.u32(0); w.u8(0);                                        // seek to 0
        w.u8(0x03); w.u16(256);                                               // read
        w.u8(0x05);
        w.u8(0x06); name(w, 0, "*");                                          // list
        w.u8(0x08); w.u8(20); name(w, 1, "BESLES-00000KVSAVE01");             // map
        w.u8(0x07); name(w, 0, "BESLES-00000KVSAVE00");                       // erase
        t.Add(w);
    }
    {
        kvfuzz::Writer w;
        w.u8(0x10); name(w, 1, "GHOST"); w.u16(0x0200 | 2);
        // The write's length, 8, is exactly that of "ghost!!!".
        w.u8(0x12); w.u16(8); w.text("ghost!!!");
        w.u8(0x00); name(w, 1, "GHOST"); w.u16(1);
        w.u8(0x03); w.u16(8);
        w.u8(0x09); name(w, 1, "");                                           // format
        w.u8(0x0A); name(w, 2, "NOTHING"); w.u16(1);
        t.Add(w);
    }
}

// ---- Serial port ----

void Serial() {
    Target t("serial");
    // A line state is a block of 16 bytes with all but the first two left at zero.
    std::vector<uint8_t> line(16, 0);
    line[0] = 0x07;
    line[1] = 1;
    {
        kvfuzz::Writer w;
        w.u8(6); w.u8(3); w.u8(0);          // 518,400 baud, one-byte chunks
        w.u8(0);                            // connected
        w.u8(3); w.u8(16); w.bytes(line);   // the remote's line state
        w.u8(2); w.u16(8); w.text("ABCDEFGH");
        w.u8(7); w.u16(8); w.u8(16);        // synchronous read of 8
        w.u8(0x18); w.u16(4); w.u8(8); w.text("wxyz"); // asynchronous write
        // The time is in microseconds: 5000 are the five milliseconds.
        w.u8(10); w.u16(5000);              // five milliseconds later
        w.u8(5); w.u8(0); w.u8(0); w.u32(0); // status
        t.Add(w);
    }
    {
        kvfuzz::Writer w;
        w.u8(0);
        // This read asks for four bytes, while the data event after it brings three.
        w.u8(0x17); w.u16(4); w.u8(4);      // asynchronous read of 4
        w.u8(2); w.u16(3); w.text("xyz");
        w.u8(4); w.u8(3); w.text("abc"); w.u8(9); // an unknown event
        w.u8(1);                            // disconnected
        w.u8(10); w.u16(2000);
        t.Add(w);
    }
}

// ---- Link frames ----

void LinkFrames() {
    Target t("link_frames");
    const std::string identity = "Korvane PC fuzz peer";
    // A frame is a type byte, a length byte and the payload, so 255 bytes is the longest payload
    // that can be written; the second seed has one of just that length.
    auto frame = [](kvfuzz::Writer &w, int type, const std::string &payload) {
        w.u8((uint32_t)type);
        w.u8((uint32_t)payload.size());
        w.text(payload);
    };
    std::string line(16, '\0');
    line[0] = 3;
    {
        kvfuzz::Writer w;
        w.u8(1);
        frame(w, 2, line);
        frame(w, 3, "raw bytes");
        frame(w, 5, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
        t.Add(w);
    }
    {
        kvfuzz::Writer w;
        w.u8(2);
        frame(w, 1, std::string("KVLK\x01", 5) + identity);
        frame(w, 4, "12345678");
        frame(w, 3, std::string(255, 'r'));
        t.Add(w);
    }
    {
        kvfuzz::Writer w;
        w.u8(1);
        frame(w, 6, "no thanks\n");
        t.Add(w);
    }
    {
        kvfuzz::Writer w;
        w.u8(0);
        // The same greeting as in the second seed, but with 2 instead of 1 after "KVLK" and
        // another identity.
        frame(w, 1, std::string("KVLK\x02", 5) + "other");
        t.Add(w);
    }
}

// ---- The CD library: file search, streaming ring, XA audio ----

// A stream sector's data area: the 32-byte frame header and 2016 payload bytes.
std::vector<uint8_t> StreamData(uint16_t index, uint16_t count, uint32_t frame) {
    // Fields not set below stay zero. Index and count are stored low byte first; the frame number
    // is copied in the host's byte order, which gives the same layout on a little-endian machine.
    std::vector<uint8_t> d(2048, 0);
    d[0] = 0x60;
    d[1] = 0x01;
    d[4] = (uint8_t)index;
    d[5] = (uint8_t)(index >> 8);
    d[6] = (uint8_t)count;
    d[7] = (uint8_t)(count >> 8);
    memcpy(&d[8], &frame, 4);
    // The fill byte tells which sector it came from: frame 2, index 1 gives 33. That stays
    // distinct within a frame as long as it has no more than 16 sectors.
    for (int i = 32; i < 2048; ++i) d[(size_t)i] = (uint8_t)(frame * 16 + index);
    return d;
}

void Cd() {
    Target t("cd");
    {
        // File search in a game volume with a folder.
        kvdisc::GameOptions o;
        o.exe_text_size = 2048;
        o.dirs.push_back({"MOVIE", {{"INTRO.STR;1", kvdisc::Bytes("movie")}}, {}});
        kvfuzz::Writer w;
        // The first byte chooses the part of the library to run: 0 for the file search, 1 for the
        // streaming ring, 2 for XA audio. What follows is laid out differently for each.
        w.u8(0);
        w.u8(3);
        // Two nested levels of path are covered, a file in a folder and one in the root, and then
        // a folder that is not in the volume.
        for (const std::string p : {"\\MOVIE\\INTRO.STR;1", "\\TQES_022.91;1", "\\NONE\\X;1"}) {
            w.u8((uint32_t)p.size());
            w.text(p);
        }
        w.bytes(VolumeAreas(kvdisc::BuildVolume(kvdisc::GameRoot(o))));
        t.Add(w);
    }
    {
        // Frames of two and three sectors, one out of order, one too big for the ring.
        kvfuzz::Writer w;
        w.u8(1);
        w.u8(8);
        w.u32(1);
        w.u32(5);
        w.u8(0xA0);
        // Each row is index, count and frame number. Frame 2 arrives as 0, 2, 1, and frame 3
        // claims nine sectors but brings only two. Frames 4 and 5 are whole and in order, so the
        // stream goes on after both irregular ones.
        const uint16_t sectors[][3] = {{0, 2, 1}, {1, 2, 1}, {0, 3, 2}, {2, 3, 2}, {1, 3, 2}, {0, 9, 3},
                                       {1, 9, 3}, {0, 2, 4}, {1, 2, 4}, {0, 3, 5}, {1, 3, 5}, {2, 3, 5}};
        for (const auto &s : sectors) {
            w.u8(kvdisc::SUB_DATA | kvdisc::SUB_REALTIME);
            w.bytes(StreamData(s[0], s[1], s[2]));
        }
        t.Add(w);
    }
    auto xa = [&](uint8_t channel, uint8_t coding, uint8_t parameter, uint8_t nibble, int count) {
        kvfuzz::Writer w;
        w.u8(2);
        w.u8(1);
        w.u8(channel);
        w.u8(CdlModeSpeed | CdlModeRT | CdlModeSF);
        for (int i = 0; i < count; ++i) {
            // The subheader in its order on the disc: file, channel, submode, coding. File and
            // channel repeat those given at the start of the seed, because CdlModeSF selects
            // sectors by them and others would be passed over.
            w.u8(1);
            w.u8(channel);
            w.u8(kvdisc::SUB_AUDIO | kvdisc::SUB_FORM2 | kvdisc::SUB_REALTIME | (i == count - 1 ? kvdisc::SUB_EOF : 0));
            w.u8(coding);
            // 18 sound groups of 128 bytes, 16 of parameters and 112 of samples, make 2304; the 20
            // zeros after them fill the 2324 data bytes of a Form 2 sector. The sample nibble
            // stands in both halves of its byte: 7 gives 0x77.
            for (int g = 0; g < 18; ++g) {
                for (int k = 0; k < 16; ++k) w.u8(parameter);
                for (int k = 16; k < 128; ++k) w.u8((uint32_t)(nibble | nibble << 4));
            }
            for (int k = 18 * 128; k < 2324; ++k) w.u8(0);
        }
        t.Add(w);
    };
    xa(1, 0x01, 0x1C, 1, 3); // stereo, 37,800 Hz
    xa(2, 0x00, 0x0C, 7, 2); // mono
    xa(3, 0x05, 0x3C, 3, 2); // stereo at 18,900 Hz
}

// ---- Replay files ----

void Replay() {
    Target t("replay");
    auto add = [&](uint64_t save_time, const char *title, const std::vector<ReplayBlock> &blocks) {
        ReplayInfo info = {};
        // The stamp is computed from the current layout at each run, so the corpus has to be
        // generated again after the layout changes.
        info.words[REPLAY_INFO_STAMP] = replay_layout_hash();
        info.words[REPLAY_INFO_NTSC] = 1;
        info.words[REPLAY_INFO_COURSE] = 2;
        info.words[REPLAY_INFO_CAR] = 0x0305;
        info.words[REPLAY_INFO_CARS] = 6;
        info.words[REPLAY_INFO_RACE_TIME] = 95123;
        info.save_time = save_time;
        snprintf(info.title, sizeof info.title, "%s", title);
        size_t length = 0;
        uint8_t *bytes = replay_encode(&info, blocks.data(), (int32_t)blocks.size(), &length);
        if (!bytes) exit(1);
        // replay_encode hands over a heap buffer, so the bytes are copied into the seed before it
        // is freed.
        t.Add(std::vector<uint8_t>(bytes, bytes + length));
        free(bytes);
    };
    // Static, so that the block lambda can use it without a capture and the pointers it hands out
    // stay valid until the encoding. Blocks all share these bytes, hence no size may exceed 64.
    static uint8_t data[64];
    for (size_t i = 0; i < sizeof data; ++i) data[i] = (uint8_t)(i * 37 + 5);
    auto block = [](const char *name, uint32_t size) {
        ReplayBlock b = {};
        snprintf(b.name, sizeof b.name, "%s", name);
        b.size = size;
        // An empty block carries no pointer at all, as "Vram" does below.
        b.data = size ? data : nullptr;
        return b;
    };
    add(1700000000, "Time Attack, course 3", {});
    // The save time needs more than 32 bits. The title mixes a valid two-byte UTF-8 letter with a
    // lone 0xE9, which is not valid UTF-8.
    add(0x123456789ull, "\xC3\xA9t\xE9", {block("rand", 4), block("ReplayLength", 4), block("Vram", 0)});
    // Every block of a saved replay, each cut to at most 64 bytes.
    std::vector<ReplayBlock> all;
    for (const ReplayBlockRow &r : replay_record_blocks) all.push_back(block(r.name, r.size < 64 ? r.size : 64));
    for (const ReplayBlockRow &r : replay_setup_blocks) all.push_back(block(r.name, r.size < 64 ? r.size : 64));
    for (const ReplayBlockRow &r : replay_state_blocks) all.push_back(block(r.name, r.size < 64 ? r.size : 64));
    add(1700000002, "Grand Prix, course 1 reverse", all);
}

// ---- Movie frames ----

void Mdec() {
    Target t("mdec");
    mdec_test::Image image;
    image.width = 32;
    image.height = 32;
    image.rgb.resize(32 * 32 * 3);
    // A row is 32 * 3 = 96 bytes, so i / 96 is the row number, and each row is shifted by a
    // further 13. Values wrap at 256: byte 96 is 672 + 13 = 685, stored as 173. The picture thus
    // has detail in both directions for the encoder to keep.
    for (size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = (uint8_t)(i * 7 + i / 96 * 13);
    struct Seed {
        uint8_t flags, limit;
        uint16_t capacity, per_read;
        int version, q;
    };
    // Library path with 24-bit output and a wait; raw 15-bit with tables;
    // raw 8-bit with a low output limit; a capacity smaller than the frame.
    const Seed seeds[] = {{0x85, 0, 4096, 2880, 2, 4}, {0x58, 0, 4096, 128, 3, 8},
                          {0x28, 5, 4096, 16, 3, 2}, {0x05, 0, 60, 192, 2, 1}};
    for (const Seed &s : seeds) {
        // The same q and version go to both steps, so that the coded blocks agree with the frame
        // built around them.
        const mdec_test::Frame f = mdec_test::EncodeBlocks(mdec_test::EncodeImage(image, s.q, s.version), s.version, s.q, 2);
        kvfuzz::Writer w;
        w.u8(s.flags);
        w.u8(s.limit);
        w.u16(s.capacity);
        w.u16(s.per_read);
        w.bytes(f.bytes);
        t.Add(w);
    }
}

// ---- Sound banks ----

void Vab() {
    Target t("vab");
    auto add = [&](const kvvab::Bank &b, uint8_t note, int8_t fine, uint8_t flags, uint32_t address) {
        const std::vector<uint8_t> header = kvvab::Header(b);
        kvfuzz::Writer w;
        w.u8(note);
        // The signed fine tuning travels as its two's complement byte: -90 is written as 166.
        w.u8((uint8_t)fine);
        w.u8(flags);
        // The header's length goes ahead so that the reader can tell where it ends; the body is
        // simply the rest of the input.
        w.u16((uint32_t)header.size());
        w.u32(address);
        w.bytes(header);
        w.bytes(kvvab::Body(b));
        t.Add(w);
    };
    // Three programs (one empty), tones with key ranges, priorities, pans,
    // reverb and noise, two waveforms; version 5.
    kvvab::Bank b;
    b.waveforms = {kvvab::LoopingWave(2, 3), kvvab::LoopingWave(1, -5)};
    b.pre_size = 2;
    b.programs.resize(3);
    // low and high divide the keyboard between notes 59 and 60, so of the notes used below 40
    // falls to low, and 60, 66 and 72 to high. The tones are copied into the programs, so they
    // must be filled in before that.
    kvvab::Tone low, high, noise;
    low.high = 59;
    low.priority = 3;
    low.pan = 20;
    high.low = 60;
    high.waveform = 2;
    high.mode = 4;
    // The bank has two waveforms, so number 255 refers to none of them.
    noise.waveform = 255;
    noise.fine = 100;
    b.programs[0].tones = {low, high};
    b.programs[2].tones = {noise, low};
    b.programs[2].pan = 100;
    add(b, 60, 0, 0, 0x2000);
    add(b, 72, -90, 7, 0x7F000);
    // Version 4: 64 program entries, 4-byte size units.
    kvvab::Bank old = b;
    old.version = 4;
    add(old, 40, 30, 2, 0x1010);
    // A program that claims 40 tones.
    kvvab::Bank wide = b;
    wide.programs[0].tones.resize(16);
    // The count contradicts the sixteen tones actually present, so a reader that trusts it would
    // go past the program's own entries.
    wide.programs[0].tone_count = 40;
    add(wide, 66, 5, 1, 0x4000);
}

// ---- SEQ music ----

void SeqMusic() {
    Target t("seq");
    auto add = [&](uint8_t flags, const kvseq::Seq &s) {
        kvfuzz::Writer w;
        w.u8(flags);
        w.bytes(s.bytes);
        t.Add(w);
    };
    // Notes under running status, controllers, a tempo change, a bend and a marker loop.
    add(0, kvseq::Seq(480, 500000, 10)
               .Marker(0, 1, 0)
               .Note(0, 60, 100, 0)
               .Running(64, 90, 240)
               .Control(0, 7, 100, 0)
               .Control(0, 10, 30, 120)
               .LoopStart(0, 3)
               .Note(0, 35, 80, 60)
               .Note(0, 35, 0, 0)
               .LoopEnd(0, 30)
               .Tempo(400000, 0)
               .Bend(0, 100, 120)
               .Note(0, 64, 0, 0)
               .Control(0, 64, 100, 0)
               .Program(1, 2, 0)
               .Note(1, 70, 127, 480)
               .End());
    // RPN bend ranges and the NRPN tone and reverb attributes.
    kvseq::Seq edits(96, 600000, 0);
    // An RPN or NRPN event only selects a parameter; the data entry after it sets the value, so
    // the pairs must stay together. Each call appends to edits itself.
    edits.Rpn(0, 0, 0).DataEntry(0, 7, 0);
    // Attributes 0 to 19 are each set once while the number before them cycles through 0, 1 and 2:
    // index 7 selects 1, 7 and sets 47.
    for (int index = 0; index < 20; index++) edits.Nrpn(0, index % 3, index).DataEntry(0, 40 + index, 10);
    edits.Control(0, 11, 90, 0).Control(0, 91, 60, 0).Control(0, 121, 0, 0).Note(0, 61, 100, 50).End();
    add(5, edits);
    // An endless loop that waits, paused and resumed on the way.
    add(2, kvseq::Seq(480, 500000, 0).LoopStart(0, 127).Note(0, 60, 100, 30).Note(0, 60, 0, 30).LoopEnd(0, 0).End());
    // The slow mode, and the mixer running between ticks.
    add(9, kvseq::Seq(1, 1000000, 1).Note(0, 50, 100, 1).Note(0, 50, 0, 1).End());
}

} // namespace

// ---- The save data: the game's own images of its records ----

void SaveData() {
    Target t("save_data");
    // Every record the game file keeps, with values in their ranges.
    memset(&player_entry, 0, sizeof player_entry);
    snprintf(player_entry.name, sizeof player_entry.name, "ALDER");
    player_entry.courses_reached = 5;
    memset(&game_options, 0, sizeof game_options);
    for (int p = 0; p < 2; ++p) {
        game_options.pad[p].layout = (int16_t)(3 + p);
        game_options.twirlon[p].play = 2;
        game_options.twirlon[p].layout = 5;
        game_options.dialon[p][0] = 3;
        game_options.dialon[p][1] = 4;
        game_options.dialon[p][2] = 2;
        game_options.dialon[p][3] = 6;
    }
    game_options.music_volume = 12;
    game_options.effect_volume = 16;
    game_options.mono = 1;
    game_options.language = 3;
    // Ordinary car codes stand beside the ends 0 and 639, an entry of -1 and the bonus car. Each
    // of the nine also gets its own second value, so entries that change places can be told apart.
    const int16_t codes[CAR_LIST_ENTRIES] = {39, 79, 0, 639, 200, -1, 359, 12, GARAGE_BONUS_CAR};
    for (int i = 0; i < CAR_LIST_ENTRIES; ++i) garage_list[i] = {codes[i], (uint8_t)i, (uint8_t)(i % 3)};
    for (int i = 0; i < 3; ++i) {
        SelectionRecord &r = progress_slots[i];
        memset(&r, 0, sizeof r);
        // The first two slots get levels 1 and 4 and the third is marked empty, though its other
        // fields are filled like theirs. Places run from 0 to 8; the remainder matters only for
        // the last place of the third slot, where 2 + 7 becomes 0.
        r.level = (int8_t)(i == 2 ? SELECTION_EMPTY : 3 * i + 1);
        for (int k = 0; k < 8; ++k) r.places[k] = (uint8_t)((i + k) % 9);
        r.series = (uint8_t)i;
        r.opponent_band = (uint8_t)i;
        r.level_class = (uint8_t)i;
    }
    // Each time names its own position: course 2, split 1 gives 20101.
    for (int c = 0; c < COURSE_CHOICES; ++c)
        for (int k = 0; k < COURSE_SPLITS; ++k) reference_split_rows[c][k] = 10000 * c + 100 * k + 1;
    for (int i = 0; i < RECORD_TABLE_ENTRIES; ++i) {
        total_record_table[i] = {};
        snprintf(total_record_table[i].name, sizeof total_record_table[i].name, "T%d", i);
        total_record_table[i].car_code = (int16_t)(i * 8);
        total_record_table[i].time = 200000 + i;
        lap_record_table[i] = {};
        snprintf(lap_record_table[i].name, sizeof lap_record_table[i].name, "LAP%d", i);
        lap_record_table[i].car_code = (int16_t)(639 - i);
        lap_record_table[i].time = 60000 + i;
    }
    // The sizes follow the TIM picture format, where a block's length includes its 12-byte header
    // and widths count 16-bit units: 12 + 16 * 1 * 2 = 44 for the colours and 12 + 16 * 64 * 2 =
    // 2060 for the pixels. Changing a width or height means changing its length too.
    for (EmblemRecord *e : {&CustomEmblemBuffers[0], &mark_pictures[0], &mark_pictures[1]}) {
        memset(e, 0, sizeof *e);
        e->id = 0x10;
        e->flags = 8;
        e->clut_bytes = 44;
        e->clut_width = 16;
        e->clut_height = 1;
        e->pixel_bytes = 2060;
        e->width = 16;
        e->height = 64;
        for (size_t i = 0; i < sizeof e->pixels; ++i) e->pixels[i] = (uint8_t)(i * 13);
    }
    mark_value = 7;
    // The fuzz target's kinds: 0 the start-up load, 3 another player's, 5 a
    // mark value, 6 a mark file, 7 the grand-prix records alone.
    auto add = [&](uint8_t kind, uint8_t flags, int32_t save_kind) {
        // Bit 0 of the flags is the region, and it is set before build_save_data runs so that the
        // image is built for the region the seed announces.
        region_id = flags & 1;
        // Cleared for each seed, so that bytes build_save_data does not write are zero and not
        // left over from the image before.
        memset(card_work_buffer, 0, sizeof card_work_buffer);
        build_save_data(save_kind);
        kvfuzz::Writer w;
        w.u8(kind);
        w.u8(flags);
        w.bytes(card_work_buffer, SAVE_BLOCK_BYTES);
        t.Add(w);
    };
    add(0, 0, SAVE_KIND_MENU);
    add(0, 1, SAVE_KIND_MENU);
    add(3, 0x20 | 0x40, SAVE_KIND_MENU);
    add(6, 0x04, SAVE_KIND_MARK_FILE);
    add(5, 0x08, SAVE_KIND_MARK_FILE);
    add(7, 0, SAVE_KIND_MENU);
    // The last seeds have already left it at 0; setting it here keeps later functions independent
    // of which seed comes last.
    region_id = 0;
}

// ---- Replay values: a whole valid replay as the program writes it ----

void ReplayValues() {
    Target t("replay_values");
    static ReplayRecord record;
    auto add = [&](uint8_t run, uint8_t segments) {
        record.info.words[REPLAY_INFO_STAMP] = replay_layout_hash();
        // The list below only points into these blocks, so they have to live until replay_encode
        // has returned.
        const std::vector<kvreplay::FileBlock> blocks = kvreplay::BlocksOf(record);
        std::vector<ReplayBlock> list(blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i) {
            snprintf(list[i].name, sizeof list[i].name, "%s", blocks[i].name.c_str());
            list[i].size = (uint32_t)blocks[i].data.size();
            list[i].data = blocks[i].data.data();
        }
        size_t length = 0;
        uint8_t *bytes = replay_encode(&record.info, list.data(), (int32_t)list.size(), &length);
        if (!bytes) exit(1);
        kvfuzz::Writer w;
        w.u8(run);
        w.u8(segments);
        w.bytes(bytes, length);
        free(bytes);
        t.Add(w);
    };
    // Fills the shared record before the first add. The second seed is the same record with one
    // word changed, so the order of these steps matters.
    kvreplay::MakeValidRecord(record);
    add(2 << 1, 40);
    // The same race at NTSC timing with one car and its track objects.
    record.info.words[REPLAY_INFO_NTSC] = 1;
    add(1 | 1 << 1, 200);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // Must come before the first seed function, whose Target builds its folder path from it.
    g_out = argv[1];
    // Makes only the last folder of the path; its parent has to exist, or the first seed cannot be
    // written and the program ends there.
    mkdir(g_out.c_str(), 0777);
    Cue();
    Iso();
    BootLine();
    Prefs();
    Gpu();
    CardFiles();
    Serial();
    LinkFrames();
    Cd();
    Replay();
    Mdec();
    Vab();
    SeqMusic();
    SaveData();
    ReplayValues();
    return 0;
}
