// Generated race files of the default game data (see the header).
#include "race_data.h"

#include <vector>

#include "screen_data.h"
#include "test_course.h"

namespace kvdata {

namespace {

constexpr int32_t kReducedCarFirst = 18;           // reduced packages: car + 20 maker + 80 team + 18
constexpr uint8_t kTeamMakers[4] = {1, 3, 2, 0};

} // namespace

Bytes RaceDrivers() { return RaceDrivers(350); }

Bytes RaceDrivers(int16_t top_speed) {
    std::vector<CpuDriver> rows;
    for (int r = 0; r < CPU_DRIVER_RECORDS; r++) {
        CpuDriver d;
        // Easy drivers: they leave the grid and race round, and a player who
        // keeps the throttle down passes them.
        d.top_speed = (int16_t)(top_speed + 10 * r);
        d.gears = 4;
        const int16_t powers[6] = {900, 700, 520, 400, 300, 200};
        // Shift points under the top speed, so the cars go up through the gears.
        const int16_t bounds[6] = {140, 230, 310, 1500, 1600, 1700};
        for (int k = 0; k < 6; k++) {
            d.scaled[k] = powers[k];
            d.plain[k] = bounds[k];
        }
        d.plain[6] = 80;
        d.plain[7] = 220;
        d.value_38 = -2000;
        d.value_40 = 1900;
        d.value_44 = 1024;
        d.value_46 = 1;
        rows.push_back(d);
    }
    return CpuDataFile(rows);
}

Bytes ReducedCarPackage() { return ReducedCarPackage(CarParameterRecord(0, {{1600}})); }

Bytes ReducedCarPackage(const Bytes &parameters) {
    CarPackage p;
    p.parameters = parameters;
    p.data = CarDataBlock(0, 3, 20, 30, 40);
    p.model_block = SmallModelBlock(6);
    std::vector<TripleEntry> lamps;
    for (uint32_t k = 0; k < 5; ++k) lamps.push_back({Pattern(8, (uint8_t)k), k == 1 || k == 4 ? 1u : 0u, PacketList({})});
    p.lamp_set = TripleBlock(lamps);
    for (int i = 0; i < 64 * 256; ++i) p.page.push_back((uint16_t)i);
    return CarPackageFile(p);
}

void AddRaceData(Pack &pack, int32_t release) {
    for (int32_t course = 0; course < RACE_COURSES; ++course) kvcourse::AddToPack(pack, release, course);
    const Bytes drivers = RaceDrivers();
    for (int32_t n = CPU_DATA_FIRST; n <= CPU_DATA_LAST; ++n) SetGroupMember(pack, release, 2, n, drivers);
    const Bytes car = ReducedCarPackage();
    for (int32_t team = 0; team < 4; ++team)
        for (int32_t c = 0; c < 20; ++c) SetMember(pack, c + 20 * kTeamMakers[team] + 80 * team + kReducedCarFirst, car);
}

} // namespace kvdata
