// The preferences file korvane.toml: where it lives, reading it into a
// record, and writing a record back through a temporary file that replaces
// the old one only once it is complete on the disc. A file holding text that
// the writer would not write back (comments, unknown sections, lines it could
// not read) is kept as korvane.toml.bak before it is first replaced, as is
// one that was changed by someone else since this program read or wrote it;
// temporary files left by a process that was killed while saving are removed.
#include <SDL3/SDL.h>
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/prefs.h"
#include "nubo/host_file.h"
#include "nubo/nubo_log.h"

namespace {

constexpr size_t kPathSize = 4096;
constexpr size_t kLineSize = 4352;   // a line holds at most kLineSize - 1 characters
constexpr size_t kSectionMax = 63;   // characters between the brackets
constexpr size_t kWordSize = 16;     // word values: at most 15 characters
constexpr long kPrefsFileMax = 1024 * 1024;  // far above any real preferences file (a few KiB)
constexpr unsigned kInvalidShown = 20;       // "invalid preference" lines logged per read
const char kFileName[] = "korvane.toml";

char g_path[kPathSize];

// The preferences file's text as this program last read or wrote it (its
// length and a hash), so that a save notices an edit made meanwhile from
// outside.
struct SeenFile {
    bool known;    // the file was read or written
    bool present;  // and was a plain file then
    uint64_t size;
    uint64_t hash; // FNV-1a of the text
};
SeenFile g_seen;

SeenFile FileNow(const char *path) {
    SeenFile now = {};
    now.known = true;
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return now;
    FILE *f = nubo_fopen_regular(path, "rb");
    if (!f) return now;
    now.present = true;
    now.hash = 14695981039346656037ull;
    char chunk[8192];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) {
        now.size += n;
        for (size_t i = 0; i < n; ++i) now.hash = (now.hash ^ (unsigned char)chunk[i]) * 1099511628211ull;
    }
    fclose(f);
    return now;
}

bool SameFile(const SeenFile &a, const SeenFile &b) {
    return a.present == b.present && (!a.present || (a.size == b.size && a.hash == b.hash));
}

bool IsPreferencesFile(const char *path) { return g_path[0] && strcmp(path, g_path) == 0; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// What may follow a value: nothing, white space, or a comment.
bool RestIsEmpty(const char *p) {
    while (IsBlank(*p)) ++p;
    return *p == '\0' || *p == '#';
}

bool IsRegularFile(const char *path) {
    SDL_PathInfo info;
    return SDL_GetPathInfo(path, &info) && info.type == SDL_PATHTYPE_FILE;
}

// Sets the kept path from a folder and a separator-aware format; false when it does not fit.
bool KeepPath(const char *format, const char *folder) {
    const int n = snprintf(g_path, sizeof g_path, format, folder, kFileName);
    if (n < 0 || (size_t)n >= sizeof g_path) {
        g_path[0] = '\0';
        return false;
    }
    return true;
}

} // namespace

extern "C" int prefs_locate(void) {
    g_path[0] = '\0';
    g_seen = {};

    const char *home = getenv("KV7_CONFIG_HOME");
    if (home && home[0]) {
        if (!SDL_CreateDirectory(home)) {
            log_printf("korvane-pc: cannot create %s: %s\n", home, SDL_GetError());
            return 0;
        }
        if (!KeepPath("%s/%s", home)) {
            log_printf("korvane-pc: cannot create %s: %s\n", home, "the path is too long");
            return 0;
        }
        return 1;
    }

    const char *base = SDL_GetBasePath();
    if (base && base[0]) {
        char candidate[kPathSize];
        const int n = snprintf(candidate, sizeof candidate, "%s%s", base, kFileName);
        if (n > 0 && (size_t)n < sizeof candidate && IsRegularFile(candidate) && KeepPath("%s%s", base)) return 1;
    }

    if (IsRegularFile(kFileName)) {
        char *cwd = SDL_GetCurrentDirectory();
        if (cwd) {
            size_t len = strlen(cwd);
            while (len > 1 && (cwd[len - 1] == '/' || cwd[len - 1] == '\\')) cwd[--len] = '\0';
            const bool kept = KeepPath("%s/%s", cwd);
            SDL_free(cwd);
            if (kept) return 1;
        }
    }

    char *pref = SDL_GetPrefPath("", "Korvane");
    if (!pref) {
        log_printf("korvane-pc: no user preferences directory: %s\n", SDL_GetError());
        return 0;
    }
    const bool kept = KeepPath("%s%s", pref);
    SDL_free(pref);
    if (!kept) {
        log_printf("korvane-pc: no user preferences directory: %s\n", "the path is too long");
        return 0;
    }
    return 1;
}

