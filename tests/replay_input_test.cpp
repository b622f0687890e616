// The race's recorded input: the storage laid out for each recording type,
// the car-state save that starts recording, the set-up that puts the saved
// cars back for the replay, and the words a replay file restores taken from
// outside their ranges.
#include <gtest/gtest.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "pad_input.h"

namespace {

// Gives the tests eight zeroed car records of their own and points race_cars at them, so a test
// can fill, save, wipe and restore cars through the same table the game code uses. The usual order
// is a set-up that lays out the storage, save_car_states, a wipe of the cars, then a set-up for
// play back.
struct ReplayInputTest : ::testing::Test {
    car_record cars[8];
    void SetUp() override {
        kvpad::Reset();
        memset(cars, 0, sizeof cars);
        for (int i = 0; i < 8; ++i) race_cars[i] = &cars[i];
    }
    // The table's pointers lead into this fixture object, which is destroyed after the test, so
    // they are nulled here rather than left dangling for the next user of race_cars.
    void TearDown() override {
        for (car_record *&car : race_cars) car = nullptr;
        kvpad::Reset();
    }
};

// Null maps to -1, the value the case tables use for a buffer or area that the type doesn't have.
ptrdiff_t Offset(const void *p) { return p ? (const uint8_t *)p - ReplayStorage : -1; }

// A car record whose bytes say which car it is.
void Fill(car_record &car, uint8_t mark) {
    memset(&car, mark, sizeof car);
    // The memset leaves the mark in both bytes of flags, such as 0x3131. Play back drops the high
    // byte of such a word, so flags is set to the plain mark, which survives a save and restore
    // unchanged.
    car.flags = mark;
}

TEST_F(ReplayInputTest, EachTypeLaysOutItsBuffersAndSaveAreasInsideTheStorage) {
    struct Case {
        int32_t type;
        uint32_t length;
        ptrdiff_t buffers[4];
        ptrdiff_t first_area;
        int areas;
    } cases[] = {
        // 3,600 records of 4 bytes, then eight areas of 816 bytes: 20,928 bytes.
        {REPLAY_TYPE_ONE_PLAYER, 3600, {0, -1, -1, -1}, 14400, 8},
        // Two slots 2,701 records apart, then four areas: exactly 24,872 bytes.
        {REPLAY_TYPE_TWO_PLAYERS, 2700, {0, 10804, -1, -1}, 21608, 4},
        // Four slots 901 records apart, then four areas: 17,680 bytes.
        {REPLAY_TYPE_LINK, 900, {0, 3604, 7208, 10812}, 14416, 4},
    };
    for (const Case &c : cases) {
        // Nonzero values go in first, so the zero checks below prove that the set-up cleared the
        // frame index and the saved phase.
        replay_input_frame = 77;
        saved_race_phase = 3;
        race_replay_setup(c.type, REPLAY_INPUT_OFF);
        const std::string what = "type " + std::to_string(c.type);
        EXPECT_EQ(replay_input_mode, 0u) << what;
        EXPECT_EQ(replay_input_frame, 0u) << what;
        EXPECT_EQ(replay_input_length, c.length) << what;
        EXPECT_EQ(replay_input_end(), c.length) << what;
        EXPECT_EQ(saved_race_phase, 0) << what;
        for (int s = 0; s < 4; ++s) EXPECT_EQ(Offset(replay_input_buffers[s]), c.buffers[s]) << what << " slot " << s;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Offset(car_save_areas[i]), i < c.areas ? c.first_area + 816 * i : -1) << what << " area " << i;
        EXPECT_LE(c.first_area + 816 * c.areas, REPLAY_STORAGE_BYTES) << what;
    }
    EXPECT_EQ(sizeof ReplayStorage, 24872u);
    race_replay_setup(REPLAY_TYPE_TWO_PLAYERS, REPLAY_INPUT_RECORD);
    EXPECT_EQ(replay_input_mode, 1u) << "any mode but play back selects the buffers";
    // The fourth area starts at 21608 + 3 x 816 = 24056 and ends at 24872, flush with the end of
    // the storage. A larger record or one more frame per slot would no longer fit.
    EXPECT_EQ(Offset(car_save_areas[3]) + 816, 24872);
}

