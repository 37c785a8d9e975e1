// The info subcommand of halvorine-tool: loads a FOB object as the engine
// does (render context on the recording GL table, so no display is needed)
// and prints what it holds, as text or as one JSON document for scripts.
#pragma once

int runInfo(int argc, char** argv);  // info FILE.fob [--json] [--strips on|off] [--textures DIR]
