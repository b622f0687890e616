// The settings menu's model: the page table and row geometry that input and
// drawing share, what each row shows, the help line, stepping a setting item,
// "Restore page defaults", and the selection, scroll and page changes.
// Every routine takes the menu's state and changes only it.
#include <stdio.h>
#include <string.h>

#include "frontend/settings_menu.h"

namespace {

// One page: its tab name and its item rows; the Replays page counts its rows from the list.
struct PageRow {
    const char *name;
    int32_t item_rows;
};

// Looked up by page number, so the entries must stand in the order of the SETTINGS_PAGE values.
// Controls has rows 0 to SETTINGS_CONTROLS_LAST_BINDING, hence the + 1, and the 0 for Replays is
// not read, because settings_item_rows asks ReplayItemRows instead.
constexpr PageRow kPages[SETTINGS_PAGE_COUNT] = {
    {"Graphics", SETTINGS_GRAPHICS_ITEMS},
    {"Controls", SETTINGS_CONTROLS_LAST_BINDING + 1},
    {"Audio", SETTINGS_AUDIO_ITEMS},
    {"Disc", 2},
    {"Link cable", 4},
    {"Replays", 0},
};

const char kNotAvailable[] = "Not available.";

// One buffer for the whole program: the state keeps only a pointer to it, so a later
// settings_set_unavailable changes the text for an earlier state too.
char g_unavailable_text[SETTINGS_UNAVAILABLE_SIZE];
// Its help can point into its own help_buffer, so a local row would leave settings_help_text
// returning a dangling pointer. The next call overwrites the text.
SettingsRowInfo g_help_row; // the help line's row, kept for the text it hands out

bool ValidPage(int32_t page) { return page >= 0 && page < SETTINGS_PAGE_COUNT; }

// Takes 64 bits so that a caller can add two 32-bit numbers and limit the sum without overflow.
int32_t Clamp(int64_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : (int32_t)v; }

const char *UnavailableText(const SettingsMenuState *s) {
    return s->unavailable_text && s->unavailable_text[0] ? s->unavailable_text : kNotAvailable;
}

// Why the running release keeps an item at its value; null when it can change.
const char *FixedText(const SettingsMenuState *s, const SettingsItem *item) {
    return item->fixed ? item->fixed(s) : nullptr;
}

// The Replays page lists a "Save replay" row and the saved replays, or a
// "No saved replays" row when there are none.
int32_t ReplayItemRows(const SettingsMenuState *s) {
    const int32_t count = s->replay_count < SETTINGS_REPLAY_MAX ? s->replay_count : SETTINGS_REPLAY_MAX;
    // Three saved replays give 4 rows, the save row and one each; an empty list gives 2, the save
    // row and the placeholder.
    return count > 0 ? count + 1 : 2;
}

// The setting item behind a row of the state's page; null when the row is none.
const SettingsItem *ItemOfRow(const SettingsMenuState *s, int32_t row) {
    // Rows at or past this count are not setting items. The null they give is what sends
    // settings_row_info on to the page's own row code and makes settings_step_item do nothing.
    int32_t count = 0;
    const SettingsItem *items = settings_page_items(s->page, &count);
    return items && row >= 0 && row < count ? &items[row] : nullptr;
}

void ItemRowInfo(const SettingsMenuState *s, const SettingsItem *item, SettingsRowInfo *out) {
    out->kind = SETTINGS_ROW_CHOICE;
    out->label = item->label;
    out->help = item->help;
    const int32_t index = item->get(s);
    const int32_t last = (int32_t)item->choice_count - 1;
    // Past either end a Graphics or Audio value shows the nearer end; an unknown
    // controller kind shows the first.
    const int32_t shown = s->page != SETTINGS_PAGE_CONTROLS ? Clamp(index, 0, last)
                          : index < 0 || index > last    ? 0
                                                         : index;
    // The limiting above keeps the index inside the table whatever number is stored, provided the
    // item has at least one choice.
    out->value = item->choices[shown];
    // A missing renderer feature comes before a fixed value. settings_step_item tests in the same
    // order, so the help line and the notice after a refused step give the same reason.
    if (item->feature & s->unavailable) {
        out->disabled = 1;
        out->help = UnavailableText(s);
    } else if (const char *fixed = FixedText(s, item)) {
        out->disabled = 1;
        out->help = fixed;
    }
}

void ActionRowInfo(const SettingsMenuState *s, int32_t action, SettingsRowInfo *out) {
    out->kind = SETTINGS_ROW_ACTION;
    out->label = settings_action_labels[action];
    out->help = settings_action_help(s->page, action);
    out->warning = action == SETTINGS_ACTION_QUIT;
}

// A text longer than the notice is cut, and it goes through "%s" so that a percent sign in it is
// not read as a format.
void SetNotice(SettingsMenuState *s, const char *text) { snprintf(s->notice, sizeof s->notice, "%s", text); }

// ---- Restore page defaults ----

void RestoreGraphics(preferences *p, const preferences *d) {
    // Field by field, because assigning the whole structure would reset the other pages as well. A
    // preference added to this page needs a line here, or restoring leaves it unchanged.
    p->internal_resolution = d->internal_resolution;
    p->fullscreen = d->fullscreen;
    p->fullscreen_field_rate = d->fullscreen_field_rate;
    p->vsync = d->vsync;
    p->video_timing = d->video_timing;
    p->widescreen = d->widescreen;
    p->disable_dithering = d->disable_dithering;
    p->antialiasing = d->antialiasing;
    p->texture_filtering = d->texture_filtering;
    p->geometry_correction = d->geometry_correction;
    p->extended_draw_distance = d->extended_draw_distance;
    p->frame_interpolation = d->frame_interpolation;
}

// The listed device's bindings only; the other device keeps its own.
void RestoreControls(preferences *p, const preferences *d, uint32_t device) {
    if (device == SETTINGS_DEVICE_CONTROLLER)
        memcpy(p->controller, d->controller, sizeof p->controller);
    else
        memcpy(p->keyboard, d->keyboard, sizeof p->keyboard);
    // These are reset whichever device is listed; only the binding tables depend on it.
    p->controller_1 = d->controller_1;
    p->controller_2 = d->controller_2;
    p->force_feedback = d->force_feedback;
    p->steering = d->steering;
    p->throttle = d->throttle;
    p->brake = d->brake;
}

void RestoreAudio(preferences *p, const preferences *d) {
    p->volume = d->volume;
    p->mute = d->mute;
}

void RestoreDisc(preferences *p, const preferences *d) { memcpy(p->image, d->image, sizeof p->image); }

void RestoreLink(preferences *p, const preferences *d) {
    p->mode = d->mode;
    p->port = d->port;
    memcpy(p->address, d->address, sizeof p->address);
}

} // namespace

