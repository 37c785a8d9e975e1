// The menu-images subcommand of halvorine-tool: draws the setup menu's
// pictures (panels, radio and push buttons in their four states, the text
// field and the pointer) and writes them with the engine's BMP writer. Pure
// green (the default colour key) marks the transparent parts.
#pragma once

int runMenuImages(int argc, char** argv);  // menu-images DIR
