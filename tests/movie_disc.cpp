// The movie player's synthetic stream file (see movie_disc.h).
#include "movie_disc.h"

#include <stddef.h>

#include "game_data.h"

namespace movie_test {

namespace {

// Turns movie frames into a stream of raw sectors and writes it, with the boot and pack files, as
// a disc image. One running sector count decides whether the next slot is audio or data and where
// a frame's window ends, so sectors must be appended in stream order. Data payloads are
// zero-filled or cut to 2048 bytes.
kvdisc::RawSpec DataSector(const std::vector<uint8_t> &bytes) {
    kvdisc::RawSpec s;
    s.file = 1;
    s.channel = 1;
    s.submode = kvdisc::SUB_DATA;
    s.payload = bytes;
    s.payload.resize(2048, 0);
    return s;
}

} // namespace

kvdisc::IsoFile MovieStreamFile(const std::vector<MovieFrame> &frames, const StreamLayout &layout) {
    kvdisc::IsoFile file{"Q9.STR;1", {}};
    const std::vector<int16_t> tone(kvdisc::XA_STEREO_FRAMES, layout.tone);
    const kvdisc::RawSpec audio = kvdisc::XaWaveSector(1, 1, true, tone, tone);
    // An empty data sector: frame index 0 with no sectors, which the
    // streaming collector passes over.
    const kvdisc::RawSpec empty = DataSector({});
    int s = 0;
    auto put = [&](const kvdisc::RawSpec &spec) {
        file.raw.push_back(spec);
        ++s;
    };
    auto fill_to = [&](int end) {
        while (s < end) put(AudioSlot(s) ? audio : empty);
    };
    fill_to(layout.lead);
    for (const MovieFrame &f : frames) {
        // Audio slots count against the window: with lead 16 and six sectors a frame, the second
        // window is 22 to 27 and slot 23 is audio, leaving five for data. A longer frame pushes
        // the later windows back.
        const int end = s + layout.per_frame;
        for (const std::vector<uint8_t> &sector : f.sectors) {
            while (AudioSlot(s)) put(audio);
            put(DataSector(sector));
        }
        fill_to(end);
    }
    fill_to(s + layout.tail);
    return file;
}

std::string WriteMovieDisc(const std::string &folder, const std::vector<MovieFrame> &frames,
                           const StreamLayout &layout, int32_t *q9) {
    kvdisc::GameOptions o;
    o.boot_file = std::string(kvdata::BootFile(kvdata::EUROPE)) + ";1";
    o.system_cnf_text = kvdisc::SystemCnf(o.boot_file);
    o.files.push_back(kvdata::PackFile(kvdata::BuildPack(kvdata::DefaultGameData(kvdata::EUROPE).pack)));
    o.files.push_back(MovieStreamFile(frames, layout));
    const kvdisc::Volume v = kvdisc::BuildVolume(kvdisc::GameRoot(o));
    // The key repeats the name set in MovieStreamFile, version suffix included, so the two must
    // change together.
    if (q9) *q9 = v.lba.at("\\Q9.STR;1");
    return kvdisc::WriteSingleTrackDisc(folder, "movie", v);
}

} // namespace movie_test
