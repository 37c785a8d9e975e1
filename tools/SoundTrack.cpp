/*
 * Renders a show's sound for a range of turns into one WAV file. While a local archive is the
 * global one, a MusicPlayer feeding the capture is placed at firstTurn's time, and the capture is
 * then advanced one frame per turn.
 */
#include "tools/SoundTrack.h"

#include <filesystem>
#include <memory>

#include "app/Engine.h"
#include "platform/AudioCapture.h"
#include "platform/MusicPlayer.h"
#include "resources/Archive.h"
#include "tools/ShowOutline.h"

bool SoundTrack::render(const ShowOutline& show, long firstTurn, long turns, float frameMs, const std::string& wavFile,
                        std::string* error) {
    Archive archive;
    Archive* previous = g_archive;
    g_archive = &archive;
    if (std::filesystem::exists(Engine::kArchiveFile)) archive.openArchive(Engine::kArchiveFile);
    AudioCapture capture;
    bool written = capture.openWav(wavFile.c_str());
    {
        // The player is built with the capture's address and ends when this block closes, before
        // finish() is called.
        std::unique_ptr<MusicPlayer> player;
        if (show.hasMusic) {
            player = std::make_unique<MusicPlayer>(show.music.c_str(), show.musicStartMs, show.musicLoop, &capture);
            // Where a run from the start has the music at that turn.
            player->playFrom(static_cast<float>(double(firstTurn) * double(frameMs)));
        }
        // For example, 250 turns of 40 ms advance 10000 ms; the loop does not run when the file
        // could not be opened.
        for (long i = 0; i < turns && written; ++i) capture.addTime(frameMs);
        written = written && capture.isSaving();
    }
    capture.finish();
    g_archive = previous;
    if (!written) *error = "the sound cannot be written to " + wavFile;
    return written;
}
