// The picture subcommand of halvorine-tool: decodes an image with the
// engine's readers and writes it with the engine's BMP writer. Results go to
// stdout, problems to stderr (the engine's error lines included).
#pragma once

int runPicture(int argc, char** argv);  // picture IN OUT.bmp [--alpha ALPHA.bmp] [--frame N]
