// Program start-up and the small glue it hands to the rest of the system.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frontend/disc_setup_ops.h"

#ifdef __cplusplus
#include <type_traits>
extern "C" {
#endif

struct preferences;

/* The whole start-up; returns 2 after the usage text, 1 when the disc image
   cannot be used; otherwise it enters the game's frame loop and does not return. */
int korvane_main(int argc, char **argv);

/* The command line as UTF-8: argc + 1 heap copies, the last entry null. On
   this host the arguments already are UTF-8; a failed copy falls back to argv. */
char **startup_utf8_arguments(int argc, char **argv);

/* Settles the release and the video timing from the preferences' timing, KV7_VIDEO and
   the disc's boot file; sets the game's region variables; returns the 60 Hz flag. */
int startup_settle_timing(int32_t video_timing, const char *disc_path);

void vsync_exit_hook(void);
[[noreturn]] void fatal_error(const char *message);
/* fatal_error with a message formatted as printf does (at most 511 characters). */
[[noreturn]] void fatal_errorf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void show_fatal_message(void *user_data, const char *message);
void disc_ops_save_prefs(void *user_data, const struct preferences *record);
void widescreen_apply(int on);

/* The host callbacks start-up hands to choose_disc_image. */
extern const disc_setup_ops startup_disc_ops;

/* The game's standard-library forwarders. */
void psx_bzero(void *pointer, int32_t count);
void *psx_memset(void *pointer, int fill, int32_t count);
int psx_rand(void);
void psx_srand(uint32_t seed);
int psx_sprintf(char *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
int psx_sprintf_bounded(char *buffer, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
[[noreturn]] void psx_exit(int status);
int32_t psx_comb_control(int32_t command, int32_t sub_command, int32_t argument);

#ifdef __cplusplus
}

// Where the game's buffer is an array, its size is known: never write past it.
#define psx_sprintf(buffer, ...)                                                                          \
    psx_sprintf_bounded((buffer),                                                                         \
                        std::is_array_v<std::remove_reference_t<decltype(buffer)>> ? sizeof(buffer) : SIZE_MAX, \
                        __VA_ARGS__)
#endif
