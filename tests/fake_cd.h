// A scripted CD library for tests of the game's drive users: linked over the
// real one by wrapping its calls (list kFakeCdWraps in the test's WRAP), it
// records every command and answers each call from a queue of scripted
// answers, or from its defaults once the queue is empty: commands are sent,
// CdSync reports Complete, the drive status is standby and reading, the disc
// is ready. CdlSeekL moves the head, CdlGetlocP reports it; CdGetSector
// serves the sector that FireReady hands the ready callback: 3 words of
// header first, as the drive does, then the data.
#pragma once

#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

#include "sdk/libcd.h"

// The symbols to wrap: CdControl CdControlB CdControlF CdSync CdLastCom
// CdDiskReady CdSearchFile CdGetSector CdFlush CdReadyCallback

namespace kvfakecd {

struct Command {
    char call;                  // 'C' CdControl, 'B' CdControlB, 'F' CdControlF
    uint8_t com;
    std::vector<uint8_t> param; // the bytes the command takes (position 3, filter 2, mode 1)
};

struct Drive {
    std::vector<Command> commands;
    std::deque<int32_t> control_answers;    // CdControl / B / F; default 1 (sent)
    std::deque<int32_t> sync_answers;       // CdSync; default CdlComplete
    std::deque<int32_t> disk_ready_answers; // CdDiskReady; default 2 (ready), 16 an open shell
    std::deque<uint8_t> status_answers;     // status byte of a CdlNop; default `status`
    uint8_t status = CdlStatStandby | CdlStatRead;
    int32_t last_com_override = -1;         // CdLastCom answers this when not -1
    bool file_found = true;
    int32_t file_lba = 1000;                // where CdSearchFile finds any file
    int32_t head = 0;                       // absolute sector CdlGetlocP reports
    std::vector<uint8_t> sector;            // the data CdGetSector serves after the header words
    int32_t sector_step = 0;                // CdGetSector calls since FireReady
    CdlCB ready = nullptr;
    int32_t flushes = 0;
    int32_t searches = 0;
};

extern Drive g_drive;

// Back to the defaults with nothing recorded (the callback is kept).
void Reset();
// The commands sent, as "SeekL 1001", "Setfilter 1 5", "ReadS", "Nop",
// "Pause", "GetlocP", "Setmode 200" (position parameters as sectors).
std::vector<std::string> Sent();
// The commands sent with the given name.
int Count(const std::string &name);
// Hands the ready callback a data sector whose first bytes are `bytes`.
void FireReady(const std::vector<uint8_t> &bytes, uint8_t code = CdlDataReady);

} // namespace kvfakecd