extern "C" const char *prefs_path(void) { return g_path; }

extern "C" int prefs_dir(char *buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    buffer[0] = '\0';
    const char *slash = strrchr(g_path, '/');
    const char *backslash = strrchr(g_path, '\\');
    const char *last = slash > backslash ? slash : backslash;
    if (!g_path[0] || !last) return 0;
    const size_t len = (size_t)(last - g_path) + 1;
    if (len >= size) return 0;
    memcpy(buffer, g_path, len);
    buffer[len] = '\0';
    return 1;
}

extern "C" int prefs_load(preferences *record) {
    if (record) *record = *prefs_defaults();
    const int located = prefs_locate();
    if (located && record) prefs_parse(record, g_path);
    return located;
}

// ---- Values ----

extern "C" int prefs_parse_int(const char *value, int32_t *destination) {
    if (!value || !destination) return 0;
    if (strncmp(value, "true", 4) == 0 && RestIsEmpty(value + 4)) {
        *destination = 1;
        return 1;
    }
    if (strncmp(value, "false", 5) == 0 && RestIsEmpty(value + 5)) {
        *destination = 0;
        return 1;
    }
    errno = 0;
    char *end = nullptr;
    const long long v = strtoll(value, &end, 10);
    if (errno != 0 || end == value || !RestIsEmpty(end)) return 0;
    // The range is checked on the full-width value before it is narrowed.
    if (v < 0 || v > INT32_MAX) return 0;
    *destination = (int32_t)v;
    return 1;
}

extern "C" int prefs_parse_float(const char *value, float *destination, float minimum, float maximum) {
    if (!value || !destination) return 0;
    errno = 0;
    char *end = nullptr;
    const float v = strtof(value, &end);
    if (errno != 0 || end == value || !RestIsEmpty(end)) return 0;
    if (!(v >= minimum && v <= maximum)) return 0; // a NaN fails both comparisons
    *destination = v;
    return 1;
}

// A quoted text into a buffer of capacity bytes (at most capacity - 1
// characters). Nothing is stored unless the whole value is valid.
static int ParseQuoted(const char *value, char *destination, size_t capacity) {
    if (!value || !destination || capacity == 0) return 0;
    const char quote = value[0];
    if (quote != '"' && quote != '\'') return 0;
    char text[kLineSize];
    size_t n = 0;
    const char *p = value + 1;
    for (;; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c == '\0') return 0; // no closing quote
        if (c == (unsigned char)quote) break;
        if (c < 0x20) return 0;
        if (quote == '"' && c == '\\') {
            switch (p[1]) {
            case '"': c = '"'; break;
            case '\\': c = '\\'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            default: return 0;
            }
            ++p;
        }
        if (n + 1 >= capacity || n + 1 >= sizeof text) return 0;
        text[n++] = (char)c;
    }
    if (!RestIsEmpty(p + 1)) return 0;
    memcpy(destination, text, n);
    destination[n] = '\0';
    return 1;
}

extern "C" int prefs_parse_string(const char *value, char *destination) {
    return ParseQuoted(value, destination, kWordSize);
}

// ---- Keys ----

