// The loader steps of the load scripts and the loaders that the title, the
// menus and the mode modules call themselves (see game/core/loaders.h).
// Each keeps its progress in the loader step byte (and its cars or pictures
// in the index byte); the loaders they call keep theirs in loader phase
// word 1, and the course and car package loaders in the request latch.
#include <string.h>

#include "frontend/startup.h"
#include "game/core/car_package.h"
#include "game/core/course_install.h"
#include "game/core/disc_read.h"
#include "game/core/file_checks.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/loader_reads.h"
#include "game/core/loaders.h"
#include "game/core/pack_file.h"
#include "game/core/reloc.h"
#include "game/core/scene_setup.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/saves/card_access.h"
#include "game/saves/save_data.h"
#include "game/sound/sound.h"
#include "game/ui/card_dialog.h"
#include "game/ui/menu_frame.h"
#include "game/ui/selection_rows.h"
#include "game/ui/stripe_icon_intro.h"
#include "nubo/nubo_log.h"

extern "C" {
// Brings files in from the disc over many calls, without waiting inside one. A typical loader is a
// small state machine: it starts a read, returns 0 until Arrived hands over the file, then uploads
// or relocates the parts and moves a memory cursor. Most share loader_step, so only one of those
// can be in progress, and the step must be back at kStart before the next begins. Loaders that run
// inside another one use loader_phase[1] instead. A final step keeps answering 1, and falling
// through lets several steps finish in one call.
const uint8_t *loaded_emblem_file;
size_t loaded_emblem_bytes;
// Points into the file that load_extra_image left in work memory, so it holds only while that
// memory is not reused.
const uint8_t *records_table;
size_t records_table_bytes;
// This table and lobby_table come from relocated files that stay where they were read; the loaders
// move their cursor past the part that must survive.
const RelocTripleTable *result_table;
const RelocTripleTable *lobby_table;
const uint8_t *lobby_text_block;
size_t lobby_text_bytes;
uint8_t sound_set_buffer[SOUND_SET_BUFFER_BYTES];
}

namespace loader_reads {

namespace {
// The read the loaders started last.
struct PendingRead {
    int32_t number;
    uint8_t *at;
};
// There is room for one read only. Starting another before Arrived has taken the first would lose
// the first one's address and number.
PendingRead g_read;
} // namespace

bool Japanese() { return region_id == 1; }

int32_t File(int32_t group, int32_t n) { return get_pack_file_no(group, n); }

// A capacity of 0 selects the read without a size limit. False means that the read did not start;
// the loaders then stay in their step and ask again on the next call. The pending read is recorded
// only on success.
bool ReadWhole(int32_t number, uint8_t *at, size_t capacity) {
    const int32_t started = capacity ? cd_read_file_sized(number, at, capacity) : cd_read_file(number, at);
    if (started) g_read = {number, at};
    return started != 0;
}

// Like ReadWhole, but for count units of the file from offset on.
bool ReadRun(int32_t number, int32_t offset, int32_t count, uint8_t *at, size_t capacity) {
    const int32_t started = capacity ? cd_read_extent_sized(number, offset, count, at, capacity)
                                     : cd_read_extent(number, offset, count, at);
    if (started) g_read = {number, at};
    return started != 0;
}

// A count of 0 means that the read is still under way, and file is left untouched. The address and
// number come from the record made when the read was started.
bool Arrived(LoadedFile &file) {
    const int32_t bytes = cd_read_bytes();
    if (bytes == 0) return false;
    file = LoadedFile{g_read.at, (size_t)bytes, g_read.number};
    return true;
}

// An address that is already a multiple of 4 stays; 0x1001 becomes 0x1004.
uint8_t *AlignUp4(const void *p) { return (uint8_t *)(((uintptr_t)p + 3) & ~(uintptr_t)3); }

// The first aligned address behind the file: 10 bytes at 0x1000 end at 0x100A, so the answer is
// 0x100C.
uint8_t *After(const LoadedFile &file) { return AlignUp4((const uint8_t *)file.data + file.length); }

} // namespace loader_reads

using namespace loader_reads;

