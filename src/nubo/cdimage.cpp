// The disc image: CUE sheet parsing, the track table, raw sector reads and
// CD position conversions.
//
// A sheet is taken whole or not at all: a sheet with a fault that would make
// the disc read wrong data (a track file that is missing or not a regular
// file, a name or line too long for its buffer, an INDEX time out of range,
// a track without INDEX 01, tracks out of order, a data track of another
// format than MODE2/2352) is refused with a message naming the line, and the
// drive keeps no tracks. The sheet is read whole first; a file larger than
// any CUE sheet is not one. Text from the sheet reaches the log with its
// control and non-UTF-8 bytes escaped, and why the last image could not be
// used is kept for the front end (Nubo_CdImageFailure).
#include "nubo/cdimage.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "nubo/cdrom.h"
#include "nubo/host_audio.h"
#include "nubo/host_file.h"
#include "nubo/nubo_log.h"

// The parser's helpers log under the parser's name.
#define CUE_LOGW(...) Nubo_Log(NUBO_LOG_WARN, __FILE__, __LINE__, "parse_cue_file", __VA_ARGS__)
#define CUE_LOGE(...) Nubo_Log(NUBO_LOG_ERROR, __FILE__, __LINE__, "parse_cue_file", __VA_ARGS__)

static CueImage g_image = {{}, {}, 0, 0, nullptr, -1};
static CdSectorSource g_source;
static char g_failure[768]; // why the last parse or image read failed; "" when it did not
static int g_failure_cause;  // its CD_IMAGE_FAULT_ kind

enum {
    kCueSheetMax = 256 * 1024,  // far above any real sheet (99 tracks take a few KiB)
    kUnrecognisedShown = 20,    // "CUE line not recognized" lines logged per parse
    kForeignLinesMax = 3,       // lines that are no CUE command before the first FILE: not a CUE sheet
    kShownText = 512,           // a line or name from the sheet as the log shows it
};

// Text from the sheet (a line, a name) as the log may show it.
struct Shown {
    char text[kShownText];
    explicit Shown(const char *raw) { Nubo_LogPrintable(raw, text, sizeof text); }
};

