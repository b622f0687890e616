// CD audio: the pull of CD-DA and real-time XA audio for the mixer.
#include "nubo/cdaudio.h"

#include <string.h>

#include "nubo/cdimage.h"
#include "nubo/cdrom.h"
#include "platform/sdl3_audio.h"

namespace {

// The CD-DA chunk: 8 raw sectors read from the open track file.
struct CdAudioChunk {
    uint8_t bytes[8 * CD_RAW_SECTOR_SIZE];
    int32_t frames;
    int32_t next;
};

struct XaDecoder {
    int16_t frames[4032 * 2];
    int32_t frame_count;
    int32_t next;
    bool filled_once;
    int32_t s1[2], s2[2];          // ADPCM history (left, right)
    int16_t history[2][4];         // resampler history, oldest first
    uint32_t phase;                // 16.16
    bool search_failed;
    int32_t silent_owed;
};

struct CdMix {
    uint8_t ll = 0x80, lr = 0, rl = 0, rr = 0x80;
    bool identity = true;
};

CdAudioChunk g_chunk;
XaDecoder g_xa;
CdMix g_mix;

// A sector passes the filter when it is a real-time audio sector and, with the
// filter on, of the filter's file and channel.
bool PassesFilter(const CdDriveState *cd, const uint8_t *raw) {
    if ((raw[18] & 0x44) != 0x44) return false;
    if (cd->mode & CdlModeSF) return raw[16] == cd->filter_file && raw[17] == cd->filter_channel;
    return true;
}

int ReadAudioSector(int32_t sector, uint8_t *raw) {
    CdSectorSource source = Nubo_CdGetSectorSource();
    if (source) {
        CdSectorRequest request = {sector, CD_RAW_SECTOR_SIZE, raw};
        return source(&request) == CD_RAW_SECTOR_SIZE ? 0 : -1;
    }
    Nubo_AudioLock();
    const int r = read_sector_unlocked(sector, raw);
    Nubo_AudioUnlock();
    return r;
}

} // namespace

extern "C" int32_t find_xa_sector(int32_t sector) {
    const CdDriveState *cd = cd_drive_state();
    static uint8_t raw[CD_RAW_SECTOR_SIZE];
    for (int32_t i = 0; i < 64; ++i) {
        if (ReadAudioSector(sector + i, raw) != 0) return 0;
        if (PassesFilter(cd, raw)) return i;
    }
    return 0;
}

extern "C" void cd_audio_reset_chunk(void) {
    Nubo_AudioLock();
    g_chunk.frames = 0;
    g_chunk.next = 0;
    Nubo_AudioUnlock();
}

extern "C" void cd_xa_reset(void) {
    Nubo_AudioLock();
    memset(&g_xa, 0, sizeof g_xa);
    Nubo_AudioUnlock();
}

extern "C" void cd_audio_set_mix(uint8_t ll, uint8_t lr, uint8_t rl, uint8_t rr) {
    Nubo_AudioLock();
    g_mix.ll = ll;
    g_mix.lr = lr;
    g_mix.rl = rl;
    g_mix.rr = rr;
    g_mix.identity = ll == 0x80 && lr == 0 && rl == 0 && rr == 0x80;
    Nubo_AudioUnlock();
}
