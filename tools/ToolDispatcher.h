// halvorine-tool's dispatcher: one subcommand per run, looked up in a table.
// Lists the commands (no command: on stderr with status 2; help or --help: on
// stdout with status 0), shows one command's synopsis for `help COMMAND` and
// `COMMAND --help`, refuses an unknown command with status 2, and adds the
// command's synopsis on stderr when the command returns 2 (its usage status).
#pragma once

// argv as main receives it: argv[0] is the program, argv[1] the command.
int runTool(int argc, char** argv);