// ---- Pages and geometry ----

extern "C" {
// Null until settings_set_replay_ops is called, and the Replays code tests for that. Only the
// pointer is kept, so the table must outlive its use.
const ReplayMenuOps *settings_replay_ops;
void settings_set_replay_ops(const ReplayMenuOps *ops) { settings_replay_ops = ops; }
}

extern "C" const char *settings_page_name(int32_t page) { return ValidPage(page) ? kPages[page].name : ""; }

extern "C" int32_t settings_item_rows(const SettingsMenuState *state) {
    // An unknown page has no item rows, yet settings_total_rows still counts the action rows for
    // it.
    if (!ValidPage(state->page)) return 0;
    return state->page == SETTINGS_PAGE_REPLAYS ? ReplayItemRows(state) : kPages[state->page].item_rows;
}

extern "C" int32_t settings_shown_item_rows(const SettingsMenuState *state) {
    const int32_t rows = settings_item_rows(state);
    return rows < SETTINGS_MAX_SHOWN_ROWS ? rows : SETTINGS_MAX_SHOWN_ROWS;
}

extern "C" int32_t settings_total_rows(const SettingsMenuState *state) {
    return settings_item_rows(state) + SETTINGS_ACTION_ROWS;
}

extern "C" int32_t settings_largest_scroll(const SettingsMenuState *state) {
    // Zero when every item row fits. If 10 of 15 rows are shown, the largest scroll is 5, which
    // puts row 14 in the last place.
    return settings_item_rows(state) - settings_shown_item_rows(state);
}