TEST_F(ReplayInputTest, SavingTheCarsStartsRecordingOnce) {
    race_replay_setup(REPLAY_TYPE_TWO_PLAYERS, REPLAY_INPUT_OFF);
    NumCars = 3;
    // All eight cars get a mark although NumCars is 3, so a copy of one car too many would leave
    // 0x34 bytes in area 3, which must be zero.
    for (int i = 0; i < 8; ++i) Fill(cars[i], (uint8_t)(0x31 + i));
    race_phase = 2;
    save_car_states();
    EXPECT_EQ(replay_input_mode, 1u);
    EXPECT_EQ(saved_race_phase, 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(memcmp(car_save_areas[i], &cars[i], sizeof cars[i]), 0) << i;
    const car_record zero = {};
    EXPECT_EQ(memcmp(car_save_areas[3], &zero, sizeof zero), 0) << "only NumCars cars";

    // A second call changes nothing: recording has started.
    Fill(cars[0], 0x55);
    race_phase = 3;
    save_car_states();
    EXPECT_EQ(saved_race_phase, 2);
    // 0x31 is car 0's mark from the first save; 0x55 would mean that the second call had copied
    // again over the state recording started from.
    EXPECT_EQ(((const uint8_t *)car_save_areas[0])[100], 0x31);

    // One car: one record.
    kvpad::Reset();
    race_replay_setup(REPLAY_TYPE_ONE_PLAYER, REPLAY_INPUT_OFF);
    NumCars = 1;
    Fill(cars[0], 0x66);
    Fill(cars[1], 0x67);
    save_car_states();
    EXPECT_EQ(memcmp(car_save_areas[0], &cars[0], sizeof cars[0]), 0);
    EXPECT_EQ(memcmp(car_save_areas[1], &zero, sizeof zero), 0);
}

TEST_F(ReplayInputTest, PlayBackPutsTheSavedCarsBack) {
    race_replay_setup(REPLAY_TYPE_ONE_PLAYER, REPLAY_INPUT_OFF);
    NumCars = 4;
    for (int i = 0; i < 4; ++i) Fill(cars[i], (uint8_t)(0x41 + i));
    // Flags words above 16 keep their low byte.
    const uint16_t flags[4] = {0x0123, 16, 17, 0xFFFF};
    // 0x0123 becomes 0x23 and 0xFFFF becomes 0xFF, while 16 and 17 have an empty high byte and
    // come back as they were, on either side of the limit.
    const uint16_t after[4] = {0x23, 16, 17, 0xFF};
    for (int i = 0; i < 4; ++i) cars[i].flags = flags[i];
    race_phase = 1;
    save_car_states();
    // Wiping the live cars means that marks found after the play-back set-up can only have come
    // from the save areas.
    for (int i = 0; i < 4; ++i) Fill(cars[i], 0);
    replay_input_frame = 500;
    race_replay_setup(0, REPLAY_INPUT_PLAY);
    EXPECT_EQ(replay_input_mode, 2u);
    EXPECT_EQ(replay_input_frame, 0u);
    EXPECT_EQ(saved_race_phase, 1) << "play back keeps the saved phase";
    EXPECT_EQ(Offset(car_save_areas[0]), 14400) << "and the type's buffers";
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cars[i].flags, after[i]) << i;
        // The flags differ from the fill by now, so a byte elsewhere in the record stands for the
        // rest of the copy.
        EXPECT_EQ(((const uint8_t *)&cars[i])[700], 0x41 + i) << i;
    }
    EXPECT_EQ(((const uint8_t *)&cars[4])[700], 0) << "only NumCars cars";

    // No cars: nothing copied.
    Fill(cars[0], 0x99);
    // The save areas still hold the marks from 0x41 up, so a stray copy would replace the 0x99.
    NumCars = 0;
    race_replay_setup(0, REPLAY_INPUT_PLAY);
    EXPECT_EQ(((const uint8_t *)&cars[0])[700], 0x99);
}

