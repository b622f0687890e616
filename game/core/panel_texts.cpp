// The front-end panel and its texts (see game/core/loaders.h): the panel
// record, the grand prix's choice of panel entry and following job, the
// message table that the help texts read, and the two loaders that fill
// them: the front-end texts and pictures of the panel's entry, and the
// menus' message block with its texts in the player's language.
#include <string.h>

#include "game/core/file_checks.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/loader_reads.h"
#include "game/core/loaders.h"
#include "game/core/pack_file.h"
#include "game/core/work_memory.h"
#include "game/race/grand_prix.h"
#include "game/sound/sound.h"
#include "game/ui/card_dialog.h"

using namespace loader_reads;

extern "C" {
PanelRecord *panel_record;
PanelRecord message_record;
uint8_t *front_text_ptr;
MessageTable message_table;
uint8_t message_buffer[MESSAGE_BUFFER_BYTES];
uint8_t language_buffer[LANGUAGE_BUFFER_BYTES];
}

namespace {

constexpr uint16_t kEntryCleared = 0xFF00;
constexpr int32_t kPageHeaderBytes = 6;        // the first page header of a text
constexpr int32_t kGrandPrixSet = 1;           // message set of the grand prix's panels
constexpr int32_t kMenusSet = 2;
constexpr int32_t kCaptionsSet = 4;
constexpr uint8_t kCaptionsState = 2;          // the message record's byte 11 for the captions
constexpr uint16_t kPanelEvaluated = 6;        // panel state after the stage evaluation
constexpr uint16_t kPanelNext = 4;             // panel state of a level that was passed
constexpr int32_t kFinalStage = 7;
// Pictures in the grand prix's panel files: five scene pictures of 46
// sectors, then pictures of 8 sectors; elsewhere pictures of 8 sectors.
constexpr int32_t kScenePictureSectors = 46;
constexpr int32_t kPictureSectors = 8;
constexpr int32_t kSmallPicturesAt = 5 * kScenePictureSectors;

// Jobs that follow a panel.
constexpr uint16_t kJobMakerChoice = 0x0109;
constexpr uint16_t kJobEntryScreen = 0x010F;
constexpr uint16_t kJobRace = 0x0111;
constexpr uint16_t kJobYesNo = 0x012A;
constexpr uint16_t kJobEpilogue = 0x0205;
constexpr uint16_t kCardDialogGrandPrix = 3;

// The selection record's bytes, as its layout numbers them.
const uint8_t *Selection() { return (const uint8_t *)&SelectionState; }
uint8_t Page() { return Selection()[28]; }     // the player's team
uint8_t Stage() { return Selection()[23]; }    // the level

// The grand prix's panel entry and next job (by panel state 4) for `stage`.
int32_t StageEntry(int32_t stage) {
    const uint8_t *s = Selection();
    int32_t b = 0;
    if (stage >= 0 && stage <= 3) b = s[stage];
    else if (stage >= 4 && stage <= 6) b = 3 - s[8 + stage];
    int32_t c = 4;
    switch (stage) {
    case 0: c = s[8] < 3 ? 5 : 4; break;
    case 1:
    case 3: c = s[8 + stage] < 3 ? 8 : s[stage - 1] + 4; break;
    case 2: c = s[10] <= 2 ? 8 : s[20] + 4; break;
    case 4: c = s[20] + 4; break;
    case 5: c = 7 - s[12]; break;
    case 6:
    case 7: {
        const int32_t sum = (int8_t)s[12] + (int8_t)s[13] + (int8_t)s[14] + (int8_t)s[15];
        c = sum == 12 ? 4 : stage == 7 ? 5 : 8 - s[13];
        break;
    }
    default: break;
    }
    return 5 * b + c;
}

void SelectPanelEntry(PanelRecord *panel) {
    const uint8_t *s = Selection();
    panel->state11 = 1;
    panel->word26 = 0;
    panel->byte34 = 254;
    switch (SelectionState.panel_state) {
    case 0:
        panel->state11 = 0;
        [[fallthrough]];
    case 1:
        panel->entry = 0;
        SelectionState.panel_state = 1;
        next_job = kJobMakerChoice;
        break;
    case 2:
        panel->entry = (uint8_t)(s[29] + 24);
        next_job = kJobEntryScreen;
        break;
    case 4: {
        const int32_t stage = Stage();
        panel->entry = (uint8_t)StageEntry(stage);
        if (stage == 1 || stage == 3 || stage == 6) {
            SelectionState.panel_state = kPanelEvaluated;
            choose_opponent_class();
            next_job = kJobYesNo;
        } else {
            next_job = stage == kFinalStage ? kJobEpilogue : kJobEntryScreen;
        }
        break;
    }
    case 6:
        panel->entry = (uint8_t)(37 - s[20]);
        next_job = kJobRace;
        card_dialog_kind = kCardDialogGrandPrix;
        break;
    default:
        break;
    }
}

// Picture I of the panel entry's row; -1 past the row, or for an entry
// that has no row.
int32_t EntryPicture(uint8_t entry, int32_t i) {
    if (entry >= PANEL_ENTRIES || i >= PANEL_PICTURES) return -1;
    return panel_picture_rows[entry][i];
}

} // namespace

