// The archive subcommands of halvorine-tool. Each takes the arguments after
// its name and returns the process exit status; results go to stdout,
// problems to stderr (the engine's error and warning lines included).
#pragma once

int runPack(int argc, char** argv);     // pack [--stages LIST] DIR ARCHIVE
int runList(int argc, char** argv);     // list ARCHIVE
int runExtract(int argc, char** argv);  // extract ARCHIVE [PATH...] DIR
int runVerify(int argc, char** argv);   // verify ARCHIVE
int runOpen(int argc, char** argv);     // open [--archive A]... PATH OUT
