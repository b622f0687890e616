// Installing a course (see the header).
#include "game/core/course_install.h"

#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "frontend/startup.h"
#include "game/core/common_record.h"
#include "game/core/course_fireworks.h"
#include "game/render3d/object_models.h"
#include "game/core/disc_read.h"
#include "game/core/file_checks.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/pack_file.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/course.h"
#include "game/race/course_sections.h"
#include "game/race/track_objects.h"
#include "game/render3d/course_backdrop.h"
#include "game/render3d/lighting.h"
#include "nubo/nubo_log.h"

extern "C" {
const uint8_t *course_model;
const int16_t *course_depth_table;
const uint8_t *mirror_depth_table;
int32_t course_variant;

const uint8_t cpu_data_course_rows[COURSES] = {0, 6, 2, 17, 1, 24, 10, 31};
const uint8_t course_class_table[COURSES] = {1, 4, 4, 7, 1, 7, 7, 7};
}

namespace {

constexpr int32_t kSceneGroup = 2;
constexpr int32_t kTrackRingGroup = 1;
constexpr int32_t kTrackRingFirst[2] = {56, 88};   // European, Japanese
constexpr int32_t kSceneFirst = 22;
constexpr uint64_t kPictureHeaderBytes = 12;
constexpr int kExactTables[] = {0, 1, 6};          // 4-byte entries; the others 8

// The scene whose start positions and path points wait for their course's
// ring: the ring comes with the course data, which the race's loading reads
// after the scene.
struct PendingStart {
    bool pending;
    LoadedFile file;
    int32_t course;
    int32_t start_segment;
    bool has_path;          // part 1 names its path points, at byte path_at of the file
    uint64_t path_at;
};

struct CourseState {
    PendingStart start;
};
CourseState g_course;

uint8_t *AlignUp4(uint8_t *p) { return (uint8_t *)(((uintptr_t)p + 3) & ~(uintptr_t)3); }

void CheckCourse(int32_t course, int32_t last, const char *what) {
    if (course < 0 || course > last)
        fatal_errorf("The game asked for the %s of course %d; the courses run from 0 to %d.", what, (int)course,
                     (int)last);
}

LoadedFile ReadFile(int32_t number) {
    return LoadedFile{cd_read_ptr, (size_t)cd_read_bytes(), number};
}

// The byte `offset` of the data file's header word names, as a part of
// `bytes` bytes (1 when its size is not known here).
uint8_t *HeaderPart(LoadedFile file, const uint8_t *header, int word, uint64_t bytes, const char *what) {
    return file_part(file, file_u32(header + 4 * word), bytes, what);
}

void CheckPendingStart(int32_t course) {
    PendingStart &p = g_course.start;
    if (!p.pending || p.course != course) return;
    p.pending = false;
    if (p.start_segment < 0 || p.start_segment >= track_segment_count)
        file_damaged(p.file, "the course scene's start segment (%d) lies outside the course's ring of %d segments",
                     (int)p.start_segment, (int)track_segment_count);
    if (!p.has_path) return;
    if (p.path_at + (uint64_t)COURSE_PATH_POINT_BYTES * track_segment_count > p.file.length) {
        NUBO_LOG(NUBO_LOG_WARN,
                 "file %d: the course scene's path points for %d segments run past the file; the computer cars "
                 "follow the centre line",
                 (int)p.file.number, (int)track_segment_count);
        return;
    }
    course_path_points = (const CoursePathPoint *)((const uint8_t *)p.file.data + p.path_at);
    course_path_point_count = track_segment_count;
}

// Part 1 of the course scene: two words, the offsets (from the part's
// start) of the path points, one per segment, and of the camera spots,
// 68-byte entries up to one whose segment is -1. A course whose part 1 is
// not such a part has neither: its computer cars follow the centre line and
// its replays keep the chase camera. Returns whether the path points' first
// byte is the file's (their length is checked with the ring).
bool InstallScenePaths(LoadedFile file, const uint8_t *part1, uint64_t *path_at) {
    course_path_points = nullptr;
    course_path_point_count = 0;
    course_camera_spots = nullptr;
    course_camera_spot_count = 0;
    const uint64_t at = file_offset(file, part1);
    if (at + 8 > file.length) {
        NUBO_LOG(NUBO_LOG_WARN, "file %d: the course scene's first part holds no path points or camera spots",
                 (int)file.number);
        return false;
    }
    const uint64_t points = at + file_u32(part1), spots = at + file_u32(part1 + 4);
    for (uint64_t e = spots, i = 0; spots % 4 == 0 && e + COURSE_SPOT_BYTES <= file.length;
         e += COURSE_SPOT_BYTES, i++) {
        if (file_i16((const uint8_t *)file.data + e + COURSE_SPOT_SEGMENT) != -1) continue;
        course_camera_spots = (const uint8_t *)file.data + spots;
        course_camera_spot_count = (int32_t)i;
        break;
    }
    if (course_camera_spots == nullptr)
        NUBO_LOG(NUBO_LOG_WARN, "file %d: the course scene's camera spots do not end inside the file; the course "
                 "has none", (int)file.number);
    *path_at = points;
    const bool path = points % 4 == 0 && points < file.length;
    if (!path)
        NUBO_LOG(NUBO_LOG_WARN, "file %d: the course scene's path points lie outside the file; the computer cars "
                 "follow the centre line", (int)file.number);
    return path;
}

} // namespace

