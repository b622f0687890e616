// Disc image choice and release check.
#include "frontend/disc_check.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "frontend/prefs.h"
#include "nubo/cdimage.h"
#include "nubo/nubo_log.h"

// The names are in upper case, as disc_parse_boot_line returns them, because disc_find_release
// compares them exactly. The last field separates a known but refused release from an accepted
// one.
extern "C" const ReleaseRow release_table[RELEASE_COUNT] = {
    {"TQES_022.91", "European PAL release", 1},
    {"TQUS_933.18", "USA release", 0},
    {"TQPS_051.84", "Japanese release", 1},
};

// The row for region n must stand at index n: region_row and region_apply index the table with the
// region id.
extern "C" const RegionRow region_rows[REGION_ROW_COUNT] = {
    {0, "TQES_022.91", "TQES-02291", "European PAL release", 0, 256, {928, 658, 729, 900, 919, 950}},
    {1, "TQPS_051.84", "TQPS-05184", "Japanese release", 1, 240, {947, 658, 764, 919, 938, 969}},
};

// The disc image's message for each cause the disc image layer found.
static const char kCannotOpen[] = "Cannot open the disc image %s.";
// Here and in the track file's message the second %s takes what After cuts out of the fault;
// kOtherFault takes the whole fault.
static const char kNoSheet[] = "Cannot open the disc image %s: the CUE file cannot be read (%s).";
static const char kNotASheet[] = "Cannot open the disc image %s: it is not a CUE sheet.";
static const char kNoTrackFile[] = "Cannot open the disc image %s: its track file %s is missing. Keep the CUE file "
                                   "next to its BIN file.";
static const char kOtherFault[] = "Cannot open the disc image %s: %s.";
static const char kNeeds[] = "this port needs the European PAL disc TQES-02291 or the Japanese disc TQPS-05184.";

// Static because choose_disc_image may return a pointer to it, when there is no record or the path
// is too long for one. The next question to the user overwrites it.
static char g_answer[4096]; // the file dialog's answer

static void ClearMessage(char *message, size_t size) {
    if (message && size) message[0] = 0;
}

// The rest of a fault after `marker` (a name or the system's reason), or
// the whole fault when the marker is not in it.
static const char *After(const char *fault, const char *marker) {
    // For example, a fault ending in "not found: a.bin" with the marker "not found: " gives
    // "a.bin".
    const char *at = strstr(fault, marker);
    return at ? at + strlen(marker) : fault;
}

// The message of an image that cannot be opened, naming the cause that the
// disc image layer found; the log gets that layer's whole reason beside it.
static void CannotOpen(const char *path, char *message, size_t size) {
    const char *shown = path ? path : "";
    // An empty path was never handed to the disc image layer, so a failure stored there would
    // belong to some earlier image; the plain message is used instead.
    const char *why = shown[0] ? Nubo_CdImageFailure() : "";
    if (message && size) {
        switch (why[0] ? Nubo_CdImageFailureCause() : CD_IMAGE_FAULT_NONE) {
        case CD_IMAGE_FAULT_NO_SHEET: snprintf(message, size, kNoSheet, shown, After(why, "CUE sheet: ")); break;
        case CD_IMAGE_FAULT_NOT_A_SHEET: snprintf(message, size, kNotASheet, shown); break;
        case CD_IMAGE_FAULT_NO_TRACK_FILE: snprintf(message, size, kNoTrackFile, shown, After(why, "not found: ")); break;
        case CD_IMAGE_FAULT_OTHER: snprintf(message, size, kOtherFault, shown, why); break;
        default: snprintf(message, size, kCannotOpen, shown); break;
        }
    }
    if (why[0]) log_printf("korvane-pc: the disc image cannot be used: %s\n", why);
}

// ---------------------------------------------------------------------------
// The choice

namespace {
enum Origin { FROM_CALLER, FROM_PREFS, FROM_DIALOG };
}

// A host's check_image replaces the built-in check entirely, and then has to write the message
// itself.
static int CheckWith(const disc_setup_ops *ops, const char *path, char *message, size_t size) {
    if (ops->check_image) return ops->check_image(ops->user_data, path, message, size);
    return disc_check_image(path, message, size);
}

static int OpenWith(const disc_setup_ops *ops, const char *path) {
    return ops->open_image ? ops->open_image(ops->user_data, path) : Nubo_CdOpenImage(path);
}

static void Show(const disc_setup_ops *ops, const char *message) {
    if (ops->show_error) ops->show_error(ops->user_data, message);
}

static void Save(const disc_setup_ops *ops, const preferences *record) {
    if (ops->save_prefs) ops->save_prefs(ops->user_data, record);
}

