// Runs of the whole program under a pad script (see scenario_play.h).
#include "scenario_play.h"

#include <ctype.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <thread>

#include "frontend/replay.h"
#include "game/saves/save_data.h"
#include "game_data.h"

namespace scenario {

namespace {

// Only the difference between two readings means anything. The monotonic clock is used because a
// change of the system's date during a run would not disturb it.
double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec / 1e9;
}

// The job pairs of the script's "play: field N job M.S" lines.
void ReadJobs(Outcome *o) {
    // Walks the run's error output from mark to mark. A line with a job adds to both lists at
    // once, so that index i means the same entry in jobs and job_fields; a line with only a field
    // number moves the field count on and adds nothing.
    size_t at = 0;
    while ((at = o->run.err.find("play: field ", at)) != std::string::npos) {
        long field = 0;
        int mode = 0, state = 0;
        if (sscanf(o->run.err.c_str() + at, "play: field %ld job %d.%d", &field, &mode, &state) == 3) {
            o->jobs.push_back({mode, state});
            o->job_fields.push_back(field);
        } else {
            sscanf(o->run.err.c_str() + at, "play: field %ld", &field);
        }
        // Overwritten at each mark, so the last line in the log decides how many fields the run
        // counts.
        o->fields = field;
        // The mark "play: field " is 12 characters long; stepping over it keeps the next search
        // from finding the same line again.
        at += 12;
    }
}

} // namespace

// Shared between the caller and the run's thread. The thread alone writes the outcome, and the
// caller may read it only after the join in Finish.
struct Running {
    std::thread thread;
    Outcome outcome;
};

// mkdir makes one level at a time, hence the two calls. Their results are ignored because a folder
// left by an earlier run is fine; its old files stay in it.
std::string OutFolder(const std::string &name) {
    char cwd[4096];
    const std::string root = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/scenario_out";
    mkdir(root.c_str(), 0777);
    const std::string folder = root + "/" + name;
    mkdir(folder.c_str(), 0777);
    return folder;
}

Running *Start(const std::string &disc, const std::string &script, const std::string &out,
               const std::vector<std::string> &extra, int stall_ms) {
    const std::string script_path = out + "/script.txt";
    EXPECT_TRUE(kvtest::WriteFile(script_path, script));
    // The bare names clear settings that the shell running the tests may carry, so that a run
    // depends on its script and on `extra` alone.
    std::vector<std::string> env = {"NUBO_HEADLESS=1", "KV7_DISC", "KV7_VIDEO", "KV7_LINK", "KV7_CONFIG_HOME",
                                    "NUBO_AUDIO_CLOCK", "NUBO_HEADLESS_PACED", "KV7_SETTINGS_SCRIPT",
                                    "KV7_FRAME_HASHES", "SDL_VIDEO_DRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy",
                                    "KV7_PAD_SCRIPT=" + script_path, "KV7_CAPTURE_DIR=" + out};
    env.insert(env.end(), extra.begin(), extra.end());
    Running *r = new Running;
    // The strings are captured by copy because Start returns while the thread still runs, when the
    // caller's arguments may be gone. The Running object is on the heap so that its address holds
    // until Finish.
    r->thread = std::thread([r, disc, env, out, stall_ms] {
        const double start = Now();
        r->outcome.run = kvtest::RunWatched(KV_PROGRAM_PATH, {disc}, env, stall_ms, out);
        r->outcome.seconds = Now() - start;
    });
    return r;
}

Outcome Finish(Running *running) {
    // The join has to come first: it ends the thread's writing to the outcome, and destroying a
    // std::thread that is still joinable would terminate the test program. Finish deletes the
    // object, so each Start is matched by exactly one Finish.
    running->thread.join();
    Outcome o = running->outcome;
    delete running;
    ReadJobs(&o);
    return o;
}

Outcome Play(const std::string &disc, const std::string &script, const std::string &out,
             const std::vector<std::string> &extra, int stall_ms) {
    return Finish(Start(disc, script, out, extra, stall_ms));
}