extern "C" {

void install_message_table(LoadedFile block) {
    const uint8_t *b = file_part(block, 0, MESSAGE_TEXTS_AT, "the message block's header");
    // Every text's first page header must lie inside the block.
    for (int32_t i = 0; i < MESSAGE_TEXTS; ++i) {
        const uint64_t at = MESSAGE_TEXTS_AT + 2 * (uint64_t)file_u16(b + 2 * i);
        if (at + kPageHeaderBytes > block.length)
            file_damaged(block, "message text %d (%d bytes at byte %llu) runs past its %zu bytes", (int)i,
                         (int)kPageHeaderBytes, (unsigned long long)at, block.length);
    }
    for (int32_t i = 0; i < MESSAGE_TEXTS; ++i) message_table.texts[i] = b + MESSAGE_TEXTS_AT + 2 * file_u16(b + 2 * i);
    message_table.page_counts = b + MESSAGE_PAGE_COUNTS_AT;
    message_table.text_records = b + MESSAGE_TEXT_RECORDS_AT;
    message_table.end = b + block.length;
}

void init_panel_record(PanelRecord *record) {
    memset(record, 0, sizeof *record);
    file_put_u16(&record->entry, kEntryCleared);
    if (message_set == kGrandPrixSet) SelectPanelEntry(record);
}

void select_panel_entry(void) { SelectPanelEntry(panel_record); }

int32_t load_front_texts(void) {
    enum : uint8_t { kStart = 0, kReadTexts, kTexts, kReadPicture, kPicture, kReadEntryPicture, kEntryPicture, kDone };
    const bool grand_prix = message_set == kGrandPrixSet;
    const int32_t page = Page(), stage = Stage(), language = game_options.language;
    LoadedFile file;
    switch (loader_step) {
    case kStart:
        panel_record = (PanelRecord *)front_text_mark;
        front_text_ptr = front_text_mark + PANEL_TEXTS_AT;
        loaded_emblem_file = nullptr;   // the panel goes over it
        loaded_emblem_bytes = 0;
        if (grand_prix && stage == kFinalStage && SelectionState.panel_state == kPanelNext) seq_start(1);
        init_panel_record(panel_record);
        loader_index = 0;
        loader_step = kReadTexts;
        [[fallthrough]];
    case kReadTexts: {
        bool started;
        if (Japanese())
            started = ReadWhole(File(kScreenGroup, grand_prix ? 17 * page + 2 * stage + 20 : 97), front_text_ptr);
        else if (grand_prix)
            started = ReadRun(File(kScreenGroup, stage + 9 * page + 20), 20 * language, 20, front_text_ptr);
        else
            started = ReadRun(File(kScreenGroup, 65), 4 * language, 4, front_text_ptr);
        if (started) loader_step = kTexts;
        return 0;
    }
    case kTexts:
        if (!Arrived(file)) return 0;
        install_message_table(file);
        panel_record->texts = front_text_ptr;
        front_text_ptr = After(file);
        loader_step = kReadPicture;
        [[fallthrough]];
    case kReadPicture: {
        const int32_t n = Japanese() ? (grand_prix ? 17 * page + 2 * stage + 21 : 98) : 66;
        if (ReadWhole(File(kScreenGroup, n), front_text_ptr)) loader_step = kPicture;
        return 0;
    }
    case kPicture:
        if (!Arrived(file)) return 0;
        if (Japanese()) load_file_images(front_text_ptr, file);
        else load_file_image(front_text_ptr, file);
        loader_step = kReadEntryPicture;
        [[fallthrough]];
    case kReadEntryPicture: {
        const int32_t d = EntryPicture(panel_record->entry, loader_index);
        if (d < 0) break;
        const int32_t n = Japanese() ? 17 * page + 36 : 9 * page + 28;
        const bool scene = grand_prix && loader_index == 0;
        const int32_t at = !grand_prix ? kPictureSectors * d
                           : scene      ? kScenePictureSectors * d
                                        : kPictureSectors * d + kSmallPicturesAt;
        if (ReadRun(File(kScreenGroup, n), at, scene ? kScenePictureSectors : kPictureSectors, front_text_ptr))
            loader_step = kEntryPicture;
        return 0;
    }
    case kEntryPicture:
        if (!Arrived(file)) return 0;
        if (loader_index == 0) load_file_images(front_text_ptr, file);
        else front_text_ptr = After(file);   // kept for the help texts' picture panel
        ++loader_index;
        loader_step = kReadEntryPicture;
        return 0;
    default:
        return 1;
    }
    loader_index = 0;
    loader_step = kDone;
    return 1;
}

int32_t load_messages(void) {
    enum : uint8_t { kStart = 0, kBlock, kReadTexts, kTexts, kDone };
    LoadedFile file;
    switch (loader_step) {
    case kStart: {
        const int32_t n = !Japanese() ? 66 : message_set == kMenusSet ? 100 : message_set == kCaptionsSet ? 104 : 102;
        if (ReadWhole(File(kScreenGroup, n), message_buffer, sizeof message_buffer)) loader_step = kBlock;
        return 0;
    }
    case kBlock:
        if (!Arrived(file)) return 0;
        load_file_image(message_buffer, file);
        panel_record = &message_record;
        init_panel_record(panel_record);
        loader_step = kReadTexts;
        [[fallthrough]];
    case kReadTexts: {
        bool started;
        if (Japanese()) {
            const int32_t n = message_set == kMenusSet ? 101 : message_set == kCaptionsSet ? 105 : 103;
            started = ReadWhole(File(kScreenGroup, n), language_buffer, sizeof language_buffer);
        } else {
            const int32_t n = message_set == kMenusSet ? 68 : message_set == kCaptionsSet ? 70 : 69;
            started = ReadRun(File(kScreenGroup, n), 4 * game_options.language, 4, language_buffer,
                              sizeof language_buffer);
        }
        if (!started) return 0;
        if (message_set == kCaptionsSet) message_record.state11 = kCaptionsState;
        loader_step = kTexts;
        return 0;
    }
    case kTexts:
        if (!Arrived(file)) return 0;
        install_message_table(file);
        loader_step = kDone;
        return 1;
    default:
        return 1;
    }
}

} // extern "C"