// Check, then open; 0 on success, else the message is in the buffer.
static int TryPath(const disc_setup_ops *ops, const char *path, char *message, size_t size) {
    // The check comes first, so that a refused image is never opened as the drive's disc. Its
    // status and message are passed on unchanged; only a failed open gets its message here.
    int status = CheckWith(ops, path, message, size);
    if (status != 0) return status;
    if (OpenWith(ops, path) != 0) {
        CannotOpen(path, message, size);
        return DISC_CHECK_UNREADABLE;
    }
    return 0;
}

// Ends a successful choice by clearing any message left by earlier attempts. The result points
// into the record, to g_answer or to the caller's own path, so it lives only as long as that
// storage keeps its text.
static const char *Success(const disc_setup_ops *ops, preferences *record, const char *path, Origin origin,
                           int32_t *status, char *message, size_t size) {
    ClearMessage(message, size);
    *status = 0;
    // Only a path picked in the dialog is saved: one from the preferences is already there, and
    // one from the caller holds for this run alone. A path that does not fit with its terminator
    // is used but not remembered, since a shortened one would name another file.
    if (origin == FROM_DIALOG && record && strlen(path) <= sizeof record->image - 1) {
        snprintf(record->image, sizeof record->image, "%s", path);
        Save(ops, record);
        return record->image;
    }
    return path;
}

// A headless run makes one attempt with the given path and reports its status. An interactive run
// tries the given path, or else the remembered one, and then asks until an image works or the user
// cancels; its failures are shown through ops, and it ends with *status 0 either way.
extern "C" const char *choose_disc_image(const disc_setup_ops *ops, preferences *record, const char *path,
                                         int32_t interactive, int32_t *status, char *message, size_t size) {
    int32_t dummy_status;
    if (!status) status = &dummy_status;
    *status = 0;
    ClearMessage(message, size);
    // With every callback null, the helpers fall back to the built-in check and open, errors are
    // not shown, and the first question counts as cancelled.
    static const disc_setup_ops kNoOps = {};
    if (!ops) ops = &kNoOps;
    // A message buffer is needed for the dialogs; the caller's may be absent.
    char local[512];
    if (!message || size == 0) {
        message = local;
        size = sizeof local;
        local[0] = 0;
    }

    const bool given = path && path[0];
    if (given && !interactive) {
        const int r = CheckWith(ops, path, message, size);
        if (r != 0) {
            *status = r;
            return nullptr;
        }
        if (OpenWith(ops, path) != 0) {
            CannotOpen(path, message, size);
            *status = DISC_CHECK_UNREADABLE;
            return nullptr;
        }
        return Success(ops, record, path, FROM_CALLER, status, message, size);
    }
    // The record's image is not consulted here: a headless run uses only a path it was given.
    if (!given && !interactive) return nullptr;

    const char *first = nullptr;
    Origin origin = FROM_CALLER;
    if (given) {
        first = path;
    } else if (record && record->image[0]) {
        first = record->image;
        origin = FROM_PREFS;
    }
    if (first) {
        if (TryPath(ops, first, message, size) == 0) return Success(ops, record, first, origin, status, message, size);
        Show(ops, message);
        // A given path that fails leaves the record alone; only an image that came from the record
        // is dropped from it.
        if (origin == FROM_PREFS) {
            // The remembered image is gone or unusable: forget it.
            record->image[0] = 0;
            Save(ops, record);
        }
    }
    for (;;) {
        memset(g_answer, 0, sizeof g_answer);
        // A missing ask_image ends the loop just as a cancel does; without this test an
        // interactive run with no dialog could not finish.
        if (!ops->ask_image || ops->ask_image(ops->user_data, g_answer, sizeof g_answer) == 0) {
            *status = 0;
            return nullptr;
        }
        // Keeps the text terminated even when the callback filled the whole buffer.
        g_answer[sizeof g_answer - 1] = 0;
        if (TryPath(ops, g_answer, message, size) == 0)
            return Success(ops, record, g_answer, FROM_DIALOG, status, message, size);
        Show(ops, message);
    }
}

// ---------------------------------------------------------------------------
// The release check

extern "C" int disc_read_sector(const char *path, int32_t sector, uint8_t *buffer) {
    return Nubo_CdReadImageSector(path, sector, buffer);
}

extern "C" const ReleaseRow *disc_find_release(const char *name) {
    if (!name) return nullptr;
    for (const ReleaseRow &row : release_table)
        if (strcmp(row.boot_name, name) == 0) return &row;
    return nullptr;
}

extern "C" const RegionRow *region_row(int32_t index) {
    return index == 0 || index == 1 ? &region_rows[index] : nullptr;
}