// Words a replay file restores, and a set-up from a game kind that does not exist.
TEST_F(ReplayInputTest, WordsFromOutsideTheirRangesStayInsideTheStorage) {
    struct Case {
        const char *name;
        int32_t type;
        void (*spoil)();
        uint16_t num_cars;
        // A bad area costs its own car and no other: with area 1 spoiled and three cars, cars 0
        // and 2 still come back, which makes 2.
        int copied;  // cars put back by play back
    };
    const Case cases[] = {
        {"NumCars past the type's areas", REPLAY_TYPE_LINK, [] {}, 8, 4},
        {"NumCars past the table", REPLAY_TYPE_ONE_PLAYER, [] {}, 60000, 8},
        {"an area past the storage", REPLAY_TYPE_ONE_PLAYER,
         [] { car_save_areas[1] = (car_record *)(ReplayStorage + REPLAY_STORAGE_BYTES - 800); }, 3, 2},
        {"an area before the storage", REPLAY_TYPE_ONE_PLAYER,
         [] { car_save_areas[0] = (car_record *)((uintptr_t)ReplayStorage - 816); }, 3, 2},
        {"an area not aligned as a car", REPLAY_TYPE_TWO_PLAYERS,
         [] { car_save_areas[1] = (car_record *)(ReplayStorage + 4); }, 2, 1},
        {"an area left out", REPLAY_TYPE_TWO_PLAYERS, [] { car_save_areas[0] = nullptr; }, 2, 1},
        {"the last whole area", REPLAY_TYPE_ONE_PLAYER,
         [] { car_save_areas[2] = (car_record *)(ReplayStorage + REPLAY_STORAGE_BYTES - 816); }, 3, 3},
    };
    for (const Case &c : cases) {
        // One fixture object serves the whole loop, so SetUp is called by hand to keep a case's
        // spoiled pointers and car bytes from reaching the next.
        SetUp();
        race_replay_setup(c.type, REPLAY_INPUT_OFF);
        // The pointer is spoiled before the save, so both the save and the play back meet it. The
        // play-back set-up keeps the table as it finds it instead of laying it out again.
        c.spoil();
        NumCars = c.num_cars;
        for (int i = 0; i < 8; ++i) Fill(cars[i], (uint8_t)(0x10 + i));
        save_car_states();
        for (int i = 0; i < 8; ++i) Fill(cars[i], 0);
        race_replay_setup(0, REPLAY_INPUT_PLAY);
        int copied = 0;
        // The marks run from 0x10 to 0x17, never zero, so a nonzero byte after the wipe counts one
        // restored car.
        for (int i = 0; i < 8; ++i) copied += ((const uint8_t *)&cars[i])[700] != 0;
        EXPECT_EQ(copied, c.copied) << c.name;
    }

    // A type that does not exist records as one player.
    SetUp();
    race_replay_setup(7, REPLAY_INPUT_OFF);
    EXPECT_EQ(replay_input_length, 3600u);
    EXPECT_EQ(Offset(car_save_areas[7]), 14400 + 7 * 816);
    race_replay_setup(-2, REPLAY_INPUT_RECORD);
    EXPECT_EQ(replay_input_end(), 3600u);
}