extern "C" int32_t settings_page_height(const SettingsMenuState *state) {
    return SETTINGS_PAGE_BASE_HEIGHT + SETTINGS_ROW_HEIGHT * settings_shown_item_rows(state);
}

extern "C" int32_t settings_row_y(const SettingsMenuState *state, int32_t row) {
    const int32_t items = settings_item_rows(state);
    const int32_t shown = settings_shown_item_rows(state);
    if (row < 0 || row >= items + SETTINGS_ACTION_ROWS) return -1;
    // Action rows follow the item rows in numbering but do not scroll. With 15 items of which 10
    // are shown, row 15 lands in place 10, just below the last shown item and the gap.
    if (row >= items)
        return SETTINGS_FIRST_ROW_Y + SETTINGS_ACTION_GAP + SETTINGS_ROW_HEIGHT * (row - items + shown);
    // An item row scrolled out of view has no position; -1 tells the caller so.
    if (row < state->scroll || row >= state->scroll + shown) return -1;
    return SETTINGS_FIRST_ROW_Y + SETTINGS_ROW_HEIGHT * (row - state->scroll);
}

// ---- What a row shows ----

extern "C" void settings_set_unavailable(SettingsMenuState *state, uint32_t feature_mask, const char *renderer) {
    // The argument names the features that are present and the state stores the missing ones.
    // Masking with SETTINGS_FEATURE_ALL drops bits that belong to no feature.
    state->unavailable = ~feature_mask & SETTINGS_FEATURE_ALL;
    // Cleared first, so that without a renderer name UnavailableText falls back to its general
    // text.
    state->unavailable_text = nullptr;
    if (!renderer) return;
    snprintf(g_unavailable_text, sizeof g_unavailable_text, "Needs the SDL GPU renderer. This run draws with the %s.",
             renderer);
    state->unavailable_text = g_unavailable_text;
}

extern "C" void settings_row_info(const SettingsMenuState *state, int32_t row, SettingsRowInfo *out) {
    // A row out of range therefore comes back all zero with null texts, and the row functions set
    // only what differs from zero.
    memset(out, 0, sizeof *out);
    const int32_t items = settings_item_rows(state);
    if (row < 0 || row >= items + SETTINGS_ACTION_ROWS) return;
    if (row >= items) {
        ActionRowInfo(state, row - items, out);
        return;
    }
    if (const SettingsItem *item = ItemOfRow(state, row)) {
        ItemRowInfo(state, item, out);
        return;
    }
    // On Controls, the rows after the setting items are bindings.
    if (state->page == SETTINGS_PAGE_CONTROLS) settings_binding_row_info(state, row, out);
    else settings_page_row_info(state, row, out);
}

extern "C" const char *settings_help_text(const SettingsMenuState *state) {
    // A notice hides the row's help until it is cleared, which selecting another row, changing the
    // page or a successful step does.
    if (state->notice[0]) return state->notice;
    settings_row_info(state, state->row, &g_help_row);
    return g_help_row.help ? g_help_row.help : "";
}

// ---- State changes ----

extern "C" void settings_step_item(SettingsMenuState *state, int32_t row, int32_t step) {
    const SettingsItem *item = ItemOfRow(state, row);
    if (!item) return;
    const char *refused = item->feature & state->unavailable ? UnavailableText(state) : FixedText(state, item);
    if (refused) {
        SetNotice(state, refused);
        state->redraw = 1;
        return;
    }
    const int32_t count = (int32_t)item->choice_count;
    const int32_t current = item->get(state);
    // Summed in 64 bits, since a stored value near the 32-bit limit plus the step could overflow.
    const int64_t wanted_wide = (int64_t)current + step;
    int32_t wanted = 0;
    if (item->clamp) {
        wanted = Clamp(wanted_wide, 0, count - 1);
    } else {
        // Wraps; a stored value far outside the choices still lands on one of them.
        const int64_t r = wanted_wide % count;
        // The remainder keeps the sign of the dividend. With 4 choices, stepping back from 0 gives
        // -1, which becomes 3, and stepping on from 3 gives 4, which becomes 0.
        wanted = (int32_t)(r < 0 ? r + count : r);
    }
    // A clamped item at its end, or one with a single choice, stops here: nothing is saved and the
    // notice stays.
    if (wanted == current) return;
    item->set(state, wanted);
    state->notice[0] = '\0';
    if (item->next_start)
        snprintf(state->notice, sizeof state->notice, "%s: %s from the next start.", item->label,
                 item->choices[wanted]);
    // Only requests are raised here; whoever runs the menu does the saving and applying.
    state->save_request = 1;
    state->apply_request = 1;
    state->redraw = 1;
}

