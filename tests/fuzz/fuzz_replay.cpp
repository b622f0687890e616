// Replay files: any bytes go through the whole-file check as they are, and
// once more with the payload length and both CRCs made right, so that
// mutations reach the block walk. An accepted file's blocks lie inside it,
// with unique names, and encode back into the same payload; a refused one
// leaves an empty directory and a message. The file reader gives the check's
// answer for the same bytes and keeps nothing after a failure.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "frontend/replay.h"
#include "fuzz_util.h"

namespace {

std::string g_file;

void PutLe32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

[[noreturn]] void Stop(const char *what) {
    fprintf(stderr, "%s\n", what);
    abort();
}

void Check(const uint8_t *data, size_t size, uint32_t stamp) {
    static ReplayImage replay, from_file;
    char message[128] = "";
    const int ok = replay_parse_blocks(data, size, stamp, &replay, message, sizeof message);
    if (!ok) {
        if (replay.count != 0 || !message[0]) Stop("a refused file left blocks or no message");
    } else {
        if (replay.count < 0 || replay.count > REPLAY_MAX_BLOCKS || message[0]) Stop("accepted with a bad count or a message");
        for (int32_t i = 0; i < replay.count; ++i) {
            const ReplayBlock &b = replay.blocks[i];
            const size_t n = strnlen(b.name, sizeof b.name);
            if (n == 0 || n > REPLAY_MAX_NAME) Stop("a block name of a bad length");
            if (b.data < data + REPLAY_HEADER_SIZE || (size_t)(b.data - data) + b.size > size) Stop("block data outside the file");
            if (replay_find_block(&replay, b.name) != &b) Stop("a block name twice");
        }
        // Whatever the decoder accepts the encoder writes again, byte for byte in the payload.
        size_t length = 0;
        uint8_t *again = replay_encode(&replay.info, replay.blocks, replay.count, &length);
        if (!again) Stop("the encoder refused blocks that the decoder accepted");
        if (length != size || memcmp(again + REPLAY_HEADER_SIZE, data + REPLAY_HEADER_SIZE, size - REPLAY_HEADER_SIZE) != 0)
            Stop("the blocks encode into another payload");
        free(again);
    }

    // The same bytes from a file.
    if (!kvfuzz::WriteFile(g_file, data, size)) Stop("cannot write the input file");
    char file_message[128] = "";
    const int file_ok = replay_read_file(g_file.c_str(), stamp, &from_file, file_message, sizeof file_message);
    if (file_ok != ok || strcmp(file_message, message) != 0) Stop("the file reader and the check disagree");
    if (ok && from_file.count != replay.count) Stop("the file reader lists other blocks");
    if (!ok && from_file.image) Stop("a refused file stayed allocated");
    replay_free_blocks(&from_file);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    g_file = kvfuzz::TempFolder("replay") + "/input.kv7replay";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > REPLAY_HEADER_SIZE + REPLAY_MAX_PAYLOAD) return -1;
    const uint32_t stamp = replay_layout_hash();
    Check(data, size, stamp);
    if (size < REPLAY_HEADER_SIZE) return 0;
    std::vector<uint8_t> fixed(data, data + size);
    const uint32_t payload = (uint32_t)(size - REPLAY_HEADER_SIZE);
    PutLe32(&fixed[16], payload);
    PutLe32(&fixed[20], replay_crc32(fixed.data() + REPLAY_HEADER_SIZE, payload, 0));
    PutLe32(&fixed[124], replay_crc32(fixed.data(), 124, 0));
    Check(fixed.data(), fixed.size(), stamp);
    return 0;
}
