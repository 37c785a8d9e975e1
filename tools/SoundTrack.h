// SoundTrack: the sound of a part of a show, rendered once into one WAV file
// exactly as the engine's capture renders it in a run from the start: the
// show's music placed at turn firstTurn (turns of frameMs from 0), then the
// samples of `turns` more turns, silence where no music plays. Reads the
// music from the install directory that is the working directory (through
// the archive when there is one).
#pragma once

#include <string>

struct ShowOutline;

class SoundTrack {
public:
    // False, with the reason in error, when the WAV file cannot be written.
    static bool render(const ShowOutline& show, long firstTurn, long turns, float frameMs, const std::string& wavFile,
                       std::string* error);
};
