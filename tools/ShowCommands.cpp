/*
 * Writes a complete sample show below the given folder: scenes, HUD pictures and a synthesised
 * music loop go into a staging folder from OutputBatch, and commit puts them in place only when
 * every write succeeded; otherwise the failure is reported and nothing appears.
 */
#include "tools/ShowCommands.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/OutputBatch.h"
#include "tools/show/DuskScene.h"
#include "tools/show/FanWriter.h"
#include "tools/show/MaterialsScene.h"
#include "tools/show/MusicLoop.h"
#include "tools/show/PicturePainter.h"
#include "tools/show/WalkerScene.h"

namespace {

// The HUD's bands (black) and progress bar (an amber ramp).
bool writeHudPictures(const std::string& t) {
    PicturePainter band(16, 4), bar(16, 4);
    for (int y = 0; y < 4; ++y) {
        // Every row is the same ramp: red 0.9, blue 0.16, green rising from 160/255 at x 0 to
        // 220/255 at x 15.
        for (int x = 0; x < 16; ++x) bar.set(x, y, {0.9f, (160.0f + float(x) * 4.0f) / 255.0f, 0.16f});
    }
    return band.writeBmp(t + "/hud_band.bmp") && bar.writeBmp(t + "/hud_bar.bmp");
}

}  // namespace

int runSampleShow(int argc, char** argv) {
    if (argc != 1) return 2;  // the dispatcher prints the synopsis
    // Written into a staging folder and put in place only when every file is written.
    OutputBatch batch;
    std::string failure;
    // An empty folder marks failure, which skips the subfolders and makes ok false.
    const std::string dir = batch.stagingFolderFor(argv[0], &failure);
    std::error_code error;
    for (const char* sub : {"objects", "textures/particles", "music"}) {
        if (!dir.empty()) std::filesystem::create_directories(std::filesystem::path(dir) / sub, error);
    }
    const std::vector<uint8_t> music = MusicLoop::encodeOgg(MusicLoop::synthesise(), 0.1f);
    // && stops at the first failed write, so later files are not attempted and commit is not
    // reached.
    const bool ok = !dir.empty() && DuskScene::write(dir) && WalkerScene::write(dir) && MaterialsScene::write(dir) &&
                    writeHudPictures(dir + "/textures") && !music.empty() &&
                    FanWriter::writeFile(dir + "/music/loop.ogg", music);
    if (!ok || !batch.commit(&failure)) {
        std::fprintf(stderr, "halvorine-tool: cannot write the sample show below %s%s%s\n", argv[0],
                     failure.empty() ? "" : ": ", failure.c_str());
        return 1;
    }
    std::printf("sample show written below %s\n", argv[0]);
    return 0;
}