extern "C" void settings_restore_page_defaults(SettingsMenuState *state) {
    state->redraw = 1;
    if (state->page == SETTINGS_PAGE_REPLAYS) {
        SetNotice(state, "Nothing to restore: saved replays stay in the replays folder.");
        return;
    }
    if (!ValidPage(state->page)) return;

    // Compared with the result at the end, to decide whether saving and applying are requested.
    const preferences before = state->prefs;
    const preferences *d = prefs_defaults();
    preferences *p = &state->prefs;
    const char *name = kPages[state->page].name;
    switch (state->page) {
    case SETTINGS_PAGE_GRAPHICS: RestoreGraphics(p, d); break;
    case SETTINGS_PAGE_CONTROLS:
        RestoreControls(p, d, state->input_device);
        name = state->input_device == SETTINGS_DEVICE_CONTROLLER ? "Controller bindings" : "Keyboard bindings";
        break;
    case SETTINGS_PAGE_AUDIO: RestoreAudio(p, d); break;
    case SETTINGS_PAGE_DISC: RestoreDisc(p, d); break;
    case SETTINGS_PAGE_LINK: RestoreLink(p, d); break;
    }
    snprintf(state->notice, sizeof state->notice, "%s restored to defaults.", name);
    if (memcmp(&before, p, sizeof before) != 0) {
        state->apply_request = 1;
        state->save_request = 1;
    }
}

extern "C" void settings_select_row(SettingsMenuState *state, int32_t row) {
    const int32_t items = settings_item_rows(state);
    // Selecting the current row again returns before the notice is cleared, so its text stays
    // readable.
    if (row < 0 || row >= items + SETTINGS_ACTION_ROWS || row == state->row) return;
    state->row = row;
    state->notice[0] = '\0';
    if (row < items) {
        const int32_t shown = settings_shown_item_rows(state);
        // Scrolls just far enough to show the row. With 10 rows shown from scroll 0, choosing row
        // 10 gives scroll 1.
        if (row < state->scroll) state->scroll = row;
        else if (row >= state->scroll + shown) state->scroll = row - shown + 1;
    }
    // Also brings the scroll back into range when an action row is chosen after the list became
    // shorter.
    state->scroll = Clamp(state->scroll, 0, settings_largest_scroll(state));
    state->redraw = 1;
}

extern "C" void settings_scroll(SettingsMenuState *state, int32_t delta) {
    // The selection does not follow, so the selected row can leave the view; settings_row_y then
    // gives -1 for it.
    const int32_t scroll = Clamp((int64_t)state->scroll + delta, 0, settings_largest_scroll(state));
    if (scroll == state->scroll) return;
    state->scroll = scroll;
    state->redraw = 1;
}

extern "C" void settings_set_page(SettingsMenuState *state, int32_t page) {
    // The second remainder makes negative numbers wrap. With six pages, -1 becomes 5 and 6 becomes
    // 0.
    const int32_t wanted = ((page % SETTINGS_PAGE_COUNT) + SETTINGS_PAGE_COUNT) % SETTINGS_PAGE_COUNT;
    if (wanted == state->page) return;
    state->page = wanted;
    state->row = 0;
    state->scroll = 0;
    // Editing and capturing belong to a row of the old page. LinkRow, for one, compares only the
    // row number, so a flag left on would mark an unrelated row as edited.
    state->editing = 0;
    state->capturing = 0;
    state->notice[0] = '\0';
    state->redraw = 1;
}

extern "C" void settings_menu_close(SettingsMenuState *state) {
    state->editing = 0;
    state->open = 0;
    state->capturing = 0;
    state->redraw = 1;
}
