// Generated files of the game's screens (see screen_data.h).
#include "screen_data.h"

#include <assert.h>

namespace kvdata {

namespace {

constexpr int32_t kMarkerX = 40;           // added to the file number
constexpr uint16_t kMarkerPixel = 0x4000;  // added to the file number
constexpr int32_t kLanguages = 5;
constexpr int32_t kPanelPages = 4;         // the player's team
constexpr int32_t kPanelStages = 8;
constexpr int32_t kScenePictures = 5;      // of 46 sectors at the start of a panel picture file
constexpr int32_t kScenePictureSectors = 46;

// A bank of one waveform of 16 units.
Bytes Header() { return VabHeader({0, 16}); }
Bytes Body() { return VabBody({0, 16}); }

} // namespace

// ---- marker pictures ----

int32_t MarkerX(int32_t number) { return number + kMarkerX; }

uint16_t MarkerPixel(int32_t number) { return (uint16_t)(kMarkerPixel + number); }

Bytes MarkerImage(int32_t number, int32_t row) {
    assert(MarkerX(number) < 1024);
    return Tim16((int16_t)MarkerX(number), (int16_t)row, 1, 1, {MarkerPixel(number)});
}

Bytes MarkerList(int32_t number, int32_t row) { return ImageList({MarkerImage(number, row)}); }

// ---- message blocks ----

Bytes HelpText(const std::vector<uint16_t> &codes, uint16_t duration) {
    Bytes b;
    Append16(b, duration);
    b.push_back((uint8_t)codes.size());
    b.push_back(0);   // tail codes
    b.push_back(0);   // spare
    b.push_back(0);   // keeps the codes on 16 bits
    for (uint16_t c : codes) Append16(b, c);
    return b;
}

Bytes MessageBlock(const std::vector<Bytes> &texts, uint8_t tag) {
    Bytes b(MESSAGE_TEXTS, 0);
    for (size_t i = 0; i < MESSAGE_COUNT; ++i) b[MESSAGE_PAGE_COUNTS + i] = 1;
    const Bytes records = Pattern(MESSAGE_TEXTS - MESSAGE_TEXT_RECORDS, tag);
    std::copy(records.begin(), records.end(), b.begin() + MESSAGE_TEXT_RECORDS);
    std::vector<size_t> at;
    for (const Bytes &text : texts) {
        at.push_back(b.size());
        Append(b, text);
        PadTo(b, 2);
    }
    for (size_t i = 0; i < MESSAGE_COUNT; ++i) {
        const size_t start = at.empty() ? MESSAGE_TEXTS : at[i < at.size() ? i : at.size() - 1];
        Put16(b, 2 * i, (uint16_t)((start - MESSAGE_TEXTS) / 2));
    }
    PadTo(b, 4);
    return b;
}

Bytes TaggedMessageBlock(uint8_t tag) {
    std::vector<Bytes> texts;
    for (int i = 0; i < (int)MESSAGE_COUNT; ++i) texts.push_back(HelpText({tag, (uint16_t)(i + 1)}));
    return MessageBlock(texts, tag);
}

size_t MessageTextAt(const Bytes &block, int32_t i) {
    return MESSAGE_TEXTS + 2 * (size_t)(block[2 * (size_t)i] | block[2 * (size_t)i + 1] << 8);
}

Bytes SectorBlocks(const std::vector<Bytes> &blocks, int32_t sectors) {
    Bytes b;
    for (size_t k = 0; k < blocks.size(); ++k) {
        b.resize(k * (size_t)sectors * SECTOR_BYTES, 0);
        Append(b, blocks[k]);
    }
    return b;
}

// ---- the screens' files ----

Bytes IconSheetFile(int32_t sheets) {
    Bytes b;
    for (int32_t k = 0; k < sheets; ++k) Append(b, Pattern(ICON_SHEET_BYTES, (uint8_t)(0x30 + k)));
    return b;
}

Bytes EmblemFile(int32_t pictures) {
    Bytes b;
    for (int32_t k = 0; k < pictures; ++k) {
        std::vector<uint16_t> colours(16);
        for (int c = 0; c < 16; ++c) colours[(size_t)c] = (uint16_t)(0x60 * (k + 1) + c);
        std::vector<uint8_t> pixels(64 * 64);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint8_t)((i + (size_t)k) % 16);
        Append(b, Tim4(0, 0, colours, 0, 0, 64, 64, pixels));
    }
    assert(b.size() == (size_t)pictures * EMBLEM_PICTURE_BYTES);
    return b;
}

Bytes ResultDataFile(const ResultData &d) {
    return OffsetTableFile({d.model_block, d.triples, d.music[0], d.music[1], d.headers[0], d.headers[1],
                            d.bodies[0], d.bodies[1], d.images});
}

Bytes EngineFile(const Bytes &engine_data, const Bytes &header, const Bytes &body) {
    return OffsetTableFile({engine_data, header, body});
}

Bytes SmallModelBlock(uint8_t tag) { return ModelBlock({PacketList({})}, Pattern(8, tag), Pattern(8, tag)); }

Bytes SmallTripleBlock(uint8_t tag) { return TripleBlock({{Pattern(8, tag), 1, Pattern(8, tag)}}); }

