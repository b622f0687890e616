// Replay operations offered to the settings menu's Replays page: whether a
// replay can be saved or loaded now and why not, saving the last finished
// race into the replays folder, loading a replay file for playback, the
// folder itself, and the list of saved replays with one row each. Every
// operation answers 0 or 1 and copies one sentence for the page; none reads
// more than one file. Installing the replays hangs the game hooks into the
// frame loop and hands these operations to the settings menu.
#include <SDL3/SDL.h>
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "frontend/disc_check.h"
#include "frontend/replay.h"
#include "frontend/replay_record.h"
#include "frontend/settings_menu.h"
#include "game/core/frame_loop.h"
#include "game/game_globals.h"
#include "nubo/host_file.h"
#include "nubo/nubo_log.h"
#include "nubo/vram_shadow.h"

namespace {

constexpr size_t kPathSize = 1024;
constexpr const char *kFolderName = "replays";
constexpr const char *kExtension = ".kv7replay";
constexpr size_t kExtensionLength = 10;
constexpr uint32_t kMaxTrackStateBytes = REPLAY_TRACK_OBJECTS_MAX * REPLAY_TRACK_OBJECT_STATE_SIZE;   // 45,056

constexpr const char *kNoReplay = "No replay yet: finish a race and its replay can be saved.";
constexpr const char *kNoFolder = "The replays folder cannot be created.";
constexpr const char *kBeingLoaded = "A replay is being loaded.";
constexpr const char *kLetItFinish =
    "Let this replay finish: the race results come next. Replays load from the title screen.";
constexpr const char *kFromTitle = "Replays load from the title screen or while a saved replay plays.";
constexpr const char *kIncomplete = "The replay file is incomplete.";
constexpr const char *kDamagedRaceData = "The replay file is damaged (race data).";
constexpr const char *kCannotPlay = "This kind of replay cannot be played.";
constexpr const char *kWrongTiming = "The replay was recorded with %s video timing; switch Video timing to play it.";
// A release of one timing (the Japanese one, 60 Hz) cannot switch: only the
// other release plays the replay.
constexpr const char *kOtherRelease =
    "The replay was recorded with PAL video timing, which only the European release has: play it with the "
    "European disc.";

struct ReplayOpsState {
    char prefs_path[kPathSize];
    bool prefs_path_too_long;   // a path that does not fit gives no folder
    char folder[kPathSize];     // empty until first computed
};
ReplayOpsState g_ops;

uint32_t Say(char *message, size_t size, uint32_t answer, const char *format, ...) {
    if (message && size) {
        va_list args;
        va_start(args, format);
        vsnprintf(message, size, format, args);
        va_end(args);
    }
    return answer;
}

// The file-name word of a mode kind.
const char *ModeWord(uint32_t kind) {
    switch (kind) {
    case 0: return "TA";
    case 1: return "GP";
    case 2:
    case 3: return "VS";
    case 4: return "Link";
    case 6: return "Extra";
    default: return "Race";
    }
}

// Local calendar fields of a save time; false when the time is outside the
// host's range or the conversion fails.
bool LocalTime(uint64_t seconds, struct tm *out) {
    memset(out, 0, sizeof *out);
    if (seconds > (uint64_t)INT64_MAX) return false;
    const time_t t = (time_t)seconds;
    if ((uint64_t)t != seconds) return false;
    return localtime_r(&t, out) != nullptr;
}

bool IsFolder(const char *path) {
    char *host = nubo_wpath(path);
    if (!host) return false;
    struct stat st;
    const bool folder = stat(host, &st) == 0 && S_ISDIR(st.st_mode);
    SDL_free(host);
    return folder;
}

bool IsFile(const char *path) {
    char *host = nubo_wpath(path);
    if (!host) return false;
    struct stat st;
    const bool file = stat(host, &st) == 0 && S_ISREG(st.st_mode);
    SDL_free(host);
    return file;
}

bool MakeFolder(const char *path) {
    char *host = nubo_wpath(path);
    if (!host) return false;
    const bool made = mkdir(host, 0777) == 0;
    SDL_free(host);
    return made;
}

// The cached replays folder, computed on first need; null while it cannot be
// had (a preferences path too long to keep names no folder of its own).
const char *Folder() {
    if (g_ops.folder[0]) return g_ops.folder;
    const char *env = getenv("KV7_REPLAY_DIR");
    if (g_ops.prefs_path_too_long && !(env && env[0])) return nullptr;
    if (!replay_folder(g_ops.prefs_path, g_ops.folder, sizeof g_ops.folder)) {
        g_ops.folder[0] = 0;
        return nullptr;
    }
    return g_ops.folder;
}

// The file name of the replay file that holds the record's race, while that
// file is still there; else null.
const char *SavedAs(const ReplayRecord &r) {
    if (!r.file[0] || !IsFile(r.file)) return nullptr;
    const char *slash = strrchr(r.file, '/');
    return slash ? slash + 1 : r.file;
}

bool InReplay() { return job_mode == 1 && (job_state == 21 || job_state == 22); }

// ---- saving ----

// The 36 blocks of a record in file order, pointing into it.
int32_t DescribeBlocks(const ReplayRecord &r, ReplayBlock *blocks) {
    int32_t n = 0;
    auto add = [&](const char *name, const void *data, uint32_t size) {
        ReplayBlock &b = blocks[n++];
        memset(&b, 0, sizeof b);
        snprintf(b.name, sizeof b.name, "%s", name);
        b.size = size;
        b.data = static_cast<const uint8_t *>(data);
    };
    const ReplayBlockRow *rows = replay_record_blocks;
    add(rows[0].name, r.storage, sizeof r.storage);
    add(rows[1].name, &r.saved_race_state, sizeof r.saved_race_state);
    add(rows[2].name, &r.replay_length, sizeof r.replay_length);
    add(rows[3].name, r.snapshot_offsets, sizeof r.snapshot_offsets);
    add(rows[4].name, r.snapshot_links, sizeof r.snapshot_links);
    add(rows[5].name, &r.seed, sizeof r.seed);
    add(rows[6].name, r.race_context, sizeof r.race_context);
    const uint32_t objects = r.track_object_count <= REPLAY_TRACK_OBJECTS_MAX ? r.track_object_count : 0;
    add(rows[7].name, r.track_object_states, objects * REPLAY_TRACK_OBJECT_STATE_SIZE);
    add(rows[8].name, r.vram, r.vram_length <= REPLAY_VRAM_MAX ? r.vram_length : 0);
    add(rows[9].name, r.car_buffers, r.car_buffers_length <= REPLAY_CAR_BUFFERS_MAX ? r.car_buffers_length : 0);
    for (int i = 0; i < REPLAY_SETUP_BLOCK_COUNT; ++i)
        add(replay_setup_blocks[i].name, r.setup[i], replay_setup_blocks[i].size);
    for (int i = 0; i < REPLAY_STATE_BLOCK_COUNT; ++i)
        add(replay_state_blocks[i].name, r.state[i], replay_state_blocks[i].size);
    return n;
}

// ---- loading ----

// A block of exactly `size` bytes copied to `to`.
bool TakeExact(const ReplayImage &image, const char *name, void *to, uint32_t size) {
    const ReplayBlock *b = replay_find_block(&image, name);
    if (!b || b->size != size) return false;
    memcpy(to, b->data, size);
    return true;
}

uint32_t GetU16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t GetU32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// VRAM segments that lie right of the frame buffers and fill the block exactly.
bool VramWalks(const uint8_t *data, uint32_t size) {
    uint64_t at = 0;
    while (at < size) {
        if (size - at <= 5) return false;
        const uint32_t y = GetU16(data + at), x = GetU16(data + at + 2), count = GetU16(data + at + 4);
        if (y >= 512 || x < 320 || count < 1 || x + count > 1024) return false;
        const uint64_t bytes = 6 + 2ull * count;
        if (bytes > size - at) return false;
        at += bytes;
    }
    return at == size;
}

// The car buffers of the 16 instances: words 0 or 1, sizes in whole
// 24-byte steps and 0 without a model, ending exactly at the block's end.
bool CarBuffersWalk(const uint8_t *data, uint32_t size) {
    if (size == 0) return true;
    uint64_t at = 0;
    for (int n = 0; n < REPLAY_CAR_MODEL_INSTANCES; ++n) {
        if (size - at < 16 + (uint64_t)REPLAY_CAR_MODEL_INSTANCE_SIZE) return false;
        const uint8_t *w = data + at;
        const uint32_t present = GetU32(w), a = GetU32(w + 4), b = GetU32(w + 8), extra = GetU32(w + 12);
        if (present > 1 || extra > 1 || a % 24 || b % 24 || (!present && (a || b))) return false;
        const uint64_t whole = 16 + (uint64_t)REPLAY_CAR_MODEL_INSTANCE_SIZE + (present ? 4ull * a + 12ull * b : 0) +
                               (extra ? 256 : 0);
        if (whole > size - at) return false;
        at += whole;
    }
    return at == size;
}

int32_t SignedWord(const uint8_t *p, uint32_t width) {
    if (width == 2) return (int16_t)GetU16(p);
    return (int32_t)GetU32(p);
}

// The header's race facts agree with the blocks the game runs.
bool HeaderAgrees(const ReplayRecord &r) {
    const uint32_t *w = r.info.words;
    const uint8_t *const setup[3] = {r.setup[0], r.setup[1], r.setup[2]};   // GameModeType, CourseIndex, ReverseCourse
    return w[REPLAY_INFO_MODE_KIND] == GetU16(setup[0]) &&
           (int32_t)w[REPLAY_INFO_COURSE] == SignedWord(setup[1], 2) &&
           (int32_t)w[REPLAY_INFO_REVERSE] == SignedWord(setup[2], 2) &&
           w[REPLAY_INFO_CAR] == ((uint32_t)r.setup[5][0] << 8 | r.setup[5][1]) &&
           w[REPLAY_INFO_CARS] == GetU16(r.setup[4]);
}

// Steps 2 to 7: the staging record from the decoded file; the name of the
// first block that is missing, of the wrong size or not well formed, or null.
const char *Stage(const ReplayImage &image, ReplayRecord &r) {
    memset(&r, 0, sizeof r);
    r.info = image.info;
    const ReplayBlockRow *rows = replay_record_blocks;
    const struct {
        const char *name;
        void *to;
        uint32_t size;
    } exact[] = {{rows[0].name, r.storage, sizeof r.storage},
                 {rows[1].name, &r.saved_race_state, 4},
                 {rows[2].name, &r.replay_length, 4},
                 {rows[3].name, r.snapshot_offsets, sizeof r.snapshot_offsets},
                 {rows[4].name, r.snapshot_links, sizeof r.snapshot_links},
                 {rows[5].name, &r.seed, 4},
                 {rows[6].name, r.race_context, sizeof r.race_context}};
    for (const auto &e : exact)
        if (!TakeExact(image, e.name, e.to, e.size)) return e.name;
    for (int i = 0; i < REPLAY_SETUP_BLOCK_COUNT; ++i)
        if (!TakeExact(image, replay_setup_blocks[i].name, r.setup[i], replay_setup_blocks[i].size))
            return replay_setup_blocks[i].name;
    for (int i = 0; i < REPLAY_STATE_BLOCK_COUNT; ++i)
        if (!TakeExact(image, replay_state_blocks[i].name, r.state[i], replay_state_blocks[i].size))
            return replay_state_blocks[i].name;

    const ReplayBlock *vram = replay_find_block(&image, rows[8].name);
    if (!vram || vram->size > REPLAY_VRAM_MAX || !VramWalks(vram->data, vram->size)) return rows[8].name;
    if (vram->size) memcpy(r.vram, vram->data, vram->size);
    r.vram_length = vram->size;

    const ReplayBlock *cars = replay_find_block(&image, rows[9].name);
    if (!cars || cars->size > REPLAY_CAR_BUFFERS_MAX || !CarBuffersWalk(cars->data, cars->size)) return rows[9].name;
    if (cars->size) memcpy(r.car_buffers, cars->data, cars->size);
    r.car_buffers_length = cars->size;

    const ReplayBlock *objects = replay_find_block(&image, rows[7].name);
    if (!objects || objects->size % REPLAY_TRACK_OBJECT_STATE_SIZE || objects->size > kMaxTrackStateBytes)
        return rows[7].name;
    if (objects->size) memcpy(r.track_object_states, objects->data, objects->size);
    r.track_object_count = objects->size / REPLAY_TRACK_OBJECT_STATE_SIZE;

    for (int32_t offset : r.snapshot_offsets)
        if (offset > REPLAY_SAVE_AREA_LAST) return rows[3].name;
    return nullptr;
}

// A refused load: one log line naming the file and what was wrong in it,
// and the page's sentence.
uint32_t Refuse(const char *path, const char *field, char *message, size_t size, const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    NUBO_LOGW("replay %s refused (%s): %s", path, field, text);
    return Say(message, size, 0, "%s", text);
}

// ---- the list ----

bool SortsBefore(const ReplayListEntry &a, const ReplayListEntry &b) {
    if (a.info.save_time != b.info.save_time) return a.info.save_time > b.info.save_time;
    return strcmp(a.path, b.path) > 0;
}

void BuildRow(const char *folder, const char *name, uint32_t stamp, ReplayListEntry *entries, int32_t capacity,
              int32_t *count) {
    ReplayListEntry row;
    memset(&row, 0, sizeof row);
    const int n = snprintf(row.path, sizeof row.path, "%s/%s", folder, name);
    if (n < 0 || (size_t)n >= sizeof row.path) return;
    row.readable = replay_read_header(row.path, stamp, &row.info, nullptr, 0) ? 1 : 0;
    if (row.readable) {
        char race_time[32] = "";
        const int32_t ms = (int32_t)row.info.words[REPLAY_INFO_RACE_TIME];
        if (ms >= 0) snprintf(race_time, sizeof race_time, "%d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
        // The save's month, day and time of day: without the year, the
        // longest race time and the date fit the Replays page's value column.
        struct tm t;
        const bool ok = LocalTime(row.info.save_time, &t);
        char date[48];
        snprintf(date, sizeof date, "%02d-%02d %02d:%02d", ok ? t.tm_mon + 1 : 0, ok ? t.tm_mday : 0,
                 ok ? t.tm_hour : 0, ok ? t.tm_min : 0);
        snprintf(row.label, sizeof row.label, "%s%s%s", race_time, race_time[0] ? "  " : "", date);
    } else {
        snprintf(row.label, sizeof row.label, "%.60s (unreadable)", name);
    }
    if (*count < capacity) {
        entries[(*count)++] = row;
        return;
    }
    int32_t last = 0;
    for (int32_t i = 1; i < *count; ++i)
        if (SortsBefore(entries[last], entries[i])) last = i;
    if (SortsBefore(row, entries[last])) entries[last] = row;
}

// The replays folder's path as replay_folder names it; false when it does not fit.
bool FolderPath(const char *prefs_path, char *out, size_t size) {
    out[0] = 0;
    const char *env = getenv("KV7_REPLAY_DIR");
    int n;
    if (env && env[0]) {
        n = snprintf(out, size, "%s", env);
    } else {
        const char *slash = prefs_path ? strrchr(prefs_path, '/') : nullptr;
        const char *back = prefs_path ? strrchr(prefs_path, '\\') : nullptr;
        const char *last = slash > back ? slash : back;
        if (last) n = snprintf(out, size, "%.*s%s", (int)(last - prefs_path + 1), prefs_path, kFolderName);
        else n = snprintf(out, size, "%s", kFolderName);
    }
    if (n < 0 || (size_t)n >= size) {
        out[0] = 0;
        return false;
    }
    return true;
}

// The process id in a replay's temporary file name "<name>.kv7replay.<pid>.tmp";
// -1 for the name without an id that earlier versions wrote, which no
// process writes any more; else 0.
long TemporaryFileOwner(const char *name) {
    const size_t length = strlen(name);
    if (length < 5 || strcmp(name + length - 4, ".tmp") != 0) return 0;
    if (length > kExtensionLength + 4 && strncmp(name + length - 4 - kExtensionLength, kExtension, kExtensionLength) == 0)
        return -1;
    size_t digits_start = length - 4;
    while (digits_start > 0 && name[digits_start - 1] >= '0' && name[digits_start - 1] <= '9') --digits_start;
    const size_t digits = length - 4 - digits_start;
    if (digits == 0 || digits > 9 || name[digits_start] == '0' || digits_start < kExtensionLength + 1 ||
        name[digits_start - 1] != '.' ||
        strncmp(name + digits_start - 1 - kExtensionLength, kExtension, kExtensionLength) != 0)
        return 0;
    return strtol(name + digits_start, nullptr, 10);
}

} // namespace

extern "C" {

const ReplayMenuOps replay_menu_ops = {replay_can_save, replay_save, replay_can_load,
                                       replay_load,     replay_get_folder, replay_layout_hash};

void replay_install(const char *prefs_file_path) {
    const char *path = prefs_file_path ? prefs_file_path : "";
    g_ops.prefs_path_too_long = strlen(path) >= sizeof g_ops.prefs_path;
    snprintf(g_ops.prefs_path, sizeof g_ops.prefs_path, "%s", g_ops.prefs_path_too_long ? "" : path);
    g_ops.folder[0] = 0;
    // Temporary files of saves that were cut short (the folder is not made here).
    char folder[kPathSize];
    if ((!g_ops.prefs_path_too_long || getenv("KV7_REPLAY_DIR")) && FolderPath(g_ops.prefs_path, folder, sizeof folder))
        replay_remove_stale_temporary_files(folder);
    Nubo_GpuEnableVramShadow(1);
    job_hook = &replay_game_hooks;
    settings_set_replay_ops(&replay_menu_ops);
}

int32_t replay_folder(const char *prefs_path, char *out, size_t size) {
    if (!out || size == 0 || !FolderPath(prefs_path, out, size)) return 0;
    if (IsFolder(out)) return 1;
    return MakeFolder(out) ? 1 : 0;
}

int32_t replay_remove_stale_temporary_files(const char *folder) {
    if (!folder || !folder[0] || !IsFolder(folder)) return 0;
    char *host = nubo_wpath(folder);
    if (!host) return 0;
    int count = 0;
    char **names = nubo_folder_names(host, &count);
    int32_t removed = 0;
    for (int i = 0; names && i < count; ++i) {
        const long pid = TemporaryFileOwner(names[i]);
        // Only a file whose process is gone: one still saving keeps its own.
        if (pid == 0 || (pid > 0 && (pid == (long)getpid() || kill((pid_t)pid, 0) == 0 || errno != ESRCH))) continue;
        char path[kPathSize + 256];
        const int n = snprintf(path, sizeof path, "%s/%s", host, names[i]);
        struct stat st;
        if (n > 0 && (size_t)n < sizeof path && lstat(path, &st) == 0 && S_ISREG(st.st_mode) && remove(path) == 0)
            ++removed;
    }
    SDL_free(names);
    SDL_free(host);
    return removed;
}

const char *replay_get_folder(void) { return Folder(); }

void replay_file_name(const ReplayInfo *info, char *out, size_t size) {
    if (!out || size == 0) return;
    const uint32_t *w = info->words;
    char race_time[32];
    const int32_t ms = (int32_t)w[REPLAY_INFO_RACE_TIME];
    if (ms < 0) snprintf(race_time, sizeof race_time, "no-time");
    else snprintf(race_time, sizeof race_time, "%d-%02d-%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
    struct tm t;
    const bool ok = LocalTime(info->save_time, &t);
    char date[48];
    snprintf(date, sizeof date, "%04d%02d%02d-%02d%02d%02d", ok ? t.tm_year + 1900 : 0, ok ? t.tm_mon + 1 : 0,
             ok ? t.tm_mday : 0, ok ? t.tm_hour : 0, ok ? t.tm_min : 0, ok ? t.tm_sec : 0);
    snprintf(out, size, "%s_course%d%s_car%d-%d_%s_%s.kv7replay", ModeWord(w[REPLAY_INFO_MODE_KIND]),
             (int)(int32_t)w[REPLAY_INFO_COURSE] + 1, w[REPLAY_INFO_REVERSE] ? "R" : "",
             (int)(w[REPLAY_INFO_CAR] >> 8 & 0xFF), (int)(w[REPLAY_INFO_CAR] & 0xFF), race_time, date);
}

uint32_t replay_can_save(char *message, size_t size) {
    if (!replay_recording.valid) return Say(message, size, 0, "%s", kNoReplay);
    if (const char *name = SavedAs(replay_recording))
        return Say(message, size, 1, "This race's replay is saved as %s.", name);
    return 1;
}

uint32_t replay_save(char *message, size_t size) {
    ReplayRecord &r = replay_recording;
    if (!r.valid) return Say(message, size, 0, "%s", kNoReplay);
    // Once saved (or loaded from a file), the race stays in that one file.
    if (const char *name = SavedAs(r)) return Say(message, size, 1, "Already saved as %s", name);
    const char *folder = Folder();
    if (!folder) return Say(message, size, 0, "%s", kNoFolder);
    const time_t now = time(nullptr);
    r.info.save_time = now > 0 ? (uint64_t)now : 0;
    replay_race_title(&r.info, r.info.title, sizeof r.info.title);
    char name[256];
    replay_file_name(&r.info, name, sizeof name);
    char path[REPLAY_FILE_PATH_SIZE];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    ReplayBlock blocks[REPLAY_BLOCK_COUNT];
    const int32_t count = DescribeBlocks(r, blocks);
    char why[192] = "";
    if (!replay_write_file(path, &r.info, blocks, count, why, sizeof why)) return Say(message, size, 0, "%s", why);
    snprintf(r.file, sizeof r.file, "%s", path);
    return Say(message, size, 1, "Saved %s", name);
}

uint32_t replay_can_load(char *message, size_t size) {
    if (replay_load_pending) return Say(message, size, 0, "%s", kBeingLoaded);
    if (replay_playing) return InReplay() ? 1 : Say(message, size, 0, "%s", kBeingLoaded);
    if (InReplay()) return Say(message, size, 0, "%s", kLetItFinish);
    if (job_mode == 1 && job_state == 4) return 1;
    return Say(message, size, 0, "%s", kFromTitle);
}

uint32_t replay_load(const char *path, char *message, size_t size) {
    ReplayImage image = {};
    char why[192] = "";
    if (!path) path = "";
    if (!replay_read_file(path, replay_layout_hash(), &image, why, sizeof why))
        return Refuse(path, "file", message, size, "%s", why);
    ReplayRecord &r = replay_staging;
    const char *missing = Stage(image, r);
    replay_free_blocks(&image);
    if (missing) return Refuse(path, missing, message, size, "%s", kIncomplete);
    const uint32_t kind = r.info.words[REPLAY_INFO_MODE_KIND];
    if (kind > 3 && kind != 6) return Refuse(path, "mode kind", message, size, "%s", kCannotPlay);
    const uint32_t ntsc = video_60hz ? 1 : 0;
    if (r.info.words[REPLAY_INFO_NTSC] != ntsc) {
        if (region_timing_fixed() && r.info.words[REPLAY_INFO_NTSC] == 0)
            return Refuse(path, "video timing", message, size, "%s", kOtherRelease);
        return Refuse(path, "video timing", message, size, kWrongTiming, r.info.words[REPLAY_INFO_NTSC] ? "NTSC" : "PAL");
    }
    // The race data the game will run, and the header's facts that the
    // refusals above read agreeing with it.
    if (const char *field = replay_check_fields(&r)) return Refuse(path, field, message, size, "%s", kDamagedRaceData);
    if (!HeaderAgrees(r)) return Refuse(path, "header's race facts", message, size, "%s", kDamagedRaceData);
    r.valid = 1;
    if (strlen(path) < sizeof r.file) snprintf(r.file, sizeof r.file, "%s", path);
    memcpy(&replay_pending, &r, sizeof replay_pending);
    replay_load_pending = 1;
    return Say(message, size, 1, "Loading the replay.");
}

int32_t replay_list_folder(const char *folder, uint32_t stamp, ReplayListEntry *entries, int32_t capacity) {
    if (!folder || !folder[0] || !entries || capacity <= 0 || !IsFolder(folder)) return 0;
    char *host = nubo_wpath(folder);
    if (!host) return 0;
    int names_count = 0;
    char **names = nubo_folder_names(host, &names_count);
    SDL_free(host);
    if (!names) return 0;
    int32_t count = 0;
    for (int i = 0; i < names_count; ++i) {
        const char *name = names[i];
        const size_t length = strlen(name);
        if (length < kExtensionLength || strcmp(name + length - kExtensionLength, kExtension) != 0) continue;
        BuildRow(folder, name, stamp, entries, capacity, &count);
    }
    SDL_free(names);
    std::sort(entries, entries + count, SortsBefore);
    return count;
}

} // extern "C"
