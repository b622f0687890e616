// GPU dump writer ("PSXGPUDUMPv1"). Little-endian records: a header word
// (type << 24 | word count) followed by that many words.
#include "nubo/gpudump.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "nubo/gpu_backend.h"
#include "nubo/host_file.h"
#include "nubo/libgpu_backend.h"
#include "nubo/nubo_log.h"
#include "nubo/vram_shadow.h"

// Keeps one global dump file and appends records to it: first a preamble with the display words,
// the whole VRAM and the draw state, then the GP0, upload and GP1 traffic as it passes. The
// recording calls write nothing while the handle is null, yet DumpDisplayCommand still updates its
// stored GP1 words then, because the preamble of a later dump is written from them. Starting over
// a running dump ends that one first.
static FILE *g_dump;
// Indexed by GP1 command; a non-zero start value carries its command in the top byte, so it can be
// written out unchanged.
static uint32_t g_gp1_words[9] = {0, 0, 0, 0x03000001u, 0, 0x05000000u, 0x06C60260u, 0x07040010u, 0x08000000u};

const uint32_t *GetGpuDumpDisplayWords(void) { return g_gp1_words; }

int32_t GpuDumpIsOpen(void) { return g_dump ? 1 : 0; }

static void WriteWords(const uint32_t *words, size_t n)
{
    if (!g_dump || n == 0) return;
    if (fwrite(words, sizeof(uint32_t), n, g_dump) != n) NUBO_LOG_ONCE(NUBO_LOG_WARN, "GPU dump write failed");
}

static void WriteHeader(uint32_t type, uint32_t count)
{
    uint32_t header = (type << 24) | (count & 0xFFFFFFu);
    WriteWords(&header, 1);
}

void WriteTextRecord(uint32_t type, const char *text)
{
    uint32_t words[16];
    // At least one zero byte ends the text: 7 characters take 2 words, 8 take 3.
    size_t len = strnlen(text, 63);
    size_t count = len / 4 + 1;
    memset(words, 0, sizeof(words));
    memcpy(words, text, len);
    WriteHeader(type, (uint32_t)count);
    WriteWords(words, count);
}

void DumpGP0Words(const uint64_t *items, int32_t n)
{
    if (!g_dump || !items) return;
    uint32_t words[64];
    for (int32_t i = 0; i < n;) {
        int32_t k = n - i < 64 ? n - i : 64;
        for (int32_t j = 0; j < k; ++j) words[j] = (uint32_t)items[i + j];
        WriteHeader(0x00, (uint32_t)k);
        WriteWords(words, (size_t)k);
        i += k;
    }
}

void DumpLoadImage(const RECT *rect, const uint16_t *pixels)
{
    if (!g_dump || !rect || !pixels || rect->w <= 0 || rect->h <= 0) return;
    size_t w = (size_t)rect->w, h = (size_t)rect->h;
    // Two pixels per word, rounded up: 3 x 3 pixels take 3 + 5 = 8 words, and calloc leaves the
    // spare half zero.
    size_t count = 3 + (w * h + 1) / 2;
    uint32_t *record = (uint32_t *)calloc(count, sizeof(uint32_t));
    if (!record) {
        NUBO_LOGW("GPU dump write failed");
        return;
    }
    record[0] = 0xA0000000u;
    record[1] = ((uint32_t)(uint16_t)rect->y << 16) | (uint16_t)rect->x;
    record[2] = ((uint32_t)(uint16_t)rect->h << 16) | (uint16_t)rect->w;
    memcpy(record + 3, pixels, w * h * sizeof(uint16_t));
    WriteHeader(0x00, (uint32_t)count);
    WriteWords(record, count);
    free(record);
}

void DumpDisplayCommand(uint32_t word)
{
    uint32_t cmd = (word >> 24) & 0x3F;
    if (cmd == 0) {
        g_gp1_words[3] = 0x03000001u;
        g_gp1_words[8] = 0x08000000u;
        ResetDrawStateWords();
        if (g_dump) {
            WriteHeader(0x01, 1);
            WriteWords(&word, 1);
        }
        return;
    }
    if (cmd > 8) return;
    // Clearing the top two bits makes the stored command agree with the six-bit index.
    g_gp1_words[cmd] = word & 0x3FFFFFFFu;
    if (g_dump && (cmd == 3 || cmd >= 5)) {
        WriteHeader(0x01, 1);
        WriteWords(&word, 1);
    }
}

