// The whole program racing headless on the complete generated disc, on the
// CPU rasterizer and the audio clock: a time attack from the main menu to
// its race's start, once with 64 seconds of the race driven after it and
// once without; the race's rate is the race's fields over the difference of
// the two runs' shortest times (over the iterations, so that a busy
// machine's pauses count least). Reported as emulated seconds per
// wall-clock second and per second of the program's CPU time (run it
// pinned to one core with taskset: the program inherits the pinning).
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_util.h"
#include "whole_disc.h"

namespace {

// The main menu's second item, the course and the first car, then the
// race's loading and start (as the end-to-end time attack scenario).
const char *const kToTheRaceStart = "until 1.4 900\nwait 30\npress start\nwait 60\npress down\nwait 10\n"
                                    "press circle\nuntil 1.50 600\nwait 60\npress circle\nuntil 1.51 600\n"
                                    "wait 100\npress circle\nwait 100\npress circle\nwait 100\npress circle\n"
                                    "wait 100\npress circle\nwait 100\npress circle\nwait 100\npress circle\n"
                                    "until 1.53 2000\nwait 300\n";
// 64 seconds of the race at 50 fields a second (short of the finish): round
// the circle with the accelerator and a steady left lock.
constexpr int kRaceFields = 3200;
constexpr double kFieldsPerSecond = 50.0;

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec / 1e9;
}

double ChildrenCpu() {
    rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

struct Timing {
    bool ok;
    long fields;
    double wall, cpu;
};

Timing RunScript(const std::string &folder, const std::string &disc, const std::string &script) {
    const std::string script_path = folder + "/script.txt";
    kvtest::WriteFile(script_path, script);
    const std::vector<std::string> env = {"NUBO_HEADLESS=1", "KV7_DISC", "KV7_VIDEO", "KV7_LINK", "NUBO_AUDIO_CLOCK",
                                          "NUBO_HEADLESS_PACED", "KV7_SETTINGS_SCRIPT", "KV7_FRAME_HASHES",
                                          "SDL_VIDEO_DRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy",
                                          "KV7_CONFIG_HOME=" + folder, "KV7_PAD_SCRIPT=" + script_path,
                                          "KV7_CAPTURE_DIR=" + folder};
    const double cpu = ChildrenCpu(), start = Now();
    const kvtest::RunResult r = kvtest::Run(KV_PROGRAM_PATH, {disc}, env, 600000, folder);
    Timing t = {r.status == 0, 0, Now() - start, ChildrenCpu() - cpu};
    const size_t at = r.err.find("exit after ");
    if (at != std::string::npos) sscanf(r.err.c_str() + at, "exit after %ld vsyncs", &t.fields);
    if (!t.ok) fprintf(stderr, "the run failed (%d):\n%s\n", r.status, r.err.c_str());
    return t;
}

void BM_HeadlessTimeAttackRace(benchmark::State &state) {
    kvtest::TempDir folder("kv-race-bench");
    const std::string disc = kvdata::WriteWholeGameDisc(folder.path, kvdata::EUROPE, "europe");
    mkdir((folder.path + "/bu00").c_str(), 0777);
    const std::string race = std::string(kToTheRaceStart) + "hold cross left " + std::to_string(kRaceFields) + "\nquit\n";
    Timing best_start = {true, 0, 1e30, 1e30}, best_raced = best_start;
    for (auto _ : state) {
        const Timing start = RunScript(folder.path, disc, std::string(kToTheRaceStart) + "quit\n");
        const Timing raced = RunScript(folder.path, disc, race);
        if (!start.ok || !raced.ok) {
            state.SkipWithError("the program failed");
            return;
        }
        state.SetIterationTime(raced.wall);
        best_start = {true, start.fields, std::min(best_start.wall, start.wall), std::min(best_start.cpu, start.cpu)};
        best_raced = {true, raced.fields, std::min(best_raced.wall, raced.wall), std::min(best_raced.cpu, raced.cpu)};
    }
    const double race_seconds = (double)(best_raced.fields - best_start.fields) / kFieldsPerSecond;
    const double wall = best_raced.wall - best_start.wall, cpu = best_raced.cpu - best_start.cpu;
    state.counters["race_fields"] = (double)(best_raced.fields - best_start.fields);
    state.counters["race_x_real_time"] = wall > 0 ? race_seconds / wall : 0;
    state.counters["race_x_real_time_cpu"] = cpu > 0 ? race_seconds / cpu : 0;
    state.counters["whole_run_x_real_time"] = (double)best_raced.fields / kFieldsPerSecond / best_raced.wall;
}
BENCHMARK(BM_HeadlessTimeAttackRace)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
