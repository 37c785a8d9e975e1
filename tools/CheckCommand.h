// The check subcommand of halvorine-tool: checks a show before it is played.
// It compiles the engine's scripts with the engine's compiler, verifies every
// entry of an archive, opens every file the scripts name as the engine does
// (archive first, then the directory tree), decodes the pictures, loads every
// object (no GL, no textures) and holds the language file against the
// identifiers the engine uses and the placeholders each one takes. Each
// problem is printed on its own line with its file and, for a script command,
// its line (counted from 0, as in errorlog.txt).
#pragma once

// check [DIR|ARCHIVE]: DIR is the show's data folder (default data) or the
// install directory holding it; ARCHIVE is an archive file, read with the
// directory tree beside it. Exit status 0 when nothing is wrong, 1 otherwise.
int runCheck(int argc, char** argv);
