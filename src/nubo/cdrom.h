// The CD-ROM drive model: the controller's commands 0..31 with the drive's
// timing (constant-linear-velocity head, seeks, acknowledge and completion
// times), sector delivery through the ready callback (DataReady, DataEnd) and
// command completion through the sync callback (Complete, DiskError), on the
// kernel's interrupt thread or inline while the game waits; CD audio start
// and stop.
//
// Times are microseconds of the kernel clock. The kernel lock guards the
// drive state; the audio fields are changed under the audio lock as well
// (lock order: kernel, then audio).
#pragma once

#include <stdint.h>

#include "nubo/cdimage.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Command numbers. */
enum {
    CdlSync = 0, CdlNop = 1, CdlSetloc = 2, CdlPlay = 3, CdlForward = 4, CdlBackward = 5, CdlReadN = 6,
    CdlStandby = 7, CdlStop = 8, CdlPause = 9, CdlReset = 10, CdlMute = 11, CdlDemute = 12,
    CdlSetfilter = 13, CdlSetmode = 14, CdlGetparam = 15, CdlGetlocL = 16, CdlGetlocP = 17,
    CdlGetTN = 19, CdlGetTD = 20, CdlSeekL = 21, CdlSeekP = 22, CdlReadS = 27,
};

/* Interrupt codes. */
enum { CdlNoIntr = 0, CdlDataReady = 1, CdlComplete = 2, CdlAcknowledge = 3, CdlDataEnd = 4, CdlDiskError = 5 };

/* Status bits. */
enum {
    CdlStatError = 0x01, CdlStatStandby = 0x02, CdlStatShellOpen = 0x10, CdlStatRead = 0x20,
    CdlStatSeek = 0x40, CdlStatPlay = 0x80,
};

/* Mode bits. */
enum { CdlModeDA = 0x01, CdlModeSF = 0x08, CdlModeSize0 = 0x10, CdlModeSize1 = 0x20, CdlModeRT = 0x40, CdlModeSpeed = 0x80 };

typedef void (*CdDriveCallback)(uint8_t code, uint8_t *result);

typedef struct CdDriveState {
    uint8_t status;
    uint8_t mode;
    uint8_t last_command;
    CdlLOC set_position;
    int32_t position_pending;
    int32_t motor_on;
    int32_t lid_open;
    uint64_t ack_time, completion_time;
    int32_t completion_pending;
    uint64_t spin_ready_time;
    int32_t seek_target;
    uint64_t seek_end_time, first_sector_time;
    int32_t head_sector, head_phase, head_mode;
    uint64_t head_time;
    int32_t speed_reset_pending;
    /* the read */
    int32_t reading;
    uint32_t read_generation;
    int32_t next_sector;
    uint64_t delivered;
    uint64_t read_base_time;
    int32_t sector_available;
    int32_t get_sector_step;
    int32_t current_sector;
    uint8_t sector_buffer[CD_RAW_SECTOR_SIZE];
    int32_t in_delivery;
    /* the result */
    uint8_t sync_code;
    uint8_t result_bytes[8];
    int32_t result_length;
    CdDriveCallback ready_callback;
    CdDriveCallback sync_callback;
    /* CD audio (under the audio lock) */
    int32_t audio_playing;
    int32_t xa_streaming;
    int32_t audio_closed;
    int32_t mute;
    uint8_t filter_file, filter_channel;
    int32_t xa_sector;
    uint64_t audio_delay_samples;
    int32_t media_counter;
    int32_t instant_timing; /* -1 until NUBO_CD_TIMING was read */
} CdDriveState;

/* Executes one command; 0, -1 (error result or invalid number) or -2 (a needed pointer is null). */
int32_t CD_command(uint8_t com, const uint8_t *param, uint8_t *result, int32_t no_wait);
/* Reports a due completion and hands over the due sectors. */
void deliver_sectors(void);
/* Entry points that run the delivery inline. */
void cd_vsync_tick(void);
void charge_read_wait(void);
void cd_poll_wait(void);
/* Forgets the carried fraction of charge_read_wait (CdInit). */
void cd_clear_read_wait_fraction(void);
/* Bodies of CdSync, CdReady and CdGetSector. */
int32_t cd_sync(int32_t mode, uint8_t *result);
int32_t cd_ready(int32_t mode, uint8_t *result);
int32_t get_sector_words(void *dst, int32_t words);
/* The drive reset of CdInit and CdReset; 0 or -1. */
int32_t cd_reset_sequence(void);
/* Posted by the CD audio pull when its data run out: DataEnd and the CD event. */
void report_data_end(void);
void cd_set_instant(int32_t flag);
void cd_set_shell_open(int32_t flag);
/* The callbacks; each setter returns the previous one. */
CdDriveCallback cd_set_ready_callback(CdDriveCallback callback);
CdDriveCallback cd_set_sync_callback(CdDriveCallback callback);
/* 1 when timing is instant (NUBO_CD_TIMING = "instant" or cd_set_instant). */
int32_t cd_instant(void);
/* Called when a data read starts (the stream collector clears its state). */
void cd_set_read_start_hook(void (*hook)(void));
/* The drive's state (for the SDK CD library and CD audio). */
CdDriveState *cd_drive_state(void);

/* The position of the last CdlSetloc. */
CdlLOC cd_get_set_position(void);
void cd_set_set_position(CdlLOC position);
/* Parks the idle head at a sector (used when a disc is opened, behind the boot executable). */
void cd_park_head(int32_t sector);
/* Puts the drive back to its power-on state (for tests). */
void cd_power_on(void);

/* Model internals, offered for the tests. */
int32_t cd_revolution_size(int32_t sector);
uint64_t seek_time(int32_t from, int32_t to);
int32_t head_sector_at(uint64_t t);
uint64_t cd_cycles_to_us(uint64_t cycles);

#ifdef __cplusplus
}
#endif
