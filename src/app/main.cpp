// The engine's entry point: parses the command line and runs the engine.
#include <cstdio>

#include "app/CommandLine.h"
#include "app/Engine.h"
#include "platform/VideoSystem.h"

int main(int argc, char** argv) {
    CommandLine commandLine;
    if (!commandLine.parse(argc, argv)) {
        std::fprintf(stderr, "halvorine: %s\n%s", commandLine.error(), CommandLine::usage());
        return 2;
    }
    if (commandLine.showHelp) {
        std::fputs(CommandLine::usage(), stdout);
        return 0;
    }
    int result = Engine(commandLine).run();
    VideoSystem::stop();
    return result;
}
