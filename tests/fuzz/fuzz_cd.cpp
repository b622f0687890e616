// The SDK CD library on sectors from the fuzzer, served by the drive's sector
// source in the audio-clocked mode with the drive's instant timing (its
// waits take no emulated time, so no second of sound is mixed per input):
//   0: the ISO 9660 walk of CdSearchFile (volume descriptor, path table and
//      directories from sector 16 on) with paths from the fuzzer;
//   1: the movie streaming ring (frame headers and payloads from the fuzzer,
//      any ring size and frame range);
//   2: XA audio sectors (subheaders and sound groups from the fuzzer, any
//      channel filter) decoded through the CD audio pull.
//
// Input: u8 kind (mod 3), then per kind: see Search, Stream and Xa.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "disc_fixture.h"
#include "fuzz_util.h"
#include "nubo/cdaudio.h"
#include "nubo/cdimage.h"
#include "nubo/cdrom.h"
#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "sdk/libcd.h"

namespace {

std::vector<uint8_t> g_raw; // the disc, 2352 bytes a sector
int32_t g_sectors;

bool g_blank_beyond; // sectors past the given ones read as blank data sectors

int Source(CdSectorRequest *r) {
    if (r->sector >= 0 && r->sector < g_sectors) {
        memcpy(r->buffer, g_raw.data() + (size_t)r->sector * CD_RAW_SECTOR_SIZE, CD_RAW_SECTOR_SIZE);
        return CD_RAW_SECTOR_SIZE;
    }
    if (!g_blank_beyond || r->sector < 0) return -1;
    kvdisc::RawSpec blank;
    blank.payload.assign(CD_DATA_SECTOR_SIZE, 0);
    const std::vector<uint8_t> s = kvdisc::MakeSector(r->sector, 2, blank);
    memcpy(r->buffer, s.data(), CD_RAW_SECTOR_SIZE);
    return CD_RAW_SECTOR_SIZE;
}

void Put(int32_t lba, uint8_t mode, const kvdisc::RawSpec &spec) {
    const std::vector<uint8_t> s = kvdisc::MakeSector(lba, mode, spec);
    g_raw.insert(g_raw.end(), s.begin(), s.end());
    g_sectors = lba + 1;
}

void Blank(int32_t until) {
    kvdisc::RawSpec blank;
    blank.payload.assign(CD_DATA_SECTOR_SIZE, 0);
    for (int32_t lba = g_sectors; lba < until; ++lba) Put(lba, 2, blank);
}

// u8 path count (0..3), each u8 length and text; then 2048-byte data areas
// for sectors 16, 17, ...
void Search(kvfuzz::Reader &in) {
    std::vector<std::string> paths = {"\\SYSTEM.CNF;1"};
    for (int n = in.u8() % 4; n > 0; --n) paths.push_back(in.text(in.u8() % 64));
    Blank(16);
    for (int32_t lba = 16; !in.empty() && lba < 16 + 48; ++lba) {
        kvdisc::RawSpec spec;
        spec.payload = in.bytes(CD_DATA_SECTOR_SIZE);
        spec.payload.resize(CD_DATA_SECTOR_SIZE);
        Put(lba, 2, spec);
    }
    // Directories at any extent can be read: a read that fails spends its
    // restarts' emulated seconds, polled, before it gives up, which would
    // slow the search down to a few inputs a second.
    g_blank_beyond = true;
    Nubo_KernelLock();
    cd_drive_state()->media_counter++; // a new volume: read it again
    Nubo_KernelUnlock();
    for (const std::string &p : paths) {
        CdlFILE file;
        memset(&file, 0x7F, sizeof file);
        if (CdSearchFile(&file, p.c_str()) && !memchr(file.name, 0, sizeof file.name)) abort();
    }
    g_blank_beyond = false;
}

// u8 slots (0..17), u32 first frame, u32 last frame, u8 read mode bits; then
// per sector u8 submode and a 2048-byte data area (frame header first).
void Stream(kvfuzz::Reader &in) {
    static uint32_t ring[(17 * 32 + 17 * 2016) / 4];
    const uint32_t slots = in.u8() % 18;
    const uint32_t first = in.u32() % 8, last = in.u32() % 12;
    const uint8_t mode_bits = in.u8();
    Blank(16);
    for (int32_t lba = 16; !in.empty() && lba < 16 + 32; ++lba) {
        kvdisc::RawSpec spec;
        spec.submode = in.u8();
        spec.payload = in.bytes(CD_DATA_SECTOR_SIZE);
        spec.payload.resize(CD_DATA_SECTOR_SIZE);
        Put(lba, 2, spec);
    }
    StSetRing(ring, slots);
    StSetStream(mode_bits & 1, first, last, nullptr, nullptr);
    CdlLOC pos;
    CdIntToPos(16, &pos);
    CdControl(CdlSetloc, (const uint8_t *)&pos, nullptr);
    CdRead2(0x100 | (mode_bits & 0xA0));
    // Each poll lets the (instant) drive deliver what it has read.
    uint32_t *body = nullptr, *header = nullptr;
    for (int i = 0; i < 120; ++i) {
        if (StGetNext(&body, &header) == 0) {
            // The game reads the frame and gives the slots back.
            volatile uint32_t sum = 0;
            for (int k = 0; k < 2016 / 4; ++k) sum = sum + body[k];
            for (int k = 0; k < 8; ++k) sum = sum + header[k];
            if (StFreeRing(body) != 0) abort();
        }
    }
    CdlLOC back;
    StGetBackloc(&back);
    StUnSetRing();
    CdControlB(CdlPause, nullptr, nullptr);
}

// u8 filter file, u8 filter channel, u8 mode; then per sector u8 file,
// channel, submode, coding and 2324 bytes of sound groups.
void Xa(kvfuzz::Reader &in) {
    const uint8_t filter[2] = {in.u8(), in.u8()};
    const uint8_t mode = (uint8_t)(in.u8() | CdlModeRT);
    Blank(16);
    for (int32_t lba = 16; !in.empty() && lba < 16 + 8; ++lba) {
        kvdisc::RawSpec spec;
        spec.file = in.u8();
        spec.channel = in.u8();
        spec.submode = in.u8();
        spec.coding = in.u8();
        spec.payload = in.bytes(2324);
        spec.payload.resize(2324);
        Put(lba, 2, spec);
    }
    CdControlB(CdlSetfilter, filter, nullptr);
    CdControlB(CdlSetmode, &mode, nullptr);
    CdlLOC pos;
    CdIntToPos(16, &pos);
    CdControl(CdlReadN, (const uint8_t *)&pos, nullptr);
    static int16_t out[4096 * 2];
    for (int i = 0; i < 8; ++i) {
        Nubo_AudioLock();
        const int32_t got = nubo_cd_read_audio(out, 4096);
        Nubo_AudioUnlock();
        if (got < 0 || got > 4096) abort();
        if (got == 0) break;
    }
    Nubo_KernelPoll();
    CdControlB(CdlPause, nullptr, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kvfuzz::QuietLog();
    setenv("NUBO_AUDIO_CLOCK", "video", 1);
    if (Nubo_IsVideoClock() != 1) abort();
    // The drive's disc (for its track table); sectors come from the source.
    const std::string dir = kvfuzz::TempFolder("cd");
    const kvdisc::Volume v = kvdisc::BuildVolume(kvdisc::GameRoot(kvdisc::GameOptions()), 0, 64);
    if (Nubo_CdOpenImage(kvdisc::WriteSingleTrackDisc(dir, "disc", v).c_str()) != 0) abort();
    Nubo_CdSetSectorSource(Source);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 48 * 2100) return -1;
    kvfuzz::Reader in(data, size);
    g_raw.clear();
    g_sectors = 0;
    cd_power_on();
    cd_set_instant(1);
    if (CdInit() != 1) abort();
    switch (in.u8() % 3) {
    case 0: Search(in); break;
    case 1: Stream(in); break;
    default: Xa(in); break;
    }
    return 0;
}