TEST_F(ReplayInputTest, RecordingAndPlayBackStopAtTheTypesFrames) {
    // A length past the type's frames, and a frame index past the length.
    struct Case {
        int32_t type;
        uint16_t kind;
        uint32_t length, frame;
        // The end is the smaller of the length word and the type's own frames: 5000 with two
        // players gives 2700, while 40 with one player stays 40. For one player, record 3600 would
        // lie at byte 14400, inside the first save area, so a frame index at the end must not
        // reach the buffer.
        uint32_t end;
        bool touches;  // the call reads or writes the buffer
    } cases[] = {
        {REPLAY_TYPE_LINK, 4, 0xFFFFFFFF, 899, 900, true},
        {REPLAY_TYPE_LINK, 4, 100000, 900, 900, false},
        {REPLAY_TYPE_TWO_PLAYERS, 2, 5000, 2699, 2700, true},
        {REPLAY_TYPE_ONE_PLAYER, 0, 3601, 3600, 3600, false},
        {REPLAY_TYPE_ONE_PLAYER, 0, 40, 0x7FFFFFFF, 40, false},
        {REPLAY_TYPE_ONE_PLAYER, 0, 40, 39, 40, true},
    };
    for (const Case &c : cases) {
        for (uint32_t mode : {REPLAY_INPUT_RECORD, REPLAY_INPUT_PLAY}) {
            SetUp();
            GameModeType = c.kind;
            link_side = 1;
            race_phase = 2;
            race_replay_setup(c.type, REPLAY_INPUT_OFF);
            // These three words are set after the set-up, which would otherwise overwrite them.
            replay_input_mode = mode;
            replay_input_length = c.length;
            replay_input_frame = c.frame;
            const std::string what = "type " + std::to_string(c.type) + " length " + std::to_string(c.length) +
                                     " frame " + std::to_string(c.frame) + " mode " + std::to_string(mode);
            EXPECT_EQ(replay_input_end(), c.end) << what;
            // The last slot of each type is used, the one whose buffer lies next to the save
            // areas.
            const int slot = c.type == REPLAY_TYPE_LINK ? 3 : c.type == REPLAY_TYPE_TWO_PLAYERS ? 1 : 0;
            // The record is planted just for frames below the end; an index such as 0x7FFFFFFF
            // would make the test itself write far outside the storage. Play back must deliver the
            // 5, and recording must replace it with the steering just read.
            if (c.touches) replay_input_buffers[slot][c.frame] = car_control{5, 6, 7, 8};
            car_controls[slot] = car_control{1, 1, 1, 1};
            read_car_input(&player_cars[0], slot);
            const car_control &r = car_controls[slot];
            if (mode == REPLAY_INPUT_PLAY) {
                // The 1 set beforehand remains when the frame is at or past the end, as play back
                // then leaves the controls alone.
                EXPECT_EQ(r.steer, c.touches ? 5 : 1) << what;
            } else if (c.touches) {
                EXPECT_EQ(replay_input_buffers[slot][c.frame].steer, r.steer) << what;
            }
            // The frame index moves on by one when a record was used and otherwise stays put, so
            // it can't run further past the end.
            EXPECT_EQ(replay_input_frame, c.touches ? c.frame + 1 : c.frame) << what;
        }
    }

    // A mode word that is neither recording nor play back: the car drives, nothing is recorded.
    SetUp();
    race_phase = 2;
    race_replay_setup(REPLAY_TYPE_ONE_PLAYER, REPLAY_INPUT_OFF);
    replay_input_mode = 7;
    // The lambda is called on the spot to build a pad state with just the cross button held. The
    // full accelerator of 255 then shows that the pad was read, while the zero frame index and the
    // empty first record show that nothing was stored.
    kvpad::Frame(PAD_KIND_DIGITAL, [] {
        kvpad::Host h;
        h.buttons = PAD_CROSS;
        return h;
    }());
    read_car_input(&player_cars[0], 0);
    EXPECT_EQ(car_controls[0].accelerator, 255);
    EXPECT_EQ(replay_input_frame, 0u);
    EXPECT_EQ(replay_input_buffers[0][0].accelerator, 0);
}

} // namespace
