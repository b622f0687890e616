// The scripted CD library (see fake_cd.h).
#include "fake_cd.h"

#include <stdio.h>
#include <string.h>

namespace kvfakecd {

// The one state behind the wrapped calls: a test fills its queues and fields, the game's calls
// consume them and add to the records.
Drive g_drive;

namespace {

// Takes the oldest answer, so a test queues answers in the order the calls will come. The fallback
// does not use up anything.
int32_t Pop(std::deque<int32_t> &q, int32_t fallback) {
    if (q.empty()) return fallback;
    const int32_t v = q.front();
    q.pop_front();
    return v;
}

const char *Name(uint8_t com) {
    switch (com) {
    case CdlNop: return "Nop";
    case CdlSetloc: return "Setloc";
    case CdlPause: return "Pause";
    case CdlSetfilter: return "Setfilter";
    case CdlSetmode: return "Setmode";
    case CdlGetlocP: return "GetlocP";
    case CdlSeekL: return "SeekL";
    case CdlReadS: return "ReadS";
    case CdlReadN: return "ReadN";
    default: return "other";
    }
}

// Set only by a command that was accepted. CdSync looks at it to decide whether its result carries
// a head position.
uint8_t g_last_com = CdlNop;
uint8_t g_last_status = 0;

// The command is logged before its answer is taken, so a refused one (answer 0) still shows in
// Sent and Count, but leaves the head, the last command and the status as they were.
int32_t Control(char call, uint8_t com, const uint8_t *param, uint8_t *result) {
    Command c{call, com, {}};
    const size_t n = com == CdlSeekL || com == CdlSetloc ? 3 : com == CdlSetfilter ? 2 : com == CdlSetmode ? 1 : 0;
    if (param) c.param.assign(param, param + n);
    g_drive.commands.push_back(c);
    const int32_t sent = Pop(g_drive.control_answers, 1);
    if (!sent) return 0;
    g_last_com = com;
    if (com == CdlSeekL && param) g_drive.head = CdPosToInt((const CdlLOC *)param);
    if (com == CdlNop) {
        g_last_status = g_drive.status;
        // Only a CdlNop uses up a scripted status; other commands report the drive's standing
        // status and leave the queue alone.
        if (!g_drive.status_answers.empty()) {
            g_last_status = g_drive.status_answers.front();
            g_drive.status_answers.pop_front();
        }
    } else {
        g_last_status = g_drive.status;
    }
    if (result) result[0] = g_last_status;
    return 1;
}

} // namespace

void Reset() {
    // The callback is carried over the wipe so that FireReady still reaches a handler installed
    // before the reset.
    const CdlCB ready = g_drive.ready;
    g_drive = Drive{};
    g_drive.ready = ready;
    g_last_com = CdlNop;
}

std::vector<std::string> Sent() {
    std::vector<std::string> out;
    for (const Command &c : g_drive.commands) {
        std::string s = Name(c.com);
        if ((c.com == CdlSeekL || c.com == CdlSetloc) && c.param.size() == 3) {
            s += " " + std::to_string(CdPosToInt((const CdlLOC *)c.param.data()));
        } else {
            for (uint8_t b : c.param) s += " " + std::to_string(b);
        }
        out.push_back(s);
    }
    return out;
}

int Count(const std::string &name) {
    int n = 0;
    // The space after the name keeps matches whole: "Setmode 1" counts "Setmode 1" but not
    // "Setmode 128", while "Setmode" counts both.
    for (const std::string &s : Sent())
        if (s == name || s.rfind(name + " ", 0) == 0) ++n;
    return n;
}

void FireReady(const std::vector<uint8_t> &bytes, uint8_t code) {
    // The sector is always 2048 bytes: short input is padded with zeros, longer input is cut. Data
    // and step are set before the callback runs, because the handler may call CdGetSector from
    // inside it.
    g_drive.sector.assign(2048, 0);
    g_drive.sector_step = 0;
    memcpy(g_drive.sector.data(), bytes.data(), bytes.size() < 2048 ? bytes.size() : 2048);
    if (g_drive.ready) g_drive.ready(code, nullptr);
}

} // namespace kvfakecd

using kvfakecd::g_drive;

extern "C" {

int32_t __wrap_CdControl(uint8_t com, const uint8_t *param, uint8_t *result) {
    return kvfakecd::Control('C', com, param, result);
}
int32_t __wrap_CdControlB(uint8_t com, const uint8_t *param, uint8_t *result) {
    return kvfakecd::Control('B', com, param, result);
}
int32_t __wrap_CdControlF(uint8_t com, const uint8_t *param) { return kvfakecd::Control('F', com, param, nullptr); }

int32_t __wrap_CdSync(int32_t, uint8_t *result) {
    const int32_t code = kvfakecd::Pop(g_drive.sync_answers, CdlComplete);
    if (result) {
        // The caller's buffer must hold 8 bytes, as the whole result is cleared.
        memset(result, 0, 8);
        result[0] = kvfakecd::g_last_status;
        if (kvfakecd::g_last_com == CdlGetlocP) {
            CdlLOC pos;
            CdIntToPos(g_drive.head, &pos);
            result[5] = pos.minute;
            result[6] = pos.second;
            result[7] = pos.sector;
        }
    }
    return code;
}

int32_t __wrap_CdLastCom(void) {
    // Any value from 0 up overrides, so 0 can be scripted as well.
    return g_drive.last_com_override >= 0 ? g_drive.last_com_override : kvfakecd::g_last_com;
}

int32_t __wrap_CdDiskReady(int32_t) { return kvfakecd::Pop(g_drive.disk_ready_answers, 2); }

CdlFILE *__wrap_CdSearchFile(CdlFILE *file, const char *path) {
    ++g_drive.searches;
    if (!g_drive.file_found) return nullptr;
    memset(file, 0, sizeof *file);
    CdIntToPos(g_drive.file_lba, &file->pos);
    snprintf(file->name, sizeof file->name, "%s", path);
    return file;
}

int32_t __wrap_CdGetSector(void *dst, int32_t words) {
    // As the drive hands a sector over: the header and subheader (3 words,
    // zeros here) first, then the data.
    const size_t bytes = (size_t)words * 4;
    // Clearing first leaves zeros past the end of the data when more than a sector is asked for.
    memset(dst, 0, bytes);
    // The first call after FireReady gives zeros whatever its length. Each later call copies from
    // the start of the data again and does not continue where the last one stopped.
    if (g_drive.sector_step++ == 0) return 1;
    memcpy(dst, g_drive.sector.data(), bytes < g_drive.sector.size() ? bytes : g_drive.sector.size());
    return 1;
}

int32_t __wrap_CdFlush(void) {
    ++g_drive.flushes;
    return 0;
}

CdlCB __wrap_CdReadyCallback(CdlCB fn) {
    const CdlCB old = g_drive.ready;
    g_drive.ready = fn;
    return old;
}

} // extern "C"