long FieldOf(const Outcome &o, JobPair job) {
    // A run can enter the same pair several times; the search goes from the front, so the earliest
    // entry counts.
    for (size_t i = 0; i < o.jobs.size(); ++i)
        if (o.jobs[i] == job) return o.job_fields[i];
    return -1;
}

::testing::AssertionResult PassedThrough(const std::vector<JobPair> &jobs, const std::vector<JobPair> &wanted) {
    // k is the number of wanted pairs met so far. With jobs 1.4, 0.2, 1.8 and wanted 1.4, 1.8 it
    // goes to 1, stays at 1, then reaches 2, which passes. A pair wanted twice has to be entered
    // twice, and an empty wanted list passes at once.
    size_t k = 0;
    for (const JobPair &j : jobs)
        if (k < wanted.size() && j == wanted[k]) ++k;
    if (k == wanted.size()) return ::testing::AssertionSuccess();
    std::string seen;
    for (const JobPair &j : jobs) seen += " " + std::to_string(j.first) + "." + std::to_string(j.second);
    return ::testing::AssertionFailure() << "job " << wanted[k].first << "." << wanted[k].second
                                         << " not reached in order; the run went through" << seen;
}

// A const at namespace scope is local to its source file by default; the extern declaration in the
// header is what lets other tests link to it.
const char *const kGpuDrawing = "[graphics]\ndisable_dithering = true\n";

::testing::AssertionResult DrewOnTheGpu(const std::string &err) {
    // Both checks are needed: the renderer can start on the GPU and still hand the drawing over
    // later in the run.
    if (err.find("SDL_GPU with driver") == std::string::npos)
        return ::testing::AssertionFailure() << "the GPU renderer did not start";
    if (err.find("drawing switched to the CPU rasterizer") != std::string::npos)
        return ::testing::AssertionFailure() << "the drawing went to the CPU rasterizer";
    return ::testing::AssertionSuccess();
}

