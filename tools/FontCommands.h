// The font subcommand of halvorine-tool: renders a TrueType or OpenType font
// with FreeType at a pixel size into the engine's font file (FontPacker).
// Results go to stdout, problems to stderr.
#pragma once

int runFont(int argc, char** argv);  // font TTF PIXELS OUT
