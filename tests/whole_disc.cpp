// The complete generated game disc (see whole_disc.h).
#include "whole_disc.h"

#include <string.h>

#include <algorithm>

#include <vector>

#include "game_course_art.h"
#include "game_fonts.h"
#include "game_menu_art.h"
#include "game_pictures.h"
#include "race_data.h"
#include "screen_data.h"
#include "test_course.h"

namespace kvdata {

std::string HelpWording(int32_t i) { return "MENU HELP " + std::to_string(i) + "\nCHOOSE WITH THE PAD."; }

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
constexpr int32_t kPanelPages = 4, kPanelStages = 8, kPanelTextSectors = 20;

// The grand prix's drivers on course 7, its last event: files 61 to 67 of
// group 2.
constexpr int32_t kLastEventCourse = 7;
constexpr int32_t kLastEventDrivers = CPU_DATA_FIRST + 31, kDriverVariants = 7;
constexpr int16_t kLastEventTopSpeed = 250;
// The drivers' top speeds on the full-size courses by place: they drive at
// about their top speed all round, so each place's is in proportion to its
// lap, for laps some 1.2 times as long as the tests' driver's clean lap
// (tests/full_size_course_test.cpp). The last event's in the same
// proportion to course 7's, some 0.8.
constexpr int16_t kFullSizeTopSpeeds[RACE_COURSES] = {700, 750, 770, 780, 520, 470, 970, 1040};
constexpr int16_t kFullSizeLastEventTopSpeed = 830;
// The drivers' files of a course's races (group 2) as the game reads them:
// the grand prix's at 30 plus the course's row, the second versus's four
// at 68 + 4 x course, the attract race's at 116 + course and the extra
// trial's at 100 + 2 x course.
constexpr int32_t kGrandPrixDriverRows[RACE_COURSES] = {0, 6, 2, 17, 1, 24, 10, 31};

// A block of readable help texts: text i names itself and asks for the pad,
// long enough for the memory-card dialog, which opens its card-port choice
// only once a few codes have been typed.
Bytes ReadableTextsBlock(uint8_t tag) {
    std::vector<Bytes> texts;
    for (int32_t i = 0; i < (int32_t)MESSAGE_COUNT; ++i)
        texts.push_back(HelpText(kvfonts::MessageCodes(HelpWording(i))));
    return MessageBlock(texts, tag);
}

// An image list of a file's marker and the given pictures.
Bytes WithMarker(int32_t number, std::vector<Bytes> images) {
    images.insert(images.begin(), MarkerImage(number));
    return ImageList(images);
}

} // namespace

Bytes DrivableParameters() {
    Bytes parameters = CarParameterRecord(3, {std::vector<int16_t>(30, 0), GearEntry(60, 400, 400, 0),
                                              GearEntry(150, 800, 900, 300), GearEntry(300, 3000, 32767, 700)});
    memcpy(parameters.data(), kDrivableWords, sizeof kDrivableWords);
    return parameters;
}

Bytes WholeDiscDrivers(CourseSize size, int32_t course) {
    if (size != FULL_SIZE_COURSE) return course == kLastEventCourse ? RaceDrivers(kLastEventTopSpeed) : RaceDrivers();
    return RaceDrivers(course == kLastEventCourse ? kFullSizeLastEventTopSpeed : kFullSizeTopSpeeds[course]);
}