namespace {

enum KeyKind {
    kFlag,        // integer 0 or 1
    kResolution,  // integer 1..8, odd values above 1 raised
    kVolume,      // integer 0..100
    kPort,        // integer 1..65535
    kVsync,       // "auto", "on", "off"
    kVideoTiming, // "pal", "ntsc"
    kAspect,      // "widescreen" or any other word
    kIgnored,     // skipped without being read
    kController,  // controller kind word
    kDeadzone,
    kSaturation,
    kLinearity,
    kScaling,
    kLinkMode, // "off", "host", "join"
    kAddress,
    kImage,
};

struct KeyRow {
    const char *section;
    const char *key;
    KeyKind kind;
    size_t offset; // of the field in the record
};

#define FIELD(f) offsetof(preferences, f)
#define AXIS(a, f) (offsetof(preferences, a) + offsetof(PrefAxis, f))

const KeyRow kKeys[] = {
    {"graphics", "vsync", kVsync, FIELD(vsync)},
    {"graphics", "internal_resolution", kResolution, FIELD(internal_resolution)},
    {"graphics", "fullscreen", kFlag, FIELD(fullscreen)},
    {"graphics", "fullscreen_field_rate", kFlag, FIELD(fullscreen_field_rate)},
    {"graphics", "video_timing", kVideoTiming, FIELD(video_timing)},
    {"graphics", "aspect_ratio", kAspect, FIELD(widescreen)},
    {"graphics", "square_pixels", kIgnored, 0},
    {"graphics", "widescreen", kFlag, FIELD(widescreen)},
    {"graphics", "disable_dithering", kFlag, FIELD(disable_dithering)},
    {"graphics", "antialiasing", kFlag, FIELD(antialiasing)},
    {"graphics", "texture_filtering", kFlag, FIELD(texture_filtering)},
    {"graphics", "geometry_correction", kFlag, FIELD(geometry_correction)},
    {"graphics", "extended_draw_distance", kFlag, FIELD(extended_draw_distance)},
    {"graphics", "frame_interpolation", kFlag, FIELD(frame_interpolation)},
    {"audio", "volume", kVolume, FIELD(volume)},
    {"audio", "mute", kFlag, FIELD(mute)},
    {"input", "controller_1", kController, FIELD(controller_1)},
    {"input", "controller_2", kController, FIELD(controller_2)},
    {"input", "force_feedback", kFlag, FIELD(force_feedback)},
    {"input", "steering_deadzone", kDeadzone, AXIS(steering, deadzone)},
    {"input", "throttle_deadzone", kDeadzone, AXIS(throttle, deadzone)},
    {"input", "brake_deadzone", kDeadzone, AXIS(brake, deadzone)},
    {"input", "steering_saturation", kSaturation, AXIS(steering, saturation)},
    {"input", "throttle_saturation", kSaturation, AXIS(throttle, saturation)},
    {"input", "brake_saturation", kSaturation, AXIS(brake, saturation)},
    {"input", "steering_linearity", kLinearity, AXIS(steering, linearity)},
    {"input", "throttle_linearity", kLinearity, AXIS(throttle, linearity)},
    {"input", "brake_linearity", kLinearity, AXIS(brake, linearity)},
    {"input", "steering_scaling", kScaling, AXIS(steering, scaling)},
    {"input", "throttle_scaling", kScaling, AXIS(throttle, scaling)},
    {"input", "brake_scaling", kScaling, AXIS(brake, scaling)},
    {"link", "mode", kLinkMode, FIELD(mode)},
    {"link", "port", kPort, FIELD(port)},
    {"link", "address", kAddress, FIELD(address)},
    {"disc", "image", kImage, FIELD(image)},
};

#undef FIELD
#undef AXIS

int32_t *IntField(preferences *r, size_t offset) { return (int32_t *)((char *)r + offset); }
float *FloatField(preferences *r, size_t offset) { return (float *)((char *)r + offset); }

// Index of word in a table of words, or -1.
int WordIndex(const char *word, const char *const *words, int count) {
    for (int i = 0; i < count; ++i)
        if (strcmp(word, words[i]) == 0) return i;
    return -1;
}

// Stores one known key's value; false when the value is refused (the field is untouched).
bool ApplyKey(preferences *r, const KeyRow &row, const char *value) {
    int32_t n = 0;
    char word[kWordSize];
    switch (row.kind) {
    case kIgnored: return true;
    case kFlag:
        if (!prefs_parse_int(value, &n) || n > 1) return false;
        *IntField(r, row.offset) = n;
        return true;
    case kResolution:
        if (!prefs_parse_int(value, &n) || n < 1 || n > 8) return false;
        if (n > 1 && (n & 1)) ++n; // 3, 5 and 7 become 4, 6 and 8
        *IntField(r, row.offset) = n;
        return true;
    case kVolume:
        if (!prefs_parse_int(value, &n) || n > 100) return false;
        *IntField(r, row.offset) = n;
        return true;
    case kPort:
        if (!prefs_parse_int(value, &n) || n < 1 || n > 65535) return false;
        *IntField(r, row.offset) = n;
        return true;
    case kVsync: {
        static const char *const words[] = {"auto", "on", "off"};
        if (!prefs_parse_string(value, word) || (n = WordIndex(word, words, 3)) < 0) return false;
        *IntField(r, row.offset) = n;
        return true;
    }
    case kVideoTiming: {
        static const char *const words[] = {"pal", "ntsc"};
        if (!prefs_parse_string(value, word) || (n = WordIndex(word, words, 2)) < 0) return false;
        *IntField(r, row.offset) = n;
        return true;
    }
    case kAspect:
        if (!prefs_parse_string(value, word)) return false;
        *IntField(r, row.offset) = strcmp(word, "widescreen") == 0 ? 1 : 0;
        return true;
    case kController:
        if (!prefs_parse_string(value, word)) return false;
        for (int k = 0; k < PREFS_CONTROLLER_KIND_COUNT; ++k) {
            if (strcmp(word, controller_kinds[k].key) == 0) {
                *IntField(r, row.offset) = k;
                return true;
            }
        }
        return false;
    case kLinkMode: {
        static const char *const words[] = {"off", "host", "join"};
        if (!prefs_parse_string(value, word) || (n = WordIndex(word, words, 3)) < 0) return false;
        *IntField(r, row.offset) = n;
        return true;
    }
    case kDeadzone: return prefs_parse_float(value, FloatField(r, row.offset), 0.0f, 0.99f) != 0;
    case kSaturation: return prefs_parse_float(value, FloatField(r, row.offset), 0.01f, 1.0f) != 0;
    case kLinearity: return prefs_parse_float(value, FloatField(r, row.offset), -2.0f, 2.0f) != 0;
    case kScaling: return prefs_parse_float(value, FloatField(r, row.offset), 0.01f, 10.0f) != 0;
    case kAddress: return ParseQuoted(value, r->address, sizeof r->address) != 0;
    case kImage: return ParseQuoted(value, r->image, sizeof r->image) != 0;
    }
    return false;
}

// Result of handling one key line.
enum LineResult { kLineSkipped, kLineStored, kLineInvalid };

LineResult HandleKey(preferences *r, const char *section, const char *key, const char *value) {
    if (strcmp(section, "keyboard") == 0 || strcmp(section, "controller") == 0) {
        const int button = WordIndex(key, binding_button_keys, PREFS_BUTTON_COUNT);
        if (button < 0) return kLineSkipped;
        int32_t n = 0;
        if (!prefs_parse_int(value, &n)) return kLineInvalid;
        if (section[0] == 'k') {
            if (n < 1 || n > 511 || n == 41) return kLineInvalid;
            r->keyboard[button] = n;
        } else {
            if (n > 27) return kLineInvalid;
            r->controller[button] = n;
        }
        return kLineStored;
    }
    for (const KeyRow &row : kKeys) {
        if (strcmp(row.section, section) == 0 && strcmp(row.key, key) == 0)
            return ApplyKey(r, row, value) ? kLineStored : kLineInvalid;
    }
    return kLineSkipped;
}

char *Trim(char *s, size_t *len) {
    size_t n = *len;
    while (n > 0 && IsBlank(s[n - 1])) --n;
    s[n] = '\0';
    while (IsBlank(*s)) {
        ++s;
        --n;
    }
    *len = n;
    return s;
}

// Reads one line (without its line feed) into buffer. Returns false at the end
// of the file. too_long: the line had more than size - 1 characters (the rest
// was read and dropped); has_nul: the line held a zero byte.
bool ReadLine(FILE *f, char *buffer, size_t size, size_t *length, bool *too_long, bool *has_nul) {
    size_t n = 0;
    *too_long = false;
    *has_nul = false;
    int c = getc(f);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = getc(f)) {
        if (n + 1 >= size) {
            *too_long = true;
            continue;
        }
        if (c == 0) *has_nul = true;
        buffer[n++] = (char)c;
    }
    buffer[n] = '\0';
    *length = n;
    return true;
}

