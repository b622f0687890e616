// Runs one scene file through the GPU command stream into the CPU rasterizer
// and writes the VRAM as PREFIX.png and PREFIX.raw; with a reference picture
// it also compares, writes PREFIX.diff.png and names the differing pixels.
//
//   render_scene_tool SCENE PREFIX [REFERENCE.png]
//
// Exit status: 0 done (and equal), 1 pictures differ, 2 bad arguments or files.
#include <stdio.h>

#include <string>
#include <vector>

#include "cpu_renderer.h"
#include "render_harness.h"

using namespace kvrender;

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: %s SCENE PREFIX [REFERENCE.png]\n", argv[0]);
        return 2;
    }
    Scene scene;
    std::string err;
    if (!LoadSceneFile(argv[1], &scene, &err)) {
        fprintf(stderr, "%s: %s\n", argv[1], err.c_str());
        return 2;
    }
    std::vector<uint16_t> vram = RunScene(scene, kStreamSink);
    std::string prefix = argv[2];
    if (!WriteVramPng(prefix + ".png", vram.data()) || !WriteVramRaw(prefix + ".raw", vram.data())) {
        fprintf(stderr, "cannot write %s.png or %s.raw\n", prefix.c_str(), prefix.c_str());
        return 2;
    }
    if (argc == 4) {
        std::vector<uint16_t> want;
        if (!ReadVramPng(argv[3], &want) || want.size() != vram.size()) {
            fprintf(stderr, "%s: not a 1024 x 512 VRAM picture\n", argv[3]);
            return 2;
        }
        DiffReport r = CompareVram(vram.data(), want.data(), prefix + ".diff.png");
        printf("%s\n", r.Describe().c_str());
        return r.count ? 1 : 0;
    }
    return 0;
}
