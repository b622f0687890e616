// The disc read machine and the request latch (see the header). Each frame
// the pump looks at CdSync(1) and, once the drive has answered the last
// command, runs the handler of the current state, which issues at most one
// command and never waits for the drive.
#include "game/core/disc_read.h"

#include <stdio.h>
#include <string.h>

#include "frontend/startup.h"
#include "game/core/pack_file.h"
#include "game/core/work_memory.h"
#include "game/race/car_textures.h"
#include "nubo/nubo_log.h"
#include "sdk/libgpu.h"

extern "C" {
DiscFileEntry disc_file_table[DISC_FILES];
int32_t disc_file_count;
uint8_t disc_file_bad[DISC_FILES];
CdRequest cd_request = {0, -1, {0, 0, 0, 0}, 0, 0, 0, nullptr, 0, 0, {0}, 0};
RequestLatch request_latch;

const CdCalls cd_sdk_calls = {CdSync, CdControl, CdControlF, CdControlB, CdRead,
                              CdReadSync, CdIntToPos, CdPosToInt, CdSearchFile};
CdCalls cd_calls = cd_sdk_calls;
}

namespace {

void SetState(int32_t state) { cd_request.state = state; }

// ---- the states ---------------------------------------------------------------------------------------------------

// Never dispatched: the pump leaves state 0 alone.
void StateIdle() {
    cd_calls.CdControlB(CdlNop, nullptr, cd_request.result);
    if (cd_request.result[0] & CD_SHELL_OPEN) SetState(5);
}

// Is a disc in? The track count answers once one is.
void StateCheckDisc() {
    cd_calls.CdControlF(CdlGetTN, nullptr);
    SetState(2);
}

void StateReloadDirectory() {
    if (cd_request.last_sync != CdlComplete) {
        SetState(1);
        return;
    }
    load_pack_file();
    SetState(3);
}

void StateSetSpeed() {
    cd_request.result[0] = CD_READ_MODE;
    cd_calls.CdControlF(CdlSetmode, cd_request.result);
    cd_request.retry_counter = 0;
    SetState(4);
}

// Four completed polls in a row let the drive settle.
void StateSettle() {
    if (cd_request.last_sync != CdlComplete) {
        SetState(3);
        return;
    }
    if (++cd_request.retry_counter <= 3) return;
    cd_request.retry_counter = 0;
    SetState(cd_request.file >= 0 ? 6 : 0);
}

// The shell is open: wait until it is closed.
void StateShellOpen() {
    cd_calls.CdControlB(CdlNop, nullptr, cd_request.result);
    if (!(cd_request.result[0] & CD_SHELL_OPEN)) SetState(1);
}

void StateSetPosition() {
    cd_calls.CdControlF(CdlSetloc, (const uint8_t *)&cd_request.position);
    SetState(7);
}

void StatePositionSet() { SetState(cd_request.last_sync == CdlComplete ? 8 : 11); }

void StateStartRead() {
    const int32_t started = cd_calls.CdRead(cd_request.sector_count, (uint32_t *)cd_request.buffer, CD_READ_MODE);
    SetState(started ? 9 : 11);
}

void StateReading() {
    const int32_t left = cd_calls.CdReadSync(1, cd_request.result);
    if (left == 0)
        SetState(10);
    else if (left < 0)
        SetState(11);
}

void StateDone() {
    cd_request.bytes_read = cd_request.sector_count * CD_SECTOR_BYTES;
    cd_request.file = -1;
    cd_request.failures = 0;
    SetState(0);
}

// A failed attempt. With the shell open the disc is being changed: wait for
// it. Otherwise read again from the position, but not for ever: the first
// failure is logged, and after ten in a row the game gives up.
void StateError() {
    cd_calls.CdControlB(CdlNop, nullptr, cd_request.result);
    if (cd_request.result[0] & CD_SHELL_OPEN) {
        cd_request.failures = 0;
        SetState(5);
        return;
    }
    const CdlLOC &at = cd_request.position;
    if (++cd_request.failures == 1)
        NUBO_LOGW("a read of file %d of %s at %02x:%02x:%02x failed; reading it again", (int)cd_request.file,
                  pack_file_path, at.minute, at.second, at.sector);
    if (cd_request.failures >= CD_READ_FAILURE_LIMIT)
        fatal_errorf("File %d of the game's data file %s cannot be read from the disc image: %d reads in a row "
                     "failed.",
                     (int)cd_request.file, pack_file_path, (int)cd_request.failures);
    SetState(6);
}

// ---- starting a read ----------------------------------------------------------------------------------------------

// The table entry of a file the game may read, or the end of the program.
const DiscFileEntry &CheckedEntry(int32_t file) {
    if (file < 0 || file >= disc_file_count)
        fatal_errorf("The game asked for file %d of its data file %s, which holds %d files: the disc image is "
                     "damaged or not this game's.",
                     (int)file, pack_file_path, (int)disc_file_count);
    if (disc_file_bad[file])
        fatal_errorf("File %d of the game's data file %s is damaged: the file's header gives it no valid place.",
                     (int)file, pack_file_path);
    return disc_file_table[file];
}

// capacity 0: the buffer lies in work memory.
int32_t StartRead(int32_t file, int32_t offset, int32_t count, bool whole, void *buffer, size_t capacity) {
    if (cd_request.state != 0) return 0;
    const DiscFileEntry &entry = CheckedEntry(file);
    const int32_t sectors = whole ? entry.sectors : count;
    if (sectors <= 0) {
        if (whole)
            fatal_errorf("File %d of the game's data file %s is empty; the game cannot read it.", (int)file,
                         pack_file_path);
        fatal_errorf("The game asked for %d sectors of file %d of its data file %s.", (int)sectors, (int)file,
                     pack_file_path);
    }
    const size_t bytes = (size_t)sectors * CD_SECTOR_BYTES;
    if (capacity == 0) {
        char what[64];
        snprintf(what, sizeof what, "file %d of %s", (int)file, pack_file_path);
        work_room((uint8_t *)buffer, bytes, what);
    } else if (bytes > capacity) {
        fatal_errorf("File %d of the game's data file %s (%zu bytes) does not fit its buffer of %zu bytes.",
                     (int)file, pack_file_path, bytes, capacity);
    }
    // What lay in those bytes is gone from the moment the read starts.
    reloc_forget_overwritten(buffer, bytes);
    CdlLOC position = entry.position;
    if (!whole) {
        position = CdlLOC{0, 0, 0, 0};
        cd_calls.CdIntToPos(cd_calls.CdPosToInt(&entry.position) + offset, &position);
    }
    cd_request.file = file;
    cd_request.buffer = (uint8_t *)buffer;
    cd_request.position = position;
    cd_request.sector_offset = whole ? 0 : offset;
    cd_request.sector_count = sectors;
    cd_request.bytes_read = 0;
    cd_request.failures = 0;
    SetState(6);
    return 1;
}

} // namespace

