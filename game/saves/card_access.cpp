// Memory-card access (see the header): the card events, the per-port status
// machine and the poll that turns its results into status bytes, the
// directory listing, the file calls, and the save, load, mark-file and
// grand-prix-record machines that the card screens step once a frame.
#include "game/saves/card_access.h"

#include <stdio.h>
#include <string.h>

#include "game/core/file_checks.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/game_globals.h"
#include "game/saves/save_data.h"
#include "game/ui/card_dialog.h"
#include "nubo/kernel.h"
#include "nubo/libapi.h"
#include "nubo/nubo_file.h"
#include "nubo/nubo_log.h"
#include "nubo/nubo_path.h"
#include "sdk/libcard.h"

extern "C" {
// These globals carry results out of the machines: poll_card steps a port's status machine and
// settles card_status, a listing fills card_dir, and the file calls then move data between the
// card and the work buffer. The event flags, result counters, card_dir and card_file exist once
// for both ports, so one job must finish before the next begins. card_start has to run first,
// since the steps test the events it opens.
uint8_t card_status[CARD_PORTS];
uint8_t card_changed[CARD_PORTS];
int32_t card_poll_result[CARD_PORTS];
// One listing serves both ports: listing port 1 overwrites the entries of port 0 while
// card_dir_count[0] keeps its old number. A count fits these entries only until the next
// card_list_files.
ConsoleDirEntry card_dir[CARD_DIR_ENTRIES];
int32_t card_dir_count[CARD_PORTS];
CardFile card_file;
}

