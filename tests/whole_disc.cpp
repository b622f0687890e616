// The complete generated game disc (see whole_disc.h).
#include "whole_disc.h"

#include "race_data.h"

namespace kvdata {

namespace {

constexpr int32_t kFirstCarFile = 18, kCarFiles = 640;   // the car packages: files 18 to 657

} // namespace

GameData WholeGameData(int32_t release) {
    // The default data already holds a race: the test course in every
    // course's place, the computer drivers and the attract grid's cars.
    GameData data = DefaultGameData(release);
    // Every other car's package too, so that any car a player picks loads.
    const Bytes car = ReducedCarPackage();
    for (int32_t n = kFirstCarFile; n < kFirstCarFile + kCarFiles; ++n)
        if (data.pack.members[(size_t)n].empty()) data.pack.members[(size_t)n] = car;
    return data;
}

std::string WriteWholeGameDisc(const std::string &folder, int32_t release, const std::string &name) {
    return WriteGameDataDisc(folder, WholeGameData(release), name);
}

} // namespace kvdata
