// The disc music: tracks streamed as interleaved XA-ADPCM channels of
// "\Q9.STR;1". The driver commands the drive once a frame through small
// steps that never wait (seek and channel filter, streaming read, pause,
// resume, repeat, stop), follows the play position, fades the CD input
// level, and turns the beat words of the stream's data sectors into beat
// flags. The drive decodes the audio into the CD input itself.
#include <string.h>

#include <atomic>

#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/small_routines.h"
#include "game/sound/music_levels.h"
#include "game/sound/sound.h"
#include "game/sound/sound_data.h"
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"
#include "sdk/libcd.h"
#include "sdk/libsnd.h"

namespace {

constexpr uint8_t kDriveMode = 0xC8;         // double speed, XA-ADPCM, XA channel filter
constexpr uint8_t kStreamFile = 1;           // the XA file number of every track
constexpr int32_t kFadeOne = 4096;           // fades step in 4.12 fixed point
constexpr int32_t kFullLevel = 127;
constexpr int32_t kReadingWait = 360;        // frames for the drive to report reading
constexpr int32_t kStallFrames = 30;         // frames a playing position may stay put
constexpr int32_t kEndMargin = 16;           // sectors before the track's last unit
constexpr int32_t kBeatDivisor = 600000;
constexpr int32_t kBeatBias = 10;
constexpr uint32_t kOffsetMask = 0x0FFFFFFF;
constexpr int32_t kChannelShift = 28;
constexpr int32_t kSectorPositionMask = 0xFFFFFF;
constexpr int32_t kShellOpen = CdlStatShellOpen; // CdDiskReady's answer for an open shell
constexpr int32_t kDemoFirstRandom = 11, kDemoRandomTracks = 14;
constexpr int32_t kReplayFirstRandom = 26, kReplayRandomTracks = 6;
constexpr int32_t kTeamTrackBase = 32;       // the grand prix's last course: one track per team
constexpr int32_t kTeamTracks = 8;
constexpr int32_t kGrandPrixLastCourse = 7;
constexpr int32_t kCourseTrackBase = 3;
constexpr int32_t kCourses = 8;
constexpr int32_t kSelectionIndexByte = 23;  // SelectionState: the entry index byte
constexpr int32_t kSelectionEntries = 8;     // SelectionState: the entries' data from byte 8

// BeatWord masks the slot number with kSlots - 1, so kSlots must be a power of two. The 32 words
// kept are 128 bytes, 8 for each of 16 channels; the 3 header words are the sector's 4-byte header
// and 8-byte subheader.
enum { kSlots = 16, kSlotBytes = 2048, kSlotWords = 32, kHeaderWords = 3 };

// The data sectors of the stream as the callback keeps them: their first 32
// words, written on the drive's interrupt thread.
struct SectorSlots {
    uint8_t slot[kSlots][kSlotBytes];
    std::atomic<int32_t> write{0};
    std::atomic<int32_t> last{0};
};
SectorSlots g_sectors;

XaMusicState &Xa() { return SoundRecord.xa; }

void SetCdVolume(int32_t level) {
    // Level 100 with the option at 8 gives 50. The result goes straight to the CD input and is not
    // stored as the music's level.
    const int16_t v = (int16_t)((level & 0xFF) * sound_option_music() / 16);
    SsSetSerialVol(SS_SERIAL_CD, v, v);
}

// A length of 0 is the mark for "no fade", which the driver tests.
void ClearFade() {
    XaMusicState &x = Xa();
    x.fade_length = x.fade_step = x.fade_target = x.fade_start = 0;
}

void ClearBeat() { memset(&Xa().beat, 0, sizeof Xa().beat); }

// The drive has no command in progress: the last one completed or failed.
bool DriveIdle() {
    const int32_t r = CdSync(1, nullptr);
    return r == CdlComplete || r == CdlDiskError;
}

bool ShellOpen() { return CdDiskReady(1) == kShellOpen; }

// The step functions begin at sub_step 0, so a state must be entered through here and not by
// setting driver_state. Its first step runs in a driver call, not now.
void Enter(int32_t state) {
    XaMusicState &x = Xa();
    x.driver_state = state;
    x.sub_step = 0;
    x.counter = 0;
}

void Idle() { Xa().driver_state = XA_IDLE; }

void RequestSeek(int32_t sector, int32_t channel) {
    XaMusicState &x = Xa();
    // A target of 0 or more makes the driver run SeekStep in place of the state's step. A state
    // can thus request a seek and find it done when its next step runs.
    x.seek_target = sector;
    x.channel = channel;
    x.seek_step = 0;
}

// The play state without touching the level (a resume or a repeat).
void StartPlay(int32_t repeat) {
    XaMusicState &x = Xa();
    Enter(XA_PLAY);
    x.play_requested = 1;
    x.retries = 0;
    // A new start drops a pause or stop that was waiting for the previous one.
    x.deferred = 0;
    x.repeat = repeat == 1 ? 1 : 0;
}

void ApplySavedLevel() { cd_music_set_level(Xa().saved_level); }

// The stop rule of a stop request and of a fade that ends at 0.
void StopRule() {
    XaMusicState &x = Xa();
    if (x.play_status == XA_STOPPED) {
        if (x.driver_state != XA_PLAY) return;
        // The play is still starting, so the stop is put off until it has begun; once the retries
        // are used up it acts without waiting.
        if (x.retries < XA_MAX_RETRIES) {
            x.deferred = XA_DEFER_STOP;
            return;
        }
        Enter(XA_STOP);
        return;
    }
    // Pausing had set the level to 0; the saved level comes back before the stop so that it is not
    // lost.
    if (x.play_status == XA_PAUSED) ApplySavedLevel();
    x.stopped_status = x.play_status;
    Enter(XA_STOP);
}

// Gives up the current state when the shell is open. The error flag keeps cd_music_busy at 1 until
// a later selection or a completed command clears it.
void FailOnShell(int32_t code) {
    XaMusicState &x = Xa();
    x.error_flag = 1;
    x.error_code = code;
    Idle();
}

// Step 1 of the driver: the seek and the channel filter.
void SeekStep() {
    XaMusicState &x = Xa();
    switch (x.seek_step) {
    case 0:
        if (!DriveIdle()) {
            // Drops the command in progress so that a following frame finds the drive idle; the
            // step itself does not advance.
            CdFlush();
            return;
        }
        x.play_status = XA_SEEKING;
        x.counter = 0;
        x.seek_step = 1;
        [[fallthrough]];
    case 1: {
        CdlLOC pos;
        CdIntToPos(x.seek_target, &pos);
        CdControlF(CdlSeekL, (const uint8_t *)&pos);
        x.seek_step = 2;
        return;
    }
    case 2: {
        const int32_t r = CdSync(1, nullptr);
        if (r == CdlComplete) {
            const uint8_t filter[2] = {kStreamFile, (uint8_t)x.channel};
            // If the filter command is not accepted, the step stays and tries again in the next
            // frame.
            if (CdControlF(CdlSetfilter, filter)) x.seek_step = 3;
        } else if (r == CdlDiskError) {
            // A failed seek is sent again, but with the shell open the target is dropped, which
            // ends the seek and the state that was waiting for it.
            x.seek_step = 1;
            if (ShellOpen()) {
                x.error_flag = 1;
                x.error_code = -1;
                CdFlush();
                x.seek_target = -1;
                x.seek_step = 0;
                x.play_status = XA_STOPPED;
                Idle();
            }
        }
        return;
    }
    default: {
        const int32_t r = CdSync(1, nullptr);
        if (r == CdlComplete) {
            x.position = x.last_seek = x.seek_target;
            // Clearing the target hands the driver back to the state's steps. PlayStep's first
            // step waits for exactly the XA_STOPPED status set here.
            x.seek_target = -1;
            x.seek_step = 0;
            x.playing_channel = x.channel;
            x.play_status = XA_STOPPED;
            x.error_flag = x.error_code = 0;
            if (x.stopped_status == XA_PAUSED) x.stopped_status = XA_SEEKING;
        } else if (r == CdlDiskError) {
            // After a failed filter command the whole seek is repeated, not just the filter.
            x.seek_step = 1;
        }
        return;
    }
    }
}

// A command step that goes on when the drive completes it and back one step
// when it fails.
void AwaitComplete() {
    XaMusicState &x = Xa();
    const int32_t r = CdSync(1, nullptr);
    // In a pause, sub_step 3 goes to 4, which ends the state, or back to 2, which sends the pause
    // command again.
    if (r == CdlComplete) ++x.sub_step;
    else if (r == CdlDiskError) --x.sub_step;
}

// Starts the streaming read over several frames: wait for an idle drive and a finished seek, send
// mode and read, await completion, then poll until the drive reports reading. A failure goes back
// to an earlier step.
void PlayStep() {
    XaMusicState &x = Xa();
    switch (x.sub_step) {
    case 0:
        if (DriveIdle() && x.play_status == XA_STOPPED) x.sub_step = 1;
        return;
    case 1:
        // The disc loader leaves the drive in its own mode: the streaming
        // mode goes with every start of the read.
        if (CdControl(CdlSetmode, &x.mode, nullptr) && CdControl(CdlReadS, nullptr, nullptr)) x.sub_step = 2;
        else if (ShellOpen()) FailOnShell(-2);
        return;
    case 2: {
        const int32_t r = CdSync(1, nullptr);
        if (r == CdlComplete) {
            // cd_music_play muted the input but already noted this level, so cd_music_set_level
            // would see no change and leave the music silent.
            cd_music_level(x.track_level);
            x.sub_step = 3;
            x.counter = 0;
        } else if (r == CdlDiskError) {
            x.sub_step = 1;
        }
        return;
    }
    case 3: {
        uint8_t result[8] = {};
        // CdlNop just fetches the status byte; if it fails, the last known status is tested.
        if (CdControl(CdlNop, nullptr, result)) x.status = result[0];
        if (x.status & CdlStatRead) {
            x.sub_step = 4;
            return;
        }
        if (++x.counter < kReadingWait) return;
        // After 360 frames without reading, 6 seconds at 60 Hz, the start is tried again from the
        // first step. The count stops at XA_MAX_RETRIES, but the attempts go on.
        if (x.retries < XA_MAX_RETRIES) ++x.retries;
        x.sub_step = 0;
        x.counter = 0;
        if (x.retries >= XA_MAX_RETRIES && x.deferred) {
            // The drive never reads: a waiting pause or stop acts now.
            const int32_t request = x.deferred;
            // Cleared before the request is carried out. As the retries are at their limit,
            // neither function below defers it again.
            x.deferred = 0;
            if (request == XA_DEFER_STOP) StopRule();
            else cd_music_pause_toggle();
        }
        return;
    }
    default:
        // Being idle and playing lets the driver carry out a deferred pause or stop later in the
        // same call. The counter restarts because the stall check uses it next.
        Idle();
        x.play_status = XA_PLAYING;
        x.error_flag = x.error_code = 0;
        x.counter = 0;
        x.retries = 0;
        return;
    }
}

void PauseStep() {
    XaMusicState &x = Xa();
    switch (x.sub_step) {
    case 0:
        x.play_status = XA_PAUSED;
        cd_music_set_level(0);
        // When the pause came during a seek, the position is not yet that of the track;
        // cd_music_pause_toggle has already stored the seek's target.
        if (x.was_playing) x.pause_position = x.position;
        x.sub_step = 1;
        return;
    case 1:
        if (DriveIdle()) x.sub_step = 2;
        return;
    case 2:
        if (CdControl(CdlPause, nullptr, nullptr)) x.sub_step = 3;
        return;
    case 3: AwaitComplete(); return;
    default: Idle(); return;
    }
}

// Resuming is a fresh start: seek to the place of the pause, then play from there with the same
// repeat setting. The driver finishes the seek before this function is called again.
void ResumeStep() {
    XaMusicState &x = Xa();
    if (x.sub_step == 0) {
        ApplySavedLevel();
        RequestSeek(x.pause_position, x.playing_channel);
        x.sub_step = 1;
        return;
    }
    if (x.play_requested) StartPlay(x.repeat);
    else Idle();
}

void StopStep() {
    XaMusicState &x = Xa();
    switch (x.sub_step) {
    case 0:
        x.play_status = XA_STOPPING;
        x.play_requested = 0;
        // Mutes the input first, since the drive still delivers sound until its pause completes.
        SsSetSerialVol(SS_SERIAL_CD, 0, 0);
        x.sub_step = 1;
        return;
    case 1:
        if (DriveIdle()) x.sub_step = 2;
        return;
    case 2:
        if (CdControl(CdlPause, nullptr, nullptr)) x.sub_step = 3;
        return;
    case 3: AwaitComplete(); return;
    default:
        // Set after the drive has confirmed the pause; until then the status reads XA_STOPPING.
        x.play_status = XA_STOPPED;
        Idle();
        ClearBeat();
        return;
    }
}

void RepeatStep() {
    XaMusicState &x = Xa();
    if (x.sub_step == 0) {
        // Goes to track_start, which cd_music_seek may have moved since the selection. The next
        // call, after the seek, starts the play with repeat on.
        RequestSeek(x.track_start, x.playing_channel);
        x.sub_step = 1;
        return;
    }
    StartPlay(1);
}

void SetChannelStep() {
    XaMusicState &x = Xa();
    if (x.sub_step == 0) {
        const uint8_t filter[2] = {kStreamFile, (uint8_t)x.channel};
        if (CdControl(CdlSetfilter, filter, nullptr)) x.sub_step = 1;
        else if (ShellOpen()) FailOnShell(-3);
        return;
    }
    Idle();
    x.error_flag = x.error_code = 0;
    // Updated once the drive has accepted the filter, because BeatWord reads the beat data of this
    // channel.
    x.playing_channel = x.channel;
}

// The beat word of the playing channel in the last data sector.
int32_t BeatWord() {
    const int32_t channel = Xa().playing_channel & 15;
    int32_t value = 0;
    Nubo_KernelLock();
    const int32_t last = g_sectors.last.load(std::memory_order_acquire);
    // Each channel has 8 bytes in a sector, so channel 3 begins at byte 24; its first 4 bytes are
    // read as a little-endian word.
    const uint8_t *p = g_sectors.slot[last & (kSlots - 1)] + 8 * channel;
    value = (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
    Nubo_KernelUnlock();
    return value;
}

void BeatStep() {
    MusicBeat &b = Xa().beat;
    b.beat = b.second = b.third = 0;
    const uint32_t value = (uint32_t)BeatWord();
    b.previous = b.count;
    // With a rate of 1200, value 489 gives 499 * 1200 / 600000 = 0 and value 490 gives 1. The
    // product is taken in 64 bits so that it cannot overflow, and a rate of 0 keeps the count at
    // 0.
    b.count = b.rate > 0 ? (int32_t)((uint64_t)(uint32_t)(value + kBeatBias) * (uint32_t)b.rate / kBeatDivisor) : 0;
    // A beat needs a step of exactly one. A jump, such as after a seek back to the start, updates
    // the count without raising a flag.
    if (b.count - b.previous != 1) return;
    b.beat = 1;
    // The phase shifts which beats are the stressed ones: count 3 with phase 1 gives 4 and raises
    // both flags.
    const int64_t c = (int64_t)b.count + b.phase;
    if (c % 2 == 0) b.second = 1;
    if (c % 4 == 0) b.third = 1;
}

void PositionPoll() {
    XaMusicState &x = Xa();
    uint8_t result[8] = {};
    const int32_t r = CdSync(1, result);
    if (r == CdlComplete) {
        // The result belongs to the last command sent. Unless that was CdlGetlocP it is no
        // position, and the step merely sends a new query, so the position is that of an earlier
        // call.
        if (CdLastCom() == CdlGetlocP) {
            memcpy(x.result, result, sizeof x.result);
            // Bytes 5 to 7 of the answer are the absolute minute, second and frame on the disc.
            const CdlLOC absolute = {result[5], result[6], result[7], 0};
            const int32_t sector = CdPosToInt(&absolute);
            if (sector > 0) x.position = sector;
        }
        CdControlF(CdlGetlocP, nullptr);
    } else if (r == CdlDiskError) {
        if (x.play_status == XA_PAUSED) ApplySavedLevel();
        x.play_status = XA_STOPPED;
        Idle();
    }
}

} // namespace

extern "C" {

// A null table marks a row without a stream; cd_music_select then selects nothing.
XaIndexRow xa_index[XA_INDEX_ROWS];

// Sets the volume without noting the level, unlike cd_music_set_level, which stores it and skips a
// level that is already set.
void cd_music_level(int32_t level) { SetCdVolume(level); }

void cd_music_set_level(int32_t level) {
    XaMusicState &x = Xa();
    if (level == x.level) return;
    x.level = (int16_t)level;
    SetCdVolume(level);
}

int32_t cd_music_current_level(void) { return Xa().level; }

int32_t cd_music_position(void) { return Xa().play_status == XA_PLAYING ? Xa().position : -1; }

int32_t cd_music_found(void) { return xa_index[0].table ? 1 : 0; }

void cd_music_sector_callback(uint8_t code, uint8_t *) {
    if (code != CdlDataReady) return;
    const int32_t w = g_sectors.write.load(std::memory_order_relaxed);
    // The sector's header and subheader come first, then its data.
    uint32_t header[kHeaderWords];
    // Each read takes up where the last one ended, so the header has to be fetched first for the
    // slot to begin with the data.
    CdGetSector(header, kHeaderWords);
    CdGetSector(g_sectors.slot[w], kSlotWords);
    // Published after the slot is filled; the release order lets BeatWord see the complete words
    // once it sees the number.
    g_sectors.last.store(w, std::memory_order_release);
    g_sectors.write.store((w + 1) % kSlots, std::memory_order_relaxed);
}

void cd_music_init(void) {
    XaMusicState &x = Xa();
    SsSetSerialVol(SS_SERIAL_CD, kFullLevel, kFullLevel);
    CdReadyCallback(cd_music_sector_callback);
    // Wipes the whole state, the selection included, so cd_music_play does nothing until a track
    // is selected. The assignments below set the starting values.
    memset(&x, 0, sizeof x);
    x.mode = kDriveMode;
    x.seek_target = -1;
    x.driver_state = XA_IDLE;
    x.play_status = XA_STOPPED;
    x.stopped_status = XA_STOPPED;
    x.level = kFullLevel;
    SoundRecord.bgm_number = -1;
}

void cd_music_find_file(void) {
    // Emptied first, so that a disc without the stream leaves no table from an earlier search.
    for (XaIndexRow &row : xa_index) row = XaIndexRow{0, nullptr};
    uint8_t result[8] = {};
    const bool ready = CdControlB(CdlNop, nullptr, result) && !(result[0] & (CdlStatError | CdlStatShellOpen));
    CdlFILE file;
    if (!ready || !CdSearchFile(&file, "\\Q9.STR;1")) {
        NUBO_LOGW("the music stream \\Q9.STR;1 is not on the disc; races and the attract race play without music");
        return;
    }
    xa_index[0].base = CdPosToInt(&file.pos) & kSectorPositionMask;
    xa_index[0].table = xa_track_tables[region_id == 1 ? 1 : 0];
}

// Prepares a track but does not start it: the driver seeks there, and cd_music_play must follow. A
// row or track out of range, or a missing stream, leaves the state unchanged.
void cd_music_select(int32_t row, int32_t track) {
    if (row >= 0 && row < XA_INDEX_ROWS && track >= 0 && track < XA_TRACKS && xa_index[row].table) {
        XaMusicState &x = Xa();
        const XaTrackEntry &e = xa_index[row].table[track];
        Idle();
        x.seek_step = 0;
        x.error_flag = x.error_code = 0;
        // The low 28 bits are the sector offset and the top 4 the channel: 0x30000100 means
        // channel 3, 256 sectors from the stream's start.
        const int32_t start = xa_index[row].base + (int32_t)(e.where & kOffsetMask);
        x.channel = (int32_t)(e.where >> kChannelShift);
        x.seek_target = x.track_start = start;
        // The length counts units of 8 sectors: start 1000 and length 100 end at 1000 + 800 - 16 =
        // 1784.
        x.track_end = start + (int32_t)e.length * 8 - kEndMargin;
        if (x.play_status == XA_PAUSED) ApplySavedLevel();
        ClearBeat();
        // Later tracks have no beat data; ClearBeat has left their rate at 0, so BeatStep raises
        // no beats for them.
        if (track < XA_BEAT_TRACKS) {
            const XaBeatParams &p = xa_beat_params[track];
            x.beat.period = video_60hz ? p.period_60 : p.period_50;
            x.beat.rate = p.rate;
            x.beat.phase = p.phase;
        }
        x.counter = 0;
        x.track_level = xa_track_levels[track];
        SsSetSerialVol(SS_SERIAL_CD, 0, 0);
    }
    // Runs even when nothing was selected. The callers draw their random track before this, so the
    // seed affects the next draw.
    psx_srand((uint32_t)frame_count);
}

void cd_music_play(int32_t repeat) {
    XaMusicState &x = Xa();
    if (x.track_end <= 0) return; // nothing selected since the start-up
    StartPlay(repeat);
    // A paused track comes back at the level it had, while a new start takes the track's own level
    // and drops a running fade.
    if (x.play_status == XA_PAUSED) {
        ApplySavedLevel();
    } else {
        cd_music_set_level(x.track_level);
        ClearFade();
        if (x.track_level == 0) cd_music_stop();
    }
    // Silent until PlayStep sees the read command completed and sets the level.
    SsSetSerialVol(SS_SERIAL_CD, 0, 0);
}

// Two frames or more start a fade that the driver carries out; fewer set the level at once, and
// level 0 then also stops the track.
void cd_music_fade(int32_t level, int32_t frames) {
    XaMusicState &x = Xa();
    if (frames >= 2) {
        x.fade_start = x.level;
        x.fade_target = (int16_t)level;
        x.fade_length = (int16_t)(frames > INT16_MAX ? INT16_MAX : frames);
        x.fade_step = 0;
        return;
    }
    cd_music_set_level(level);
    ClearFade();
    if (level == 0) StopRule();
}

void cd_music_stop(void) {
    cd_music_set_level(0);
    ClearFade();
    StopRule();
}

// Acts on the play status: a playing or seeking track pauses, a paused one resumes, and a track
// still starting has the pause put off. This sets states; the drive commands follow from the
// driver.
void cd_music_pause_toggle(void) {
    XaMusicState &x = Xa();
    switch (x.play_status) {
    case XA_SEEKING:
    case XA_PLAYING:
        if (x.driver_state != XA_PAUSE) Enter(XA_PAUSE);
        // Taken now because PauseStep sets the level to 0 in its first step.
        x.saved_level = x.level;
        if (x.play_status == XA_PLAYING) {
            x.was_playing = 1;
        } else {
            x.was_playing = 0;
            x.pause_position = x.seek_target;
        }
        return;
    case XA_PAUSED:
        if (x.driver_state != XA_RESUME) Enter(XA_RESUME);
        return;
    case XA_STOPPED:
        if (x.driver_state != XA_PLAY) return;
        if (x.retries < XA_MAX_RETRIES) x.deferred = XA_DEFER_PAUSE;
        else Enter(XA_PAUSE);
        return;
    default: return;
    }
}

void cd_music_set_channel(int32_t channel) {
    Enter(XA_SET_CHANNEL);
    Xa().channel = channel & 15;
}

void cd_music_seek(int32_t sector, int32_t channel, int32_t keep_start) {
    if (sector < 0) return;   // -1 is the "no seek" mark
    XaMusicState &x = Xa();
    RequestSeek(sector, channel & 15);
    // Without keep_start the new sector also becomes the place that a repeat returns to.
    if (!keep_start) x.track_start = sector;
    Idle();
    if (x.play_status == XA_PAUSED) ApplySavedLevel();
}

int32_t cd_music_busy(void) {
    const XaMusicState &x = Xa();
    // 1 while a seek is pending or an error is flagged; otherwise the error code, which is 0 after
    // a successful command.
    return x.seek_target >= 0 || x.error_flag ? 1 : x.error_code;
}

// To be called once a frame, since waits and fades count its calls. The other functions mostly set
// states and targets, which this turns into drive commands; the order of the parts lets a play
// that has just begun take its deferred request in the same call.
void cd_music_driver(void) {
    XaMusicState &x = Xa();
    // 1-2: the seek first, else the state's step.
    if (x.seek_target >= 0) {
        SeekStep();
    } else {
        switch (x.driver_state) {
        case XA_PLAY: PlayStep(); break;
        case XA_PAUSE: PauseStep(); break;
        case XA_RESUME: ResumeStep(); break;
        case XA_STOP: StopStep(); break;
        case XA_REPEAT: RepeatStep(); break;
        case XA_SET_CHANNEL: SetChannelStep(); break;
        default: break;
        }
    }
    // 3: a request that waited for the play to start.
    if (x.driver_state == XA_IDLE && x.deferred) {
        const int32_t request = x.deferred;
        x.deferred = 0;
        if (request == XA_DEFER_STOP) StopRule();
        else cd_music_pause_toggle();
    }
    // 4: beats, the track's end and a stream that stopped moving.
    if (x.play_status == XA_PLAYING) {
        BeatStep();
        // Waiting for the idle state keeps a repeat or stop under way from being entered anew each
        // frame.
        if (x.position > x.track_end && x.driver_state == XA_IDLE) {
            if (x.repeat) {
                dbg_printf("XaRepeat\n");
                Enter(XA_REPEAT);
            } else {
                x.stopped_status = x.play_status;
                Enter(XA_STOP);
            }
            // Mutes what the drive still plays past the end until the stop or the new start takes
            // over.
            SsSetSerialVol(SS_SERIAL_CD, 0, 0);
        }
        if (x.position == x.previous_position) {
            // previous_position dates from the last call, so 30 calls without movement, half a
            // second at 60 Hz, count as a stalled stream.
            if (++x.counter >= kStallFrames) {
                x.counter = 0;
                cd_music_stop();
            }
        } else {
            x.counter = 0;
        }
    }
    // 5: the level's fade, which ends with the track stopped.
    if (x.fade_length > 0) {
        if (x.fade_step < x.fade_length) {
            ++x.fade_step;
            // From 100 to 0 in 10 frames, delta is -40960 and step 3 gives 100 - 30 = 70. The call
            // after step 10 stops the track, whatever the target was.
            const int32_t delta = (x.fade_target - x.fade_start) * kFadeOne / x.fade_length;
            cd_music_set_level(x.fade_start + x.fade_step * delta / kFadeOne);
        } else {
            ClearFade();
            cd_music_stop();
        }
    }
    // 6: the play position.
    x.previous_position = x.position;
    if (x.play_status == XA_PLAYING || x.play_status == XA_PAUSED) PositionPoll();
}

void select_demo_music(void) {
    cd_music_init();
    SoundState &s = SoundRecord;
    if (GameModeType == 1) {
        s.track_count = 15;
        const uint8_t *selection = (const uint8_t *)&SelectionState;
        // The byte at 23 is an index into the entries from byte 8 on. If that entry is above 2,
        // the course has its own track: course 0 plays 3 and course 7 plays 10.
        const int32_t at = kSelectionEntries + selection[kSelectionIndexByte];
        if (at < (int32_t)sizeof SelectionState && selection[at] > 2 && CourseIndex >= 0 && CourseIndex < kCourses) {
            cd_music_select(0, CourseIndex + kCourseTrackBase);
            return;
        }
    } else {
        s.track_count = all_complete_flag ? 16 : 15;
    }
    int32_t choice = s.track_number;
    // An out-of-range choice counts as 0, which draws one of the tracks 11 to 24; choice 1 takes
    // the first entry of the choice table.
    if (choice < 0 || choice > s.track_count || choice > MUSIC_CHOICES) choice = 0;
    const int32_t track =
        choice ? music_choice_tracks[choice - 1] : kDemoFirstRandom + psx_rand() % kDemoRandomTracks;
    cd_music_select(0, track);
}

void select_replay_music(void) {
    const int32_t team = SelectedTeamIndex;
    int32_t track;
    // The grand prix's last course has a replay track per team, so team 5 gets track 37; otherwise
    // one of 26 to 31 is drawn.
    if (GameModeType == 1 && CourseIndex == kGrandPrixLastCourse && team < kTeamTracks) {
        track = kTeamTrackBase + team;
    } else {
        track = kReplayFirstRandom + psx_rand() % kReplayRandomTracks;
    }
    cd_music_select(0, track);
}

} // extern "C"