namespace {

constexpr int32_t kLinkBattle = 4;
constexpr int32_t kAttractRace = 5;
constexpr int32_t kGrandPrix = 1;
constexpr int32_t kOptionsModule = 6;      // the mode-module index of the options
constexpr int32_t kGridSlots = 4;
constexpr int32_t kIconSheetSectors = 192;
constexpr int32_t kNoCard[] = {CARD_STATUS_UNFORMATTED, CARD_STATUS_NONE, CARD_STATUS_ERROR, CARD_STATUS_OTHER};

// The start-up card check's step (load_save_data).
uint8_t save_check_step;

// Shared step values: the last keeps answering 1.
enum : uint8_t { kStart = 0 };

// Stores the loader's last step, whose default branch goes on answering 1 if the loader is called
// again.
int32_t Done(uint8_t step) {
    loader_step = step;
    return 1;
}

// ---- cars ---------------------------------------------------------------------------------------------------------

void CheckCarSlot(int32_t slot) {
    if (slot < 0 || slot >= CAR_SLOTS)
        fatal_errorf("The game asked for the car of slot %d; the car slots run from 0 to %d.", (int)slot,
                     CAR_SLOTS - 1);
}

// The slot's emblem by its emblem choice: 2 and above a picture of the disc's
// emblem file, 1 the player's own picture, else none.
void UploadCarEmblem(int32_t slot) {
    const int32_t choice = PlayerCourseChoices[slot][1];
    if (choice == 1) {
        // The player's own pictures are shared by pairs of slots: slots 0 and 2 use picture 0,
        // slots 1 and 3 picture 1.
        upload_emblem(CustomEmblemBuffers, slot & 1, slot);
        return;
    }
    if (choice >= 2) {
        const int32_t n = choice - 2;
        // The whole picture must lie inside the loaded file. The product is taken in 64 bits so
        // that a large choice cannot wrap past the test, and a file that was never loaded fails at
        // once.
        if (loaded_emblem_file && (uint64_t)(n + 1) * EMBLEM_PICTURE_BYTES <= loaded_emblem_bytes) {
            upload_emblem(loaded_emblem_file, n, slot);
            return;
        }
        NUBO_LOG_ONCE(NUBO_LOG_WARN,
                      "car slot %d asks for emblem picture %d, which the loaded emblem file does not hold; the slot "
                      "shows no emblem",
                      (int)slot, (int)n);
    }
    // Reached for choice 0 and for a picture that the file does not hold. The slot is still
    // uploaded, with no picture, so that it does not keep an earlier emblem.
    upload_emblem(nullptr, -1, slot);
}

// Cars of slots first .. first + count - 1, one package after the other,
// each with its emblem when `emblems`. Steps: 0 start, 1 ask for the car of
// the index byte, 2 its package, 3 done. Answers minus the cars done while
// it works, 1 when done.
enum : uint8_t { kCarAsk = 1, kCarPackage = 2, kCarsDone = 3 };
int32_t LoadCars(int32_t first, int32_t count, bool emblems) {
    switch (loader_step) {
    case kStart:
        loader_index = 0;
        loader_step = kCarAsk;
        [[fallthrough]];
    case kCarAsk: {
        // A count of 0 finishes here without asking for a package.
        if (loader_index >= count) return Done(kCarsDone);
        const int32_t slot = first + loader_index;
        CheckCarSlot(slot);
        const uint8_t *row = SelectionRows[slot];
        // The car number is reduced to 0..19 for the request: car 23 asks for 3. While the request
        // is refused the step stays, and the selection row is read afresh on the next try.
        if (!request_file(row[1], row[0], row[2] % 20, PlayerCourseChoices[slot][0], slot)) return -loader_index;
        loader_step = kCarPackage;
    }
        [[fallthrough]];
    case kCarPackage: {
        if (!load_car_package()) return -loader_index;
        if (emblems) UploadCarEmblem(first + loader_index);
        // The index goes up before the answer is given. With four cars the call that finishes the
        // last package answers -4, and only the next call answers 1.
        ++loader_index;
        loader_step = loader_index < count ? kCarAsk : kCarsDone;
        return -loader_index;
    }
    default:
        return 1;
    }
}

} // namespace

