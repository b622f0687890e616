// The generated test course put into the game (see test_course.h): the
// files' builder is game data (test_course.cpp); this part needs the game.
#include <string.h>

#include "game/core/course_install.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/core/work_memory.h"
#include "test_course.h"

namespace kvcourse {

namespace {

uint8_t *CopyIntoWork(uint8_t *at, const kvdata::Bytes &file) {
    work_room(at, file.size(), "the test course");
    memcpy(at, file.data(), file.size());
    return at;
}

} // namespace

void Install(bool reverse, int32_t course, Items items, Shape shape) {
    const Course &c = TestCourse(shape, course);
    const kvdata::Bytes &data = items == ITEMS ? c.items_data_file : items == NIGHT_ITEMS ? c.night_data_file : c.data_file;
    CourseIndex = (int16_t)course;
    ReverseCourse = (int16_t)(reverse ? 1 : 0);
    const kvdata::Bytes &scene = reverse ? c.reverse_scene_file : c.scene_file;
    uint8_t *scene_at = CopyIntoWork(work_base, scene);
    install_course_scene(LoadedFile{scene_at, scene.size(), 22 + course});
    uint8_t *data_at = CopyIntoWork(work_base + align4((int32_t)scene.size()), data);
    install_course_data(LoadedFile{data_at, data.size(), 2 * course + 1}, course);
}

} // namespace kvcourse
