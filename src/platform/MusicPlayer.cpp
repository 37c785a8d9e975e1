#include "platform/MusicPlayer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "core/ErrorLog.h"
#include "platform/AudioCapture.h"
#include "platform/VirtualFileRWops.h"
#include "resources/Archive.h"
#include "resources/FileType.h"
#include "resources/TextReport.h"

namespace {

// Error codes of the sound system's table that mixer failures map onto.
enum SoundError {
    kErrorInit = 3,
    kErrorFileNotFound = 9,
    kErrorFileBad = 11,
    kErrorChannelAlloc = 17,
};

constexpr int64_t kMinMusicBytes = 12;  // a RIFF header; every other kind needs more

constexpr const char* kErrorTexts[] = {
    "No errors",
    "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
    "This command failed because FSOUND_Init was not called",
    "Error initializing output device.",
    "The output device is already in use and cannot be reused.",
    "Playing the sound failed.",
    "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
    "Error setting cooperative level for hardware.",
    "Error creating hardware sound buffer.",
    "File not found",
    "Unknown file format",
    "Error loading file",
    "Not enough memory ",
    "The version number of this file format is not supported",
    "An invalid parameter was passed to this function",
    "Tried to use an EAX command on a non EAX enabled channel or output.",
    "Unknown error",
    "Failed to allocate a new channel",
    "Recording not supported on this device",
    "Required Mediaplayer codec is not installed",
};

// Music files SDL_mixer or other players know that the engine does not play:
// tracker formats other than MOD and XM, MIDI, and the other stream codecs.
constexpr const char* kUnplayedMusic[] = {"s3m", "it",   "669",  "mtm", "med",  "ult", "okt", "mo3", "umx",
                                          "mid", "midi", "flac", "opus", "aif", "aiff", "voc", "wma", "m4a",
                                          "aac"};

bool isUnplayedMusic(const char* name) {
    const char* dot = std::strrchr(name, '.');
    if (!dot) return false;
    for (const char* ext : kUnplayedMusic) {
        if (strcasecmp(dot + 1, ext) == 0) return true;
    }
    return false;
}

}  // namespace

const char* MusicPlayer::errorText(int code) {
    constexpr int count = static_cast<int>(sizeof kErrorTexts / sizeof kErrorTexts[0]);
    return code >= 0 && code < count ? kErrorTexts[code] : "Unknown error";
}

bool MusicPlayer::isMixerVersionSupported(int major, int minor, int /*patch*/) {
    return major == SDL_MIXER_MAJOR_VERSION && minor >= SDL_MIXER_MINOR_VERSION;
}

MusicPlayer::MusicPlayer(const char* fileName, float startTimeMs, bool loopStream, AudioCapture* audioCapture)
    : loop(loopStream), startTime(startTimeMs), capture(audioCapture), musicName(fileName ? fileName : "") {
    reportMessage("txt_LoadSound", musicName.c_str());

    const SDL_version* linked = Mix_Linked_Version();
    if (!isMixerVersionSupported(linked->major, linked->minor, linked->patch)) {
        char reason[128];
        std::snprintf(reason, sizeof reason, "SDL_mixer %d.%d.%d found, %d.%d or later needed", linked->major,
                      linked->minor, linked->patch, SDL_MIXER_MAJOR_VERSION, SDL_MIXER_MINOR_VERSION);
        reportError("txt_FModError", reason);
        return;
    }

    if (!openAudio()) return;
    initialised = true;
    openMusic(musicName.c_str());
    if (hasStream()) checkStartPosition(musicName.c_str());
}