extern "C" {

// ---- loader steps -------------------------------------------------------------------------------------------------

int32_t load_mode_module(void) {
    enum : uint8_t { kRead = 1, kArrive, kDone };
    LoadedFile file;
    switch (loader_step) {
    case kStart:
        // A link battle reads no module. The cursor returns to the end of the one in memory, and
        // work_marks[0] is set there too.
        if (GameModeType == kLinkBattle) {
            cd_read_ptr = screen_mark;
            work_marks[0] = cd_read_ptr;
            return Done(kDone);
        }
        // The attract race started from the options keeps the module already loaded, and only
        // gives back the memory behind it.
        if (GameModeType == kAttractRace && menu_mode == kOptionsModule) {
            cd_read_ptr = screen_mark;
            return Done(kDone);
        }
        cd_read_ptr = work_base;
        loader_step = kRead;
        [[fallthrough]];
    case kRead:
        // Modes 0 to 3 read files 11 to 14, and the attract race reads file 11 as well. The link
        // battle has already left at the start step.
        if (ReadWhole(File(kScreenGroup, GameModeType <= kLinkBattle ? 11 + GameModeType : 11), cd_read_ptr))
            loader_step = kArrive;
        return 0;
    case kArrive:
        if (!Arrived(file)) return 0;
        cd_read_ptr = After(file);
        overlay_load(file.number, 0, (int32_t)file.length);
        // Marks the end of the module. The branches above that read nothing return the cursor to
        // this place.
        screen_mark = cd_read_ptr;
        return Done(kDone);
    default:
        return 1;
    }
}

// Both steps are repeated until they succeed: first the request for CourseIndex, then the install.
// Once the request is accepted, CourseIndex is not read here again.
int32_t load_course_step(void) {
    enum : uint8_t { kInstall = 1, kDone };
    switch (loader_step) {
    case kStart:
        if (!request_course(CourseIndex)) return 0;
        loader_step = kInstall;
        [[fallthrough]];
    case kInstall:
        if (!course_install()) return 0;
        return Done(kDone);
    default:
        return 1;
    }
}

int32_t load_grid_cars(void) {
    const int32_t answer = LoadCars(0, kGridSlots, true);
    // Moves the mark that load_mode_module set to where the cursor stands now that the grid's cars
    // are in.
    if (answer == 1 && GameModeType == kLinkBattle) work_marks[0] = cd_read_ptr;
    return answer;
}

// The destination is a fixed array, so its size goes along with the read as the limit.
int32_t load_menu_art(void) {
    enum : uint8_t { kArrive = 1, kDone };
    LoadedFile file;
    switch (loader_step) {
    case kStart:
        // The art goes to the message buffer; the cursor stays in work memory.
        if (ReadWhole(File(kScreenGroup, 17), message_buffer, sizeof message_buffer)) loader_step = kArrive;
        return 0;
    case kArrive:
        if (!Arrived(file)) return 0;
        load_file_images(message_buffer, file);
        return Done(kDone);
    default:
        return 1;
    }
}

int32_t load_title_front(void) {
    enum : uint8_t { kArrive = 1, kReadModule, kModule, kSounds, kDone };
    LoadedFile file;
    switch (loader_step) {
    case kStart:
        if (ReadWhole(File(kScreenGroup, 16), cd_read_ptr)) loader_step = kArrive;
        return 0;
    case kArrive:
        if (!Arrived(file)) return 0;
        load_file_images(cd_read_ptr, file);
        // The pictures have been uploaded, so the module may be read over their file from
        // work_base on.
        cd_read_ptr = work_base;
        loader_step = kReadModule;
        [[fallthrough]];
    case kReadModule:
        if (ReadWhole(File(kScreenGroup, 10), cd_read_ptr)) loader_step = kModule;
        return 0;
    case kModule:
        if (!Arrived(file)) return 0;
        overlay_load(file.number, 0, (int32_t)file.length);
        cd_read_ptr = After(file);
        screen_mark = cd_read_ptr;
        // Runs after the cursor has been set behind the module and before load_front_sounds, which
        // reads at loader_ptr rather than cd_read_ptr.
        re_init_loader();
        loader_step = kSounds;
        [[fallthrough]];
    case kSounds:
        if (!load_front_sounds()) return 0;
        // The random bit becomes the swing direction. The step moves to kDone in the same call, so
        // the logo sequence is restarted once per load.
        init_fade_logo(psx_rand() & 1);
        return Done(kDone);
    default:
        return 1;
    }
}

int32_t load_icon_sheets(void) {
    enum : uint8_t { kArrive = 1, kDone };
    LoadedFile file;
    switch (loader_step) {
    case kStart:
        icon_sprite_count = ICON_SPRITE_POOL;
        // Region 1 has its own sheets in file 96; the others share file 64. Only the first 192
        // sectors of the file are read.
        if (ReadRun(File(kScreenGroup, Japanese() ? 96 : 64), 0, kIconSheetSectors, cd_read_ptr))
            loader_step = kArrive;
        return 0;
    case kArrive:
        if (!Arrived(file)) return 0;
        set_icon_sheets(cd_read_ptr);
        // The sheets stay in use at the address given to set_icon_sheets, so the cursor moves
        // behind them.
        cd_read_ptr = After(file);
        return Done(kDone);
    default:
        return 1;
    }
}

int32_t load_results(void) {
    enum : uint8_t { kRead = 1, kArrive, kData, kAsk, kPicture, kDone };
    LoadedFile file;
    switch (loader_step) {
    case kStart:
        set_menu_scene(0);
        loader_step = kRead;
        [[fallthrough]];
    case kRead:
        if (ReadWhole(File(kScreenGroup, 15), cd_read_ptr)) loader_step = kArrive;
        return 0;
    case kArrive:
        if (!Arrived(file)) return 0;
        load_file_images(cd_read_ptr, file);
        // The pictures are uploaded before the cursor moves to the spare block for the result
        // data.
        cd_read_ptr = pool_spare_block;
        re_init_loader();
        loader_step = kData;
        [[fallthrough]];
    case kData:
        // load_result_data counts its progress in loader_phase[1], so it can run under this loader
        // without disturbing loader_step.
        if (!load_result_data()) return 0;
        init_panorama();
        sound_free_race_banks();
        // A grand prix is finished here; the other modes go on to request and load a result
        // picture.
        if (GameModeType == kGrandPrix) return Done(kDone);
        loader_step = kAsk;
        [[fallthrough]];
    case kAsk:
        if (!request_load()) return 0;
        loader_step = kPicture;
        [[fallthrough]];
    case kPicture:
        // Any answer other than 1 counts as still working.
        if (load_result_picture() != 1) return 0;
        return Done(kDone);
    default:
        return 1;
    }
}

// Finishes in one call and so needs no step. The order matters: the cursor goes back to
// screen_mark before re_init_loader, and the mark is taken again from the cursor afterwards. The
// cursor ends at work_marks[1], where load_title_art also starts its read.
int32_t load_reset_pools(void) {
    cd_read_ptr = screen_mark;
    re_init_loader();
    screen_mark = cd_read_ptr;
    sound_free_race_banks();
    init_memory_pools();
    cd_read_ptr = work_marks[1];
    return 1;
}

int32_t load_emblem_file(void) {
    enum : uint8_t { kRead = 1, kArrive, kDone };
    LoadedFile file;
    switch (loader_step) {
    case kStart:
        // Nothing in a grand prix shows the disc's emblems, and its screens
        // use the front-end text area that the file would be read into.
        if (GameModeType == kGrandPrix) return Done(kDone);
        // Starts again at the beginning of the text area, so each load replaces what was there.
        // cd_read_ptr is not involved.
        front_text_ptr = front_text_mark;
        loader_step = kRead;
        [[fallthrough]];
    case kRead:
        if (ReadWhole(File(kScreenGroup, 18), front_text_ptr)) loader_step = kArrive;
        return 0;
    case kArrive:
        if (!Arrived(file)) return 0;
        // UploadCarEmblem takes its pictures from this address and checks them against the length,
        // so this loader must finish before cars that use the disc's emblems are loaded.
        loaded_emblem_file = (const uint8_t *)file.data;
        loaded_emblem_bytes = file.length;
        return Done(kDone);
    default:
        return 1;
    }
}

// ---- loaders called by jobs ---------------------------------------------------------------------------------------

int32_t load_front_sounds(void) {
    // Phase 0 starts the read and phase 1 waits for it. load_title_front calls this while its own
    // progress sits in loader_step, hence the separate counter.
    int32_t &phase = loader_phase[1];
    LoadedFile file;
    if (phase == 0) {
        if (ReadWhole(File(kSoundGroup, 0), loader_ptr)) phase = 1;
        return 0;
    }
    if (!Arrived(file)) return 0;
    uint8_t *header = file_offset_part(file, 1), *body = file_offset_part(file, 2);
    const uint8_t *images = file_offset_part(file, 3);
    const VabFiles bank = {header, body, file_rest(file, header), file_rest(file, body), file.number, file.number};
    load_vab(&bank, (int32_t)sound_bank_table[0].address, sound_bank_table[0].slot);
    load_file_images(images, file);
    // The body is in sound RAM now: what follows may go over it.
    cd_read_ptr = loader_ptr = AlignUp4(body);
    // Unlike the step loaders, this one is ready to start again as soon as it has answered 1.
    // Another call would read the file a second time, so the caller must move on.
    phase = 0;
    return 1;
}

int32_t load_sound_set(void) {
    enum : uint8_t { kArrive = 1, kBanks, kReadModule, kModule, kDone };
    LoadedFile file;
    switch (loader_step) {
    case kStart:
        if (ReadWhole(File(kScreenGroup, 0), cd_read_ptr)) loader_step = kArrive;
        return 0;
    case kArrive:
        if (!Arrived(file)) return 0;
        load_file_images(cd_read_ptr, file);
        re_init_loader();
        loader_step = kBanks;
        [[fallthrough]];
    case kBanks:
        // The bank pair gets a static buffer of its own, with its size, instead of space at the
        // work cursor.
        if (!load_sound_bank_pair(sound_set_buffer, sizeof sound_set_buffer)) return 0;
        sound_free_race_banks();
        // Work memory is used again from its start for the module, the same file 10 that the
        // title's and the epilogue's loaders read.
        cd_read_ptr = work_base;
        loader_step = kReadModule;
        [[fallthrough]];
    case kReadModule:
        if (ReadWhole(File(kScreenGroup, 10), cd_read_ptr)) loader_step = kModule;
        return 0;
    case kModule:
        if (!Arrived(file)) return 0;
        overlay_load(file.number, 0, (int32_t)file.length);
        cd_read_ptr = After(file);
        screen_mark = cd_read_ptr;
        return Done(kDone);
    default:
        return 1;
    }
}

int32_t load_save_data(int32_t flag) {
    // The check keeps a step of its own: the title resets the shared loader
    // step after starting it, and the sound set's loader runs first.
    enum : uint8_t { kIdle = 0, kPoll, kLoad, kDone };
    // Flag 0 starts the check and answers 0; any other value asks how it is getting on.
    if (flag == 0) {
        card_status[0] = card_status[1] = CARD_STATUS_UNCHECKED;
        poll_card(0, 0, 1);
        static_assert(sizeof card_file.name == GAME_CARD_NAME_SIZE, "card file names");
        // The assertion above makes both fields the same size, so the copy cannot run over. The
        // last byte is then forced to zero because the source may fill the whole field.
        memcpy(card_file.name, game_card_names[0], sizeof card_file.name);
        card_file.name[sizeof card_file.name - 1] = '\0';
        save_check_step = kPoll;
        card_file.save_kind = SAVE_KIND_STARTUP;
        return 0;
    }
    switch (save_check_step) {
    case kPoll: {
        poll_card(0, 0, 0);
        const int32_t status = card_status[0];
        // Values up to CARD_BLOCKS go on to the search for the save file. Of those above, only the
        // four in kNoCard end the check; any other keeps it waiting.
        if (status > CARD_BLOCKS) {
            for (int32_t none : kNoCard)
                if (status == none) {
                    save_check_step = kDone;
                    return 1;
                }
            return 0;
        }
        // Without a start-up save on the card there is nothing to load, so the wait ends.
        if (!card_file_exists(card_dir_count[0], card_file.name)) return 1;
        // This call starts the load; the calls with 0 in the next step ask for its state.
        card_load(2, 0);
        save_check_step = kLoad;
        return 0;
    }
    case kLoad: {
        const int32_t state = card_load(0, 0);
        // A failed load and bad data end the wait just as a good load does. The answer 1 therefore
        // means that the check is over, not that a save was read.
        if (state != CARD_LOAD_DONE && state != CARD_LOAD_FAILED && state != CARD_LOAD_BAD_DATA) return 0;
        save_check_step = kDone;
        return 1;
    }
    default:
        // Done, or no check was started: nothing to wait for.
        return 1;
    }
}

int32_t load_title_art(void) {
    enum : uint8_t { kRead = 1, kArrive, kDone };
    LoadedFile file;
    switch (loader_step) {
    case kStart:
        cd_read_ptr = work_marks[1];
        loader_step = kRead;
        [[fallthrough]];
    case kRead:
        if (ReadWhole(File(kScreenGroup, 19), cd_read_ptr)) loader_step = kArrive;
        return 0;
    case kArrive:
        if (!Arrived(file)) return 0;
        // The cursor stays at the start of the file: after the upload, the next read may reuse
        // this memory.
        load_file_images(cd_read_ptr, file);
        return Done(kDone);
    default:
        return 1;
    }
}

int32_t load_overlay(void) {
    enum : uint8_t { kRead = 1, kArrive, kDone };
    LoadedFile file;
    switch (loader_step) {
    case kStart:
        cd_read_ptr = work_base;
        loader_step = kRead;
        [[fallthrough]];
    case kRead:
        // Module files follow menu_mode from 1 on, so the options, index 6, come from file 7.
        if (ReadWhole(File(kScreenGroup, menu_mode + 1), cd_read_ptr)) loader_step = kArrive;
        return 0;
    case kArrive:
        if (!Arrived(file)) return 0;
        overlay_load(file.number, 0, (int32_t)file.length);
        cd_read_ptr = After(file);
        // load_mode_module returns to this mark when the attract race keeps the options module.
        screen_mark = cd_read_ptr;
        return Done(kDone);
    default:
        return 1;
    }
}

// The index is used again for the second read, so the caller must pass the same n until the answer
// is 1. For n = 3 the pictures come from file 4 and the table from file 13.
int32_t load_extra_image(int32_t n) {
    enum : uint8_t { kArrive = 1, kReadTable, kTable, kDone };
    LoadedFile file;
    switch (loader_step) {
    case kStart:
        if (ReadWhole(File(kRecordsGroup, n + 1), cd_read_ptr)) loader_step = kArrive;
        return 0;
    case kArrive:
        if (!Arrived(file)) return 0;
        load_file_images(cd_read_ptr, file);
        loader_step = kReadTable;
        [[fallthrough]];
    case kReadTable:
        // The cursor has not moved, so the table is read over the picture file, which is no longer
        // needed once uploaded.
        if (ReadWhole(File(kRecordsGroup, n + 10), cd_read_ptr)) loader_step = kTable;
        return 0;
    case kTable:
        if (!Arrived(file)) return 0;
        records_table = (const uint8_t *)file.data;
        records_table_bytes = file.length;
        // Keeps the table from being overwritten, as records_table points straight into it.
        cd_read_ptr = After(file);
        return Done(kDone);
    default:
        return 1;
    }
}

int32_t load_netlobby(int32_t a, int32_t b) {
    enum : uint8_t { kArrive = 1, kReadTables, kTables, kDone };
    LoadedFile file;
    switch (loader_step) {
    case kStart:
        // Each a has four files: a = 2 and b = 1 give 134 + 8 + 1 = 143. Both arguments must stay
        // the same until this read has started.
        if (ReadWhole(File(kSoundGroup, 134 + 4 * a + b), loader_ptr)) loader_step = kArrive;
        return 0;
    case kArrive: {
        if (!Arrived(file)) return 0;
        const uint8_t *list = file_offset_part(file, 1), *image = file_offset_part(file, 2);
        load_file_images(list, file);
        load_file_image(image, file);
        loader_step = kReadTables;
    }
        [[fallthrough]];
    case kReadTables:
        // loader_ptr still stands at the picture file, so the tables replace it.
        if (ReadWhole(File(kSoundGroup, 150), loader_ptr)) loader_step = kTables;
        return 0;
    case kTables: {
        if (!Arrived(file)) return 0;
        uint8_t *block = file_offset_part(file, 1), *triples = file_offset_part(file, 2);
        const uint8_t *texts = file_offset_part(file, 3);
        reloc_block(block, 8, file);
        lobby_table = reloc_triples(triples, file);
        lobby_text_block = texts;
        // A missing text part gives a null block of length 0.
        lobby_text_bytes = texts ? file_rest(file, texts) : 0;
        // The relocated table and the texts are used where they lie, so loader_ptr moves behind
        // the whole file.
        loader_ptr = After(file);
        return Done(kDone);
    }
    default:
        return 1;
    }
}

int32_t load_ui_tables(void) {
    enum : uint8_t { kArrive = 1, kDone };
    LoadedFile file;
    switch (loader_step) {
    case kStart:
        if (ReadWhole(File(kSoundGroup, 2), loader_ptr)) loader_step = kArrive;
        return 0;
    case kArrive: {
        if (!Arrived(file)) return 0;
        // The block is relocated in place, and the pictures of part 2 are uploaded from the same
        // file.
        uint8_t *block = file_offset_part(file, 1);
        const uint8_t *images = file_offset_part(file, 2);
        reloc_block(block, 8, file);
        load_file_images(images, file);
        // The model set points into the file: later files go behind it.
        loader_ptr = After(file);
        return Done(kDone);
    }
    default:
        return 1;
    }
}

int32_t load_result_data(void) {
    int32_t &phase = loader_phase[1];
    LoadedFile file;
    // The same two phases as load_front_sounds, and likewise back at 0 when done.
    if (phase == 0) {
        if (ReadWhole(File(kSoundGroup, 1), loader_ptr)) phase = 1;
        return 0;
    }
    if (!Arrived(file)) return 0;
    // Offsets 1 the model block, 2 the result table, 3 and 4 the music data,
    // 5 and 6 the headers and 7 and 8 the bodies of bank rows 1 and 2, 9 the
    // image list: all checked before anything is used.
    uint8_t *part[10] = {};
    // Entry k holds the part at offset k, so entry 0 stays null and unused.
    for (int32_t k = 1; k <= 9; ++k) part[k] = file_offset_part(file, k);
    reloc_block(part[1], 7, file);
    result_table = reloc_triples(part[2], file);
    for (int32_t row = 1; row <= 2; ++row) {
        // Row 1 takes header 5 and body 7, row 2 takes header 6 and body 8.
        const VabFiles bank = {part[4 + row], part[6 + row], file_rest(file, part[4 + row]),
                               file_rest(file, part[6 + row]), file.number, file.number};
        load_vab(&bank, (int32_t)sound_bank_table[row].address, sound_bank_table[row].slot);
    }
    // The music data is not copied: the sound record points into the file, so these parts must
    // stay in memory.
    SoundRecord.seq_data[0] = part[3];
    SoundRecord.seq_data[1] = part[4];
    SoundRecord.seq_length[0] = (uint32_t)file_rest(file, part[3]);
    SoundRecord.seq_length[1] = (uint32_t)file_rest(file, part[4]);
    load_file_images(part[9], file);
    // Memory is given back from the first bank body on, since the bodies and pictures have been
    // passed on by now. The model block, result table, music data and headers are kept, which
    // relies on them lying before part 7 in the file.
    cd_read_ptr = loader_ptr = AlignUp4(part[7]);
    sound_free_race_banks();
    phase = 0;
    return 1;
}

int32_t load_intro_course(void) {
    enum : uint8_t { kModule = 1, kAsk, kInstall, kReadImages, kImages, kDone };
    LoadedFile file;
    switch (loader_step) {
    case kStart:
        if (ReadWhole(File(kScreenGroup, 10), loader_ptr)) loader_step = kModule;
        return 0;
    case kModule:
        if (!Arrived(file)) return 0;
        overlay_load(file.number, 0, (int32_t)file.length);
        // All three cursors move behind the module together, as the following steps read at
        // cd_read_ptr and other loaders at loader_ptr.
        loader_ptr = cd_read_ptr = screen_mark = After(file);
        // The shared course number is set as well as the request's argument, so code that reads
        // CourseIndex sees the epilogue course.
        CourseIndex = COURSE_EPILOGUE;
        loader_step = kAsk;
        [[fallthrough]];
    case kAsk:
        if (!request_course(COURSE_EPILOGUE)) return 0;
        loader_step = kInstall;
        [[fallthrough]];
    case kInstall:
        if (!course_install()) return 0;
        loader_step = kReadImages;
        [[fallthrough]];
    case kReadImages: {
        // Outside region 1 each language has a run of four files, one per team: team 2 with
        // language 3 reads 151 + 2 + 12 = 165. In region 1 the language is left out, so team 2
        // reads 153.
        const int32_t n = 151 + SelectedTeamIndex + (Japanese() ? 0 : 4 * game_options.language);
        if (ReadWhole(File(kSoundGroup, n), cd_read_ptr)) loader_step = kImages;
        return 0;
    }
    case kImages:
        if (!Arrived(file)) return 0;
        load_file_images(cd_read_ptr, file);
        return Done(kDone);
    default:
        return 1;
    }
}

int32_t load_car(int32_t n, int32_t count) {
    // A grand prix skips the emblems, matching load_emblem_file, which reads no file in that mode.
    // n and count must not change between calls, as only the index is remembered.
    const int32_t answer = LoadCars(n, count, GameModeType != kGrandPrix);
    // Hides LoadCars' negative progress, so callers see just 0 or 1.
    return answer == 1 ? 1 : 0;
}

} // extern "C"
