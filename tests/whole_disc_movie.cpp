// The complete generated disc with its opening movie (see whole_disc_movie.h).
#include "whole_disc_movie.h"

#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>

#include "disc_fixture.h"
#include "game_data.h"
#include "movie_disc.h"
#include "whole_disc.h"

namespace kvdata {

// Builds a volume whose stream file holds one sector of content but records its full length, has
// it written as a single-track disc, then patches the movie's sectors into the finished track file
// at their absolute positions.
int32_t OpeningMovieSectors(int32_t release) { return release == JAPAN ? 19728 : 19680; }

std::string WriteWholeGameDiscWithMovie(const std::string &folder, int32_t release, const std::string &name,
                                        const std::vector<movie_test::MovieFrame> &frames) {
    // The stream file comes last in the volume, so that its recorded extent
    // runs on past the volume's own sectors into the sparse part.
    const int32_t end = kOpeningMovieSector + OpeningMovieSectors(release);
    kvdisc::GameOptions o;
    o.boot_file = std::string(BootFile(release)) + ";1";
    o.system_cnf_text = kvdisc::SystemCnf(o.boot_file);
    o.files.push_back(PackFile(BuildPack(WholeGameData(release).pack)));
    kvdisc::IsoFile stream{"Q9.STR;1", {}};
    stream.raw.resize(1);
    // Recorded length in 2048-byte sectors from the stream's start: for JAPAN 167224 + 19728 =
    // 186952 sectors, 382,877,696 bytes.
    stream.size_override = (uint32_t)end * 2048u;
    o.files.push_back(stream);
    const kvdisc::Volume v = kvdisc::BuildVolume(kvdisc::GameRoot(o));
    const int32_t q9 = v.lba.at("\\Q9.STR;1");
    const std::string cue = kvdisc::WriteSingleTrackDisc(folder, name, v);

    movie_test::StreamLayout layout;
    layout.per_frame = release == JAPAN ? 5 : 6;
    layout.tail = 64;
    const kvdisc::IsoFile movie = movie_test::MovieStreamFile(frames, layout);
    // Update mode keeps the volume already written; "wb" would empty it.
    FILE *f = fopen((folder + "/" + name + ".bin").c_str(), "r+b");
    if (!f) return "";
    bool ok = true;
    for (size_t i = 0; i < movie.raw.size() && ok; ++i) {
        const int32_t lba = q9 + kOpeningMovieSector + (int32_t)i;
        const std::vector<uint8_t> sector = kvdisc::MakeSector(lba, 2, movie.raw[i]);
        ok = fseeko(f, (off_t)lba * 2352, SEEK_SET) == 0 && fwrite(sector.data(), 1, sector.size(), f) == sector.size();
    }
    // Each call stands left of ok, so the file is still closed after a failure. Flushing first
    // gets buffered sectors out before the length is set through the descriptor.
    ok = fflush(f) == 0 && ok;
    // Extends the file with zeros when the frames end early, and cuts it when they overrun.
    ok = ftruncate(fileno(f), (off_t)(q9 + end) * 2352) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    return ok ? cue : "";
}

} // namespace kvdata
