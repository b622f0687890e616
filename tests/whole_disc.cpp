// The complete generated game disc (see whole_disc.h).
#include "whole_disc.h"

#include "screen_data.h"
#include "test_course.h"

namespace kvdata {

namespace {

constexpr int32_t kWholeDiscCourses = 7;
constexpr int32_t kFirstCarFile = 18, kCarFiles = 640;   // the car packages: files 18 to 657

// The smallest car package the car loader takes: no gears, a small model
// block, five lamps (the second and fifth lit) and a texture page whose
// pixels count up.
Bytes SmallCarPackage() {
    CarPackage p;
    p.parameters = CarParameterRecord(0, {{1600}});
    p.data = CarDataBlock(0, 3, 20, 30, 40);
    p.model_block = SmallModelBlock(6);
    std::vector<TripleEntry> lamps;
    for (uint32_t k = 0; k < 5; ++k)
        lamps.push_back({Pattern(8, (uint8_t)k), k == 1 || k == 4 ? 1u : 0u, PacketList({})});
    p.lamp_set = TripleBlock(lamps);
    for (int i = 0; i < 64 * 256; ++i) p.page.push_back((uint16_t)i);
    return CarPackageFile(p);
}

} // namespace

GameData WholeGameData(int32_t release) {
    GameData data = DefaultGameData(release);
    // The generated test course in every course's place but the last (whose
    // data also carries the fireworks): pictures, data, scene and the ring
    // that the course screens draw as the map.
    for (int32_t course = 0; course < kWholeDiscCourses; ++course) kvcourse::AddToPack(data.pack, release, course);
    // Every car's package where the default data has none.
    const Bytes car = SmallCarPackage();
    for (int32_t n = kFirstCarFile; n < kFirstCarFile + kCarFiles; ++n)
        if (data.pack.members[(size_t)n].empty()) data.pack.members[(size_t)n] = car;
    return data;
}

std::string WriteWholeGameDisc(const std::string &folder, int32_t release, const std::string &name) {
    return WriteGameDataDisc(folder, WholeGameData(release), name);
}

} // namespace kvdata