// The bad lines of one read: the first kInvalidShown are logged, the rest
// only counted for one closing line.
struct InvalidLines {
    const char *path;
    bool quiet;
    unsigned count;
};

void Invalid(InvalidLines *bad, unsigned line, const char *why = "") {
    if (!bad->quiet && ++bad->count <= kInvalidShown)
        log_printf("%s:%u: invalid preference%s\n", bad->path, line, why);
}

} // namespace

// Reads every line of f into the record; the messages name path, and none
// is printed when quiet.
static void ParseLines(preferences *record, FILE *f, const char *path, bool quiet) {
    static char buffer[kLineSize];
    char section[kSectionMax + 1] = "";
    unsigned line = 0;
    size_t len = 0;
    bool too_long = false, has_nul = false;
    InvalidLines bad = {path, quiet, 0};
    while (ReadLine(f, buffer, sizeof buffer, &len, &too_long, &has_nul)) {
        ++line;
        if (too_long) {
            Invalid(&bad, line, " (line too long)");
            continue;
        }
        char *s = buffer;
        if (line == 1 && len >= 3 && memcmp(s, "\xEF\xBB\xBF", 3) == 0) {
            s += 3;
            len -= 3;
        }
        s = Trim(s, &len);
        if (len == 0 || s[0] == '#') continue;
        if (has_nul) { // the text cannot be read past a zero byte
            Invalid(&bad, line);
            continue;
        }
        if (s[0] == '[') {
            char *close = strchr(s, ']');
            if (!close || (size_t)(close - s - 1) > kSectionMax) {
                Invalid(&bad, line);
                continue;
            }
            *close = '\0';
            size_t name_len = (size_t)(close - s - 1);
            const char *name = Trim(s + 1, &name_len);
            memcpy(section, name, name_len + 1);
            continue;
        }
        char *equals = strchr(s, '=');
        if (!equals) {
            Invalid(&bad, line);
            continue;
        }
        *equals = '\0';
        size_t key_len = (size_t)(equals - s);
        const char *key = Trim(s, &key_len);
        size_t value_len = strlen(equals + 1);
        const char *value = Trim(equals + 1, &value_len);
        if (HandleKey(record, section, key, value) == kLineInvalid) Invalid(&bad, line);
    }
    if (bad.count > kInvalidShown)
        log_printf("%s: %u more invalid preference lines\n", path, bad.count - kInvalidShown);
}

