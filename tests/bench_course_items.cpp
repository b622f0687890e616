// The course item loop over 5,000 records a frame (50 visible sections of
// 100 items of the eleven kinds of courses 0 to 6), with the record
// identities computed as with 60 Hz interpolation on. The records are all
// behind the camera, so this measures the walk, the pairs, the hashing and
// the projection that drops them.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/reloc.h"
#include "game/interp/interp_tags.h"
#include "game/race/course_sections.h"
#include "game/render3d/course_items.h"
#include "game/render3d/course_render.h"
#include "game/render3d/view_record.h"
#include "render3d_bytes.h"

namespace {

constexpr int kSections = 50, kItemsPerSection = 100;

std::vector<uint32_t> Block() {
    std::vector<std::vector<kvdata::CourseItem>> sections(kSections);
    for (int s = 0; s < kSections; s++)
        for (int i = 0; i < kItemsPerSection; i++) {
            kvdata::CourseItem item;
            item.kind = i % 11;
            item.tex0 = (uint32_t)(s << 16 | i);
            item.corners[0] = {(int16_t)i, (int16_t)s, 100};
            sections[(size_t)s].push_back(item);
        }
    const kvdata::Bytes bytes = kvdata::SectionBlockBytes(kvdata::ItemSectionBlock(sections));
    std::vector<uint32_t> words((bytes.size() + 3) / 4);
    memcpy(words.data(), bytes.data(), bytes.size());
    course_section(words.data(), LoadedFile{words.data(), bytes.size(), 1});
    return words;
}

void BM_ItemLoopOf5000Records(benchmark::State &state) {
    static const std::vector<uint32_t> block = Block();
    visible_sections.count = kSections;
    for (int s = 0; s < kSections; s++) visible_sections.sections[s] = &course_section_block.sections[s];
    cur_frame = &draw_buffer[0];
    cur_ot = cur_frame->ot[0];
    view_record.mirror_flag = 0;
    interp_enabled = 1;
    for (auto _ : state) {
        prim_cursor = cur_frame->prim_area;
        draw_course_model(&view_record, &visible_sections, 0);
        benchmark::DoNotOptimize(object_identity);
    }
    interp_enabled = 0;
    state.SetItemsProcessed(state.iterations() * kSections * kItemsPerSection);
}
BENCHMARK(BM_ItemLoopOf5000Records)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