// The verdict depends on the name alone: no name is not a game disc, a name in no row is another
// game, and a known row is accepted or refused by its supported field. The message stays empty for
// an accepted release.
extern "C" int32_t disc_check_message(const char *name, char *message, size_t size) {
    ClearMessage(message, size);
    if (!name || !name[0]) {
        if (message && size)
            snprintf(message, size, "This image is not a PlayStation game disc (it has no SYSTEM.CNF); %s", kNeeds);
        return DISC_CHECK_NOT_GAME_DISC;
    }
    const ReleaseRow *row = disc_find_release(name);
    char shown[32];
    size_t n = 0;
    // Turns the boot file name into the form of a product code by dropping dots and making
    // underscores dashes: TQES_022.91 becomes TQES-02291. Names longer than 31 characters are cut.
    for (const char *c = name; *c && n < sizeof shown - 1; ++c) {
        if (*c == '.') continue;
        shown[n++] = *c == '_' ? '-' : *c;
    }
    shown[n] = 0;
    if (row && row->supported) return DISC_CHECK_OK;
    if (row) {
        if (message && size) snprintf(message, size, "This is the %s of Korvane (%s); %s", row->description, shown, kNeeds);
        return DISC_CHECK_UNSUPPORTED;
    }
    if (message && size) snprintf(message, size, "This disc is not Korvane (it starts %s); %s", shown, kNeeds);
    return DISC_CHECK_OTHER_GAME;
}

extern "C" int32_t disc_check_image(const char *path, char *message, size_t size) {
    ClearMessage(message, size);
    if (!path || !path[0]) {
        CannotOpen(path, message, size);
        return DISC_CHECK_UNREADABLE;
    }
    char name[64];
    const int32_t r = disc_read_system_cnf(disc_read_sector, path, name, sizeof name);
    // Only 1 means that the image could not be read. A result of 2 goes on as a null name, which
    // disc_check_message reports as not being a game disc.
    if (r == 1) {
        CannotOpen(path, message, size);
        return DISC_CHECK_UNREADABLE;
    }
    return disc_check_message(r == 0 ? name : nullptr, message, size);
}

extern "C" int32_t disc_read_boot_name(const char *path, char *name, size_t size) {
    if (name && size) name[0] = 0;
    if (!path || !path[0]) return 1;
    return disc_read_system_cnf(disc_read_sector, path, name, size);
}

// Puts the value together byte by byte, so neither the alignment of p nor the byte order of the
// host matters.
static uint32_t Le32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The 2048 user-data bytes of a raw sector: after the header of a Mode 1
// sector, after the subheader of a Mode 2 sector.
static const uint8_t *UserData(const uint8_t *raw) { return raw + (raw[15] == 1 ? 16 : 24); }

// Flag 0x02 marks a directory. The name may carry a version, so "SYSTEM.CNF;1" matches while
// "SYSTEM.CNFX" does not.
static bool IsSystemCnf(const CdIsoRecord &r) {
    if (r.flags & 0x02) return false;
    if (r.name_length < 10 || strncasecmp((const char *)r.name, "SYSTEM.CNF", 10) != 0) return false;
    return r.name_length == 10 || r.name[10] == ';';
}

// Follows the ISO 9660 structures from the volume descriptor to the root directory, then to
// SYSTEM.CNF and its BOOT line. It returns 1 only when there is no reader or the first read fails;
// a later failed read gives 2, like a missing file or BOOT line.
extern "C" int32_t disc_read_system_cnf(DiscSectorReader reader, const char *path, char *name, size_t size) {
    if (name && size) name[0] = 0;
    // Each read reuses this one buffer, so pvd is valid only until the next read, and two calls
    // must not run at the same time.
    static uint8_t raw[CD_RAW_SECTOR_SIZE];
    if (!reader || reader(path, 16, raw) != 0) return 1;
    const uint8_t *pvd = UserData(raw);
    // Sector 16 must hold the primary volume descriptor: type 1, then the standard's identifier.
    if (pvd[0] != 1 || memcmp(pvd + 1, "CD001", 5) != 0) return 2;
    // The root directory's record starts at byte 156 of the descriptor; its first sector is at
    // offset 2 and its length in bytes at offset 10, both little-endian here.
    const uint32_t extent = Le32(pvd + 156 + 2);
    uint32_t length = Le32(pvd + 156 + 10);
    if (length == 0) return 2;
    // At most 64 sectors of 2048 bytes are searched, so a damaged length cannot cause an almost
    // endless scan.
    if (length > 131072) length = 131072;
    // The scan adds at most 63 to extent, so this margin keeps each sector number within int32_t.
    if (extent > (uint32_t)INT32_MAX - 64) return 2;
    uint8_t dir[CD_DATA_SECTOR_SIZE];
    for (uint32_t offset = 0; offset < length; offset += CD_DATA_SECTOR_SIZE) {
        if (reader(path, (int32_t)(extent + offset / CD_DATA_SECTOR_SIZE), raw) != 0) return 2;
        memcpy(dir, UserData(raw), sizeof dir);
        CdIsoRecord record;
        // Directory records do not cross sector boundaries, so each sector is walked from its own
        // start.
        for (int32_t at = 0; cd_iso_record_at(dir, at, &record); at += record.length) {
            if (!IsSystemCnf(record)) continue;
            if (record.extent > (uint32_t)INT32_MAX || reader(path, (int32_t)record.extent, raw) != 0) return 2;
            // Only the file's first sector is read, so the BOOT line has to lie within its first
            // 2048 bytes.
            const uint32_t text_length = record.size < (uint32_t)CD_DATA_SECTOR_SIZE ? record.size : (uint32_t)CD_DATA_SECTOR_SIZE;
            return disc_parse_boot_line((const char *)UserData(raw), text_length, name, size) ? 0 : 2;
        }
    }
    return 2;
}