extern "C" {

void (*const cd_states[CD_STATES])(void) = {
    StateIdle,         StateCheckDisc, StateReloadDirectory, StateSetSpeed, StateSettle, StateShellOpen,
    StateSetPosition,  StatePositionSet, StateStartRead,     StateReading,  StateDone,   StateError,
};

int32_t cd_read_file(int32_t file, void *buffer) { return StartRead(file, 0, 0, true, buffer, 0); }

int32_t cd_read_file_sized(int32_t file, void *buffer, size_t capacity) {
    return StartRead(file, 0, 0, true, buffer, capacity ? capacity : 1);
}

int32_t cd_read_extent(int32_t file, int32_t offset, int32_t count, void *buffer) {
    return StartRead(file, offset, count, false, buffer, 0);
}

int32_t cd_read_extent_sized(int32_t file, int32_t offset, int32_t count, void *buffer, size_t capacity) {
    return StartRead(file, offset, count, false, buffer, capacity ? capacity : 1);
}

int32_t cd_read_bytes(void) { return cd_request.bytes_read; }

int32_t cd_read_update(void) {
    const int32_t state = cd_request.state;
    if (state <= 0 || state >= CD_STATES) return 0;
    cd_request.last_sync = cd_calls.CdSync(1, cd_request.result);
    if (cd_request.last_sync == 0) return 0;
    cd_states[state]();
    return 0;
}

// ---- the request latch --------------------------------------------------------------------------------------------

int32_t request_file(int32_t maker, int32_t team, int32_t car, int32_t full_set, int32_t slot) {
    if (request_latch.state != 0) return 0;
    const int32_t code = car_file_number(maker, team, car % 20, full_set);
    // A row from outside (a card, the link, a replay) that got this far
    // would read another file, or none: the game stops instead.
    if (team < 0 || team > 3 || maker < 0 || maker > 3 || code < CAR_PACKAGE_REDUCED || code > CAR_PACKAGE_LAST)
        fatal_errorf("The car of selection row %d (team %d, maker %d, car %d) has no car package: its file code %d "
                     "lies outside %d..%d.",
                     (int)slot, (int)team, (int)maker, (int)car, (int)code, (int)CAR_PACKAGE_REDUCED,
                     (int)CAR_PACKAGE_LAST);
    request_latch.file_code = code;
    request_latch.maker = maker;
    request_latch.team = team;
    request_latch.car = car;
    request_latch.full_set = full_set;
    request_latch.slot = slot;
    request_latch.state = 1;
    return 1;
}

int32_t request_course(int32_t course) {
    if (request_latch.state != 0) return 0;
    request_latch.course = course;
    request_latch.state = 1;
    return 1;
}

int32_t request_load(void) {
    if (request_latch.state != 0) return 0;
    request_latch.state = 1;
    return 1;
}

int32_t load_result_picture(void) {
    if (request_latch.state == 0) return 2;
    const size_t picture_bytes = (size_t)RESULT_PICTURE_WIDTH * RESULT_PICTURE_HEIGHT * 2;
    if (request_latch.state == 1) {
        if (cd_request.state != 0) return 0;
        work_room(cd_read_ptr, picture_bytes, "the result picture");
        if (cd_read_file(get_pack_file_no(0, 0), cd_read_ptr)) request_latch.state = 2;
        return 0;
    }
    if (cd_read_bytes() == 0) return 0;
    RECT area = {RESULT_PICTURE_X, RESULT_PICTURE_Y, RESULT_PICTURE_WIDTH, RESULT_PICTURE_HEIGHT};
    LoadImage(&area, cd_read_ptr);
    DrawSync(0);
    request_latch.state = 0;
    return 1;
}

} // extern "C"