bool MusicPlayer::openAudio() {
    SDL_ClearError();
    // A capture is heard nowhere: the dummy driver, whatever SDL_AUDIODRIVER says.
    if (capture) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    const int init = SDL_InitSubSystem(SDL_INIT_AUDIO);
    if (capture) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (init != 0) {
        reportMixerFailure("txt_FModError", kErrorInit);
        return false;
    }
    // A capture needs exactly its own format: the mixer converts to it.
    const int opened = capture ? Mix_OpenAudioDevice(kFrequency, AUDIO_S16SYS, kChannels, kChunkSamples, nullptr, 0)
                               : Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, kChannels, kChunkSamples);
    if (opened != 0) {
        reportMixerFailure("txt_FModError", kErrorInit);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

MusicPlayer::~MusicPlayer() { closeAudio(); }

bool MusicPlayer::musicTypeOf(const char* name, int& type) {
    switch (fileTypeOfExtension(name)) {
        case kFileMod: case kFileXm: type = MUS_MOD; return true;
        case kFileWav: type = MUS_WAV; return true;
        case kFileMp3: type = MUS_MP3; return true;
        case kFileOgg: type = MUS_OGG; return true;
        default:
            // Not music the engine plays: a silent player.
            if (isUnplayedMusic(name)) {
                logWarning(g_errorLog,
                           "Music %s is of a kind the engine does not play (it plays .mod, .xm, .wav, .mp3 and .ogg); "
                           "the show goes on without music",
                           name);
            }
            return false;
    }
}

bool MusicPlayer::loadMusic(const char* name, int type, Mix_Music** music, std::vector<int16_t>* samples) {
    std::unique_ptr<VirtualFile> file = openResourceFile(name);
    if (!file || file->isFailed()) {
        reportFailure("txt_FModError", file ? kErrorFileNotFound : kErrorFileBad);
        return false;
    }
    // The mixer owns the RWops (and so the file) from here, also on failure.
    SDL_ClearError();
    if (samples) {
        // A file shorter than any music header (one caught while it is
        // written) is refused here: the mixer's decoder would not let go of it.
        if (file->size() < kMinMusicBytes) {
            reportFailure("txt_FModError", kErrorFileBad);
            return false;
        }
        if (!decodeMusic(name, VirtualFileRWops::create(std::move(file)), *samples)) {
            reportMixerFailure("txt_FModError", kErrorFileBad);
            return false;
        }
        return true;
    }
    *music = Mix_LoadMUSType_RW(VirtualFileRWops::create(std::move(file)), static_cast<Mix_MusicType>(type), 1);
    if (!*music) {
        reportMixerFailure("txt_FModError", kErrorFileBad);
        return false;
    }
    return true;
}

void MusicPlayer::openMusic(const char* name) {
    int type = MUS_NONE;
    if (!musicTypeOf(name, type)) return;
    const bool isSong = type == MUS_MOD;
    if (capture) {
        std::vector<int16_t> samples;
        if (!loadMusic(name, type, nullptr, &samples)) return;
        // Songs loop by themselves.
        capture->setMusic(std::move(samples), isSong || loop);
        captured = isSong ? kCapturedSong : kCapturedStream;
        return;
    }
    Mix_Music* music = nullptr;
    if (loadMusic(name, type, &music, nullptr)) (isSong ? song : stream) = music;
}

bool MusicPlayer::decodeMusic(const char* name, SDL_RWops* file, std::vector<int16_t>& samples) {
    Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 1);
    if (!chunk) return false;
    logMessage(g_errorLog, "Music %s decoded for the capture: %.3f s", name,
               static_cast<double>(chunk->alen) / (kFrequency * kChannels * sizeof(int16_t)));
    samples.resize(chunk->alen / sizeof(int16_t));
    std::memcpy(samples.data(), chunk->abuf, samples.size() * sizeof(int16_t));
    Mix_FreeChunk(chunk);
    return true;
}

bool MusicPlayer::reload(float offsetMs) {
    const char* name = musicName.c_str();
    const bool wasPaused = paused;
    int type = MUS_NONE;
    const bool isSong = musicTypeOf(name, type) && type == MUS_MOD;
    if (!initialised || type == MUS_NONE) {
        logError(g_errorLog, "Music %s cannot be reloaded: %s", name,
                 initialised ? "it is not music the engine plays" : "there is no audio device");
        return false;
    }
    if (capture) {
        std::vector<int16_t> samples;
        if (!loadMusic(name, type, nullptr, &samples)) {
            logError(g_errorLog, "Music %s refused; the previous music plays on", name);
            return false;
        }
        // Where the capture stands, in its samples: the WAV goes on in step.
        const bool wasPlaying = capture->isPlaying();
        const int64_t position = capture->musicPosition();
        capture->setMusic(std::move(samples), isSong || loop);
        captured = isSong ? kCapturedSong : kCapturedStream;
        if (wasPlaying) {
            capture->playFrom(position);
            channel = capture->isPlaying() ? 0 : -1;
        } else if (started && channel < 0) {
            playFrom(offsetMs);  // the old music never sounded: the new one starts where the show stands
            setPaused(wasPaused);
        }
        return true;
    }
    Mix_Music* music = nullptr;
    if (!loadMusic(name, type, &music, nullptr)) {
        logError(g_errorLog, "Music %s refused; the previous music plays on", name);
        return false;
    }
    // Halt before freeing: the audio thread stops reading the old file first.
    Mix_HaltMusic();
    if (stream) Mix_FreeMusic(stream);
    if (song) Mix_FreeMusic(song);
    stream = isSong ? nullptr : music;
    song = isSong ? music : nullptr;
    channel = -1;
    if (started) {
        playFrom(offsetMs);
        setPaused(wasPaused);  // a held show holds the new music too
    }
    return true;
}

