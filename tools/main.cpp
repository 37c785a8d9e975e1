// halvorine-tool: the asset tool. One subcommand per run, looked up in a
// table; each group of subcommands lives in its own file.
#include <cstdio>
#include <cstring>

#include "core/ErrorLog.h"
#include "resources/TextTable.h"
#include "tools/ArchiveCommands.h"
#include "tools/CheckCommand.h"
#include "tools/ObjectCommands.h"
#include "tools/MenuImageCommands.h"
#include "tools/ConvertCommand.h"
#include "tools/FontCommands.h"
#include "tools/ShowCommands.h"
#include "tools/PictureCommands.h"
#include "tools/RenderCommand.h"
#include "tools/ToolTexts.h"

namespace {

struct Command {
    const char* name;
    const char* arguments;
    const char* summary;
    int (*run)(int argc, char** argv);
};

const Command kCommands[] = {
    {"pack", "[--fast | --best | --stages LIST] DIR ARCHIVE",
     "build an archive of the files below DIR (--fast, the default: quick to read; --best: smallest)", runPack},
    {"list", "ARCHIVE", "show entries with stored and decoded sizes and stages", runList},
    {"extract", "ARCHIVE [PATH...] DIR", "write entries (all, or those at or below PATHs) below DIR", runExtract},
    {"verify", "ARCHIVE", "check every entry; exit status 1 when one is damaged", runVerify},
    {"open", "[--archive A]... PATH OUT", "open PATH as the engine does; say where it came from", runOpen},
    {"picture", "IN OUT.bmp [--alpha ALPHA.bmp] [--frame N]",
     "decode a BMP, TGA, JPG or FAN frame with the engine's readers and write it as a 24-bit BMP", runPicture},
    {"info", "FILE.fob [--json] [--strips on|off] [--textures DIR]",
     "load an object as the engine does and print what it holds (--json: one JSON document)", runInfo},
    {"font", "TTF PIXELS OUT", "render a TrueType or OpenType font at PIXELS into the engine's font format", runFont},
    {"menu-images", "DIR", "draw the setup menu's pictures (panels, buttons, pointer) as BMP files in DIR",
     runMenuImages},
    {"convert", "IN OUT.fob [--scale S] [--up y|z] [--flip-uv] [--no-animation] [--animation NAME|INDEX] [--fps N] "
                "[--texture-dir DIR] [--strips]",
     "convert a model (glTF, FBX, OBJ, COLLADA, 3DS ...) into a FOB object with its textures", runConvert},
    {"check", "[DIR|ARCHIVE]",
     "check a show: scripts, archive entries, named files, objects and language texts; exit status 1 on a problem",
     runCheck},
    {"sample-show", "DIR", "write the sample show's objects, pictures and music below DIR", runSampleShow},
    {"render", "[DIR] OUT.mp4 [--frame-ms F] [--from S] [--to S] [--size WxH] [--segments N] [--jobs J] "
               "[--keep-frames DIR] [--work DIR] [--engine PATH] [--slurm] [--slurm-args ARGS] [--print-jobs]",
     "render the show of an install directory (default .) to a video with sound in segments, one engine process "
     "each: side by side, as a Slurm job array, or printed for another runner",
     runRender},
};

void printUsage(FILE* out) {
    std::fprintf(out, "usage: halvorine-tool COMMAND [ARGUMENTS]\n\n");
    for (const Command& c : kCommands) std::fprintf(out, "  %s %s\n      %s\n", c.name, c.arguments, c.summary);
}

// Warnings and errors of the engine code go to stderr.
void printProblem(void*, const char* text, uint32_t colour) {
    if (colour == ErrorLog::kError || colour == ErrorLog::kWarning) std::fprintf(stderr, "halvorine-tool: %s\n", text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
        printUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    ErrorLog log(nullptr);
    log.setSink(printProblem, nullptr);
    g_errorLog = &log;
    // Messages in the engine's words: its language texts, wherever the tool runs.
    TextTable texts;
    loadToolTexts(&texts);
    g_textTable = &texts;
    int result = 2;
    bool known = false;
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name) == 0) {
            result = c.run(argc - 2, argv + 2);
            known = true;
        }
    }
    if (!known) {
        std::fprintf(stderr, "halvorine-tool: unknown command %s\n", argv[1]);
        printUsage(stderr);
    } else if (result == 2) {
        for (const Command& c : kCommands) {
            if (std::strcmp(argv[1], c.name) == 0) std::fprintf(stderr, "usage: halvorine-tool %s %s\n", c.name, c.arguments);
        }
    }
    g_textTable = nullptr;
    g_errorLog = nullptr;
    return result;
}
