// Replay files: a 128-byte header and a list of named blocks, both under
// CRC-32s. The encoder writes only what the decoder accepts; the decoder
// checks every length against the bytes that remain before it uses it and
// answers every fault with one sentence for the user. Files are read only
// when they are regular files and written through "<path>.<pid>.tmp" and a rename.
#include <SDL3/SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/replay.h"
#include "nubo/host_file.h"
#include "nubo/nubo_log.h"

namespace {

// The header as it lies in the file; every integer little-endian. It is read
// and written byte by byte: the save time and the title are not aligned.
struct ReplayHeader {
    char magic[8];
    uint32_t format;
    uint32_t header_size;
    uint32_t payload_length;
    uint32_t payload_crc;
    uint32_t info[REPLAY_INFO_WORDS];
    uint8_t save_time[8];
    char title[REPLAY_TITLE_SIZE]; // at most 47 characters; the last byte is always 0
    uint32_t byte_order_mark;
    uint32_t reserved;
    uint32_t header_crc; // of the bytes before it
};
static_assert(sizeof(ReplayHeader) == REPLAY_HEADER_SIZE);
static_assert(offsetof(ReplayHeader, format) == 8);
static_assert(offsetof(ReplayHeader, header_size) == 12);
static_assert(offsetof(ReplayHeader, payload_length) == 16);
static_assert(offsetof(ReplayHeader, payload_crc) == 20);
static_assert(offsetof(ReplayHeader, info) == 24);
static_assert(offsetof(ReplayHeader, save_time) == 60);
static_assert(offsetof(ReplayHeader, title) == 68);
static_assert(offsetof(ReplayHeader, byte_order_mark) == 116);
static_assert(offsetof(ReplayHeader, reserved) == 120);
static_assert(offsetof(ReplayHeader, header_crc) == 124);

constexpr char kMagic[8] = {'K', 'V', '7', 'R', 'E', 'P', 'L', 'Y'};
constexpr uint32_t kByteOrderMark = 0x01020304; // bytes 04 03 02 01 in the file
constexpr size_t kTitleChars = REPLAY_TITLE_SIZE - 1;
constexpr size_t kBlockOverhead = 1 + 4;        // name length byte and size word
constexpr size_t kReadFirst = 65536;            // the reader's first buffer
// One byte more than the longest valid file: a longer file fails the length check.
constexpr size_t kReadCap = REPLAY_HEADER_SIZE + REPLAY_MAX_PAYLOAD + 1;

const char kNotReplay[] = "Not a Korvane replay file.";
const char kHeaderChecksum[] = "The replay file is damaged (header checksum).";
const char kFormat[] = "Replay format %u is not supported (this build reads format %d).";
const char kByteOrder[] = "The replay was saved on a machine of another byte order.";
const char kOtherVersion[] = "The replay was saved by a different version of the game.";
const char kLength[] = "The replay file is truncated or has extra data.";
const char kDataChecksum[] = "The replay file is damaged (data checksum).";
const char kBlockList[] = "The replay file has an invalid block list.";
const char kBlockName[] = "The replay file has an invalid block name.";
const char kDuplicate[] = "The replay file has duplicate blocks.";
const char kBlockSize[] = "The replay file has an invalid block size.";
const char kCannotRead[] = "The replay file cannot be read.";
const char kCannotEncode[] = "The replay could not be encoded.";
const char kCannotCreate[] = "The replay file cannot be created.";
const char kCannotWrite[] = "The replay file could not be written.";

// Copies the message into a caller's buffer that exists and has room, cut to it; answers 0.
int Fail(char *message, size_t size, const char *format, ...) {
    if (message && size > 0) {
        va_list args;
        va_start(args, format);
        vsnprintf(message, size, format, args);
        va_end(args);
    }
    return 0;
}

uint32_t Le32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

void PutLe32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

uint32_t HeaderWord(const uint8_t *header, size_t offset) { return Le32(header + offset); }

struct CrcTable {
    uint32_t entry[256];
};

const CrcTable &Crc32Table() {
    static const CrcTable table = [] {
        CrcTable t;
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t.entry[i] = c;
        }
        return t;
    }();
    return table;
}