double MusicPlayer::lengthSeconds() const {
    if (captured != kCapturedNone) return static_cast<double>(capture->musicFrameCount()) / kFrequency;
    return stream ? Mix_MusicDuration(stream) : 0.0;
}

void MusicPlayer::checkStartPosition(const char* fileName) {
    const double start = static_cast<int>(startTime) / 1000.0;
    const double length = lengthSeconds();  // seconds; <= 0 when the mixer cannot tell
    if (start <= 0.0 || length <= 0.0 || start < length) return;
    logWarning(g_errorLog, "Music %s: the start position %.3f s is not before its end at %.3f s; it plays from the beginning",
               fileName, start, length);
    startTime = 0.0f;
}

void MusicPlayer::play() { playFrom(0.0f); }

void MusicPlayer::playFrom(float offsetMs) {
    if (!initialised) return;
    started = true;
    setPaused(false);
    if (captured != kCapturedNone) {
        // As below: a song from its beginning, a stream from its start
        // position plus the offset (the capture wraps a looping one).
        const double ms = captured == kCapturedSong ? 0.0 : startTime + std::max(0.0f, offsetMs);
        capture->playFrom(std::llround(ms * kFrequency / 1000.0));
        channel = capture->isPlaying() ? 0 : -1;
        return;
    }
    if (stream) {
        // Start at the position in one step (no moment of the stream's beginning
        // is heard); a format the mixer cannot seek starts from its beginning.
        const int loops = loop ? -1 : 0;
        const int startMs = static_cast<int>(startTime + std::max(0.0f, offsetMs));
        double position = startMs / 1000.0;
        if (offsetMs > 0.0f) {
            // Past the end a looping stream wraps round; any other has ended.
            const double length = Mix_MusicDuration(stream);
            if (length > 0.0 && position >= length) {
                if (!loop) return;
                position = std::fmod(position, length);
            }
        }
        SDL_ClearError();
        int result = position > 0.0 ? Mix_FadeInMusicPos(stream, loops, 0, position) : -1;
        if (position > 0.0 && result != 0) {
            logWarning(g_errorLog, "Music %s cannot start at %.3f s (SDL_mixer: %s); it plays from the beginning",
                       musicName.c_str(), position, Mix_GetError());
        }
        if (result != 0) {
            SDL_ClearError();
            result = Mix_PlayMusic(stream, loops);
        }
        if (result != 0) {
            reportMixerFailure("txt_ChannelError", kErrorChannelAlloc);
            closeAudio();
            return;
        }
        channel = 0;
    } else if (song) {
        SDL_ClearError();
        if (Mix_PlayMusic(song, -1) != 0) {
            reportMixerFailure("txt_ChannelError", kErrorChannelAlloc);
            closeAudio();
            return;
        }
        channel = 0;
        rewind();
    }
}

void MusicPlayer::rewind() {
    if (!initialised) return;
    setPaused(false);
    if (captured == kCapturedStream) {
        if (channel >= 0) playFrom(0.0f);
        return;
    }
    if (captured == kCapturedSong) {
        playFrom(0.0f);
        return;
    }
    if (stream) {
        const int startMs = static_cast<int>(startTime);
        if (Mix_SetMusicPosition(startMs > 0 ? startMs / 1000.0 : 0.0) != 0 && channel >= 0) {
            Mix_PlayMusic(stream, loop ? -1 : 0);  // cannot seek: from the beginning
        }
    } else if (song) {
        Mix_HaltMusic();
        if (Mix_PlayMusic(song, -1) != 0) channel = -1;
    }
}

void MusicPlayer::setPaused(bool flag) {
    if (flag == paused) return;
    paused = flag;
    if (!initialised || capture) return;
    if (paused) {
        Mix_PauseMusic();
    } else {
        Mix_ResumeMusic();
    }
}

void MusicPlayer::reportFailure(const char* textId, int code) const { reportError(textId, errorText(code)); }

void MusicPlayer::reportMixerFailure(const char* textId, int code) const {
    reportFailure(textId, code);
    const char* reason = Mix_GetError();
    if (reason && reason[0]) logMessage(g_errorLog, "SDL_mixer: %s", reason);
}

void MusicPlayer::closeAudio() {
    if (!initialised) return;
    if (captured != kCapturedNone) capture->clearMusic();
    captured = kCapturedNone;
    // Halt before freeing: the audio thread stops reading the file first.
    Mix_HaltMusic();
    if (stream) Mix_FreeMusic(stream);
    if (song) Mix_FreeMusic(song);
    stream = nullptr;
    song = nullptr;
    channel = -1;
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    initialised = false;
}
