// The runtime's logger and the front end's message printer.
//
// Nubo_Log writes one line per message through SDL's logging:
//   "[%c][%s:%d][%s] %s"  (level letter D/I/W/E, source file, line, function, text)
// log_printf writes user-facing messages to standard error. Once log_open has
// opened the log file, both channels are copied into it.
#pragma once

#include <stdarg.h>
#include <stddef.h>

#include <SDL3/SDL_log.h>

#ifdef __cplusplus
#include <atomic>
extern "C" {
#endif

enum { NUBO_LOG_DEBUG = 0, NUBO_LOG_INFO = 1, NUBO_LOG_WARN = 2, NUBO_LOG_ERROR = 3 };

void Nubo_Log(unsigned level, const char *file, int line, const char *function, const char *format, ...)
    __attribute__((format(printf, 5, 6)));

int log_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int log_open(const char *path);
void log_close(void);
const char *log_path(void);
void log_sdl_output(void *userdata, int category, SDL_LogPriority priority, const char *message);
void log_write_line(int priority, const char *message);
/* Flushes the log file, when one is open. */
void log_flush(void);
/* Copies outside text (a line of a file, a name) for a log line: control
   characters and bytes that are not UTF-8 become \xNN; text that does not fit
   in size is cut at a whole character and ends in "...". Returns out. */
const char *Nubo_LogPrintable(const char *text, char *out, size_t size);

#ifdef __cplusplus
}
#endif

#define NUBO_LOG(level, ...) Nubo_Log((level), __FILE__, __LINE__, __func__, __VA_ARGS__)
#define NUBO_LOGD(...) NUBO_LOG(NUBO_LOG_DEBUG, __VA_ARGS__)
#define NUBO_LOGI(...) NUBO_LOG(NUBO_LOG_INFO, __VA_ARGS__)
#define NUBO_LOGW(...) NUBO_LOG(NUBO_LOG_WARN, __VA_ARGS__)
#define NUBO_LOGE(...) NUBO_LOG(NUBO_LOG_ERROR, __VA_ARGS__)

// Logs at most once per call site for the life of the process (for warnings
// that could otherwise flood the log).
#define NUBO_LOG_ONCE(level, ...)                                                \
    do {                                                                         \
        static std::atomic<bool> nubo_log_once_done_{false};                     \
        if (!nubo_log_once_done_.exchange(true, std::memory_order_relaxed))      \
            NUBO_LOG((level), __VA_ARGS__);                                      \
    } while (0)
