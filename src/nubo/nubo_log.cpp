// Logger and console messages.
#include "nubo/nubo_log.h"

#include <SDL3/SDL.h>
#include <stdio.h>
#include <string.h>

#include "nubo/host_file.h"

// Formats messages into fixed stack buffers and sends them to SDL's log or to standard error, with
// one optional file receiving a copy. While a file is open, log_sdl_output is SDL's output
// function: it forwards each message to the output that was there before, then hands it to
// log_write_line. Nubo_Log therefore reaches the file by way of SDL, whereas log_printf writes to
// it directly. A null g_log_file means that no copy is kept.
static bool g_priority_set;
static FILE *g_log_file;
static char g_log_path[4096];
static SDL_LogOutputFunction g_prev_output;
static void *g_prev_userdata;

static const char kLevelLetter[4] = {'D', 'I', 'W', 'E'};
static const SDL_LogPriority kLevelPriority[4] = {SDL_LOG_PRIORITY_DEBUG, SDL_LOG_PRIORITY_INFO,
                                                  SDL_LOG_PRIORITY_WARN, SDL_LOG_PRIORITY_ERROR};
// Indexed by SDL's priority value, not by the NUBO_LOG levels: 5 is "warn", and the invalid
// priority 0 has no name.
static const char *const kPriorityName[8] = {"", "trace", "verbose", "debug", "info", "warn", "error", "critical"};

extern "C" void Nubo_Log(unsigned level, const char *file, int line, const char *function, const char *format, ...) {
    // Also keeps the index inside both level tables; a negative level arrives as a huge unsigned
    // number and is dropped here.
    if (level > 3) return;
    char text[1024];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof text, format ? format : "", ap);
    va_end(ap);
    if (n < 0) text[0] = '\0';
    // SDL shows application messages from info upward by default, so debug lines need this. It
    // runs once, which leaves a priority set elsewhere later on in force.
    if (!g_priority_set) {
        SDL_SetLogPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_DEBUG);
        g_priority_set = true;
    }
    SDL_LogMessage(SDL_LOG_CATEGORY_APPLICATION, kLevelPriority[level], "[%c][%s:%d][%s] %s", kLevelLetter[level],
                   file ? file : "", line, function ? function : "", text);
}

// Returns a negative value when formatting fails, the number of bytes written to the file when one
// is open, and otherwise the result of fputs. Text beyond 2047 bytes is cut, and no newline is
// added.
extern "C" int log_printf(const char *format, ...) {
    char text[2048];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof text, format ? format : "", ap);
    va_end(ap);
    if (n < 0) return n;
    int result = fputs(text, stderr);
    if (g_log_file) {
        size_t len = strlen(text);
        result = (int)fwrite(text, 1, len, g_log_file);
        fflush(g_log_file);
    }
    return result;
}

// Must run before the file is closed, so that SDL stops calling log_sdl_output first.
static void restore_previous_output(void) {
    if (g_prev_output)
        SDL_SetLogOutputFunction(g_prev_output, g_prev_userdata);
    else
        SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
}

// The new file is opened before the old one is given up, so a failed call leaves the current log
// running.
extern "C" int log_open(const char *path) {
    if (!path || !path[0]) return 0;
    // Only a plain file: a FIFO or a device there would block or swallow the log.
    FILE *file = nubo_fopen_regular(path, "w");
    if (!file) return 0;
    if (g_log_file) {
        restore_previous_output();
        fclose(g_log_file);
        g_log_file = nullptr;
        g_log_path[0] = '\0';
    }
    g_log_file = file;
    snprintf(g_log_path, sizeof g_log_path, "%s", path);
    // log_sdl_output forwards through this pair, so it has to be read before the switch; if it
    // held log_sdl_output itself, each message would recurse without end.
    SDL_GetLogOutputFunction(&g_prev_output, &g_prev_userdata);
    if (g_prev_output == log_sdl_output) {
        // Never chain to ourselves.
        g_prev_output = SDL_GetDefaultLogOutputFunction();
        g_prev_userdata = nullptr;
    }
    SDL_SetLogOutputFunction(log_sdl_output, nullptr);
    return 1;
}

extern "C" void log_close(void) {
    if (!g_log_file) return;
    restore_previous_output();
    fclose(g_log_file);
    g_log_file = nullptr;
    g_log_path[0] = '\0';
}

// Points into the static buffer, so the text changes with the next log_open or log_close; it is
// empty while no file is open.
extern "C" const char *log_path(void) { return g_log_path; }

extern "C" void log_sdl_output(void *userdata, int category, SDL_LogPriority priority, const char *message) {
    if (g_prev_output) g_prev_output(g_prev_userdata, category, priority, message);
    if (g_log_file && message) log_write_line(priority, message);
}

extern "C" void log_write_line(int priority, const char *message) {
    if (!g_log_file || !message) return;
    const char *name = (priority >= 0 && priority <= 7) ? kPriorityName[priority] : "";
    const char *sep = name[0] ? ": " : "";
    char text[2048];
    int n = snprintf(text, sizeof text, "%s%s%s\n", name, sep, message);
    if (n <= 0) return;
    // snprintf returns the length it wanted, not what it stored: 3000 becomes the 2047 bytes
    // really held in text.
    size_t len = (size_t)n < sizeof text ? (size_t)n : sizeof text - 1;
    fwrite(text, 1, len, g_log_file);
    fflush(g_log_file);
}

extern "C" void log_flush(void) {
    if (g_log_file) fflush(g_log_file);
}

// The length of the UTF-8 character at p that may stand in a log line as it
// is, or 0 for a control character (C0, DEL, C1) or a byte that does not
// start a well-formed character.
static size_t PrintableLength(const unsigned char *p) {
    const unsigned char b = p[0];
    if (b < 0x20 || b == 0x7F) return 0;
    if (b < 0x80) return 1;
    // The checks run left to right and stop at the first failure. The terminating zero is no
    // continuation byte, so a character cut short by the end of the string is never read past it.
    auto cont = [](unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; };
    if (b >= 0xC2 && b <= 0xDF) return cont(p[1], b == 0xC2 ? 0xA0 : 0x80, 0xBF) ? 2 : 0; // C2 80..9F: C1
    if (b >= 0xE0 && b <= 0xEF) {
        const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF; // no overlongs, surrogates
        return cont(p[1], lo, hi) && cont(p[2], 0x80, 0xBF) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const unsigned char lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF; // up to U+10FFFF
        return cont(p[1], lo, hi) && cont(p[2], 0x80, 0xBF) && cont(p[3], 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

extern "C" const char *Nubo_LogPrintable(const char *text, char *out, size_t size) {
    if (!out || size == 0) return "";
    out[0] = '\0';
    if (!text || size < 4) return out;
    size_t n = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p;) {
        // Room for a four-byte character, or for an escape of four characters and its terminator.
        char unit[5];
        size_t len = PrintableLength(p), used = len;
        if (len) {
            memcpy(unit, p, len);
        } else {
            // Only the one bad byte is consumed, so decoding resumes right after it: byte 1B
            // becomes the four characters \x1B.
            snprintf(unit, sizeof unit, "\\x%02X", *p);
            len = 4;
            used = 1;
        }
        // Four bytes stay reserved for "..." and its terminator, so n never passes size - 4. With
        // size 8, "abcde" stops at n = 4 and gives "abcd...", exactly eight bytes with the zero.
        if (n + len > size - 4) {
            memcpy(out + n, "...", 4);
            return out;
        }
        memcpy(out + n, unit, len);
        n += len;
        p += used;
    }
    out[n] = '\0';
    return out;
}
