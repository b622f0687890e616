// Runs of the whole program under a pad script (see scenario_play.h).
#include "scenario_play.h"

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <thread>

namespace scenario {

namespace {

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec / 1e9;
}

// The job pairs of the script's "play: field N job M.S" lines.
void ReadJobs(Outcome *o) {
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
        o->fields = field;
        at += 12;
    }
}

} // namespace

struct Running {
    std::thread thread;
    Outcome outcome;
};

std::string OutFolder(const std::string &name) {
    char cwd[4096];
    const std::string root = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/scenario_out";
    mkdir(root.c_str(), 0777);
    const std::string folder = root + "/" + name;
    mkdir(folder.c_str(), 0777);
    return folder;
}

Running *Start(const std::string &disc, const std::string &script, const std::string &out,
               const std::vector<std::string> &extra, int timeout_ms) {
    const std::string script_path = out + "/script.txt";
    EXPECT_TRUE(kvtest::WriteFile(script_path, script));
    std::vector<std::string> env = {"NUBO_HEADLESS=1", "KV7_DISC", "KV7_VIDEO", "KV7_LINK", "KV7_CONFIG_HOME",
                                    "NUBO_AUDIO_CLOCK", "NUBO_HEADLESS_PACED", "KV7_SETTINGS_SCRIPT",
                                    "KV7_FRAME_HASHES", "SDL_VIDEO_DRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy",
                                    "KV7_PAD_SCRIPT=" + script_path, "KV7_CAPTURE_DIR=" + out};
    env.insert(env.end(), extra.begin(), extra.end());
    Running *r = new Running;
    r->thread = std::thread([r, disc, env, out, timeout_ms] {
        const double start = Now();
        r->outcome.run = kvtest::Run(KV_PROGRAM_PATH, {disc}, env, timeout_ms, out);
        r->outcome.seconds = Now() - start;
    });
    return r;
}

Outcome Finish(Running *running) {
    running->thread.join();
    Outcome o = running->outcome;
    delete running;
    ReadJobs(&o);
    return o;
}

Outcome Play(const std::string &disc, const std::string &script, const std::string &out,
             const std::vector<std::string> &extra, int timeout_ms) {
    return Finish(Start(disc, script, out, extra, timeout_ms));
}

long FieldOf(const Outcome &o, JobPair job) {
    for (size_t i = 0; i < o.jobs.size(); ++i)
        if (o.jobs[i] == job) return o.job_fields[i];
    return -1;
}

::testing::AssertionResult PassedThrough(const std::vector<JobPair> &jobs, const std::vector<JobPair> &wanted) {
    size_t k = 0;
    for (const JobPair &j : jobs)
        if (k < wanted.size() && j == wanted[k]) ++k;
    if (k == wanted.size()) return ::testing::AssertionSuccess();
    std::string seen;
    for (const JobPair &j : jobs) seen += " " + std::to_string(j.first) + "." + std::to_string(j.second);
    return ::testing::AssertionFailure() << "job " << wanted[k].first << "." << wanted[k].second
                                         << " not reached in order; the run went through" << seen;
}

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
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto word = [&](size_t at) {
        return (int)((uint8_t)bytes[at] << 24 | (uint8_t)bytes[at + 1] << 16 | (uint8_t)bytes[at + 2] << 8 |
                     (uint8_t)bytes[at + 3]);
    };
    return {word(16), word(20)};
}

void Report(const char *name, const Outcome &o, int rate) {
    const double game = (double)o.fields / rate;
    printf("%s: %ld fields, %.1f s of game in %.1f s, %.1f x real time\n", name, o.fields, game, o.seconds,
           o.seconds > 0 ? game / o.seconds : 0.0);
}

} // namespace scenario