// The names come in the order readdir gives, which is not sorted. Names with a leading dot are
// left out, which also drops "." and "..".
std::vector<std::string> Files(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

std::pair<int, int> PngSize(const std::string &path) {
    const std::string bytes = kvtest::ReadFile(path);
    // 24 bytes cover the 8-byte signature, the first chunk's length and type, 4 bytes each, and
    // the width and height, 4 bytes each.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    // PNG stores numbers with the high byte first. The casts to uint8_t keep a byte of 0x80 or
    // more from being extended with its sign into the higher bits.
    auto word = [&](size_t at) {
        return (int)((uint8_t)bytes[at] << 24 | (uint8_t)bytes[at + 1] << 16 | (uint8_t)bytes[at + 2] << 8 |
                     (uint8_t)bytes[at + 3]);
    };
    return {word(16), word(20)};
}

// Every line of the script, the last included, must end in a newline, since both loops find their
// way by it. The first loop turns "press start" into "hold start 20"; the second then stretches
// the counts.
std::string Paced(std::string script, int waits) {
    for (size_t at = 0; (at = script.find("press ", at)) != std::string::npos;) {
        script.replace(at, 6, "hold ");
        at = script.find('\n', at);
        script.insert(at, " 20");
    }
    for (size_t line = 0; line < script.size(); line = script.find('\n', line) + 1) {
        const bool wait = script.compare(line, 5, "wait ") == 0, until = script.compare(line, 6, "until ") == 0;
        if (!wait && !until) continue;
        // The count follows the wait's "wait ", or the job pair of an
        // "until MODE.STATE" or the moment of an "until race PHASE.FRAME".
        const size_t pair = script.compare(line, 11, "until race ") == 0 ? line + 11 : line + 6;
        // Without a later space, find gives npos and the sum wraps to 0. A space found on a later
        // line puts the number past this line's end. The test below skips both cases.
        const size_t number = wait ? line + 5 : script.find(' ', pair) + 1;
        if (number == 0 || number > script.find('\n', line) || !isdigit((unsigned char)script[number]))
            continue;   // a wait for a screen with the default count
        char *end = nullptr;
        const long fields = strtol(script.c_str() + number, &end, 10);
        // Only the digits are replaced, so the rest of the line survives: "until 1.18 3000 circle
        // every 60" becomes "until 1.18 9000 circle every 60", and with waits at 2 "wait 60"
        // becomes "wait 120".
        script.replace(number, (size_t)(end - script.c_str()) - number, std::to_string(fields * (wait ? waits : 3)));
    }
    return script;
}

// The grand prix from the main menu (the mode column's first item): its
// opening show, which on this disc without the music stream starts silent
// and is left with START, then the team choice, the notices, the new car,
// the entry lobby and the grand prix's information screen before its first
// race. The Japanese release's screens on the way take longer, so that its
// presses run out before the information screen: Circle is pressed again
// until it is there.
std::string GrandPrixToItsInfoScreen(bool japanese) {
    std::string script = "until 1.4 900\nwait 30\npress start\nwait 60\npress circle\n"
                         "until 0.2 600\nwait 60\npress start\nuntil 1.8 900\nwait 100\n";
    for (int i = 0; i < 11; ++i) script += "press circle\nwait 100\n";
    return script + (japanese ? "until 1.18 3000 circle every 60\n" : "until 1.18 600\n") + "wait 100\n";
}

void ExpectGrandPrixReplayFile(const std::string &folder) {
    // One replay file, named after the grand prix, that reads back whole.
    const std::vector<std::string> files = Files(folder);
    // An ASSERT, because the lines below index files[0].
    ASSERT_EQ(files.size(), 1u) << "one replay saved";
    // Level 0 races course index 0; the player's row holds team 2, maker 0.
    EXPECT_EQ(files[0].compare(0, 18, "GP_course1_car2-0_"), 0) << files[0];
    EXPECT_EQ(files[0].substr(files[0].size() - 10), ".kv7replay");
    ReplayImage file = {};
    char message[256] = "";
    ASSERT_EQ(replay_read_file((folder + "/" + files[0]).c_str(), replay_layout_hash(), &file, message,
                               sizeof message), 1)
        << message;
    EXPECT_EQ(file.count, (int32_t)REPLAY_BLOCK_COUNT);
    EXPECT_EQ(file.info.words[REPLAY_INFO_MODE_KIND], 1u) << "a grand prix race";
    EXPECT_EQ(file.info.words[REPLAY_INFO_NTSC], 0u) << "the European release's timing";
    EXPECT_EQ(file.info.words[REPLAY_INFO_CARS], 8u);
    EXPECT_GT(file.info.words[REPLAY_INFO_RACE_TIME], 0u);
    EXPECT_LT(file.info.words[REPLAY_INFO_RACE_TIME], 600000u) << "a finish within the ten minutes";
    EXPECT_STREQ(file.info.title, "Grand Prix, CITY 1") << "course index 0, as the game names it";
    // The checks since the read are EXPECTs, which do not leave the function, so the blocks are
    // freed even when one of them fails.
    replay_free_blocks(&file);
}

void Report(const char *name, const Outcome &o, int rate) {
    // For example, 3000 fields at a rate of 50 are 60 seconds of game; a run that took 20 seconds
    // is reported as 3.0 x real time.
    const double game = (double)o.fields / rate;
    printf("%s: %ld fields, %.1f s of game in %.1f s, %.1f x real time\n", name, o.fields, game, o.seconds,
           o.seconds > 0 ? game / o.seconds : 0.0);
}

::testing::AssertionResult NoDamageLogged(const std::string &err) {
    // The phrases are tried in this order, so the line reported is not always the earliest
    // complaint in the log.
    for (const char *words : {"was overwritten after it was loaded", "is damaged", "does not fit in the primitive area",
                              "unsupported command"}) {
        const size_t at = err.find(words);
        if (at == std::string::npos) continue;
        // On the log's first line rfind gives npos, and adding 1 wraps it to 0, the start of the
        // text.
        const size_t line = err.rfind('\n', at) + 1;
        return ::testing::AssertionFailure() << "the log says: " << err.substr(line, err.find('\n', at) - line);
    }
    return ::testing::AssertionSuccess();
}

long TimeOf(const std::string &text) {
    int m, sec, ms;
    char quote1, quote2;
    // The length is tested as well because sscanf would accept shorter numbers and trailing text.
    // 01'23"456 gives (1 * 60 + 23) * 1000 + 456 = 83456.
    if (text.size() != 9 || sscanf(text.c_str(), "%2d%c%2d%c%3d", &m, &quote1, &sec, &quote2, &ms) != 5 ||
        quote1 != '\'' || quote2 != '"')
        return -1;
    return (m * 60L + sec) * 1000L + ms;
}

// ---- prepared cards ----

std::string EmptyCard(const std::string &out) {
    const std::string card = out + "/bu00";
    mkdir(card.c_str(), 0777);
    // Emptying matters when the folder is reused: SavedGameFile takes the card's single file for
    // the one its run has just saved.
    for (const std::string &name : Files(card)) unlink((card + "/" + name).c_str());
    return card;
}

std::string SavedGameFile(const std::string &disc, const std::string &out, std::string *file) {
    const std::string card = EmptyCard(out);
    const Outcome saved = Play(disc,
                               "until 1.4 900\nwait 30\npress start\nwait 60\n"
                               "press down\nwait 10\npress down\nwait 10\npress down\nwait 10\n"
                               "press down\nwait 10\npress down\nwait 10\n"
                               "press circle\nuntil 1.72 600\nwait 100\n"
                               "press up\nwait 10\npress up\nwait 10\npress up\nwait 10\npress circle\n"
                               "wait 300\npress left\nwait 10\npress circle\nwait 300\nquit\n",
                               out);
    EXPECT_EQ(saved.run.status, 0) << saved.run.err;
    const std::vector<std::string> files = Files(card);
    if (files.size() != 1u) return "";
    std::string image = kvtest::ReadFile(card + "/" + files[0]);
    // A short file is refused, so a non-empty result holds at least SAVE_BLOCK_BYTES for the
    // functions that write into it. `file` is set only on success.
    if (image.size() < (size_t)SAVE_BLOCK_BYTES) return "";
    *file = files[0];
    return image;
}

void PutSeriesRecord(std::string &image, int32_t release, int8_t level, int16_t panel_state) {
    // Everything not set below stays zero, so the record's sum does not depend on leftover memory.
    SelectionRecord r = {};
    memset(r.places, 0, 7);
    r.places[7] = 0xFF;
    memset(r.continues, 3, sizeof r.continues);
    r.level = level;
    r.level_class = 2;
    r.last_place = 1;
    r.panel_state = panel_state;
    r.rows[0][0] = 2;
    uint8_t bytes[sizeof r];
    memcpy(bytes, &r, sizeof r);
    // The sum adds the record's 16-bit halves, low byte first, and wraps at 65536: bytes 02 01 add
    // 0x0102, or 258. The half that holds the sum itself is left out, so its old value has no
    // effect.
    uint16_t sum = 0;
    for (size_t h = 0; h < sizeof r / 2; ++h)
        if (2 * h != offsetof(SelectionRecord, sum)) sum = (uint16_t)(sum + (bytes[2 * h] | bytes[2 * h + 1] << 8));
    r.sum = sum;
    memcpy(&image[SAVE_AT_SLOTS - (release == kvdata::JAPAN ? SAVE_JAPANESE_SHIFT : 0)], &r, sizeof r);
}

// Call this after the last change to the image, since it sums the bytes as they stand at that
// moment; a record put in later would leave the stored sum out of date.
void SealGameFile(std::string &image, int32_t release) {
    const bool japanese = release == kvdata::JAPAN;
    uint32_t words = 0;
    // The European layout sums one 4-byte word more, in step with its records sitting 4 bytes
    // higher. The additions wrap at 32 bits.
    const size_t summed = japanese ? SAVE_SUMMED_BYTES : SAVE_SUMMED_BYTES + 4;
    for (size_t i = 0; i < summed; i += 4) {
        uint32_t word;
        memcpy(&word, &image[i], 4);
        words += word;
    }
    memcpy(&image[japanese ? SAVE_AT_SUM_WORD : SAVE_AT_CHECKSUM], &words, 4);
}

} // namespace scenario
