// The sample-show subcommand of halvorine-tool: writes the assets of the
// small show in data/ (two objects with cameras, lights and animation, a
// terrain height picture and its textures, HUD pictures and a short music
// loop) with the engine's own writers. The same bytes every time.
#pragma once

int runSampleShow(int argc, char** argv);  // sample-show DIR
