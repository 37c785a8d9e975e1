// CommandRunner: runs a halvorine-tool subcommand inside the test process as
// the tool's main does, with the arguments after the subcommand's name as its
// argv, and captures what it prints to standard output.
#pragma once

#include <string>
#include <vector>

class CommandRunner {
public:
    using Command = int (*)(int argc, char** argv);

    // Returns the command's exit status; *out, when given, receives its
    // standard output.
    int operator()(Command command, std::vector<std::string> args, std::string* out = nullptr) const;
};