// Opens the preferences file for reading: a plain file of at most
// kPrefsFileMax bytes. Anything else is named in one log line (unless the
// file is simply missing) and left as it is; null then.
static FILE *OpenPreferences(const char *path) {
    // A symbolic link is no plain file either, whatever it points to: it is
    // neither read nor replaced by a save.
    struct stat st;
    const bool link = lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
    FILE *f = link ? nullptr : nubo_fopen_regular(path, "rb");
    if (link) errno = ENODEV;
    if (!f) {
        if (errno == ENODEV || errno == EISDIR)
            log_printf("korvane-pc: %s is not a plain file; the preferences are not read from it\n", path);
        else if (errno != ENOENT)
            log_printf("korvane-pc: cannot read %s: %s\n", path, strerror(errno));
        return nullptr;
    }
    if (nubo_fseek(f, 0, SEEK_END) != 0 || nubo_ftell(f) > kPrefsFileMax || nubo_fseek(f, 0, SEEK_SET) != 0) {
        log_printf("korvane-pc: %s is larger than %ld KiB, far more than any preferences file; it is not read "
                   "and is left as it is\n",
                   path, kPrefsFileMax / 1024);
        fclose(f);
        return nullptr;
    }
    return f;
}

extern "C" int prefs_parse(preferences *record, const char *path) {
    if (!record || !path) return 0;
    if (IsPreferencesFile(path)) g_seen = FileNow(path);
    FILE *f = OpenPreferences(path);
    if (!f) return 0;
    ParseLines(record, f, path, false);
    fclose(f);
    return 1;
}

// ---- Writing ----

static void WriteQuoted(FILE *file, const char *text, size_t max) {
    fputc('"', file);
    for (size_t i = 0; text && i < max && text[i]; ++i) {
        const char c = text[i];
        switch (c) {
        case '\\': fputs("\\\\", file); break;
        case '"': fputs("\\\"", file); break;
        case '\n': fputs("\\n", file); break;
        case '\r': fputs("\\r", file); break;
        case '\t': fputs("\\t", file); break;
        default: fputc(c, file); break;
        }
    }
    fputc('"', file);
}