namespace {

// The order is tied to the CARD_EVENT_* answers: entry i is answer i + 1, so entry 3 is
// CARD_EVENT_NEW_CARD (4). get_in_card_event and FirstEvent both convert by that offset and would
// misreport events after a reordering.
constexpr uint32_t kEventSpecs[4] = {CARD_EV_DONE, CARD_EV_ERROR, CARD_EV_TIMEOUT, CARD_EV_NEW_CARD};
constexpr int32_t kStepLimit = 119;     // a status state that takes more steps ends as an error
constexpr int32_t kDecide = 3;          // a result counter decides when it reaches this
constexpr int32_t kSaveRetries = 3;
// The block calls compare against this before they multiply by CARD_BLOCK_BYTES, so the byte count
// cannot overflow.
constexpr int32_t kMaxBlocks = (int32_t)CARD_WORK_BYTES / (int32_t)CARD_BLOCK_BYTES;
constexpr int32_t kImageArea = 6824;    // the game file's image up to its checksum
constexpr int32_t kOpenRead = NUBO_O_ASYNC | NUBO_O_READ;
constexpr int32_t kOpenWrite = NUBO_O_ASYNC | NUBO_O_WRITE;
constexpr int32_t kCallTries = 64;      // a transfer call answering 0 is issued again, this often at most
// The dialog kinds whose saves also change the game's records.
constexpr uint16_t kDialogGrandPrix = 3;
constexpr uint16_t kDialogMarks = 6, kDialogMarksLoad = 7;
// Where the progress read puts the three grand-prix records.
constexpr int32_t kProgressSlotsAt = PROGRESS_READ_AT + (SAVE_AT_SLOTS - PROGRESS_READ_OFFSET);
// A byte at file offset x lands at PROGRESS_READ_AT + (x - PROGRESS_READ_OFFSET) in the work
// buffer. A change to one of these constants that moves the records stops the build here.
static_assert(kProgressSlotsAt == 8032, "the grand-prix records land at work buffer + 8032");

// Status machine states of a port.
enum : int32_t { kInfo = 0, kInfoWait, kCheck, kAccept, kLoadDir, kLoadDirWait, kEnd };

struct PortWords {
    int32_t state;
    // Provisional while a cycle runs: kInfoWait puts 1 or 2 here, later states may replace it, and
    // callers see it only on the step after kEnd.
    int32_t result;
    int32_t timer;
    // Set when a cycle has loaded the directory and cleared by the next one, so with an unchanged
    // card only every second cycle issues _card_load.
    int32_t dir_loaded;
    int32_t clearing;         // state kAccept: waiting for the card clear's event
    CardCheckRecord record;
};

// Result counters in the order the poll examines them.
enum : int32_t { kMinus2, kMinus1, kPlus1, kPlus2, kMinus3, kPlus3, kPlus4, kMinus4, kOther, kCounters };

struct CardAccess {
    int32_t sw_events[4];
    int32_t hw_events[4];
    PortWords port[CARD_PORTS];
    // One set for both ports. Results of one port would count towards the other's status, so a
    // caller that turns to a port passes reset 1 to poll_card first.
    int32_t counters[kCounters];
    // Set from a successful start_card_check until card_accept_poll sees the request end;
    // meanwhile no second check can start, on either port.
    int32_t accept_pending;
    int32_t accept_noted;
    int32_t read_card_state;
    int32_t progress_state;
    int32_t progress_retries;
    int32_t started;          // card_start has opened the events
};
CardAccess g_card;

bool PortOk(int32_t port) { return port >= 0 && port < CARD_PORTS; }
bool SlotOk(int32_t slot) { return slot >= 0 && slot <= 3; }

// TestEvent takes a fired event as it reports it, so testing all four and ignoring the answers
// empties them. It runs before a request is issued, or a leftover event would pass for that
// request's end.
void ClearSwEvents() {
    for (int32_t handle : g_card.sw_events) TestEvent((uint32_t)handle);
}

// Tests all four even after a hit: stopping at the first would leave the others set for whichever
// step looks next.
bool AnySwEvent() {
    bool fired = false;
    for (int32_t handle : g_card.sw_events)
        if (TestEvent((uint32_t)handle)) fired = true;
    return fired;
}

// The first of the card events in `order` (answers of get_in_card_event)
// that fired, taken; CARD_EVENT_NONE when none did.
int32_t FirstEvent(const int32_t (&order)[4]) {
    // Returns at the first hit, so events later in the order stay set until they are tested or
    // cleared.
    for (int32_t event : order)
        if (TestEvent((uint32_t)g_card.sw_events[event - CARD_EVENT_DONE])) return event;
    return CARD_EVENT_NONE;
}
// The status machine looks for a new card first.
constexpr int32_t kInfoOrder[4] = {CARD_EVENT_NEW_CARD, CARD_EVENT_TIMEOUT, CARD_EVENT_ERROR, CARD_EVENT_DONE};
// Unlike kInfoOrder this puts done ahead of error: if both have fired, the directory load counts
// as finished, while the info request would end as an error.
constexpr int32_t kLoadDirOrder[4] = {CARD_EVENT_NEW_CARD, CARD_EVENT_TIMEOUT, CARD_EVENT_DONE, CARD_EVENT_ERROR};

// The cycle ends: its result is returned on the next step.
void End(PortWords &w, int32_t result, bool keep_directory = false) {
    w.result = result;
    w.state = kEnd;
    w.clearing = 0;
    if (!keep_directory) w.dir_loaded = 0;
}

// Maps 0 to kOther as well, so poll_card must leave out the 0 of a running cycle before it counts.
int32_t CounterOf(int32_t result) {
    switch (result) {
    case -2: return kMinus2;
    case -1: return kMinus1;
    case 1: return kPlus1;
    case 2: return kPlus2;
    case -3: return kMinus3;
    case 3: return kPlus3;
    case 4: return kPlus4;
    case -4: return kMinus4;
    default: return kOther;
    }
}

// The blocks in use, from a fresh listing of the card's directory.
uint8_t ListedBlocks(int32_t port, int32_t slot) {
    const int32_t count = card_list_files(port, slot);
    return (uint8_t)(CARD_BLOCKS - card_free_blocks(count));
}

// Every code above 15 counts as unknown, from 20 (unformatted) to 90 (unchecked). A known block
// count is therefore kept while the same card goes on answering, and the directory is not listed
// again.
bool StatusUnknown(int32_t port) { return card_status[port] > CARD_BLOCKS; }

// Leaves out CARD_STATUS_NEW and CARD_STATUS_UNCHECKED, which are not final: callers keep polling
// on those.
bool NoUsableCard(int32_t status) {
    return status == CARD_STATUS_UNFORMATTED || status == CARD_STATUS_NONE || status == CARD_STATUS_ERROR ||
           status == CARD_STATUS_OTHER;
}

// "buPS:name", or false for a port, slot or name the card calls refuse.
bool CardPath(char *out, size_t size, int32_t port, int32_t slot, const char *name) {
    if (!PortOk(port) || !SlotOk(slot) || !name) return false;
    // Port 1, slot 0 and name "A" give "bu10:A". A name is cut at 20 characters, so the longest
    // path takes 5 + 20 + 1 = 26 bytes of the callers' 32.
    snprintf(out, size, "bu%1d%1d:%.20s", (int)port, (int)slot, name);
    return true;
}

// Every transfer stays inside the work buffer.
bool InWorkBuffer(const uint8_t *buffer, int32_t bytes) {
    if (!buffer || bytes <= 0) return false;
    const uint8_t *begin = card_work_buffer, *end = card_work_buffer + CARD_WORK_BYTES;
    // Compares with the room left instead of adding bytes to the pointer, so a huge size cannot
    // run past the end unnoticed.
    return buffer >= begin && buffer <= end && bytes <= end - buffer;
}

// Reads `bytes` at the file's current place: 0 when they all came.
int32_t ReadWhole(int32_t handle, uint8_t *buffer, int32_t bytes, const char *name) {
    ClearSwEvents();
    int32_t n = 0;
    // Only 0 is tried again; a negative answer or a short count leaves the loop and fails the
    // comparison below.
    for (int32_t i = 0; i < kCallTries && n == 0; ++i) n = file_read(handle, buffer, bytes);
    file_close(handle);
    if (n != bytes) {
        NUBO_LOG(NUBO_LOG_WARN, "card file %.20s: %d of %d bytes read", name, (int)(n < 0 ? 0 : n), (int)bytes);
        return -1;
    }
    return 0;
}

// Copies all 21 bytes whatever the length of the name, so the source must be at least that large.
void CopyName(const char *name) {
    memcpy(card_file.name, name, sizeof card_file.name);
    card_file.name[sizeof card_file.name - 1] = '\0';
}


// What a finished save changes besides the card.
void SaveDone() {
    if (card_dialog_kind == kDialogGrandPrix) {
        card_progress_copy[card_slot_cursor % 3] = SelectionState;
        memcpy(progress_slots, card_progress_copy, sizeof progress_slots);
    } else if (card_dialog_kind == kDialogMarks || card_dialog_kind == kDialogMarksLoad) {
        mark_table[card_slot_cursor % MARK_FILES] = (int32_t)file_u32(card_work_buffer + MARK_AT_VALUE);
    }
}

} // namespace

