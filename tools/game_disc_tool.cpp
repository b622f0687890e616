// Writes the complete generated game disc into a folder, for runs of the
// program by hand without the user's disc:
//
//   game_disc_tool FOLDER        then   korvane-pc FOLDER/europe.cue
//
// FOLDER/europe.{cue,bin} and FOLDER/japan.{cue,bin} hold the whole
// generated game data (tests/whole_disc.h) on a disc of each release, with
// the full-size course at every course place: its laps take about the
// time its course card says. The tests' whole-game runs use the compact
// course instead (the writer's default), for their time.
// Exit status: 0 done, 2 bad arguments or a file that cannot be written.
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "whole_disc.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    mkdir(folder.c_str(), 0777);
    struct {
        int32_t release;
        const char *name;
    } discs[] = {{kvdata::EUROPE, "europe"}, {kvdata::JAPAN, "japan"}};
    for (const auto &d : discs) {
        const std::string cue = kvdata::WriteWholeGameDisc(folder, d.release, d.name, kvdata::FULL_SIZE_COURSE);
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
