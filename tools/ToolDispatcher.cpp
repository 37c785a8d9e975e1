/*
 * Runs one subcommand per call. runTool matches argv[1] against a fixed table whose rows hold a
 * name, a synopsis, a one-line summary and a function, then hands that function the arguments
 * after the command name. The full listing, the help path and the lookup all walk the same table
 * in order, so adding a row adds the command everywhere. Status 2 is the shared usage status. The
 * dispatcher returns it itself for a missing or unknown command, and when a command returns it,
 * the dispatcher prints that command's synopsis on stderr.
 */
#include "tools/ToolDispatcher.h"

#include <cstdio>
#include <cstring>

#include "tools/ArchiveCommands.h"
#include "tools/CheckCommand.h"
#include "tools/ConvertCommand.h"
#include "tools/FontCommands.h"
#include "tools/MenuImageCommands.h"
#include "tools/ObjectCommands.h"
#include "tools/PictureCommands.h"
#include "tools/RenderCommand.h"
#include "tools/ShowCommands.h"

namespace {

// Exit status for a wrong command line. Any command that returns it gets its synopsis printed
// after its own message by runTool.
constexpr int kUsageStatus = 2;

// One table row: name is matched exactly against argv; arguments and summary are printed as given;
// run receives argc and argv with the program and command names already removed.
struct Command {
    const char* name;
    const char* arguments;
    const char* summary;
    int (*run)(int argc, char** argv);
};

// Row order is the order of the full usage listing. A name must appear only once, because
// findCommand returns the first match and a later duplicate could never run.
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
    {"convert", "IN OUT.fob | DIR --out-dir OUT [--scale S] [--up y|z] [--flip-uv] [--no-animation] "
                "[--animation NAME|INDEX] [--fps N] [--texture-dir DIR] [--texture-search DIR]... [--texture FILE] [--strips]",
     "convert a model (glTF, FBX, OBJ, COLLADA, 3DS ...), or every model below DIR, into FOB objects with their textures",
     runConvert},
    {"check", "[DIR|ARCHIVE]",
     "check a show: scripts, archive entries, named files, objects and language texts; exit status 1 on a problem",
     runCheck},
    {"sample-show", "DIR", "write the sample show's objects, pictures and music below DIR", runSampleShow},
    {"render", "[DIR] OUT.mp4 [--frame-ms F] [--from S] [--to S] [--size WxH] [--anisotropy N] [--segments N] "
               "[--jobs J] [--keep-frames DIR] [--work DIR] [--engine PATH] [--slurm] [--slurm-args ARGS] [--print-jobs]",
     "render the show of an install directory (default .) to a video with sound in segments, one engine process "
     "each: side by side, as a Slurm job array, or printed for another runner",
     runRender},
};

// Linear scan with an exact, case-sensitive comparison that returns null when no row matches, so
// "Pack" finds nothing.
const Command* findCommand(const char* name) {
    for (const Command& c : kCommands) {
        if (std::strcmp(name, c.name) == 0) return &c;
    }
    return nullptr;
}

// Both spellings count only as the first argument. Among a command's own arguments runTool checks
// only the long form.
bool isHelp(const char* arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }

void printUsage(FILE* out) {
    std::fprintf(out, "usage: halvorine-tool COMMAND [ARGUMENTS]\n"
                      "       halvorine-tool help COMMAND\n\n");
    // Each command takes two lines: its name and synopsis, then its summary indented below.
    for (const Command& c : kCommands) std::fprintf(out, "  %s %s\n      %s\n", c.name, c.arguments, c.summary);
}

// withSummary is false after a command returned the usage status, so only the synopsis line
// follows the command's own message.
void printCommandUsage(const Command& c, FILE* out, bool withSummary) {
    std::fprintf(out, "usage: halvorine-tool %s %s\n", c.name, c.arguments);
    if (withSummary) std::fprintf(out, "      %s\n", c.summary);
}

// An unknown name gets the whole listing on stderr so the user sees which names exist.
int refuseUnknown(const char* name) {
    std::fprintf(stderr, "halvorine-tool: unknown command %s\n", name);
    printUsage(stderr);
    return kUsageStatus;
}

}  // namespace

int runTool(int argc, char** argv) {
    if (argc < 2) {
        printUsage(stderr);
        return kUsageStatus;
    }
    // help, --help and -h all lead here. With no further word they list every command on stdout
    // and return 0.
    if (std::strcmp(argv[1], "help") == 0 || isHelp(argv[1])) {
        if (argc == 2) {
            printUsage(stdout);
            return 0;
        }
        // An unknown name after help is refused like an unknown command. More than one word after
        // help is a usage error with the full listing, so `help pack list` returns 2.
        const Command* command = findCommand(argv[2]);
        if (!command) return refuseUnknown(argv[2]);
        if (argc > 3) {
            printUsage(stderr);
            return kUsageStatus;
        }
        printCommandUsage(*command, stdout, true);
        return 0;
    }
    const Command* command = findCommand(argv[1]);
    if (!command) return refuseUnknown(argv[1]);
    // --help anywhere among the command's arguments asks for its synopsis
    // (no command takes a file or option spelt that way).
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            printCommandUsage(*command, stdout, true);
            return 0;
        }
    }
    // argv + 2 skips the program and command names, so `list a.far` runs runList with argc 1 and
    // argv holding only "a.far".
    const int result = command->run(argc - 2, argv + 2);
    // The synopsis goes to stderr without the summary, after whatever the command printed.
    if (result == kUsageStatus) printCommandUsage(*command, stderr, false);
    return result;
}
