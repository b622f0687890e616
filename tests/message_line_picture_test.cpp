// A result screen of six message lines as pictures: a heading, a record
// row glowing in, a blinking lap time, a waving line in two palettes, a
// choice with its selection mark and cursor letter, and a row glowing out,
// animated by result_row_anim and drawn at frames 0, 40 and 100 from a
// generated glyph page through DrawOTag into the CPU rasterizer, compared
// with their reference pictures, with key pixels worked by hand.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "frame_picture.h"
#include "game/core/game_words.h"
#include "game/core/work_memory.h"
#include "game/race/race_laps.h"
#include "game/saves/save_data.h"
#include "game/ui/message_line.h"
#include "ui2d_fixture.h"

namespace {

using kvpicture::At;
using kvpicture::Upload;

constexpr int kTop = 88, kW = 320, kH = 176;

// The glyph page (page word 46: VRAM (896, 0), 4-bit): the glyphs' 12 x 24
// cells 21 to a row, and the glow cell at (244, 104).
Upload GlyphPage() {
    return kvpicture::CellPage(896, 0, {{0, 0, 12, 24, 21, 4, 0}, {244, 104, 12, 24, 1, 1, 100}});
}

// The second palette: the cell palette with red and blue swapped.
Upload SecondPalette() {
    Upload up = kvpicture::CellClut(0x2639);
    for (uint16_t &c : up.pixels)
        if (c) c = (uint16_t)((c & 0x83E0) | (c & 31) << 10 | (c >> 10 & 31));
    return up;
}

std::vector<uint16_t> Draw() {
    kvpicture::Frame frame;
    frame.first = &cur_ot[OT_FIRST];
    frame.area = {0, kTop, kW, kH};
    frame.offset_y = -kTop;
    frame.uploads = {GlyphPage(), kvpicture::CellClut(0x2638), SecondPalette(), kvpicture::CellClut(0x2678)};
    return kvpicture::DrawFrame(frame);
}

TEST(MessageLinePicture, ResultScreenAtFrames0_40_100) {
    kvui2d::StartOnce();
    kvui2d::FreshFrame();
    init_memory_pools();
    init_msg_lines(cd_read_ptr);   // the result screens bind their lines after the pools
    memset(lap_record_table, 0, sizeof lap_record_table);
    strcpy(lap_record_table[0].name, "ALICE");
    lap_record_table[0].time = 65432;
    SelectedCourseChoice = 0;
    CourseIndex = ReverseCourse = 0;
    TotalRaceTime = 83456;

    set_message_line(0, 0, 2, 0, 0);            // "*RESULT", all at once
    set_message_line(1, 1, 0, 0, 0x0510);       // the best record, glowing in first
    set_message_line(2, 2, 2, 0, 0x010D);       // "*LAP1  01'23"456", blinking
    message_line_pool[2].mode = 1;
    set_message_line(3, 3, 2, 0, 0x1E04);       // "*YOU QUALIFIED!", waving in two palettes
    set_message_line(4, 4, 2, 0, 6);            // " RETRY" chosen, its 'R' the cursor letter
    set_message_line_style(4, 0, 1);
    set_message_line_style(4, 1, -0x200);
    set_message_line(5, 5, 8, 0, 9);            // " EXIT ", glowing out

    const int shots[3] = {0, 40, 100};
    int shot = 0;
    for (int frame = 0; frame <= 100; frame++) {
        kvui2d::FreshFrame();
        for (int n = 0; n < 6; n++) result_row_anim(n);
        if (frame != shots[shot]) continue;
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        const std::vector<uint16_t> got = Draw();
        ASSERT_EQ(got.size(), (size_t)kW * kH);
        // The glow row of line 5 (y 236): full at frame 0 (the white edge
        // of its first cell at x 17), gone once it has glowed out (31 frames).
        const int glow_y = 236 - kTop;
        EXPECT_EQ(At(got, kW, 17, glow_y), frame == 0 ? 0xFFFF : 0x0000);
        // The cursor letter 'R' of line 4 at x 17 + 13, y 208: 228 + the pulse
        // (above 128) saturates its white edge; the '>' mark fades in.
        EXPECT_EQ(At(got, kW, 30, 208 - kTop), 0xFFFF);
        // Line 1 glows in over frames 0..30, so no letter of its record row
        // shows before frame 31; by frame 100 its '1' (x 17, y 124) has faded in
        // to the pulse (above 128: white).
        if (frame != 40) EXPECT_EQ(At(got, kW, 17, 124 - kTop), frame == 100 ? 0xFFFF : 0x0000);
        EXPECT_TRUE(kvpicture::MatchesReference(got, kW, kH, "message_lines_" + std::to_string(frame)));
        shot++;
        if (shot == 3) break;
    }
    EXPECT_EQ(shot, 3);
}

} // namespace