GameData WholeGameData(int32_t release, CourseSize size) {
    // The default data already holds a race: the computer drivers and the
    // attract grid's cars. Every course's place holds the dressed circle or
    // its own dressed full-size course here (tests/game_course_art.h), and
    // every car file the drivable car in its own colour and number, so that
    // any car a player picks drives round any course and every car can be
    // told from the others.
    GameData data = DefaultGameData(release);
    kvart::AddCourseArt(data.pack, release, size == FULL_SIZE_COURSE ? kvcourse::FULL_SIZE : kvcourse::CIRCLE);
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
    const Bytes parameters = DrivableParameters();
    for (int32_t n = kFirstCarFile; n < kFirstCarFile + kCarFiles; ++n)
        data.pack.members[(size_t)n] = kvart::CarArtPackage(n, parameters);
    // The computer drivers: on the full-size courses faster ones, each
    // course's races its own, whose laps take a little longer than a clean
    // lap of the player's car (the files no race reads course 0's). The
    // grand prix's last event races course 7 over six laps: its drivers are
    // slower, so that a player who keeps the throttle down wins it too.
    if (size == FULL_SIZE_COURSE) {
        for (int32_t n = CPU_DATA_FIRST; n <= CPU_DATA_LAST; ++n)
            SetGroupMember(data.pack, release, 2, n, RaceDrivers(kFullSizeTopSpeeds[0]));
        for (int32_t course = 0; course < RACE_COURSES; ++course) {
            const Bytes drivers = RaceDrivers(kFullSizeTopSpeeds[course]);
            for (int32_t n : {CPU_DATA_FIRST + kGrandPrixDriverRows[course], 68 + 4 * course, 69 + 4 * course,
                              70 + 4 * course, 71 + 4 * course, 116 + course, 100 + 2 * course})
                SetGroupMember(data.pack, release, 2, n, drivers);
        }
    }
    const Bytes last_event = WholeDiscDrivers(size, kLastEventCourse);
    for (int32_t n = kLastEventDrivers; n < kLastEventDrivers + kDriverVariants; ++n)
        SetGroupMember(data.pack, release, 2, n, last_event);
    // The grand prix's team scenes: per team its pictures (an image list)
    // and its start object's model set, and the second pair of the higher
    // classes' courses.
    for (int32_t n = 124; n <= 133; n += 2) {
        SetGroupMember(data.pack, release, 2, n,
                       n < 132 ? kvart::StartGateModel((n - 124) / 2) : kvart::StartTowerModel());
        SetGroupMember(data.pack, release, 2, n + 1, MarkerList(FileNumber(release, 2, n + 1)));
    }
    // Pictures a person can read: the start-up logo with the sound set, the
    // title's logo, fonts and labels, the records' and the results' fonts.
    auto pictures = [&](int32_t group, int32_t n, std::vector<Bytes> images) {
        SetGroupMember(data.pack, release, group, n, WithMarker(FileNumber(release, group, n), std::move(images)));
    };
    pictures(1, 0, kvpictures::StartupLogoImages(release));
    // The title's file also brings the race loading screen's word pictures
    // and icons (after the font page they share), the menus' backdrop
    // images and the dot logo's dot; the grand prix's choice screens read
    // the icon sheets, its notice screen the scene pictures of the player's
    // team.
    std::vector<Bytes> title = kvpictures::TitleImages(release);
    for (Bytes &b : kvmenuart::LoadingScreenImages(release)) title.push_back(std::move(b));
    for (Bytes &b : kvmenuart::BackdropImages()) title.push_back(std::move(b));
    for (Bytes &b : kvmenuart::DotLogoImages()) title.push_back(std::move(b));
    for (Bytes &b : kvpictures::OptionArrowImages()) title.push_back(std::move(b));
    pictures(1, 16, std::move(title));
    // The title art that the grand prix's notice loads for its entry screen.
    pictures(1, 19, kvmenuart::LobbyImages(release));
    SetGroupMember(data.pack, release, 1, release == JAPAN ? 96 : 64, kvmenuart::IconSheetFile(release));
    for (int32_t page = 0; page < 4; ++page)
        SetGroupMember(data.pack, release, 1, release == JAPAN ? 17 * page + 36 : 9 * page + 28,
                       kvmenuart::ScenePictureFile(release, page));
    std::vector<Bytes> results = kvpictures::ResultImages(release);
    for (Bytes &b : kvmenuart::EditorIconImages()) results.push_back(std::move(b));
    pictures(1, 15, std::move(results));
    SetGroupMember(data.pack, release, 0, 0, kvpictures::ResultPicture(release));
    for (int32_t n = 0; n <= 8; ++n) pictures(0, n + 1, kvpictures::RecordsImages(release));
    SetGroupMember(data.pack, release, 0, 20, kvmenuart::PictureShowImage());
    // The menus' help texts and the message font they are typed in, and the
    // grand prix's panel texts by page (the player's team) and stage, which
    // its screens from the maker choice on type into their message box
    // (European: a block of 20 sectors a language).
    for (int32_t page = 0; page < kPanelPages; ++page)
        for (int32_t stage = 0; stage < kPanelStages; ++stage) {
            const int32_t n = release == JAPAN ? 17 * page + 2 * stage + 20 : stage + 9 * page + 20;
            if (release == JAPAN) {
                SetGroupMember(data.pack, release, 1, n, ReadableTextsBlock((uint8_t)n));
                continue;
            }
            std::vector<Bytes> blocks;
            for (int32_t l = 0; l < kLanguages; ++l) blocks.push_back(ReadableTextsBlock((uint8_t)(n + l)));
            SetGroupMember(data.pack, release, 1, n, SectorBlocks(blocks, kPanelTextSectors));
        }
    if (release == JAPAN) {
        for (int32_t n : {97, 101, 103, 105}) SetGroupMember(data.pack, release, 1, n, ReadableTextsBlock((uint8_t)n));
        pictures(1, 98, {kvpictures::MessageFontImage(release)});
        // The message blocks that the menus', the opening's and the other
        // screens' messages load with their texts (the European release's
        // one block is file 66): the message font too.
        for (int32_t n : {100, 102, 104}) SetGroupMember(data.pack, release, 1, n, kvpictures::MessageFontImage(release));
    } else {
        for (int32_t n : {65, 68, 69, 70}) {
            std::vector<Bytes> blocks;
            for (int32_t l = 0; l < kLanguages; ++l) blocks.push_back(ReadableTextsBlock((uint8_t)(n + l)));
            SetGroupMember(data.pack, release, 1, n, SectorBlocks(blocks, 4));
        }
        SetGroupMember(data.pack, release, 1, 66, kvpictures::MessageFontImage(release));
    }
    return data;
}

std::string WriteWholeGameDisc(const std::string &folder, int32_t release, const std::string &name, CourseSize size) {
    return WriteGameDataDisc(folder, WholeGameData(release, size), name);
}

} // namespace kvdata