extern "C" void toml_write_string(FILE *file, const char *text) {
    if (file) WriteQuoted(file, text, SIZE_MAX);
}

static const char *Bool(int32_t v) { return v ? "true" : "false"; }

// The shortest text of a float that reads back as the same float (six
// significant digits would turn 0.26666666 into 0.266667, a different value).
static const char *FloatText(float v, char *buffer, size_t size) {
    for (int digits = 6; digits < 9; ++digits) {
        snprintf(buffer, size, "%.*g", digits, (double)v);
        if (strtof(buffer, nullptr) == v) return buffer;
    }
    snprintf(buffer, size, "%.9g", (double)v);
    return buffer;
}

static void WriteRecord(FILE *f, const preferences &r) {
    static const char *const vsync_words[] = {"auto", "on", "off"};
    fputs("# Korvane preferences (Escape opens the settings menu)\n", f);
    fputs("[graphics]\n", f);
    fprintf(f, "internal_resolution = %u\n", (unsigned)r.internal_resolution);
    fprintf(f, "fullscreen = %s\n", Bool(r.fullscreen));
    fprintf(f, "fullscreen_field_rate = %s\n", Bool(r.fullscreen_field_rate));
    fprintf(f, "vsync = \"%s\"\n", vsync_words[(uint32_t)r.vsync <= 2 ? r.vsync : 0]);
    fprintf(f, "video_timing = \"%s\"\n", r.video_timing == 1 ? "ntsc" : "pal");
    fprintf(f, "aspect_ratio = \"%s\"\n", r.widescreen == 1 ? "widescreen" : "classic");
    fprintf(f, "disable_dithering = %s\n", Bool(r.disable_dithering));
    fprintf(f, "antialiasing = %s\n", Bool(r.antialiasing));
    fprintf(f, "texture_filtering = %s\n", Bool(r.texture_filtering));
    fprintf(f, "geometry_correction = %s\n", Bool(r.geometry_correction));
    fprintf(f, "frame_interpolation = %s\n", Bool(r.frame_interpolation));
    fprintf(f, "extended_draw_distance = %s\n", Bool(r.extended_draw_distance));
    fputs("\n[audio]\n", f);
    fprintf(f, "volume = %u\n", (unsigned)r.volume);
    fprintf(f, "mute = %s\n", Bool(r.mute));
    fputs("\n# controller_1 / controller_2: digital, dualshock, twirlon or dialon.\n", f);
    fputs("# The axes shape the left stick (Twirlon twist, Dialon dial) and the\n", f);
    fputs("# right and left triggers (Twirlon I and II) through these response modifiers.\n", f);
    fputs("[input]\n", f);
    fprintf(f, "controller_1 = \"%s\"\n", prefs_controller_key(r.controller_1));
    fprintf(f, "controller_2 = \"%s\"\n", prefs_controller_key(r.controller_2));
    fprintf(f, "force_feedback = %s\n", Bool(r.force_feedback));
    const struct {
        const char *name;
        const PrefAxis *axis;
    } axes[] = {{"steering", &r.steering}, {"throttle", &r.throttle}, {"brake", &r.brake}};
    for (const auto &a : axes) {
        char text[32];
        fprintf(f, "%s_deadzone = %s\n", a.name, FloatText(a.axis->deadzone, text, sizeof text));
        fprintf(f, "%s_saturation = %s\n", a.name, FloatText(a.axis->saturation, text, sizeof text));
        fprintf(f, "%s_linearity = %s\n", a.name, FloatText(a.axis->linearity, text, sizeof text));
        fprintf(f, "%s_scaling = %s\n", a.name, FloatText(a.axis->scaling, text, sizeof text));
    }
    fputs("\n# Link cable over the network: mode off, host (wait on port) or join\n", f);
    fputs("# (connect to address:port)\n", f);
    fputs("[link]\n", f);
    fprintf(f, "mode = \"%s\"\n", r.mode == 1 ? "host" : r.mode == 2 ? "join" : "off");
    fprintf(f, "port = %u\n", (unsigned)r.port);
    fputs("address = ", f);
    WriteQuoted(f, r.address, sizeof r.address);
    fputs("\n\n[disc]\nimage = ", f);
    WriteQuoted(f, r.image, sizeof r.image);
    fputs("\n\n# SDL scancodes\n[keyboard]\n", f);
    for (int i = 0; i < PREFS_BUTTON_COUNT; ++i) fprintf(f, "%s = %d\n", binding_button_keys[i], r.keyboard[i]);
    fprintf(f, "\n# SDL gamepad buttons; %d and %d are the left and right trigger\n", 26, 27);
    fputs("[controller]\n", f);
    for (int i = 0; i < PREFS_BUTTON_COUNT; ++i) fprintf(f, "%s = %d\n", binding_button_keys[i], r.controller[i]);
}