void AddScreenData(Pack &pack, int32_t release) {
    const bool japan = release == JAPAN;
    auto number = [&](int32_t group, int32_t n) { return FileNumber(release, group, n); };
    auto put = [&](int32_t group, int32_t n, Bytes bytes) { SetGroupMember(pack, release, group, n, std::move(bytes)); };
    auto marker_list = [&](int32_t group, int32_t n) { put(group, n, MarkerList(number(group, n))); };
    auto tagged = [&](int32_t group, int32_t n) { return TaggedMessageBlock((uint8_t)number(group, n)); };
    auto languages = [&](int32_t group, int32_t n) {
        std::vector<Bytes> blocks;
        for (int32_t l = 0; l < kLanguages; ++l) blocks.push_back(TaggedMessageBlock((uint8_t)(number(group, n) + l)));
        put(group, n, SectorBlocks(blocks, 4));
    };

    // Group 1: the sound set's pictures, the mode-module files (the movie
    // module's at 10; 15 is also the result screens' pictures), the title's
    // and the menus' art, the emblem pictures.
    marker_list(1, 0);
    for (int32_t n = 1; n <= 14; ++n) put(1, n, Pattern(64, (uint8_t)n));
    for (int32_t n : {15, 16, 17, 19}) marker_list(1, n);
    put(1, 18, EmblemFile(4));

    // The grand prix's panels: texts by page and stage, and per page the
    // pictures file with its five scene pictures (marker rows 511 - d).
    for (int32_t page = 0; page < kPanelPages; ++page) {
        for (int32_t stage = 0; stage < kPanelStages; ++stage) {
            if (japan) {
                put(1, 17 * page + 2 * stage + 20, tagged(1, 17 * page + 2 * stage + 20));
                marker_list(1, 17 * page + 2 * stage + 21);
            } else {
                put(1, stage + 9 * page + 20, tagged(1, stage + 9 * page + 20));
            }
        }
        const int32_t n = japan ? 17 * page + 36 : 9 * page + 28;
        std::vector<Bytes> scenes;
        for (int32_t d = 0; d < kScenePictures; ++d) scenes.push_back(MarkerList(number(1, n), MARKER_ROW - d));
        put(1, n, SectorBlocks(scenes, kScenePictureSectors));
    }
    if (japan) {
        put(1, 96, IconSheetFile(8));
        put(1, 97, tagged(1, 97));
        marker_list(1, 98);
        for (int32_t n : {100, 102, 104}) put(1, n, MarkerImage(number(1, n)));
        for (int32_t n : {101, 103, 105}) put(1, n, tagged(1, n));
    } else {
        put(1, 64, IconSheetFile(8));
        languages(1, 65);
        put(1, 66, MarkerImage(number(1, 66)));
        for (int32_t n : {68, 69, 70}) languages(1, n);
    }

    // Group 0: the result picture, the records' pictures and tables (also
    // the picture show's series pictures and models), the opening's file,
    // the picture show's one picture and the picture screen's pictures.
    put(0, 0, Pattern(128 * 180 * 2, 0x11));
    for (int32_t n = 0; n <= 8; ++n) {
        marker_list(0, n + 1);
        put(0, n + 10, Pattern(256, (uint8_t)(0x20 + n)));
    }
    // The opening's file: its model block, the window's lit model (a pattern
    // that fails its check, so no window is drawn) and two pictures.
    put(0, 19, OffsetTableFile({SmallModelBlock(0x60), Pattern(16, 0x61), MarkerImage(number(0, 19)),
                                MarkerImage(number(0, 19), MARKER_ROW - 1)}));
    put(0, 20, MarkerImage(number(0, 20)));
    marker_list(0, 21);

    // Group 2: the front end's sounds, the result data, the options' tables,
    // engine banks, the title's bank pair, the race scenes' banks, the
    // lobby's pictures and tables, the epilogue's pictures.
    put(2, 0, SoundBankFile(Header(), Body(), MarkerList(number(2, 0))));
    ResultData result;
    result.model_block = SmallModelBlock(0x40);
    result.triples = SmallTripleBlock(0x41);
    result.music[0] = Pattern(16, 0x42);
    result.music[1] = Pattern(16, 0x43);
    result.headers[0] = result.headers[1] = Header();
    result.bodies[0] = result.bodies[1] = Body();
    result.images = MarkerList(number(2, 1));
    put(2, 1, ResultDataFile(result));
    put(2, 2, OffsetTableFile({SmallModelBlock(0x44), MarkerList(number(2, 2))}));
    for (int32_t n = 3; n <= 16; ++n) put(2, n, EngineFile(Pattern(32, (uint8_t)n), Header(), Body()));
    put(2, 17, Header());
    put(2, 18, Body());
    for (int32_t n = 19; n <= 21; ++n) put(2, n, SoundBankFile(Header(), Body(), Pattern(16, (uint8_t)n)));
    for (int32_t n = 134; n <= 149; ++n)
        put(2, n, OffsetTableFile({MarkerList(number(2, n)), MarkerImage(number(2, n), MARKER_ROW - 1)}));
    put(2, 150, OffsetTableFile({SmallModelBlock(0x50), SmallTripleBlock(0x51), Pattern(64, 0x52)}));
    for (int32_t team = 0; team < 4; ++team)
        for (int32_t language = 0; language < (japan ? 1 : kLanguages); ++language)
            marker_list(2, 151 + team + 4 * language);
}

} // namespace kvdata
