// The Disc, Link cable and Replays pages: what their rows show, the link's
// status line, and the list of saved replays with its save and play actions.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frontend/disc_check.h"
#include "frontend/link_setup.h"
#include "frontend/replay.h"
#include "frontend/replay_record.h"
#include "frontend/settings_menu.h"
#include "nubo/link_net.h"

namespace {

const SettingsLinkSource kLink = {Nubo_LinkGetStatusText, Nubo_LinkGetStats, link_mode_in_effect};
// Never null, since settings_set_link_source puts kLink back when given null; link_status_text
// relies on that.
const SettingsLinkSource *g_link = &kLink;

// The listing the Replays page shows, and the path of each of its rows.
ReplayListEntry g_entries[SETTINGS_REPLAY_MAX];
// Entry i belongs to state->replays[i] and is the path settings_replays_run_action loads, so both
// are filled in the same pass of settings_replays_refresh.
char g_replay_paths[SETTINGS_REPLAY_MAX][REPLAY_PATH_SIZE];

// Copies a text of at most src_size bytes (terminated or not), cut to fit.
void CopyText(char *dst, size_t dst_size, const char *src, size_t src_size) {
    // Reads no further than src_size, so a field that is full and unterminated is fine. dst_size
    // must be at least 1: ten characters into 8 bytes keep 7 and the terminator.
    size_t n = strnlen(src, src_size);
    if (n >= dst_size) n = dst_size - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// The part after the last "\" or "/" of a text of at most limit bytes.
const char *FileNamePart(const char *path, size_t limit) {
    // Both separators count on every platform, so "a/b\c.cue" gives "c.cue". A path without one is
    // returned whole, and one that ends in a separator gives an empty name.
    const char *name = path;
    for (size_t i = 0; i < limit && path[i]; ++i)
        if (path[i] == '/' || path[i] == '\\') name = path + i + 1;
    return name;
}

// The file-name part as at most limit - (name - path) characters: a record's
// field need not be terminated.
int NameLength(const char *path, const char *name, size_t limit) {
    // With a field of 260 bytes and a name starting at 10, at most 250 bytes are looked at. The
    // result serves as the precision of "%.*s".
    return (int)strnlen(name, limit - (size_t)(name - path));
}

void DiscRow(const SettingsMenuState *s, int32_t row, SettingsRowInfo *out) {
    // Built texts go into the row's own buffers, so they last as long as the row the caller holds.
    char *value = out->value_buffer;
    char *help = out->help_buffer;
    if (row == 0) {
        out->kind = SETTINGS_ROW_INFO;
        out->label = "In the drive";
        const char *mounted = s->mounted_image;
        if (mounted && mounted[0]) {
            // The mounted path is a terminated string, so the search needs no limit, unlike the
            // stored image below.
            snprintf(value, SETTINGS_ROW_VALUE_SIZE, "%s", FileNamePart(mounted, (size_t)-1));
            snprintf(help, SETTINGS_ROW_HELP_SIZE, "%.240s", mounted);
            out->value = value;
            out->help = help;
        } else {
            out->value = "No image";
            out->help = "No image is mounted.";
        }
        return;
    }
    out->kind = SETTINGS_ROW_CHOICE;
    out->label = "Image at start";
    const char *image = s->prefs.image;
    const size_t size = sizeof s->prefs.image;
    if (!image[0]) {
        out->value = "Ask / command line";
        out->help = "Enter chooses a CUE file. A path on the command line or in KV7_DISC wins.";
        return;
    }
    const char *name = FileNamePart(image, size);
    // The precision keeps snprintf inside the image field even when no terminator follows the
    // name.
    snprintf(value, SETTINGS_ROW_VALUE_SIZE, "%.*s", NameLength(image, name, size), name);
    snprintf(help, SETTINGS_ROW_HELP_SIZE, "%.240s", image);
    out->value = value;
    out->help = help;
}

const char kEditHelp[] = "Type, then Enter keeps it and Escape cancels. Ctrl+V pastes.";

void LinkRow(const SettingsMenuState *s, int32_t row, SettingsRowInfo *out) {
    const preferences &p = s->prefs;
    char *value = out->value_buffer;
    // Only the selected row shows the text being typed; the other field keeps showing its stored
    // value.
    const bool edited = s->editing && s->row == row;
    switch (row) {
    case 0: {
        static const char *const kModes[3] = {"Off", "Host", "Join"};
        out->kind = SETTINGS_ROW_CHOICE;
        out->label = "Link cable";
        // A stored mode outside 0 to 2 is shown as "Off", which also keeps the index inside the
        // table.
        out->value = p.mode >= 0 && p.mode <= 2 ? kModes[p.mode] : kModes[0];
        out->help = "The two-console link battle over the network. Host waits for the other player, Join connects "
                    "to the host. It shows in the main menu once both are there.";
        return;
    }
    case 1:
    case 2:
        out->kind = SETTINGS_ROW_FIELD;
        out->label = row == 1 ? "Port" : "Host address";
        out->help = row == 1 ? "TCP port the host waits on and the other player connects to. Enter edits."
                             : "Name or IP address of the host to join. Enter edits.";
        out->value = value;
        if (edited) {
            // The underscore stands for the text cursor. The typed text comes from edit_text, so
            // the stored preference is not what is shown while editing.
            snprintf(value, SETTINGS_ROW_VALUE_SIZE, "%.150s_", s->edit_text);
            out->busy = 1;
            out->help = kEditHelp;
        } else if (row == 1) {
            snprintf(value, SETTINGS_ROW_VALUE_SIZE, "%u", (unsigned)p.port);
        } else if (p.address[0]) {
            snprintf(value, SETTINGS_ROW_VALUE_SIZE, "%.150s", p.address);
        } else {
            // Replaces the pointer to the still empty buffer that was set above.
            out->value = "None";
        }
        return;
    default:
        out->kind = SETTINGS_ROW_INFO;
        out->label = "Status";
        out->value = s->link_status[0] ? s->link_status : "Off";
        if (s->link_detail[0]) {
            snprintf(out->help_buffer, SETTINGS_ROW_HELP_SIZE, "%.240s", s->link_detail);
            out->help = out->help_buffer;
        } else {
            out->help = "Off: no cable.";
        }
        return;
    }
}

void ReplaysRow(const SettingsMenuState *s, int32_t row, SettingsRowInfo *out) {
    // The same limit as in ReplayItemRows, so that row numbers and list entries agree.
    const int32_t count = s->replay_count < SETTINGS_REPLAY_MAX ? s->replay_count : SETTINGS_REPLAY_MAX;
    if (row == 0) {
        out->kind = SETTINGS_ROW_ACTION;
        out->label = "Save replay";
        // A race already saved says where.
        if (!s->replays_available) out->help = "Replays are not available in this build.";
        else if (s->can_save_replay && !s->replay_save_reason[0])
            out->help = "Save the last race's replay to the replays folder.";
        else out->help = s->replay_save_reason;
        return;
    }
    if (count <= 0) {
        out->kind = SETTINGS_ROW_INFO;
        out->label = "No saved replays";
        out->value = "";
        out->help = "Saved replays appear here. Enter plays one.";
        return;
    }
    // Row 0 is the save row, so replay i stands in row i + 1. The row check in
    // settings_page_row_info keeps the index below count.
    const SettingsReplayRow &r = s->replays[row - 1];
    out->kind = SETTINGS_ROW_ACTION;
    out->label = r.name;
    out->value = r.info;
    out->help = r.help;
    out->warning = !r.playable;
}

} // namespace

extern "C" void settings_page_row_info(const SettingsMenuState *state, int32_t row, SettingsRowInfo *out) {
    // ReplaysRow indexes the list by row and depends on this check.
    if (row < 0 || row >= settings_item_rows(state)) return;
    switch (state->page) {
    case SETTINGS_PAGE_DISC: DiscRow(state, row, out); break;
    case SETTINGS_PAGE_LINK: LinkRow(state, row, out); break;
    case SETTINGS_PAGE_REPLAYS: ReplaysRow(state, row, out); break;
    }
}

extern "C" int disc_image_usable(const char *path, char *message, size_t size) {
    return disc_check_image(path, message, size) == DISC_CHECK_OK;
}

// ---- The link's status ----

extern "C" void settings_set_link_source(const SettingsLinkSource *source) { g_link = source ? source : &kLink; }

extern "C" void link_status_text(char *status, size_t status_size, char *detail, size_t detail_size) {
    // Emptied first, so that the length taken below finds a terminated string even if the source
    // writes nothing.
    if (detail && detail_size) detail[0] = '\0';
    const int32_t state = g_link->status_text(detail, detail_size);
    uint32_t round_trip = 0;
    g_link->stats(&round_trip, nullptr, nullptr);
    if (status && status_size) {
        switch (state) {
        case LINK_STATUS_CONNECTED:
            // The round trip counts in microseconds: 1500 shows as "1.5 ms". Zero shows no time at
            // all.
            if (round_trip > 0) snprintf(status, status_size, "Connected, %.1f ms", round_trip / 1000.0);
            else snprintf(status, status_size, "Connected");
            break;
        case LINK_STATUS_ERROR: snprintf(status, status_size, "Error"); break;
        case LINK_STATUS_WAITING:
            snprintf(status, status_size, "%s", g_link->mode() == LINK_JOIN ? "Connecting" : "Waiting");
            break;
        default: snprintf(status, status_size, "Off"); break;
        }
    }
    const char *env = getenv("KV7_LINK");
    if (env && env[0] && detail && detail_size) {
        // At most detail_size - 1, so at least one byte is left for the terminator. The note goes
        // after the existing text and is cut if it does not fit.
        const size_t used = strnlen(detail, detail_size - 1);
        snprintf(detail + used, detail_size - used, "%s", " (KV7_LINK overrides this page)");
    }
}

extern "C" void settings_set_link_status(SettingsMenuState *state, const char *status, const char *detail) {
    if (!status) status = "";
    if (!detail) detail = "";
    // Compares only as many characters as the state can hold, so a longer text equals its own cut
    // copy and does not cause a redraw on every call.
    if (strncmp(state->link_status, status, sizeof state->link_status - 1) == 0 &&
        strncmp(state->link_detail, detail, sizeof state->link_detail - 1) == 0)
        return;
    snprintf(state->link_status, sizeof state->link_status, "%s", status);
    snprintf(state->link_detail, sizeof state->link_detail, "%s", detail);
    // The other pages do not show the status, so they need no redraw.
    if (state->page == SETTINGS_PAGE_LINK) state->redraw = 1;
}

// ---- The saved replays ----

extern "C" void settings_replays_refresh(SettingsMenuState *state) {
    const ReplayMenuOps *ops = settings_replay_ops;
    state->replays_available = ops ? 1 : 0;
    state->replay_count = 0;
    // A waiting action is dropped, because its replay_index could name a different replay in the
    // new list.
    state->replay_action = 0;
    if (!ops) return;
    state->replay_save_reason[0] = '\0';
    state->can_save_replay = ops->can_save(state->replay_save_reason, sizeof state->replay_save_reason) ? 1 : 0;
    const char *folder = ops->get_folder();
    // Without a folder the list is empty, and a negative result is treated the same way below.
    int32_t count = folder ? replay_list_folder(folder, ops->layout_hash(), g_entries, SETTINGS_REPLAY_MAX) : 0;
    if (count < 0) count = 0;
    if (count > SETTINGS_REPLAY_MAX) count = SETTINGS_REPLAY_MAX;
    for (int32_t i = 0; i < count; ++i) {
        const ReplayListEntry &e = g_entries[i];
        SettingsReplayRow &r = state->replays[i];
        CopyText(g_replay_paths[i], sizeof g_replay_paths[i], e.path, sizeof e.path);
        // Taken from the copy, which is terminated, so the name can go through a plain "%s"
        // format.
        const char *name = FileNamePart(g_replay_paths[i], sizeof g_replay_paths[i]);
        r.playable = e.readable ? 1 : 0;
        if (e.readable) {
            // Named from the header's race facts, as the game names the
            // course, whatever title an older file carries.
            replay_race_title(&e.info, r.name, sizeof r.name);
            // Goes through CopyText because the label may fill its field without a terminator.
            CopyText(r.info, sizeof r.info, e.label, sizeof e.label);
            snprintf(r.help, sizeof r.help, "Enter plays %.150s", name);
        } else {
            snprintf(r.name, sizeof r.name, "%.60s", name);
            snprintf(r.info, sizeof r.info, "Unreadable");
            snprintf(r.help, sizeof r.help, "Not a replay this version can play (another version, or damaged).");
        }
    }
    // Set only after the rows are filled; until then the count is the 0 from above.
    state->replay_count = count;
    state->redraw = 1;
}

extern "C" void settings_replays_run_action(SettingsMenuState *state) {
    const uint32_t action = state->replay_action;
    if (!action) return;
    // Cleared before the work, so that one request runs once, whether it succeeds or fails.
    state->replay_action = 0;
    state->redraw = 1;
    const ReplayMenuOps *ops = settings_replay_ops;
    if (!ops) return;
    if (action == 1) {
        // The save writes its outcome into the notice, which the refresh after it leaves alone.
        ops->save(state->notice, sizeof state->notice);
        settings_replays_refresh(state);
        // The selected row stays where it was, as far as the new list reaches.
        const int32_t last = settings_total_rows(state) - 1;
        if (state->row > last) state->row = last;
        // Asked after the refresh, because the row counts follow from the new replay_count.
        const int32_t largest = settings_largest_scroll(state);
        if (state->scroll > largest) state->scroll = largest;
        return;
    }
    if (action != 2) return;
    const int32_t index = state->replay_index;
    // The index was stored with the request and is checked against the list as it is now.
    if (index < 0 || index >= state->replay_count) return;
    const SettingsReplayRow &r = state->replays[index];
    if (!r.playable) {
        // An unreadable file is refused with the same text that its row shows as help.
        snprintf(state->notice, sizeof state->notice, "%s", r.help);
        return;
    }
    // The load is tried only when can_load allows it. Both get the notice for their message, and
    // the menu closes only when both succeed; otherwise it stays open.
    if (ops->can_load(state->notice, sizeof state->notice) &&
        ops->load(g_replay_paths[index], state->notice, sizeof state->notice))
        settings_menu_close(state);
}
