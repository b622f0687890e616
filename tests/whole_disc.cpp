// The complete generated game disc (see whole_disc.h).
#include "whole_disc.h"

#include <string.h>

#include <algorithm>

#include <vector>

#include "race_data.h"
#include "screen_data.h"
#include "test_course.h"

namespace kvdata {

namespace {

constexpr int32_t kFirstCarFile = 18, kCarFiles = 640;   // the car packages: files 18 to 657

// The parameter words of the drivable car (grip type): grip 1000, steering
// factor 1000, top speed 250 and the rest middling.
constexpr int32_t kDrivableWords[16] = {1500, 256, 256, 64, 250, 1, 100, 1000, 8, 50, 500, 250, 4, 100, 2, 56};

// A gear entry as the table holds it: ratio (the loader works it out from
// the speed ratio), speed ratio, 21 torque points for 0, 500, ... 10,000
// rpm, then the up- and down-shift speeds.
std::vector<int16_t> GearEntry(int16_t speed_ratio, int16_t torque, int16_t up, int16_t down) {
    std::vector<int16_t> e(30, 0);
    e[1] = speed_ratio;
    for (int i = 0; i < 21; ++i) e[2 + i] = torque;
    e[26] = up;
    e[27] = down;
    return e;
}

constexpr int32_t kLanguages = 5;          // the European release's text sets
constexpr int32_t kTextCodes = 12;

// A block of the menus' help texts, each twelve codes long: the memory-card
// dialog opens its card-port choice only once a few codes have been typed.
Bytes LongTextsBlock(uint8_t tag) {
    std::vector<Bytes> texts;
    for (int32_t i = 0; i < (int32_t)MESSAGE_COUNT; ++i) {
        std::vector<uint16_t> codes;
        for (int32_t k = 0; k < kTextCodes; ++k) codes.push_back(k % 2 ? (uint16_t)(i + 1) : tag);
        texts.push_back(HelpText(codes));
    }
    return MessageBlock(texts, tag);
}

// The 4-bit page of the screens' small font at VRAM (512, 256) with its
// colour table at (896, 511): every 8 x 16 glyph cell a pattern of its own,
// so that texts in that font (the record tables, among others) show, and
// different texts show differently.
Bytes FontPage() {
    std::vector<uint16_t> colours;
    for (uint16_t c = 0; c < 16; ++c) colours.push_back(c == 0 ? 0 : (uint16_t)(0x8000 | c * 0x0842));
    std::vector<uint8_t> pixels;
    for (int32_t v = 0; v < 256; ++v)
        for (int32_t u = 0; u < 256; ++u) {
            const int32_t cell = u / 8 + 32 * (v / 16);
            pixels.push_back((uint8_t)((u % 8 + v % 16 + cell) % 3 == 0 ? 1 + cell % 15 : 0));
        }
    return Tim4(896, 511, colours, 512, 256, 256, 256, pixels);
}

} // namespace

Bytes DrivableCarPackage() {
    Bytes parameters = CarParameterRecord(3, {std::vector<int16_t>(30, 0), GearEntry(60, 400, 400, 0),
                                              GearEntry(150, 800, 900, 300), GearEntry(300, 3000, 32767, 700)});
    memcpy(parameters.data(), kDrivableWords, sizeof kDrivableWords);
    return ReducedCarPackage(parameters);
}

GameData WholeGameData(int32_t release) {
    // The default data already holds a race: the computer drivers and the
    // attract grid's cars. Every course's place holds the circle here, and
    // every car file the drivable car, so that any car a player picks
    // drives round any course.
    GameData data = DefaultGameData(release);
    for (int32_t course = 0; course < RACE_COURSES; ++course)
        kvcourse::AddToPack(data.pack, release, course, false, kvcourse::CIRCLE);
    // The movie module is the largest of the mode modules, as on the game's
    // own disc: the main menu keeps the cursor after it as the hub's base,
    // where the grand prix loads its cars, while the grand prix's information
    // screen reads its course ring after its own (smaller) module. The ring
    // must end below the cars: the movie module is made as long as the grand
    // prix's module and the longest ring together.
    size_t ring_bytes = 0;
    for (int32_t course = 0; course < RACE_COURSES; ++course)
        ring_bytes = std::max(ring_bytes,
                              data.pack.members[(size_t)FileNumber(release, 1, (release == JAPAN ? 88 : 56) + course)].size());
    const size_t module_bytes = data.pack.members[(size_t)FileNumber(release, 1, 1)].size();
    auto sectors = [](size_t n) { return (n + SECTOR_BYTES - 1) / SECTOR_BYTES * SECTOR_BYTES; };
    SetGroupMember(data.pack, release, 1, 10, Pattern(sectors(module_bytes) + sectors(ring_bytes), 10));
    const Bytes car = DrivableCarPackage();
    for (int32_t n = kFirstCarFile; n < kFirstCarFile + kCarFiles; ++n) data.pack.members[(size_t)n] = car;
    // The grand prix's team scenes: per team its pictures (an image list)
    // and model block, and the second pair of the higher classes' courses.
    for (int32_t n = 124; n <= 133; n += 2) {
        SetGroupMember(data.pack, release, 2, n, SmallModelBlock((uint8_t)n));
        SetGroupMember(data.pack, release, 2, n + 1, MarkerList(FileNumber(release, 2, n + 1)));
    }
    // The title's pictures carry the font page as well.
    SetGroupMember(data.pack, release, 1, 16,
                   ImageList({MarkerImage(FileNumber(release, 1, 16)), FontPage()}));
    // The menus' help texts, long enough for the memory-card dialog.
    if (release == JAPAN) {
        SetGroupMember(data.pack, release, 1, 97, LongTextsBlock(97));
    } else {
        std::vector<Bytes> blocks;
        for (int32_t l = 0; l < kLanguages; ++l) blocks.push_back(LongTextsBlock((uint8_t)(65 + l)));
        SetGroupMember(data.pack, release, 1, 65, SectorBlocks(blocks, 4));
    }
    return data;
}

std::string WriteWholeGameDisc(const std::string &folder, int32_t release, const std::string &name) {
    return WriteGameDataDisc(folder, WholeGameData(release), name);
}

} // namespace kvdata