extern "C" {

// ---- the course data ------------------------------------------------------------------------------------------------

void set_segments(const void *block, LoadedFile file) {
    const uint64_t at = file_offset(file, block);
    const uint8_t *ring = file_part(file, at, TRACK_RING_SEGMENTS_AT, "the track ring's header and start grid");
    const int32_t count = file_i32(ring + TRACK_RING_COUNT_AT);
    if (count < 0) file_damaged(file, "the track ring's segment count (%d) is negative", (int)count);
    uint8_t *segments = (uint8_t *)ring + TRACK_RING_SEGMENTS_AT;
    if (count > 0)
        segments = file_part(file, at + TRACK_RING_SEGMENTS_AT, (uint64_t)count * TRACK_SEGMENT_BYTES,
                             "the track ring's segments");
    const uint8_t *grid = ring + TRACK_RING_GRID_AT;
    // An empty ring has no segment to start a search from; every grid cell
    // of a ring must name one of its segments.
    for (int c = 0; count > 0 && c < TRACK_GRID_CELLS; c++) {
        const int16_t s = file_i16(grid + 2 * c);
        if (s < 0 || s >= count)
            file_damaged(file, "the track ring's start grid cell %d names segment %d of its %d", c, (int)s,
                         (int)count);
    }
    int32_t lap = 0;
    for (int32_t i = 0; i < count; i++) lap += file_i16(segments + TRACK_SEGMENT_BYTES * i + TRACK_SEGMENT_LENGTH);

    track_segments = (track_segment *)segments;
    track_segment_count = count;
    track_grid = (const int16_t *)grid;
    lap_length = lap;
    track_segments_end = segments + (uint64_t)count * TRACK_SEGMENT_BYTES;
}

int32_t install_track_objects(const void *list, void *states, LoadedFile file) {
    const uint64_t at = file_offset(file, list);
    const int32_t n = file_i32(file_part(file, at, 4, "the track-object list"));
    if (n < 0) file_damaged(file, "the track-object list's count (%d) is negative", (int)n);
    const uint64_t objects_bytes = (uint64_t)n * TRACK_OBJECT_BYTES;
    const uint8_t *objects = (const uint8_t *)list + 4;
    if (n > 0) objects = file_part(file, at + 4, objects_bytes, "the track objects");
    const uint64_t keys_at = at + 4 + objects_bytes;
    const uint64_t key_bytes = keys_at < file.length ? file.length - keys_at : 0;
    const int64_t keys = (int64_t)(key_bytes / TRACK_OBJECT_KEY_BYTES);
    for (int32_t i = 0; i < n; i++) {
        const track_object &o = ((const track_object *)objects)[i];
        // A burst takes its position's bases and ranges from two key rows.
        const int64_t used = o.kind % 10 == 5 ? 2 : o.key_count;
        if (used > 0 && (o.first_key < 0 || o.first_key + used > keys))
            file_damaged(file, "track object %d's keys %d to %lld lie outside the key table's %lld", (int)i,
                         (int)o.first_key, (long long)(o.first_key + used - 1), (long long)keys);
        const int32_t effect = o.attached_effect % 10, strip = o.attached_effect / 10;
        if ((effect == 2 || effect == 5) && strip > 2)
            file_damaged(file, "track object %d's light strip %d is not one of the three (0 to 2)", (int)i,
                         (int)strip);
        if (o.range_mode <= 0 && o.appear_mode <= 0) continue;   // its range is never read
        for (int32_t s : {o.range_first, o.range_last})
            if (s < 0 || s >= track_segment_count)
                file_damaged(file, "track object %d's range names segment %d of the ring's %d", (int)i, (int)s,
                             (int)track_segment_count);
    }
    if (n > TRACK_OBJECT_STAMPS)
        NUBO_LOGW("the course has %d track objects: objects from %d on move at every view's update in split "
                  "screens (only the first %d keep a frame stamp)",
                  (int)n, (int)TRACK_OBJECT_STAMPS, (int)TRACK_OBJECT_STAMPS);

    const size_t bytes = (size_t)n * TRACK_OBJECT_STATE_BYTES;
    work_room((uint8_t *)states, bytes, "the track-object states");
    memset(states, 0, bytes);
    track_object_count = (uint32_t)n;
    track_objects = (const track_object *)objects;
    track_object_states = (track_object_state *)states;
    track_object_keys = (const uint8_t *)file.data + keys_at;
    track_object_key_count = (int32_t)(key_bytes / TRACK_OBJECT_KEY_BYTES);
    return (int32_t)bytes;
}

void install_course_data(LoadedFile file, int32_t course) {
    const bool fireworks = course == COURSE_WITH_FIREWORKS;
    const uint8_t *header = file_part(file, 0, 4 * (fireworks ? 12 : 11), "the course data's header");
    if (fireworks) setup_fireworks(HeaderPart(file, header, COURSE_DATA_FIREWORKS, 1, "the fireworks block"), file);
    cd_read_ptr = (uint8_t *)file.data + file.length;

    course_section(HeaderPart(file, header, COURSE_DATA_SECTIONS, 1, "the course section block"), file);
    const uint8_t *model = HeaderPart(file, header, COURSE_DATA_MODEL, 1, "the course model");
    if (const char *why = validate_course_model(model, file.length - file_offset(file, model)))
        file_damaged(file, "the course model's %s", why);
    course_model = model;
    reloc_block(HeaderPart(file, header, COURSE_DATA_MODEL_BLOCK, 1, "the course's model block"), COURSE_MODEL_SLOT,
                file);
    // The track objects name the blocks the special drawers read, whose
    // lists the object-model check does not walk as packet lists.
    {
        const uint8_t *list = HeaderPart(file, header, COURSE_DATA_TRACK_OBJECTS, 4, "the track-object list");
        const uint64_t room = file.length - file_offset(file, list) - 4;
        const int32_t n = file_i32(list);
        const uint64_t fit = room / TRACK_OBJECT_BYTES;
        mark_special_object_blocks(list + 4, n < 0 ? 0 : (int32_t)((uint64_t)n < fit ? (uint64_t)n : fit));
    }
    reloc_object_models(HeaderPart(file, header, COURSE_DATA_OBJECT_MODELS, 1, "the object-model table"), file);
    set_segments(HeaderPart(file, header, COURSE_DATA_TRACK_RING, 1, "the track ring"), file);
    // The light rows and the track objects' keys have no count: whole rows
    // up to the end of the file.
    const uint32_t rows_at = file_u32(header + 4 * COURSE_DATA_LIGHT_ROWS);
    const uint8_t *rows = file_part(file, rows_at, 1, "the light rows");
    set_light_table(rows, (int32_t)((file.length - rows_at) / COURSE_LIGHT_ROW_BYTES));
    light_lane_codes = (const int16_t *)HeaderPart(file, header, COURSE_DATA_LANE_CODES,
                                                   2 * (uint64_t)track_segment_count, "the lane codes");
    cd_read_ptr += install_track_objects(
        HeaderPart(file, header, COURSE_DATA_TRACK_OBJECTS, 1, "the track-object list"), cd_read_ptr, file);
    const uint64_t sections = (uint64_t)course_section_block.count;
    course_depth_table = (const int16_t *)HeaderPart(file, header, COURSE_DATA_DEPTH, 16 * sections,
                                                     "the depth table");
    mirror_depth_table = HeaderPart(file, header, COURSE_DATA_MIRROR_DEPTH, 8 * sections, "the mirror depth table");
    CheckPendingStart(course);
}

int32_t course_install(void) {
    RequestLatch &latch = request_latch;
    const int32_t course = latch.course;
    switch (latch.state) {
    case 1:
        CheckCourse(course, COURSE_EPILOGUE, "course data");
        if (cd_read_file(2 * course, cd_read_ptr)) latch.state = 2;
        return 0;
    case 2: {
        if (cd_read_bytes() == 0) return 0;
        const LoadedFile pictures = ReadFile(2 * course);
        const uint8_t *header = file_part(pictures, 0, kPictureHeaderBytes, "the course pictures' header");
        load_tex_images(HeaderPart(pictures, header, 1, 1, "the course's first image list"));
        load_tex_images(HeaderPart(pictures, header, 2, 1, "the course's second image list"));
        latch.state = 3;
    }
        [[fallthrough]];
    case 3:
        // The data file goes over the pictures, which are in VRAM now.
        if (cd_read_file(2 * course + 1, cd_read_ptr)) latch.state = 4;
        return 0;
    case 4:
        if (cd_read_bytes() == 0) return 0;
        install_course_data(ReadFile(2 * course + 1), course);
        latch.state = 0;
        return 1;
    default:
        return 0;
    }
}

int32_t load_track_ring(void) {
    CheckCourse(CourseIndex, COURSE_EPILOGUE, "track ring");
    const int32_t number = get_pack_file_no(kTrackRingGroup, CourseIndex + kTrackRingFirst[region_id == 1 ? 1 : 0]);
    switch (loader_step) {
    case 0:
        if (cd_read_file(number, cd_read_ptr)) loader_step = 1;
        return 0;
    case 1:
        if (cd_read_bytes() == 0) return 0;
        set_segments(cd_read_ptr, ReadFile(number));
        loader_step = 2;
        return 1;
    default:
        return 1;   // the ring of this course is in
    }
}

// ---- the course scene -----------------------------------------------------------------------------------------------

void install_course_scene(LoadedFile file) {
    const uint8_t *header = file_part(file, 0, 20, "the course scene's header");
    const uint32_t tables_at = file_u32(header + 4);
    const uint8_t *tables = file_part(file, tables_at, SCENE_TABLES_BLOCK_BYTES, "the course tables block");
    const uint8_t *table[COURSE_TABLES];
    for (int k = 0; k < COURSE_TABLES; k++) {
        const int16_t count = file_i16(tables + 2 * k);
        bool exact = false;
        for (int e : kExactTables) exact = exact || e == k;
        // A table has at least the room of one entry, which a lookup of an
        // empty exact table still reads.
        const uint64_t entries = count > 1 ? (uint64_t)count : 1;
        char what[48];
        snprintf(what, sizeof what, "course table %d", k);
        table[k] = file_part(file, tables_at + (uint64_t)file_u32(tables + 16 + 4 * k), entries * (exact ? 4 : 8),
                             what);
    }
    const uint8_t *part1 = file_part(file, file_u32(header + 8), 1, "the course scene's first part");
    const uint8_t *starts = file_part(file, file_u32(header + 12), START_POSITIONS_BYTES, "the start positions");
    const uint8_t *part3 = file_part(file, file_u32(header + 16), SCENE_PART3_BYTES, "the course scene's third part");

    memcpy(course_tables.counts, tables, sizeof course_tables.counts + sizeof course_tables.unused);
    for (int k = 0; k < COURSE_TABLES; k++) course_tables.tables[k] = table[k];
    common_record.course_tables = &course_tables;
    common_record.scene_part1 = part1;
    common_record.start_positions = starts;
    common_record.intro_keys = part3;
    common_record.scene_part3_2560 = part3 + 2560;
    common_record.start_objects = part3 + start_object_table_offset;
    common_record.scene_part3_3104 = part3 + 3104;
    uint64_t path_at = 0;
    const bool path = InstallScenePaths(file, part1, &path_at);
    const int32_t course = CourseIndex < 0 ? 0 : CourseIndex > COURSES - 1 ? COURSES - 1 : CourseIndex;
    g_course.start = PendingStart{true, file, course, file_i32(starts), path, path_at};
}

void install_cpu_data(LoadedFile file) {
    // Seven car records, then the team and variant records: in the kinds
    // that pick one by the chosen team or maker (0..3) record 7 + 3 is the
    // last read; versus reads record 7.
    const uint64_t records = GameModeType == 3 ? CPU_CAR_RECORDS + 1 : CPU_CAR_RECORDS + 4;
    if (file.length < records * CPU_RECORD_BYTES)
        file_damaged(file, "the computer drivers' data holds %zu of its %d records", file.length / CPU_RECORD_BYTES,
                     (int)records);
    set_cpu_data_block((const uint8_t *)file.data);
    cpu_data_block_records = (int32_t)(file.length / CPU_RECORD_BYTES);
}

int32_t load_cpu_data(int32_t course, int32_t team, int32_t variant) {
    (void)team;
    CheckCourse(course, COURSES - 1, "computer drivers' data");
    int32_t n;
    switch (GameModeType) {
    case 1: n = 30 + cpu_data_course_rows[course] + variant; break;
    case 3: n = 68 + 4 * course + variant; break;
    case 5: n = 116 + course; break;
    case 6: n = 100 + 2 * course; break;
    default: return 1;
    }
    const int32_t number = get_pack_file_no(kSceneGroup, n);
    int32_t &phase = loader_phase[1];
    if (phase == 0) {
        if (cd_read_file(number, loader_ptr)) phase = 1;
        return 0;
    }
    const int32_t bytes = cd_read_bytes();
    if (bytes == 0) return 0;
    install_cpu_data(LoadedFile{loader_ptr, (size_t)bytes, number});
    loader_ptr = AlignUp4(loader_ptr + bytes);
    phase = 0;
    return 1;
}

int32_t load_team_scene(int32_t course, int32_t team) {
    if (GameModeType != 1) return 1;
    CheckCourse(course, COURSES - 1, "racing team's scene");
    if (team < 0 || team > 3)
        fatal_errorf("The game asked for the scene of racing team %d; the teams run from 0 to 3.", (int)team);
    // The team's pictures and its model block, then on the courses of the
    // higher classes a second pair. A picture file is overwritten by the
    // next read; a model block stays and the loader moves past it.
    struct Step {
        int32_t file;
        int32_t slot;   // -1: an image list to upload
    };
    const Step steps[] = {
        {125 + 2 * team, -1}, {124 + 2 * team, TEAM_SCENE_SLOT}, {133, -1}, {132, TEAM_SCENE_SECOND_SLOT}};
    const int32_t count = course_class_table[course] > 6 ? 4 : 2;
    // Phase 2k: start the read of step k; 2k + 1: wait for it.
    int32_t &phase = loader_phase[1];
    while (phase < 2 * count) {
        const Step &step = steps[phase / 2];
        const int32_t number = get_pack_file_no(kSceneGroup, step.file);
        if (phase % 2 == 0) {
            if (!cd_read_file(number, loader_ptr)) return 0;
            phase++;
            return 0;
        }
        const int32_t bytes = cd_read_bytes();
        if (bytes == 0) return 0;
        if (step.slot < 0) {
            load_tex_images(loader_ptr);
        } else {
            reloc_block(loader_ptr, (uint32_t)step.slot, LoadedFile{loader_ptr, (size_t)bytes, number});
            loader_ptr = AlignUp4(loader_ptr + bytes);
        }
        phase++;
    }
    phase = 0;
    return 1;
}

int32_t load_course_scene(void) {
    const int32_t course = CourseIndex;
    CheckCourse(course, COURSES - 1, "course scene");
    int32_t &step = loader_count[0];
    const int32_t number = get_pack_file_no(kSceneGroup, kSceneFirst + course);
    switch (step) {
    case 0:
        if (cd_read_file(number, loader_ptr)) step = 1;
        return 0;
    case 1: {
        const int32_t bytes = cd_read_bytes();
        if (bytes == 0) return 0;
        install_course_scene(LoadedFile{loader_ptr, (size_t)bytes, number});
        loader_ptr = AlignUp4(loader_ptr + bytes);
        step = 2;
    }
        [[fallthrough]];
    case 2:
        if (!load_cpu_data(course, SelectedTeamIndex, course_variant)) return 0;
        step = 3;
        [[fallthrough]];
    default:
        if (!load_team_scene(course, SelectedTeamIndex)) return 0;
        cd_read_ptr = loader_ptr;
        step = 0;
        return 1;
    }
}

} // extern "C"
