// Writes the complete generated game disc into a folder, for runs of the
// program by hand without the user's disc:
//
//   game_disc_tool [--compact] FOLDER        then   korvane-pc FOLDER/europe.cue
//
// FOLDER/europe.{cue,bin} and FOLDER/japan.{cue,bin} hold the whole
// generated game data (tests/whole_disc.h) on a disc of each release, with
// a full-size course of its own at every course place: its laps take about
// the time its course card says. With --compact, the disc of the tests'
// whole-game runs instead, whose compact course (a small circle) keeps
// their races short: the disc that replays a test's pad script as the test
// ran it.
// Exit status: 0 done, 2 bad arguments or a file that cannot be written.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "whole_disc.h"

int main(int argc, char **argv) {
    const bool compact = argc == 3 && strcmp(argv[1], "--compact") == 0;
    if (argc != 2 + (compact ? 1 : 0) || argv[argc - 1][0] == '-') {
        fprintf(stderr, "usage: %s [--compact] FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[argc - 1];
    const kvdata::CourseSize size = compact ? kvdata::COMPACT_COURSE : kvdata::FULL_SIZE_COURSE;
    mkdir(folder.c_str(), 0777);
    struct {
        int32_t release;
        const char *name;
    } discs[] = {{kvdata::EUROPE, "europe"}, {kvdata::JAPAN, "japan"}};
    for (const auto &d : discs) {
        const std::string cue = kvdata::WriteWholeGameDisc(folder, d.release, d.name, size);
        struct stat st;
        const std::string bin = folder + "/" + d.name + ".bin";
        if (stat(cue.c_str(), &st) != 0 || stat(bin.c_str(), &st) != 0 || st.st_size == 0) {
            fprintf(stderr, "%s: cannot write %s\n", argv[0], cue.c_str());
            return 2;
        }
        printf("%s\n", cue.c_str());
    }
    return 0;
}