// Opens a host file for reading only when it is a regular file: a folder,
// pipe, socket or device is refused before it is opened, and the open itself
// never waits (a pipe put in its place meanwhile is refused after it).
int OpenRegularFile(const char *path) {
    if (!path || !path[0]) return -1;
    char *host = nubo_wpath(path);
    if (!host) return -1;
    int fd = -1;
    struct stat st;
    if (stat(host, &st) == 0 && S_ISREG(st.st_mode)) {
        fd = open(host, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            close(fd);
            fd = -1;
        }
    }
    SDL_free(host);
    return fd;
}

// Reads until the buffer is full or the file ends: the bytes read, or -1 on an error.
ptrdiff_t ReadFull(int fd, uint8_t *buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t r = read(fd, buffer + done, size - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        done += (size_t)r;
    }
    return (ptrdiff_t)done;
}

} // namespace

extern "C" uint32_t replay_crc32(const void *data, size_t length, uint32_t previous) {
    if (!data) return previous;
    const uint32_t *table = Crc32Table().entry;
    const uint8_t *p = (const uint8_t *)data;
    uint32_t c = ~previous;
    for (size_t i = 0; i < length; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

extern "C" uint8_t *replay_encode(const ReplayInfo *info, const ReplayBlock *blocks, int32_t count,
                                  size_t *out_length) {
    if (out_length) *out_length = 0;
    if (!info || !out_length || count < 0 || count > REPLAY_MAX_BLOCKS || (count > 0 && !blocks)) return nullptr;

    // Refuse whatever the decoder would refuse. The sum is 64-bit: it cannot
    // wrap past the limit.
    uint64_t payload = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ReplayBlock &b = blocks[i];
        const size_t n = strnlen(b.name, sizeof b.name);
        if (n == 0 || n > REPLAY_MAX_NAME) return nullptr;
        if (b.size > 0 && !b.data) return nullptr;
        for (int32_t j = 0; j < i; ++j)
            if (strcmp(blocks[j].name, b.name) == 0) return nullptr;
        payload += kBlockOverhead + n + b.size;
        if (payload > REPLAY_MAX_PAYLOAD) return nullptr;
    }

    const size_t length = REPLAY_HEADER_SIZE + (size_t)payload;
    uint8_t *out = (uint8_t *)calloc(1, length);
    if (!out) return nullptr;

    uint8_t *p = out + REPLAY_HEADER_SIZE;
    for (int32_t i = 0; i < count; ++i) {
        const ReplayBlock &b = blocks[i];
        const size_t n = strlen(b.name);
        *p++ = (uint8_t)n;
        memcpy(p, b.name, n);
        p += n;
        PutLe32(p, b.size);
        p += 4;
        if (b.size > 0) memcpy(p, b.data, b.size);
        p += b.size;
    }

    memcpy(out + offsetof(ReplayHeader, magic), kMagic, sizeof kMagic);
    PutLe32(out + offsetof(ReplayHeader, format), REPLAY_FORMAT);
    PutLe32(out + offsetof(ReplayHeader, header_size), REPLAY_HEADER_SIZE);
    PutLe32(out + offsetof(ReplayHeader, payload_length), (uint32_t)payload);
    PutLe32(out + offsetof(ReplayHeader, payload_crc), replay_crc32(out + REPLAY_HEADER_SIZE, (size_t)payload, 0));
    for (int w = 0; w < REPLAY_INFO_WORDS; ++w)
        PutLe32(out + offsetof(ReplayHeader, info) + 4 * (size_t)w, info->words[w]);
    for (int i = 0; i < 8; ++i) out[offsetof(ReplayHeader, save_time) + (size_t)i] = (uint8_t)(info->save_time >> (8 * i));
    memcpy(out + offsetof(ReplayHeader, title), info->title, strnlen(info->title, kTitleChars));
    PutLe32(out + offsetof(ReplayHeader, byte_order_mark), kByteOrderMark);
    PutLe32(out + offsetof(ReplayHeader, header_crc), replay_crc32(out, offsetof(ReplayHeader, header_crc), 0));
    *out_length = length;
    return out;
}

extern "C" int replay_check_header(const uint8_t *header, uint32_t expected_stamp, ReplayInfo *info, char *message,
                                   size_t message_size) {
    ReplayInfo scratch;
    if (!info) info = &scratch;
    if (!header) return Fail(message, message_size, kNotReplay);

    if (replay_crc32(header, offsetof(ReplayHeader, header_crc), 0) != HeaderWord(header, offsetof(ReplayHeader, header_crc)))
        return Fail(message, message_size, kHeaderChecksum);
    info->format = HeaderWord(header, offsetof(ReplayHeader, format));
    if (info->format != REPLAY_FORMAT || HeaderWord(header, offsetof(ReplayHeader, header_size)) != REPLAY_HEADER_SIZE)
        return Fail(message, message_size, kFormat, info->format, REPLAY_FORMAT);
    if (HeaderWord(header, offsetof(ReplayHeader, byte_order_mark)) != kByteOrderMark)
        return Fail(message, message_size, kByteOrder);

    for (int w = 0; w < REPLAY_INFO_WORDS; ++w)
        info->words[w] = HeaderWord(header, offsetof(ReplayHeader, info) + 4 * (size_t)w);
    info->save_time = 0;
    for (int i = 0; i < 8; ++i)
        info->save_time |= (uint64_t)header[offsetof(ReplayHeader, save_time) + (size_t)i] << (8 * i);
    memcpy(info->title, header + offsetof(ReplayHeader, title), kTitleChars);
    info->title[kTitleChars] = '\0';

    if (info->words[REPLAY_INFO_STAMP] != expected_stamp) return Fail(message, message_size, kOtherVersion);
    return 1;
}

extern "C" int replay_parse_blocks(const uint8_t *image, size_t length, uint32_t expected_stamp, ReplayImage *replay,
                                   char *message, size_t message_size) {
    if (!replay) return Fail(message, message_size, kNotReplay);
    memset(replay->blocks, 0, sizeof replay->blocks);
    replay->count = 0;

    if (!image || length < REPLAY_HEADER_SIZE || memcmp(image, kMagic, sizeof kMagic) != 0)
        return Fail(message, message_size, kNotReplay);
    if (!replay_check_header(image, expected_stamp, &replay->info, message, message_size)) return 0;
    const uint32_t payload = HeaderWord(image, offsetof(ReplayHeader, payload_length));
    if (payload > REPLAY_MAX_PAYLOAD || payload != length - REPLAY_HEADER_SIZE)
        return Fail(message, message_size, kLength);
    if (replay_crc32(image + REPLAY_HEADER_SIZE, payload, 0) != HeaderWord(image, offsetof(ReplayHeader, payload_crc)))
        return Fail(message, message_size, kDataChecksum);

    // The walk: every position and sum in 64 bits, every length compared with
    // what remains before it is used. A fault leaves the directory empty.
    const char *fault = nullptr;
    uint64_t pos = REPLAY_HEADER_SIZE;
    while (pos < length && !fault) {
        const uint64_t left = length - pos;
        const uint32_t n = image[pos];
        if (replay->count == REPLAY_MAX_BLOCKS || n == 0 || n > REPLAY_MAX_NAME || left - 1 < n + 4) {
            fault = kBlockList;
            break;
        }
        const uint8_t *name = image + pos + 1;
        if (memchr(name, 0, n)) {
            fault = kBlockName;
            break;
        }
        ReplayBlock &b = replay->blocks[replay->count];
        memcpy(b.name, name, n);
        b.name[n] = '\0';
        for (int32_t j = 0; j < replay->count; ++j)
            if (strcmp(replay->blocks[j].name, b.name) == 0) fault = kDuplicate;
        if (fault) break;
        const uint64_t size = Le32(name + n);
        const uint64_t after_size = left - 1 - n - 4;
        if (size > after_size) {
            fault = kBlockSize;
            break;
        }
        b.size = (uint32_t)size;
        b.data = name + n + 4;
        replay->count++;
        pos += kBlockOverhead + n + size;
    }
    if (fault) {
        memset(replay->blocks, 0, sizeof replay->blocks);
        replay->count = 0;
        return Fail(message, message_size, fault);
    }
    return 1;
}

extern "C" const ReplayBlock *replay_find_block(const ReplayImage *replay, const char *name) {
    if (!replay || !name) return nullptr;
    for (int32_t i = 0; i < replay->count && i < REPLAY_MAX_BLOCKS; ++i)
        if (strcmp(replay->blocks[i].name, name) == 0) return &replay->blocks[i];
    return nullptr;
}

extern "C" void replay_free_blocks(ReplayImage *replay) {
    if (!replay) return;
    free(replay->image);
    memset(replay, 0, sizeof *replay);
}

extern "C" int replay_read_file(const char *path, uint32_t expected_stamp, ReplayImage *replay, char *message,
                                size_t message_size) {
    if (!replay) return Fail(message, message_size, kCannotRead);
    memset(replay, 0, sizeof *replay);
    const int fd = OpenRegularFile(path);
    if (fd < 0) return Fail(message, message_size, kCannotRead);

    // A buffer that doubles while the file goes on, up to the cap.
    size_t capacity = kReadFirst, length = 0;
    uint8_t *buffer = (uint8_t *)malloc(capacity);
    bool ok = buffer != nullptr;
    while (ok) {
        if (length == capacity) {
            if (capacity == kReadCap) break;
            const size_t grown = capacity * 2 < kReadCap ? capacity * 2 : kReadCap;
            uint8_t *bigger = (uint8_t *)realloc(buffer, grown);
            if (!bigger) {
                ok = false;
                break;
            }
            buffer = bigger;
            capacity = grown;
        }
        const ptrdiff_t got = ReadFull(fd, buffer + length, capacity - length);
        if (got < 0) ok = false;
        else if (got == 0) break;
        else length += (size_t)got;
    }
    close(fd);
    if (!ok) {
        free(buffer);
        return Fail(message, message_size, kCannotRead);
    }

    if (!replay_parse_blocks(buffer, length, expected_stamp, replay, message, message_size)) {
        free(buffer);
        memset(replay, 0, sizeof *replay);
        return 0;
    }
    replay->image = buffer;
    return 1;
}

extern "C" int replay_read_header(const char *path, uint32_t expected_stamp, ReplayInfo *info, char *message,
                                  size_t message_size) {
    ReplayInfo scratch;
    if (!info) info = &scratch;
    memset(info, 0, sizeof *info);
    const int fd = OpenRegularFile(path);
    if (fd < 0) return Fail(message, message_size, kCannotRead);
    uint8_t header[REPLAY_HEADER_SIZE];
    const ptrdiff_t got = ReadFull(fd, header, sizeof header);
    close(fd);
    if (got < 0) return Fail(message, message_size, kCannotRead);
    if (got < REPLAY_HEADER_SIZE || memcmp(header, kMagic, sizeof kMagic) != 0)
        return Fail(message, message_size, kNotReplay);
    return replay_check_header(header, expected_stamp, info, message, message_size);
}

extern "C" int replay_write_file(const char *path, const ReplayInfo *info, const ReplayBlock *blocks, int32_t count,
                                 char *message, size_t message_size) {
    size_t length = 0;
    uint8_t *bytes = count > REPLAY_MAX_BLOCKS ? nullptr : replay_encode(info, blocks, count, &length);
    if (!bytes) return Fail(message, message_size, kCannotEncode);

    // The target appears, or is replaced, only through the rename of a
    // complete temporary file that is on the disc.
    char *target = path && path[0] ? nubo_wpath(path) : nullptr;
    const size_t target_length = target ? strlen(target) : 0;
    // The temporary name carries the process id: a start-up removes those
    // of processes that are gone (replay_remove_stale_temporary_files).
    const size_t temp_size = target_length + 32;
    char *temp = target ? (char *)malloc(temp_size) : nullptr;
    FILE *f = nullptr;
    int cause = target ? ENOMEM : ENOENT; // the cause of a failure, for the log
    if (temp) {
        snprintf(temp, temp_size, "%s.%ld.tmp", target, (long)getpid());
        f = nubo_fopen(temp, "wx");
        if (!f && errno == EEXIST) { // left behind by an earlier process with the same id
            remove(temp);
            f = nubo_fopen(temp, "wx");
        }
        if (!f) cause = errno;
    }
    if (!f) {
        log_printf("korvane-pc: cannot save the replay %s: %s\n", path ? path : "", strerror(cause));
        free(bytes);
        free(temp);
        SDL_free(target);
        return Fail(message, message_size, kCannotCreate);
    }

    // Each step keeps the cause of its failure (a full disc, a file-size limit).
    bool written = fwrite(bytes, 1, length, f) == length && fflush(f) == 0 && fsync(fileno(f)) == 0;
    if (!written) cause = errno;
    if (fclose(f) != 0 && written) written = false, cause = errno;
    const bool renamed = written && SDL_RenamePath(temp, target);
    if (written && !renamed) {
        log_printf("korvane-pc: cannot save the replay %s: %s\n", path, SDL_GetError());
        written = false;
    } else if (!written) {
        log_printf("korvane-pc: cannot save the replay %s: %s\n", path, strerror(cause));
    }
    if (!written) remove(temp);
    free(bytes);
    free(temp);
    SDL_free(target);
    return written ? 1 : Fail(message, message_size, kCannotWrite);
}