// ---- The old text and leftover temporary files ----

namespace {

constexpr long kWriterTextMax = 64 * 1024; // the writer's text is a few KiB at most

// Copies the rest of `from` into a new file at path, flushed to the disc;
// false (and nothing left at path) when that fails.
bool WriteCopy(FILE *from, const char *path) {
    FILE *to = nubo_fopen(path, "wbx");
    if (!to && errno == EEXIST) { // left behind by an earlier process with the same id
        remove(path);
        to = nubo_fopen(path, "wbx");
    }
    if (!to) return false;
    char chunk[8192];
    bool ok = true;
    for (size_t n; ok && (n = fread(chunk, 1, sizeof chunk, from)) > 0;) ok = fwrite(chunk, 1, n, to) == n;
    ok = ok && !ferror(from) && !ferror(to) && fflush(to) == 0 && fsync(fileno(to)) == 0;
    if (fclose(to) != 0) ok = false;
    if (!ok) remove(path);
    return ok;
}

// Whether text is exactly what the writer writes for the record it reads as.
bool WriterWouldReproduce(const char *text, size_t size) {
    FILE *in = fmemopen((void *)text, size, "r");
    if (!in) return false;
    preferences record = *prefs_defaults();
    ParseLines(&record, in, "", true);
    fclose(in);
    char *written = nullptr;
    size_t written_size = 0;
    FILE *out = open_memstream(&written, &written_size);
    if (!out) return false;
    WriteRecord(out, record);
    fclose(out);
    const bool same = written && written_size == size && memcmp(written, text, size) == 0;
    free(written);
    return same;
}

// Before the target is replaced: when it holds text that the writer would not
// write back, that text is copied to "<target>.bak" (replacing an older
// copy) and one line says so; so is any text that someone else put there
// since this program read or wrote the file (changed_outside). False when
// such text could not be kept; the target must then stay as it is.
bool KeepOldText(const char *target, bool changed_outside) {
    struct stat st;
    if (lstat(target, &st) != 0 && errno == ENOENT) return true;
    // A file that is there but cannot be read (or is no plain file, or is
    // too large to be one of ours) is not replaced.
    FILE *f = OpenPreferences(target);
    if (!f) {
        log_printf("korvane-pc: %s is not replaced\n", target);
        return false;
    }
    static char text[kWriterTextMax + 1];
    const size_t size = fread(text, 1, sizeof text, f);
    if (ferror(f)) { // it cannot be read, so it cannot be kept
        fclose(f);
        return false;
    }
    if (size == 0 || (!changed_outside && size <= (size_t)kWriterTextMax && WriterWouldReproduce(text, size))) {
        fclose(f);
        return true;
    }
    char backup[kPathSize + 8], temp[kPathSize + 48];
    const int n = snprintf(backup, sizeof backup, "%s.bak", target);
    const int m = snprintf(temp, sizeof temp, "%s.bak.%ld.tmp", target, (long)getpid());
    bool ok = n > 0 && (size_t)n < sizeof backup && m > 0 && (size_t)m < sizeof temp;
    ok = ok && nubo_fseek(f, 0, SEEK_SET) == 0 && WriteCopy(f, temp);
    fclose(f);
    if (ok && !SDL_RenamePath(temp, backup)) {
        remove(temp);
        ok = false;
    }
    if (ok && changed_outside)
        log_printf("korvane-pc: %s was changed by another program since it was read; that text is kept as %s\n",
                   target, backup);
    else if (ok)
        log_printf("korvane-pc: the previous preferences file is kept as %s\n", backup);
    else
        log_printf("korvane-pc: cannot keep the previous preferences file as %s.bak; it is not replaced\n", target);
    return ok;
}

// The process id in a temporary file name "<base>.<pid>.tmp" or
// "<base>.bak.<pid>.tmp", else 0.
long TemporaryFileOwner(const char *name, const char *base) {
    const size_t base_len = strlen(base);
    if (strncmp(name, base, base_len) != 0 || name[base_len] != '.') return 0;
    const char *p = name + base_len + 1;
    if (strncmp(p, "bak.", 4) == 0) p += 4;
    if (*p < '1' || *p > '9') return 0;
    char *end = nullptr;
    errno = 0;
    const long pid = strtol(p, &end, 10);
    if (errno || pid <= 0 || pid > INT_MAX || strcmp(end, ".tmp") != 0) return 0;
    return pid;
}

} // namespace