// For example, "BOOT = cdrom:\TQES_022.91;1" gives "TQES_022.91": the device and folders before
// the name and the version after it are dropped.
extern "C" int32_t disc_parse_boot_line(const char *text, size_t length, char *name, size_t size) {
    if (name && size) name[0] = 0;
    if (!text || !name || size == 0) return 0;
    size_t i = 0;
    // A zero byte ends a line too. With CR LF line ends, the LF makes an extra empty line, which
    // matches nothing.
    auto line_end = [&](size_t k) { return k >= length || text[k] == '\n' || text[k] == '\r' || text[k] == 0; };
    while (i < length) {
        // One line: [i, end).
        size_t end = i;
        while (!line_end(end)) ++end;
        size_t k = i;
        while (k < end && (text[k] == ' ' || text[k] == '\t')) ++k;
        // The key is matched in any case, but only blanks may stand between it and the equals
        // sign, so a "BOOT2 =" line is passed over.
        if (end - k >= 4 && strncasecmp(text + k, "BOOT", 4) == 0) {
            k += 4;
            while (k < end && (text[k] == ' ' || text[k] == '\t')) ++k;
            if (k < end && text[k] == '=') {
                ++k;
                while (k < end && (text[k] == ' ' || text[k] == '\t')) ++k;
                // A BOOT line without a value settles the result; later lines are not tried.
                if (k >= end) return 0;
                size_t start = k;
                // Moves start behind the last separator. If the value ends in one, start equals
                // end, the name stays empty and the result is 0.
                for (size_t j = k; j < end; ++j)
                    if (text[j] == '/' || text[j] == ':' || text[j] == '\\') start = j + 1;
                size_t n = 0;
                // Leaves room for the terminator, so a name longer than size - 1 is cut, not
                // refused.
                for (size_t j = start; j < end && n < size - 1; ++j) {
                    const char c = text[j];
                    if (c == ' ' || c == '\t' || c == ';') break;
                    // The cast matters because toupper is undefined for negative values other than
                    // EOF, which bytes above 127 become where char is signed.
                    name[n++] = (char)toupper((unsigned char)c);
                }
                name[n] = 0;
                return n > 0 ? 1 : 0;
            }
        }
        i = end + 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The region

extern "C" const int32_t *region_from_boot_name(const char *name) {
    if (!name) return nullptr;
    for (const RegionRow &row : region_rows)
        if (strcasecmp(row.boot_name, name) == 0) return &row.region_id;
    return nullptr;
}

extern "C" void region_card_names(void) {
    if (region_id != 1) return;
    // Overwrites exactly the first 12 characters of each name and writes no terminator, so the
    // rest of the name is kept.
    for (char *name : game_card_names) memcpy(name, "BITQPSP05184", 12);
}

// While region_record is still null, the timing counts as not fixed.
extern "C" int32_t region_timing_fixed(void) { return region_record && region_record->video_60hz ? 1 : 0; }

static int32_t g_timing_from_environment;

extern "C" void region_note_timing_from_environment(int32_t chosen) { g_timing_from_environment = chosen ? 1 : 0; }

extern "C" int32_t region_timing_from_environment(void) { return g_timing_from_environment; }

// An unknown region falls back to row 0 and keeps the wanted timing: region 7 with want_60hz 1
// becomes region 0 at 60 Hz.
extern "C" int32_t region_apply(int32_t region, int32_t want_60hz) {
    int32_t flag = want_60hz;
    const RegionRow *row;
    if (region == 0 || region == 1) {
        row = &region_rows[region];
        // The row can force 60 Hz on but never off: region 1 gives 1 even when 0 is wanted, while
        // region 0 follows the wish.
        flag = want_60hz || row->video_60hz;
    } else {
        row = &region_rows[0];
        region = 0;
    }
    region_id = region;
    region_record = row;
    video_60hz = flag ? 1 : 0;
    // Must come after region_id is set, because region_card_names reads it.
    region_card_names();
    return video_60hz;
}
