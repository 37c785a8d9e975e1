// The sample-show subcommand of halvorine-tool: writes the assets of the
// three-scene show in data/ with the engine's own writers - scene 0 a stone
// circle on a terrain at dusk (tools/show/DuskScene), scene 1 a skinned
// walker with sparks (WalkerScene), scene 2 a gallery of materials
// (MaterialsScene) - with their pictures, the HUD pictures and an Ogg Vorbis
// music loop (MusicLoop). The same bytes every time.
#pragma once

int runSampleShow(int argc, char** argv);  // sample-show DIR
