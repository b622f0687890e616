// The values a replay file brings into the game, past its container: the
// file's payload length and both CRCs are made right first, so that
// mutations of the blocks' bytes reach the load's staging and its checks of
// the race data, then the checks of the saved cars and track objects against
// a course and cars. A refused file leaves the pending load as it was and
// says why; an accepted one passes the field checks again and is pending.
//
// Input: a byte with the run's video timing (bit 0) and its number of cars
// (bits 1-4), a byte with the course's segment count, then the file.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "frontend/replay.h"
#include "frontend/replay_record.h"
#include "fuzz_util.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/course.h"

namespace {

std::string g_file;

void PutLe32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

[[noreturn]] void Stop(const char *what) {
    fprintf(stderr, "%s\n", what);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kvfuzz::QuietLog();
    g_file = kvfuzz::TempFolder("replay_values") + "/input.kv7replay";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 + REPLAY_HEADER_SIZE || size > 2 + REPLAY_HEADER_SIZE + REPLAY_MAX_PAYLOAD) return -1;
    video_60hz = data[0] & 1;
    NumCars = (uint16_t)((data[0] >> 1) & 15);
    track_segment_count = data[1];
    std::vector<uint8_t> file(data + 2, data + size);
    const uint32_t payload = (uint32_t)(file.size() - REPLAY_HEADER_SIZE);
    PutLe32(&file[16], payload);
    PutLe32(&file[20], replay_crc32(file.data() + REPLAY_HEADER_SIZE, payload, 0));
    PutLe32(&file[124], replay_crc32(file.data(), 124, 0));
    if (!kvfuzz::WriteFile(g_file, file.data(), file.size())) Stop("cannot write the input file");

    replay_load_pending = 0;
    replay_pending.valid = 0;
    replay_pending.seed = 0x5EED;
    char message[256] = "";
    const uint32_t loaded = replay_load(g_file.c_str(), message, sizeof message);
    if (!message[0]) Stop("a load without a message");
    if (!loaded) {
        if (replay_load_pending || replay_pending.valid || replay_pending.seed != 0x5EED)
            Stop("a refused file changed the pending load");
        return 0;
    }
    if (loaded != 1 || !replay_load_pending || !replay_pending.valid) Stop("an accepted file is not pending");
    if (replay_check_fields(&replay_pending)) Stop("an accepted file fails the field checks");
    if (replay_pending.track_object_count > REPLAY_TRACK_OBJECTS_MAX) Stop("more track objects than the record holds");
    // Against the loaded course and cars, as the replay's start checks them.
    replay_check_cars(&replay_pending);
    replay_track_states_fit(&replay_pending);
    replay_load_pending = 0;
    return 0;
}