// Keeps the reason why the last image could not be used.
static void SetFailure(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void SetFailure(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vsnprintf(g_failure, sizeof g_failure, format, ap);
    va_end(ap);
    g_failure_cause = CD_IMAGE_FAULT_OTHER;
}

extern "C" const char *Nubo_CdImageFailure(void) { return g_failure; }
extern "C" int Nubo_CdImageFailureCause(void) { return g_failure[0] ? g_failure_cause : CD_IMAGE_FAULT_NONE; }

extern "C" CueImage *cdimage_state(void) { return &g_image; }

// ---------------------------------------------------------------------------
// Positions

static int ToBcd(int v) { return (v / 10) * 16 + v % 10; }
static int FromBcd(int b) { return (b >> 4) * 10 + (b & 15); }

extern "C" CdlLOC *CdIntToPos(int i, CdlLOC *p) {
    // Wide, so that any sector number (a disc's directory records hold 31-bit
    // extents) converts without overflow.
    const int64_t pos = (int64_t)i + 150;
    p->minute = (uint8_t)ToBcd((int)(pos / 4500));
    p->second = (uint8_t)ToBcd((int)((pos / 75) % 60));
    p->sector = (uint8_t)ToBcd((int)(pos % 75));
    return p;
}

extern "C" int CdPosToInt(const CdlLOC *p) {
    return (FromBcd(p->minute) * 60 + FromBcd(p->second)) * 75 + FromBcd(p->sector) - 150;
}

// ---------------------------------------------------------------------------
// Host files

extern "C" int64_t get_file_size_in_sectors(const char *path) {
    FILE *f = nubo_fopen(path, "rb");
    if (!f) {
        NUBO_LOGW("Failed to open file for size calculation: %s", Shown(path).text);
        return 0;
    }
    int64_t bytes = -1;
    if (nubo_fseek(f, 0, SEEK_END) == 0) bytes = nubo_ftell(f);
    fclose(f);
    if (bytes < 0) {
        NUBO_LOGW("Failed to get file size: %s", Shown(path).text);
        return 0;
    }
    return (bytes + CD_RAW_SECTOR_SIZE - 1) / CD_RAW_SECTOR_SIZE;
}

static void CloseImageFile(CueImage *image) {
    if (image->file) fclose(image->file);
    image->file = nullptr;
    image->file_entry = -1;
}

// ---------------------------------------------------------------------------
// Parsing

namespace {

struct ParseState {
    const char *sheet;
    int line_number;
    CueImage *out;
    char file_path[CUE_PATH_SIZE]; // resolved path of the current FILE ("" before the first)
    bool have_file;
    int64_t running_offset;        // sectors of all FILEs before the current one
    int current;                   // entry index of the current track, -1 none
    bool current_ignored;          // the last TRACK line was refused and skipped
    bool current_has_index1;
    int last_number;               // highest track number accepted so far
    int last_entry;                // entry of the last accepted track, -1 none
    int unrecognised;              // lines not recognised so far
    int foreign;                   // lines before the first FILE that are no CUE command
};

} // namespace

static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Whether a trimmed line is empty or starts with one of the CUE sheet's
// commands (in any case), whether or not this reader uses it.
static bool IsCueCommand(const char *s) {
    static const char *const kCommands[] = {"REM",   "CATALOG", "CDTEXTFILE", "FILE",    "FLAGS",   "INDEX", "ISRC",
                                            "PERFORMER", "POSTGAP", "PREGAP", "SONGWRITER", "TITLE", "TRACK"};
    if (!*s) return true;
    size_t n = 0;
    while (s[n] && !IsSpace(s[n])) ++n;
    for (const char *command : kCommands)
        if (strlen(command) == n && strncasecmp(s, command, n) == 0) return true;
    return false;
}

// An error that makes the sheet unusable: kept as the reason, and logged.
#define CueFail(...)                       \
    do {                                   \
        SetFailure(__VA_ARGS__);           \
        CUE_LOGE("%s", g_failure);         \
    } while (0)

// Strict decimal field of an INDEX time: digits only, value within 0..max.
static bool ParseTimeField(const char *&s, char stop, int max, int *value) {
    if (*s < '0' || *s > '9') return false;
    long v = 0;
    while (*s >= '0' && *s <= '9') {
        v = v * 10 + (*s - '0');
        if (v > max) return false;
        ++s;
    }
    if (*s != stop) return false;
    if (stop) ++s;
    *value = (int)v;
    return true;
}

// Looks for a case-insensitive match of the file part of path in its folder.
// On success the spelling found replaces path's file part.
static bool FindCaseInsensitive(char *path, size_t size) {
    char *slash = strrchr(path, '/');
    char folder[CUE_PATH_SIZE];
    const char *base;
    if (slash) {
        const size_t n = (size_t)(slash - path) + 1;
        memcpy(folder, path, n);
        folder[n] = 0;
        base = slash + 1;
    } else {
        snprintf(folder, sizeof folder, "./");
        base = path;
    }
    if (!*base) return false;
    DIR *dir = opendir(folder);
    if (!dir) return false;
    char best[CUE_PATH_SIZE] = "";
    while (struct dirent *e = readdir(dir)) {
        if (strcasecmp(e->d_name, base) != 0) continue;
        // Several spellings: take the smallest so the choice never depends on the listing order.
        if (!best[0] || strcmp(e->d_name, best) < 0) snprintf(best, sizeof best, "%s", e->d_name);
    }
    closedir(dir);
    if (!best[0]) return false;
    char found[CUE_PATH_SIZE];
    const int n = snprintf(found, sizeof found, "%s%s", slash ? folder : "", best);
    if (n < 0 || (size_t)n >= sizeof found || (size_t)n >= size) return false;
    memcpy(path, found, (size_t)n + 1);
    return true;
}

// Checks the end of the current track: it must have had its INDEX 01.
static bool FinishTrack(ParseState *ps) {
    if (ps->current >= 0 && !ps->current_ignored && !ps->current_has_index1) {
        CueFail("%s line %d: track %d has no INDEX 01", ps->sheet, ps->line_number,
                ps->out->tracks[ps->current].number);
        return false;
    }
    return true;
}

static bool HandleFile(ParseState *ps, const char *line) {
    if (ps->have_file) ps->running_offset += get_file_size_in_sectors(ps->file_path);
    const char *s = line + 4;
    while (IsSpace(*s)) ++s;
    char name[CUE_PATH_SIZE];
    size_t n = 0;
    const char *end;
    if (*s == '"') {
        ++s;
        end = strchr(s, '"');
        if (!end) end = s + strlen(s);
    } else {
        end = s;
        while (*end && !IsSpace(*end)) ++end;
    }
    n = (size_t)(end - s);
    if (n >= sizeof name) {
        CueFail("%s line %d: file name longer than %d characters", ps->sheet, ps->line_number,
                CUE_PATH_SIZE - 1);
        return false;
    }
    memcpy(name, s, n);
    name[n] = 0;
    // Backslashes separate folders in sheets written on other systems.
    for (char *c = name; *c; ++c)
        if (*c == '\\') *c = '/';
    int len;
    if (name[0] == '/' || (name[0] && name[1] == ':'))
        len = snprintf(ps->file_path, sizeof ps->file_path, "%s", name);
    else
        len = snprintf(ps->file_path, sizeof ps->file_path, "%s%s", ps->out->dir_prefix, name);
    if (len < 0 || (size_t)len >= sizeof ps->file_path) {
        CueFail("%s line %d: track file path longer than %d characters", ps->sheet, ps->line_number,
                CUE_PATH_SIZE - 1);
        return false;
    }
    for (char *c = ps->file_path; *c; ++c)
        if (*c == '\\') *c = '/';
    struct stat st;
    if (stat(ps->file_path, &st) != 0) {
        char exact[CUE_PATH_SIZE];
        memcpy(exact, ps->file_path, sizeof exact);
        if (errno == ENOENT && FindCaseInsensitive(ps->file_path, sizeof ps->file_path) &&
            stat(ps->file_path, &st) == 0) {
            CUE_LOGW("%s line %d: track file %s not found; using %s", ps->sheet, ps->line_number,
                     Shown(exact).text, Shown(ps->file_path).text);
        } else {
            CueFail("%s line %d: track file not found: %s", ps->sheet, ps->line_number, Shown(exact).text);
            g_failure_cause = CD_IMAGE_FAULT_NO_TRACK_FILE;
            return false;
        }
    }
    if (!S_ISREG(st.st_mode)) {
        CueFail("%s line %d: track file is not a regular file: %s", ps->sheet, ps->line_number,
                Shown(ps->file_path).text);
        return false;
    }
    ps->have_file = true;
    return true;
}

static bool HandleTrack(ParseState *ps, const char *line) {
    int number = 0;
    char type[64] = "";
    if (sscanf(line, "TRACK %d %63s", &number, type) < 2) return true; // not a track line after all
    if (!FinishTrack(ps)) return false;
    if (number < 1 || number > CD_MAX_TRACKS) {
        CUE_LOGE("Invalid track number: %d", number);
        ps->current = -1;
        ps->current_ignored = true; // its INDEX lines are skipped with it
        return true;
    }
    if (!ps->have_file) {
        CueFail("%s line %d: TRACK %d before any FILE", ps->sheet, ps->line_number, number);
        return false;
    }
    if (number <= ps->last_number) {
        CueFail("%s line %d: track %d follows track %d; tracks must be in increasing order", ps->sheet,
                ps->line_number, number, ps->last_number);
        return false;
    }
    int kind;
    if (strcmp(type, "AUDIO") == 0)
        kind = CUE_KIND_AUDIO;
    else if (strcmp(type, "MODE1/2352") == 0)
        kind = CUE_KIND_MODE1;
    else if (strcmp(type, "MODE2/2352") == 0)
        kind = CUE_KIND_MODE2;
    else
        kind = CUE_KIND_OTHER;
    if (kind != CUE_KIND_AUDIO && kind != CUE_KIND_MODE2) {
        // The game's data is always taken at byte 24 of a Mode 2 sector.
        CueFail("%s line %d: track %d is %s; only MODE2/2352 data tracks and AUDIO tracks can be read",
                ps->sheet, ps->line_number, number, Shown(type).text);
        return false;
    }
    CueTrack *t = &ps->out->tracks[number - 1];
    memset(t, 0, sizeof *t);
    memcpy(t->path, ps->file_path, sizeof t->path);
    t->number = number;
    t->kind = kind;
    t->valid = 1;
    if (number > ps->out->track_count) ps->out->track_count = number;
    ps->current = number - 1;
    ps->current_ignored = false;
    ps->current_has_index1 = false;
    ps->last_number = number;
    return true;
}

static bool HandleIndex(ParseState *ps, const char *line) {
    if (ps->current_ignored) return true;
    if (ps->current < 0) {
        CUE_LOGE("INDEX found before TRACK");
        return true;
    }
    int index = 0;
    char time[32] = "";
    if (sscanf(line, "INDEX %d %31s", &index, time) < 2) return true;
    if (index != 1) return true;
    int mm, ss, ff;
    const char *s = time;
    if (!ParseTimeField(s, ':', 99, &mm) || !ParseTimeField(s, ':', 59, &ss) || !ParseTimeField(s, 0, 74, &ff)) {
        CueFail("%s line %d: INDEX 01 time %s is not mm:ss:ff with minutes 0-99, seconds 0-59, frames 0-74",
                ps->sheet, ps->line_number, Shown(time).text);
        return false;
    }
    const int64_t file_sector = (int64_t)mm * 4500 + ss * 75 + ff;
    const int64_t start = file_sector + ps->running_offset;
    CueTrack *t = &ps->out->tracks[ps->current];
    if (start >= INT32_MAX) {
        CueFail("%s line %d: track %d starts beyond the largest sector number", ps->sheet, ps->line_number,
                t->number);
        return false;
    }
    if (ps->last_entry >= 0 && ps->last_entry != ps->current &&
        start <= ps->out->tracks[ps->last_entry].start_sector) {
        CueFail("%s line %d: track %d does not start after track %d", ps->sheet, ps->line_number, t->number,
                ps->out->tracks[ps->last_entry].number);
        return false;
    }
    // A track whose pregap lies in the previous file reads from the file of its INDEX 01.
    memcpy(t->path, ps->file_path, sizeof t->path);
    t->file_sector = (int32_t)file_sector;
    t->start_sector = (int32_t)start;
    ps->current_has_index1 = true;
    ps->last_entry = ps->current;
    return true;
}

// Reads a whole sheet into a buffer (null-terminated, freed by the caller);
// null, with the reason logged and kept, when it cannot be read or is larger
// than any CUE sheet.
static char *ReadSheet(const char *path, size_t *size) {
    FILE *f = path ? nubo_fopen(path, "rb") : nullptr;
    if (!f) {
        const int error = errno;
        CUE_LOGE("error opening CUE file %s", path ? path : "");
        SetFailure("cannot read the CUE sheet: %s", strerror(error ? error : ENOENT));
        g_failure_cause = CD_IMAGE_FAULT_NO_SHEET;
        return nullptr;
    }
    char *text = (char *)malloc(kCueSheetMax + 2);
    errno = 0;
    size_t n = text ? fread(text, 1, kCueSheetMax + 1, f) : 0;
    const int error = !text ? ENOMEM : ferror(f) ? (errno ? errno : EIO) : 0;
    fclose(f);
    if (error) {
        CueFail("%s: cannot read the CUE sheet: %s", path, strerror(error));
        g_failure_cause = CD_IMAGE_FAULT_NO_SHEET;
        free(text);
        return nullptr;
    }
    if (n > kCueSheetMax) {
        CueFail("%s is not a CUE sheet: it is larger than %d KiB", path, kCueSheetMax / 1024);
        g_failure_cause = CD_IMAGE_FAULT_NOT_A_SHEET;
        free(text);
        return nullptr;
    }
    text[n] = 0;
    *size = n;
    return text;
}

// Parses a sheet into image (whose table the caller has cleared); on failure
// the table is cleared again.
static int ParseCue(CueImage *image, const char *path) {
    g_failure[0] = 0;
    size_t size = 0;
    char *text = ReadSheet(path, &size);
    if (!text) return -1;
    // The folder prefix: the path up to its last '/' or '\\'.
    image->dir_prefix[0] = 0;
    const char *a = strrchr(path, '/'), *b = strrchr(path, '\\');
    const char *sep = a > b ? a : b;
    if (sep) {
        size_t n = (size_t)(sep - path) + 1;
        if (n >= sizeof image->dir_prefix) {
            CueFail("%s: folder name longer than %d characters", path, CUE_PATH_SIZE - 1);
            free(text);
            return -1;
        }
        memcpy(image->dir_prefix, path, n);
        image->dir_prefix[n] = 0;
        for (char *c = image->dir_prefix; *c; ++c)
            if (*c == '\\') *c = '/';
    }
    image->track_count = 0;

    ParseState ps = {};
    ps.sheet = path;
    ps.out = image;
    ps.current = -1;
    ps.last_entry = -1;

    bool ok = true;
    char line[CUE_LINE_SIZE];
    for (size_t at = 0; ok && at < size;) {
        ++ps.line_number;
        const char *end = (const char *)memchr(text + at, '\n', size - at);
        const size_t len_raw = (end ? (size_t)(end - text) : size) - at;
        if (len_raw > CUE_LINE_SIZE - 2) {
            CueFail("%s line %d: line longer than %d characters; not a CUE sheet", path, ps.line_number,
                    CUE_LINE_SIZE - 2);
            g_failure_cause = CD_IMAGE_FAULT_NOT_A_SHEET;
            ok = false;
            break;
        }
        memcpy(line, text + at, len_raw);
        line[len_raw] = 0;
        at += len_raw + 1;
        char *s = line;
        if (ps.line_number == 1 && (uint8_t)s[0] == 0xEF && (uint8_t)s[1] == 0xBB && (uint8_t)s[2] == 0xBF) s += 3;
        while (IsSpace(*s)) ++s;
        size_t len = strlen(s);
        while (len > 0 && IsSpace(s[len - 1])) s[--len] = 0;
        if (strncmp(s, "FILE", 4) == 0)
            ok = HandleFile(&ps, s);
        else if (strncmp(s, "TRACK", 5) == 0)
            ok = HandleTrack(&ps, s);
        else if (strncmp(s, "INDEX", 5) == 0)
            ok = HandleIndex(&ps, s);
        else if (!ps.have_file && !IsCueCommand(s)) {
            // Before the first FILE a few lines that are no CUE command at
            // all: some other text, refused in one message.
            if (++ps.foreign >= kForeignLinesMax) {
                CueFail("%s is not a CUE sheet: line %d and %d lines before it are no CUE commands", path,
                        ps.line_number, ps.foreign - 1);
                g_failure_cause = CD_IMAGE_FAULT_NOT_A_SHEET;
                ok = false;
            }
        } else if (++ps.unrecognised <= kUnrecognisedShown)
            CUE_LOGW("CUE line not recognized: %s", Shown(s).text);
    }
    free(text);
    // A long run of unknown lines (the sheet is read again for every sector
    // the disc check reads) shows its first lines and one count.
    if (ps.unrecognised > kUnrecognisedShown)
        CUE_LOGW("%s: %d more lines not recognized", path, ps.unrecognised - kUnrecognisedShown);
    if (ok) {
        ++ps.line_number;
        ok = FinishTrack(&ps);
    }
    if (ok && image->track_count == 0) {
        CUE_LOGE("No valid tracks found in CUE file");
        SetFailure("%s is not a CUE sheet: it names no track", path);
        g_failure_cause = CD_IMAGE_FAULT_NOT_A_SHEET;
        ok = false;
    }
    if (!ok) {
        memset(image->tracks, 0, sizeof image->tracks);
        image->track_count = 0;
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Reading

extern "C" int cue_find_track(const CueImage *image, int32_t sector) {
    const int count = image->track_count < CD_MAX_TRACKS ? image->track_count : CD_MAX_TRACKS;
    for (int i = 0; i < count; ++i) {
        const CueTrack *t = &image->tracks[i];
        if (!t->valid) continue;
        // A track ends where the next valid track begins, across gaps in the numbering.
        int next = i + 1;
        while (next < count && !image->tracks[next].valid) ++next;
        if (next < count) {
            if (t->start_sector <= sector && sector < image->tracks[next].start_sector) return i;
        } else if (sector >= t->start_sector && sector != INT32_MAX) {
            return i;
        }
    }
    return -1;
}

// Reads a raw sector of an image; with explain set, a failure leaves its
// reason in g_failure (the drive's own reads past the end stay quiet).
static int ReadSector(CueImage *image, int32_t sector, uint8_t *buffer, bool explain = false) {
    if (image->track_count == 0 || !buffer) return -1;
    const int entry = cue_find_track(image, sector);
    if (entry < 0) {
        if (explain) SetFailure("no track of the sheet holds sector %d", sector);
        return -1;
    }
    const CueTrack *t = &image->tracks[entry];
    if (!image->file || image->file_entry != entry) {
        CloseImageFile(image);
        image->file = nubo_fopen(t->path, "rb");
        if (!image->file) {
            const int error = errno;
            Nubo_Log(NUBO_LOG_ERROR, __FILE__, __LINE__, "read_sector_unlocked", "failed to open data file: %s",
                     Shown(t->path).text);
            if (explain) SetFailure("cannot read track file %s: %s", Shown(t->path).text, strerror(error));
            return -1;
        }
        image->file_entry = entry;
    }
    const int64_t offset = ((int64_t)sector - t->start_sector + t->file_sector) * CD_RAW_SECTOR_SIZE;
    if (nubo_fseek(image->file, offset, SEEK_SET) == 0 &&
        fread(buffer, 1, CD_RAW_SECTOR_SIZE, image->file) == CD_RAW_SECTOR_SIZE)
        return 0;
    if (explain) {
        if (ferror(image->file)) {
            SetFailure("cannot read track file %s: %s", Shown(t->path).text, strerror(errno));
        } else {
            int64_t bytes = -1;
            if (nubo_fseek(image->file, 0, SEEK_END) == 0) bytes = nubo_ftell(image->file);
            SetFailure("track file %s is shorter than the sheet says: it holds %lld bytes, and sector %d of the "
                       "disc would end at byte %lld",
                       Shown(t->path).text, (long long)bytes, sector, (long long)(offset + CD_RAW_SECTOR_SIZE));
        }
    }
    return -1;
}

extern "C" int read_sector_unlocked(int32_t sector, uint8_t *buffer) { return ReadSector(&g_image, sector, buffer); }

extern "C" int open_track_at_cd_pos(void) {
    const CdlLOC pos = cd_get_set_position();
    const int32_t sector = CdPosToInt(&pos);
    Nubo_AudioLock();
    const int entry = g_image.track_count ? cue_find_track(&g_image, sector) : -1;
    if (entry < 0) {
        Nubo_AudioUnlock();
        NUBO_LOGW("no track found for sector %d", sector);
        return -1;
    }
    const CueTrack *t = &g_image.tracks[entry];
    CloseImageFile(&g_image);
    FILE *f = nubo_fopen(t->path, "rb");
    if (!f) {
        NUBO_LOGE("failed to open audio file: %s", Shown(t->path).text);
        Nubo_AudioUnlock();
        return -1;
    }
    const int64_t offset = ((int64_t)sector - t->start_sector + t->file_sector) * CD_RAW_SECTOR_SIZE;
    if (nubo_fseek(f, offset, SEEK_SET) != 0) {
        NUBO_LOGE("failed to seek to sector %d in %s", sector, Shown(t->path).text);
        fclose(f);
        Nubo_AudioUnlock();
        return -1;
    }
    g_image.file = f;
    g_image.file_entry = entry;
    Nubo_AudioUnlock();
    return 0;
}

// ---------------------------------------------------------------------------
// Opening a disc

// Stands for the console's boot loader having read the boot executable: the
// head is parked just behind it.
static void SkipBootExecutable(void) {
    static uint8_t sector[CD_RAW_SECTOR_SIZE];
    for (int32_t s = 16; s < 4500; ++s) {
        Nubo_AudioLock();
        const int r = read_sector_unlocked(s, sector);
        Nubo_AudioUnlock();
        if (r != 0) return;
        if (memcmp(sector + 24, "PS-X EXE", 8) == 0) {
            const uint32_t text = (uint32_t)sector[52] | (uint32_t)sector[53] << 8 | (uint32_t)sector[54] << 16 |
                                  (uint32_t)sector[55] << 24;
            const int64_t head = (int64_t)s + ((int64_t)text + 2047) / 2048 + 1;
            cd_park_head((int32_t)(head < INT32_MAX ? head : INT32_MAX - 1));
            return;
        }
    }
}

extern "C" int Nubo_CdOpenImage(const char *path) {
    Nubo_AudioLock();
    CloseImageFile(&g_image);
    g_image.image_open = 0;
    g_image.track_count = 0;
    memset(g_image.tracks, 0, sizeof g_image.tracks);
    Nubo_AudioUnlock();
    if (!path) return 0;
    // Parsed aside and put in place under the audio lock, so that the audio
    // thread never sees a half-filled table.
    CueImage *parsed = (CueImage *)calloc(1, sizeof(CueImage));
    if (!parsed) return -1;
    parsed->file_entry = -1;
    if (ParseCue(parsed, path) != 0) {
        free(parsed);
        return -1;
    }
    Nubo_AudioLock();
    memcpy(g_image.tracks, parsed->tracks, sizeof g_image.tracks);
    memcpy(g_image.dir_prefix, parsed->dir_prefix, sizeof g_image.dir_prefix);
    g_image.track_count = parsed->track_count;
    g_image.image_open = 1;
    Nubo_AudioUnlock();
    free(parsed);
    SkipBootExecutable();
    return 0;
}

extern "C" int parse_cue_file(const char *path) {
    CueImage *parsed = (CueImage *)calloc(1, sizeof(CueImage));
    if (!parsed) return -1;
    const int r = ParseCue(parsed, path);
    Nubo_AudioLock();
    // The sheet's tracks are added to the table (its callers clear it first).
    for (int i = 0; i < CD_MAX_TRACKS; ++i)
        if (parsed->tracks[i].valid) g_image.tracks[i] = parsed->tracks[i];
    if (r == 0) {
        memcpy(g_image.dir_prefix, parsed->dir_prefix, sizeof g_image.dir_prefix);
        g_image.track_count = parsed->track_count;
    } else {
        g_image.track_count = 0;
    }
    Nubo_AudioUnlock();
    free(parsed);
    return r;
}

extern "C" void Nubo_CdSetSectorSource(CdSectorSource source) { g_source = source; }
extern "C" CdSectorSource Nubo_CdGetSectorSource(void) { return g_source; }

extern "C" int Nubo_CdReadImageSector(const char *cue_path, int32_t sector, uint8_t *buffer) {
    if (!cue_path || !buffer || sector < 0) return -1;
    // The other image is parsed into a table of its own, so the drive's disc
    // and its open file are never touched.
    CueImage *other = (CueImage *)calloc(1, sizeof(CueImage));
    if (!other) return -1;
    other->file_entry = -1;
    int result = -1;
    if (ParseCue(other, cue_path) == 0) result = ReadSector(other, sector, buffer, true);
    CloseImageFile(other);
    free(other);
    return result;
}

// ---------------------------------------------------------------------------
// ISO 9660 directory records

extern "C" int cd_iso_record_at(const uint8_t *sector, int32_t offset, CdIsoRecord *record) {
    if (!sector || offset < 0 || offset >= CD_DATA_SECTOR_SIZE) return 0;
    const int32_t length = sector[offset];
    if (length < 34 || offset + length > CD_DATA_SECTOR_SIZE) return 0;
    const uint8_t *r = sector + offset;
    const uint8_t name_length = r[32];
    if (length < 33 + name_length) return 0;
    if (record) {
        record->length = length;
        record->extent = (uint32_t)r[2] | (uint32_t)r[3] << 8 | (uint32_t)r[4] << 16 | (uint32_t)r[5] << 24;
        record->size = (uint32_t)r[10] | (uint32_t)r[11] << 8 | (uint32_t)r[12] << 16 | (uint32_t)r[13] << 24;
        record->flags = r[25];
        record->name_length = name_length;
        record->name = r + 33;
    }
    return 1;
}