extern "C" int prefs_remove_stale_temporary_files(const char *target) {
    if (!target || !target[0]) return 0;
    const char *slash = strrchr(target, '/');
    char folder[kPathSize];
    const char *base = target;
    if (slash) {
        const size_t n = (size_t)(slash - target) + 1;
        if (n >= sizeof folder) return 0;
        memcpy(folder, target, n);
        folder[n] = '\0';
        base = slash + 1;
    } else {
        snprintf(folder, sizeof folder, "./");
    }
    int count = 0, removed = 0;
    char **names = nubo_folder_names(folder, &count);
    for (int i = 0; names && i < count; ++i) {
        const long pid = TemporaryFileOwner(names[i], base);
        // Only a file whose process is gone: one still saving keeps its own.
        if (pid == 0 || pid == (long)getpid() || kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue;
        char path[kPathSize + 256];
        const int n = snprintf(path, sizeof path, "%s%s", folder, names[i]);
        if (n > 0 && (size_t)n < sizeof path && remove(path) == 0) ++removed;
    }
    SDL_free(names);
    return removed;
}

// Why the last prefs_write failed, for its caller's log line.
static char g_write_error[256];

static int WriteFailed(const char *why) {
    snprintf(g_write_error, sizeof g_write_error, "%s", why);
    return 0;
}

extern "C" const char *prefs_write_error(void) { return g_write_error; }

extern "C" int prefs_write(const preferences *record, const char *target) {
    if (!record || !target || !target[0]) return WriteFailed("no preferences file");
    prefs_remove_stale_temporary_files(target);
    const bool ours = IsPreferencesFile(target);
    if (!KeepOldText(target, ours && g_seen.known && !SameFile(g_seen, FileNow(target))))
        return WriteFailed("the file there is left as it is");
    // The temporary name carries the process id, so two copies of the program
    // saving at once never write into the same temporary file; the rename then
    // replaces the target in one step.
    char temp[kPathSize + 32];
    const int n = snprintf(temp, sizeof temp, "%s.%ld.tmp", target, (long)getpid());
    if (n < 0 || (size_t)n >= sizeof temp) return WriteFailed(strerror(ENAMETOOLONG));
    FILE *f = nubo_fopen(temp, "wx");
    if (!f && errno == EEXIST) { // left behind by an earlier process with the same id
        remove(temp);
        f = nubo_fopen(temp, "wx");
    }
    if (!f) return WriteFailed(strerror(errno));

    WriteRecord(f, *record);

    if (ferror(f) || fflush(f) != 0 || fsync(fileno(f)) != 0) {
        WriteFailed(strerror(errno));
        fclose(f);
        remove(temp);
        return 0;
    }
    if (fclose(f) != 0) {
        WriteFailed(strerror(errno));
        remove(temp);
        return 0;
    }
    if (!SDL_RenamePath(temp, target)) {
        WriteFailed(SDL_GetError());
        remove(temp);
        return 0;
    }
    if (ours) g_seen = FileNow(target);
    g_write_error[0] = '\0';
    return 1;
}

extern "C" int prefs_save(const preferences *record) {
    if (!g_path[0]) return WriteFailed("no preferences location");
    return prefs_write(record, g_path);
}

extern "C" int prefs_save_to(const preferences *record, const char *path) {
    if (!path || !path[0]) return WriteFailed("no preferences file");
    return prefs_write(record, path);
}