extern "C" {

void card_start(void) {
    // A start after an earlier one in the same process (the program
    // restarted) closes the earlier events first: the card's completions
    // would otherwise go to them, and the machines start afresh.
    if (g_card.started) {
        for (int i = 0; i < 4; ++i) {
            CloseEvent((uint32_t)g_card.sw_events[i]);
            CloseEvent((uint32_t)g_card.hw_events[i]);
        }
    }
    // All-zero words are a valid start: state 0 is kInfo and no accept request is pending. The old
    // handles are lost here, which is why they are closed above.
    g_card = CardAccess{};
    g_card.started = 1;
    InitCARD(1);
    StartCARD();
    _bu_init();
    // The events are opened with interrupts held off, and enabled only after all eight handles are
    // stored.
    EnterCriticalSection();
    for (int i = 0; i < 4; ++i) {
        g_card.sw_events[i] = OpenEvent(SwCARD, kEventSpecs[i], NUBO_EV_MODE_MARK, nullptr);
        g_card.hw_events[i] = OpenEvent(HwCARD, kEventSpecs[i], NUBO_EV_MODE_MARK, nullptr);
    }
    ExitCriticalSection();
    for (int i = 0; i < 4; ++i) {
        EnableEvent((uint32_t)g_card.sw_events[i]);
        EnableEvent((uint32_t)g_card.hw_events[i]);
    }
    card_status[0] = card_status[1] = CARD_STATUS_UNCHECKED;
}

int32_t get_in_card_event(void) {
    for (int i = 0; i < 4; ++i)
        if (TestEvent((uint32_t)g_card.sw_events[i])) return CARD_EVENT_DONE + i;
    return CARD_EVENT_NONE;
}

// With an unchanged formatted card the shortest cycle takes seven calls: info, its event, check,
// accept, directory load, its event, and the call that returns 1. When dir_loaded is still set
// from the cycle before, it ends after accept and returns on the fifth call. The card events carry
// no port, so cycles of both ports must not be interleaved.
int32_t card_status_step(int32_t port, int32_t slot) {
    if (!PortOk(port) || !SlotOk(slot)) return 0;
    PortWords &w = g_card.port[port];
    const int32_t channel = port * 16 + slot;
    if (w.state == kInfoWait || w.state == kCheck || w.state == kAccept || w.state == kLoadDirWait) {
        // kInfoWait, kCheck and kAccept share one count that starts at kInfo; the directory wait
        // gets a new one. The 120th waiting step ends the cycle, and the call after it returns -4.
        if (++w.timer > kStepLimit) {
            End(w, -4);
            return 0;
        }
    }
    switch (w.state) {
    case kInfo:
        _card_info(channel);
        w.state = kInfoWait;
        w.timer = 0;
        return 0;
    case kInfoWait:
        switch (FirstEvent(kInfoOrder)) {
        case CARD_EVENT_NEW_CARD: w.state = kCheck, w.result = 2; break;
        case CARD_EVENT_TIMEOUT: End(w, -1); break;
        case CARD_EVENT_ERROR: End(w, -4); break;
        case CARD_EVENT_DONE: w.state = kCheck, w.result = 1; break;
        default: break;
        }
        return 0;
    case kCheck:
        // A refused start, for instance while another request is pending, leaves the state alone,
        // so the next step tries again until the step limit.
        if (start_card_check(channel, &w.record)) w.state = kAccept;
        return 0;
    case kAccept: {
        if (w.clearing) {
            // The card clear of a new card: on to the directory when it ends.
            if (AnySwEvent()) {
                w.clearing = 0;
                w.dir_loaded = 0;
                w.state = kLoadDir;
            }
            return 0;
        }
        int32_t card = 0;
        const int32_t polled = card_accept_poll(1, &w.record, &card);
        if (polled == 0) return 0;
        if (polled < 0) {
            End(w, -4);
            return 0;
        }
        if (card == 0 || (card == CARD_ACCEPT_CARD && w.result == 1)) {
            if (card == 0) w.result = 3;
            // The directory was loaded in the last cycle, so this one ends early; End clears
            // dir_loaded, which makes the next cycle load it again.
            if (w.dir_loaded)
                End(w, w.result); // the next cycle reads the directory again
            else
                w.state = kLoadDir;
        } else if (card == CARD_ACCEPT_NO_CARD) {
            End(w, -1);
        } else if (card == CARD_ACCEPT_CARD || card == 3) {
            w.result = card == 3 ? 4 : 2;
            // Emptied before the clear is issued, because the clearing branch above accepts
            // whichever event comes first as its end.
            ClearSwEvents();
            _card_clear(channel);
            w.clearing = 1;
        } else {
            End(w, -4);
        }
        return 0;
    }
    case kLoadDir:
        ClearSwEvents();
        _card_load(channel);
        w.state = kLoadDirWait;
        w.timer = 0;
        return 0;
    case kLoadDirWait:
        switch (FirstEvent(kLoadDirOrder)) {
        // A new-card event in answer to the directory load is what reports an unformatted card; -2
        // and -3 differ in the card_changed value that poll_card derives from them.
        case CARD_EVENT_NEW_CARD: End(w, (w.result == 1 || w.result == 2) ? -2 : -3); break;
        case CARD_EVENT_TIMEOUT: End(w, -1); break;
        case CARD_EVENT_DONE:
            w.dir_loaded = 1;
            End(w, w.result, true);
            break;
        case CARD_EVENT_ERROR: End(w, -4); break;
        default: break;
        }
        return 0;
    // Reached from kEnd: hands out the result once and goes back to kInfo, so the next request is
    // issued one call later.
    default:
        w.state = kInfo;
        return w.result;
    }
}

// A status needs three equal results, though not in a row, since other results only raise their
// own counters. With a fresh machine and a formatted card the cycles take at least 7 + 5 + 7 = 19
// calls, and the last one replaces 90 by the blocks in use.
void poll_card(int32_t port, int32_t slot, int32_t reset) {
    if (!PortOk(port)) return;
    const int32_t r = card_status_step(port, slot);
    card_poll_result[port] = r;
    int32_t *c = g_card.counters;
    // A new card adds 3 at once and so is decided by a single result, while the other results need
    // three.
    if (r != 0) c[CounterOf(r)] += (r == 2 || r == 4) ? kDecide : 1;

    bool decided = true;
    if (c[kMinus2] >= kDecide) {
        card_status[port] = CARD_STATUS_UNFORMATTED, card_changed[port] = 0;
    } else if (c[kMinus1] >= kDecide) {
        // Overwrites even a known block count, so a removed card is noticed and the next formatted
        // card is listed afresh.
        card_status[port] = CARD_STATUS_NONE, card_changed[port] = 0;
    } else if (c[kPlus1] >= kDecide) {
        if (StatusUnknown(port)) card_status[port] = ListedBlocks(port, slot);
        card_changed[port] = 0;
    } else if (c[kPlus2] >= kDecide) {
        if (StatusUnknown(port)) card_status[port] = CARD_STATUS_NEW;
        card_changed[port] = 0;
    } else if (c[kMinus3] >= kDecide) {
        card_status[port] = CARD_STATUS_UNFORMATTED, card_changed[port] = 1;
    } else if (c[kPlus3] >= kDecide) {
        if (StatusUnknown(port)) card_status[port] = ListedBlocks(port, slot);
        card_changed[port] = 1;
    } else if (c[kPlus4] >= kDecide) {
        if (StatusUnknown(port)) card_status[port] = CARD_STATUS_NEW;
        card_changed[port] = 1;
    } else if (c[kMinus4] >= kDecide) {
        // An error replaces only an unknown status: a port at 5 blocks stays at 5 after three
        // results of -4.
        if (StatusUnknown(port)) card_status[port] = CARD_STATUS_ERROR;
        card_changed[port] = 0;
        if (c[kOther] >= kDecide && StatusUnknown(port)) card_status[port] = CARD_STATUS_OTHER;
    } else if (c[kOther] >= kDecide) {
        if (StatusUnknown(port)) card_status[port] = CARD_STATUS_OTHER;
    } else {
        decided = false;
    }
    // A decision clears all counters, so stray results gathered on the way do not carry over into
    // the next one.
    if (decided || reset == 1) memset(g_card.counters, 0, sizeof g_card.counters);
}

int32_t card_list_files(int32_t port, int32_t slot) {
    char path[16];
    if (!CardPath(path, sizeof path, port, slot, "*")) return 0;
    int32_t n = 0;
    memset(&card_dir[0], 0, sizeof card_dir[0]);
    if (firstfile(path, &card_dir[0])) {
        n = 1;
        // Stops without asking for a sixteenth file. The search then still stands after the last
        // entry, and card_log_other_files continues from there.
        while (n < CARD_DIR_ENTRIES) {
            // A file that vanishes while it is listed leaves its entry empty, not stale.
            memset(&card_dir[n], 0, sizeof card_dir[n]);
            if (!nextfile(&card_dir[n])) break;
            ++n;
        }
    }
    card_dir_count[port] = n;
    return n;
}

int32_t card_free_blocks(int32_t count) {
    if (count < 1) return CARD_BLOCKS;
    if (count > CARD_DIR_ENTRIES) count = CARD_DIR_ENTRIES;
    // The sizes come from host files: a huge one (its size may even read as
    // negative) simply fills the card.
    uint64_t bytes = 0;
    for (int32_t i = 0; i < count; ++i) bytes += (uint32_t)card_dir[i].size;
    // The sum is divided, not each size: files of 8192 and 16384 bytes make 24576 / 8192 = 3
    // blocks, which leaves 12. A size of -1 reads as 4294967295 bytes and leaves 0.
    const uint64_t used = bytes / CARD_BLOCK_BYTES;
    return used >= CARD_BLOCKS ? 0 : CARD_BLOCKS - (int32_t)used;
}

int32_t card_file_exists(int32_t count, const char *name) {
    if (!name) return 0;
    if (count > CARD_DIR_ENTRIES) count = CARD_DIR_ENTRIES;
    // An entry's name ends at its NUL or at the end of its 20-byte field.
    const size_t length = strnlen(name, CARD_NAME_BYTES);
    for (int32_t i = 0; i < count; ++i) {
        const size_t listed = strnlen(card_dir[i].name, sizeof card_dir[i].name);
        if (listed == length && memcmp(card_dir[i].name, name, length) == 0) return 1;
    }
    return 0;
}

void card_log_other_files(int32_t port, int32_t count) {
    if (!PortOk(port)) return;
    if (count > CARD_DIR_ENTRIES) count = CARD_DIR_ENTRIES;
    char list[800] = "";
    size_t used = 0;
    int32_t files = 0;
    uint64_t bytes = 0;
    for (int32_t i = 0; i < count; ++i) {
        char name[CARD_NAME_BYTES];
        snprintf(name, sizeof name, "%.20s", card_dir[i].name);
        bool ours = false;
        for (const char *own : game_card_names) ours = ours || strcmp(name, own) == 0;
        if (ours) continue;
        ++files;
        bytes += (uint32_t)card_dir[i].size;
        char shown[96];
        const int n = snprintf(list + used, sizeof list - used, "%s%s (%u bytes)", files > 1 ? ", " : "",
                               Nubo_LogPrintable(name, shown, sizeof shown), (unsigned)(uint32_t)card_dir[i].size);
        // On overflow snprintf returns the length it wanted, so used is held at 799; later calls
        // then have room only for the NUL and the list stays terminated.
        if (n > 0) used = used + (size_t)n < sizeof list ? used + (size_t)n : sizeof list - 1;
    }
    // A full listing may have left files out: the card never counts them,
    // but they lie in its folder too.
    int32_t unlisted = 0;
    // Continues the search that card_list_files left open, so no other listing may come between
    // the two calls.
    if (count == CARD_DIR_ENTRIES) {
        ConsoleDirEntry rest;
        while (nextfile(&rest)) ++unlisted;
    }
    if (files == 0 && unlisted == 0) return;
    // The card's folder on this host (its separators the host's).
    char folder[4096];
    Nubo_MapPath(folder, port == 0 ? "bu00:" : "bu10:", sizeof folder);
    for (char *c = folder; *c; ++c)
        if (*c == '\\') *c = '/';
    const uint64_t blocks = bytes / CARD_BLOCK_BYTES;
    char more[96] = "";
    if (unlisted > 0)
        snprintf(more, sizeof more, "; %d more file(s) lie there beyond the %d a card lists", (int)unlisted,
                 (int)CARD_DIR_ENTRIES);
    NUBO_LOG(NUBO_LOG_WARN,
             "card in port %d: %d file(s) that the game did not write take %d of its %d blocks: %s%s; the card's "
             "folder is %s: move the files the game did not write out of it to make room",
             (int)port + 1, (int)files, (int)(blocks < CARD_BLOCKS ? blocks : CARD_BLOCKS), (int)CARD_BLOCKS, list,
             more, folder);
}

int32_t card_read_file(int32_t port, int32_t slot, const char *name, uint8_t *buffer, int32_t blocks) {
    char path[32];
    if (blocks <= 0 || blocks > kMaxBlocks || !InWorkBuffer(buffer, blocks * CARD_BLOCK_BYTES) ||
        !CardPath(path, sizeof path, port, slot, name))
        return -1;
    const int32_t handle = file_open(path, kOpenRead);
    if (handle < 0) return -1;
    return ReadWhole(handle, buffer, blocks * CARD_BLOCK_BYTES, name);
}

int32_t card_read_part(int32_t port, int32_t slot, const char *name, uint8_t *buffer, int32_t size, int32_t offset) {
    char path[32];
    if (offset < 0 || !InWorkBuffer(buffer, size) || !CardPath(path, sizeof path, port, slot, name)) return -1;
    const int32_t handle = file_open(path, kOpenRead);
    if (handle < 0) return -1;
    // A seek that lands elsewhere would read the wrong bytes as good data. ReadWhole has not taken
    // the handle yet, so it is closed here.
    if (file_seek(handle, offset, SEEK_SET) != offset) {
        file_close(handle);
        return -1;
    }
    return ReadWhole(handle, buffer, size, name);
}

int32_t card_write_file(int32_t port, int32_t slot, const char *name, const uint8_t *buffer, int32_t blocks,
                        int32_t create) {
    char path[32];
    if (blocks <= 0 || blocks > kMaxBlocks || !InWorkBuffer(buffer, blocks * CARD_BLOCK_BYTES) ||
        !CardPath(path, sizeof path, port, slot, name))
        return -1;
    // A new file is created by the same write: the runtime puts it in place
    // only once it is whole, so a save cut short leaves no file at all.
    const int32_t handle = file_open(path, create ? (blocks << 16) | NUBO_O_CREATE | kOpenWrite : kOpenWrite);
    if (handle < 0) return -1;
    ClearSwEvents();
    const int32_t bytes = blocks * CARD_BLOCK_BYTES;
    int32_t n = 0;
    for (int32_t i = 0; i < kCallTries && n == 0; ++i) n = file_write(handle, buffer, bytes);
    // The runtime puts the new file in place only when the whole write and
    // the close succeed; otherwise the old file stays and this is a failure.
    const bool closed = file_close(handle) >= 0;
    if (n != bytes || !closed) {
        NUBO_LOG(NUBO_LOG_WARN, "card file %.20s was not written: the card keeps what it had", name);
        return -1;
    }
    return 0;
}

// Only the starting call builds the image; the steps and their retries write the same buffer
// again. Nothing else may use the work buffer or change card_file until the answer is done or
// failed, and a start must come before the first step.
int32_t card_save(int32_t start, int32_t port) {
    CardFile &f = card_file;
    if (start > 0) {
        f.save_state = 0;
        f.save_retries = 0;
        // Clears bytes 0 to 6823 only, so this step does not touch grand-prix records that
        // card_read_progress left at 8032.
        memset(card_work_buffer, 0, kImageArea);
        f.create = start == 1 ? 1 : 0;
        if (f.save_kind == SAVE_KIND_HANDHELD) {
            static_assert((int32_t)HANDHELD_IMAGE_BYTES <= (int32_t)CARD_WORK_BYTES, "the handheld application fits the work buffer");
            memcpy(card_work_buffer, handheld_app_image, HANDHELD_IMAGE_BYTES);
        } else {
            card_make_header(card_work_buffer, save_kind_title(f.save_kind), SAVE_PALETTE_X, SAVE_PALETTE_Y,
                             SAVE_ICON_X, SAVE_ICON_Y, save_kind_icon(f.save_kind));
            build_save_data(f.save_kind);
        }
        f.save_state = 1;
        return f.save_state;
    }
    switch (f.save_state) {
    case 0:
        f.save_retries = 0;
        memset(card_work_buffer, 0, kImageArea);
        f.save_state = 1;
        break;
    case 1:
        f.save_state = 2;
        break;
    case 2: {
        const int32_t blocks = f.save_kind == SAVE_KIND_HANDHELD ? 2 : 1;
        if (card_write_file(port, 0, f.name, card_work_buffer, blocks, f.create) == 0)
            f.save_state = 3;
        else if (f.save_retries < kSaveRetries)
            ++f.save_retries;
        else
            f.save_state = CARD_SAVE_FAILED;
        break;
    }
    case 3: {
        const int32_t event = get_in_card_event();
        if (event == CARD_EVENT_NONE) break;
        if (event == CARD_EVENT_DONE) {
            f.save_state = CARD_SAVE_DONE;
            SaveDone();
        } else if (f.save_retries < kSaveRetries) {
            ++f.save_retries;
            // Goes back to 1 and not to 0, because state 0 clears the image that has to be written
            // again.
            f.save_state = 1;
        } else {
            f.save_state = CARD_SAVE_FAILED;
        }
        break;
    }
    default:
        break;
    }
    return f.save_state;
}

int32_t card_load(int32_t start, int32_t port) {
    CardFile &f = card_file;
    if (start > 0) {
        f.load_retries = 0;
        f.load_state = 1;
        return f.load_state;
    }
    switch (f.load_state) {
    case 1:
        f.load_state = 2;
        break;
    case 2: {
        // A mark value alone is read to its place in the image.
        const int32_t started = f.save_kind == SAVE_KIND_MARK_VALUE
                                    ? card_read_part(port, 0, f.name, card_work_buffer + MARK_AT_VALUE, 128, MARK_AT_VALUE)
                                    : card_read_file(port, 0, f.name, card_work_buffer, 1);
        if (started == 0)
            f.load_state = 3;
        else if (f.load_retries < kSaveRetries)
            ++f.load_retries;
        else
            f.load_state = CARD_LOAD_FAILED;
        break;
    }
    case 3: {
        const int32_t event = get_in_card_event();
        if (event == CARD_EVENT_NONE) break;
        if (event == CARD_EVENT_DONE) {
            // Data that the checks refuse is final and not read again; only transfer failures use
            // up retries.
            f.load_state = apply_save_data(f.save_kind) ? CARD_LOAD_DONE : CARD_LOAD_BAD_DATA;
        } else if (f.load_retries < kSaveRetries) {
            ++f.load_retries;
            f.load_state = 1;
        } else {
            f.load_state = CARD_LOAD_FAILED;
        }
        break;
    }
    default:
        break;
    }
    return f.load_state;
}

// Polls port 0 until its status is decided, looks the file up in the listing that decision made,
// then steps card_load. An index outside 0 to 2 still answers 0 at the start, and the steps then
// answer -1.
int32_t read_card(int32_t run, int32_t index) {
    enum : int32_t { kPoll = 1, kLoad, kNoCard, kRead };
    int32_t &state = g_card.read_card_state;
    if (run == 0) {
        if (index < 0 || index >= MARK_FILES) {
            state = kNoCard;
            return 0;
        }
        // Forces a new listing: with a block count already known, poll_card would keep it and
        // card_dir might describe another card.
        card_status[0] = card_status[1] = CARD_STATUS_UNCHECKED;
        poll_card(0, 0, 1);
        state = kPoll;
        // The mark files' names start at entry 2, so indexes 0 to 2 use entries 2 to 4.
        CopyName(game_card_names[2 + index]);
        card_file.save_kind = SAVE_KIND_MARK_VALUE;
        return 0;
    }
    switch (state) {
    case kPoll: {
        poll_card(0, 0, 0);
        const int32_t status = card_status[0];
        if (NoUsableCard(status)) {
            // The step that finds this out answers -2; the steps after it answer -1 from kNoCard.
            state = kNoCard;
            return -2;
        }
        if (status > CARD_BLOCKS) return 0;
        if (!card_file_exists(card_dir_count[0], card_file.name)) return -1;
        card_load(2, 0);
        state = kLoad;
        return 0;
    }
    case kLoad: {
        const int32_t loaded = card_load(0, 0);
        if (loaded == CARD_LOAD_DONE) {
            state = kRead;
            return 2;
        }
        return loaded == CARD_LOAD_FAILED || loaded == CARD_LOAD_BAD_DATA ? -1 : 0;
    }
    case kNoCard:
        return -1;
    case kRead:
        return 3;
    default:
        return 0;
    }
}

// The answer is derived from the state after each step, so 1 or -1 repeats until the next run 0.
// The file name is kept in card_file, which a save or load must not change in the meantime.
int32_t card_read_progress(int32_t run) {
    enum : int32_t { kPoll = 1, kRead, kReadStart, kWait, kDone, kFailed = 7 };
    int32_t &state = g_card.progress_state;
    // Read anew on every call, so card_port must stay the same from run 0 to the final answer.
    const int32_t port = card_port & 1;
    if (run == 0) {
        card_status[0] = card_status[1] = CARD_STATUS_UNCHECKED;
        poll_card(port, 0, 1);
        CopyName(game_card_names[0]);
        state = kPoll;
        return 0;
    }
    switch (state) {
    case kPoll: {
        poll_card(port, 0, 0);
        const int32_t status = card_status[port];
        if (status <= CARD_BLOCKS) {
            if (card_file_exists(card_dir_count[port], card_file.name)) {
                g_card.progress_retries = 0;
                state = kRead;
            } else {
                state = kFailed;
            }
        } else if (NoUsableCard(status)) {
            state = kFailed;
        }
        break;
    }
    case kRead:
        state = kReadStart;
        break;
    case kReadStart:
        if (card_read_part(port, 0, card_file.name, card_work_buffer + PROGRESS_READ_AT, PROGRESS_READ_BYTES,
                           PROGRESS_READ_OFFSET) == 0)
            state = kWait;
        else if (g_card.progress_retries < kSaveRetries)
            ++g_card.progress_retries;
        else
            state = kFailed;
        break;
    case kWait: {
        const int32_t event = get_in_card_event();
        if (event == CARD_EVENT_DONE) {
            state = kDone;
        } else if (event != CARD_EVENT_NONE) {
            if (g_card.progress_retries < kSaveRetries) {
                ++g_card.progress_retries;
                // An error event goes back through kRead and so starts the transfer again, sharing
                // three retries with reads that could not be started.
                state = kRead;
            } else {
                state = kFailed;
            }
        }
        break;
    }
    default:
        break;
    }
    if (state == kDone) return 1;
    if (state == kFailed) return -1;
    return 0;
}

int32_t start_card_check(int32_t channel, CardCheckRecord *record) {
    if (g_card.accept_pending) return 0;
    if (record) memset(record, 0, sizeof *record);
    // Only slot 0 of either port can hold a card here: channel 16 asks port 1, while 18 (port 1,
    // slot 2) or 32 counts as no card. The state is noted before the request starts, and
    // card_accept_poll later reports this one.
    if ((channel & 15) != 0 || channel >= 32)
        g_card.accept_noted = CARD_ACCEPT_NO_CARD;
    else
        g_card.accept_noted = card_port_state((channel >> 4) & 1) != 0 ? CARD_ACCEPT_CARD : CARD_ACCEPT_NO_CARD;
    if (!card_accept_start(channel)) return 0;
    g_card.accept_pending = 1;
    return 1;
}

int32_t card_accept_poll(int32_t no_wait, CardCheckRecord *record, int32_t *state_out) {
    if (!g_card.accept_pending) return -1;
    const int32_t done = card_accept_sync(no_wait ? 0 : 1);
    if (done == 0) return 0;
    // Cleared for a lost request as well as a finished one, otherwise start_card_check would
    // refuse every later check.
    g_card.accept_pending = 0;
    // The runtime lost the request (the card system was restarted): nothing to report.
    if (done < 0) return -1;
    if (record) record->words[0] = CARD_STATUS_UNCHECKED;
    if (state_out) *state_out = g_card.accept_noted;
    return 1;
}

} // extern "C"