static void EndDump(void)
{
    static const uint32_t kEnd[2] = {0, 0};
    // Runs while the file is still open, so anything it records lands before the end record.
    GPU_ExeQue();
    WriteHeader(0x02, 2);
    WriteWords(kEnd, 2);
    fclose(g_dump);
    g_dump = nullptr;
}

static uint16_t *ReadWholeVram(void)
{
    uint16_t *vram = (uint16_t *)calloc((size_t)VRAM_WIDTH * VRAM_HEIGHT, sizeof(uint16_t));
    if (!vram) return nullptr;
    GPU_ExeQue();
    RECT all = {0, 0, VRAM_WIDTH, VRAM_HEIGHT};
    Draw_StoreImage(&all, vram);
    return vram;
}

extern "C" int32_t Nubo_GpuDumpStart(const char *path)
{
    if (g_dump) EndDump();
    if (!path) return -1;
    // Read before g_dump is set, so nothing GPU_ExeQue runs here is recorded ahead of the
    // preamble.
    uint16_t *vram = ReadWholeVram();
    if (!vram) return -1;
    g_dump = nubo_fopen(path, "wb");
    if (!g_dump) {
        free(vram);
        return -1;
    }
    static const char kSignature[14] = "PSXGPUDUMPv1";
    if (fwrite(kSignature, 1, sizeof(kSignature), g_dump) != sizeof(kSignature)) NUBO_LOGW("GPU dump write failed");
    uint32_t one = 1;
    WriteHeader(0x06, 1);
    WriteWords(&one, 1);
    WriteTextRecord(0x10, "UNKNOWN");
    WriteTextRecord(0x11, (g_gp1_words[8] & 0x08) ? "PAL" : "NTSC");
    WriteTextRecord(0x12, "Created by NuBo.");
    static const int kDisplayWords[5] = {3, 5, 6, 7, 8};
    for (int i = 0; i < 5; ++i) {
        WriteHeader(0x01, 1);
        WriteWords(&g_gp1_words[kDisplayWords[i]], 1);
    }
    uint32_t mask = 0xE6000000u;
    WriteHeader(0x00, 1);
    WriteWords(&mask, 1);
    // A size word of zero means the full 1024 x 512, since the GPU takes sizes as ((n - 1) & mask)
    // + 1.
    uint32_t upload[3] = {0xA0000000u, 0, 0};
    // One record written in two parts: 3 command words plus 524,288 / 2 = 0x40000 words of pixels.
    WriteHeader(0x00, 0x40003);
    WriteWords(upload, 3);
    WriteWords((const uint32_t *)vram, (size_t)VRAM_WIDTH * VRAM_HEIGHT / 2);
    free(vram);
    const uint32_t *state = GetDrawStateWords();
    for (int i = 1; i <= 6; ++i) {
        WriteHeader(0x00, 1);
        WriteWords(&state[i], 1);
    }
    WriteHeader(0x05, 0);
    return 0;
}

extern "C" int32_t Nubo_GpuDumpStop(const char *snapshot_path)
{
    if (!g_dump) return -1;
    EndDump();
    if (!snapshot_path) return 0;
    uint16_t *vram = ReadWholeVram();
    if (!vram) return -1;
    int32_t result = -1;
    FILE *file = nubo_fopen(snapshot_path, "wb");
    if (file) {
        size_t n = (size_t)VRAM_WIDTH * VRAM_HEIGHT;
        bool ok = fwrite(vram, sizeof(uint16_t), n, file) == n;
        // Buffered data may fail only when flushed, so the result of closing counts too.
        if (fclose(file) != 0) ok = false;
        result = ok ? 0 : -1;
    }
    free(vram);
    return result;
}
