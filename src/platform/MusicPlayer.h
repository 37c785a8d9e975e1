// MusicPlayer: the one background music of a scene, played through SDL2_mixer.
// The extension decides how a file plays: tracker modules (.mod, .xm) are
// songs, which loop by themselves; .wav, .mp3 and .ogg are streams, which
// honour the loop flag and the start position. Files are read through the
// Archive, so music can sit in the archive. Each player opens the audio
// device when created and closes it when deleted; two are never alive at once.
// Every failure is logged and leaves the player silent, so the show goes on;
// the mixer's own reason follows a failure of the mixer. A music file of a
// kind the engine does not play (.s3m, .mid, .flac ...) and a stream start
// position past the stream's end are warned about.
// A player made with an AudioCapture plays nothing: it opens the mixer on
// SDL's dummy driver, decodes the whole file once into PCM in the mixer's
// format and hands it to the capture, which renders the music in step with
// the captured frames; play, playFrom and rewind then move the capture's
// position as they would move the music, and deleting the player stops it.
// The World owns it; all calls are on the main thread (the mixer decodes on
// its own audio thread, from a file only it then touches).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class AudioCapture;
struct _Mix_Music;
struct SDL_RWops;

class MusicPlayer {
public:
    static constexpr int kFrequency = 44100;
    static constexpr int kChunkSamples = 2048;
    static constexpr int kChannels = 2;

    // Logs txt_LoadSound, opens the audio device and loads the music. A name
    // with another extension gives a silent player: a warning for a music file
    // of a kind not played here, no further message for anything else. A
    // start position at or past the end of a stream is warned about and the
    // stream starts from its beginning. With a capture (which outlives the
    // player) the music is rendered there instead of played.
    MusicPlayer(const char* name, float startTimeMs, bool loop, AudioCapture* capture = nullptr);
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // Starts the music: a stream at the start position, a song from its
    // beginning. A stream that cannot seek to the start position is warned
    // about and starts from its beginning. A failure to start logs
    // txt_ChannelError and the mixer's reason and closes the audio device.
    void play();
    // The same as play offsetMs later into the music: a stream from its start
    // position plus the offset (a looping one wrapped round its length, one
    // that has ended by then stays silent); a song from its beginning.
    void playFrom(float offsetMs);
    // Back to the start position (a stream) or the beginning (a song).
    void rewind();
    // The music file changed: reads it again and, when the music had been
    // started, goes on with the new one where it stands: a captured music at
    // the capture's position (so the WAV stays in step), a played stream at
    // offsetMs as playFrom places it (the show's time), a played song from
    // its beginning; held still when it was paused. A file the mixer cannot
    // load is refused with a log line naming it, and the old music plays on.
    // Returns whether the new one was taken.
    bool reload(float offsetMs);
    // Holds the playing music where it is, or lets it go on. play, playFrom
    // and rewind let it go on. A capture needs no pause: it moves only with
    // the time the engine adds.
    void setPaused(bool paused);
    bool isPaused() const { return paused; }

    bool isInitialised() const { return initialised; }
    bool hasStream() const { return stream != nullptr || captured == kCapturedStream; }
    bool hasSong() const { return song != nullptr || captured == kCapturedSong; }
    bool isPlaying() const { return channel >= 0; }

    // The sound system's text for an error code; "Unknown error" for codes
    // outside the table.
    static const char* errorText(int code);
    // Whether a mixer library of this version serves this build: the same
    // major version and a minor version no older than the one built against.
    static bool isMixerVersionSupported(int major, int minor, int patch);

private:
    enum Captured { kCapturedNone, kCapturedStream, kCapturedSong };

    bool openAudio();
    void openMusic(const char* name);
    // The mixer's type for the name's extension; false (warned about when it
    // is music of a kind not played here) for any other.
    static bool musicTypeOf(const char* name, int& type);
    // Loads the file for playing, or decodes it for the capture into
    // *samples; false (nothing loaded, the failure reported) when it cannot.
    bool loadMusic(const char* name, int type, _Mix_Music** music, std::vector<int16_t>* samples);
    // Decodes the file for the capture; false when the mixer cannot.
    bool decodeMusic(const char* name, SDL_RWops* file, std::vector<int16_t>& samples);
    double lengthSeconds() const;
    void checkStartPosition(const char* name);
    // Logs the text for code; reportMixerFailure adds the mixer's reason.
    void reportFailure(const char* textId, int code) const;
    void reportMixerFailure(const char* textId, int code) const;
    void closeAudio();

    bool initialised = false;
    bool loop;
    float startTime;                // ms, streams only
    _Mix_Music* stream = nullptr;
    _Mix_Music* song = nullptr;
    AudioCapture* capture;          // null: play through the audio device
    Captured captured = kCapturedNone;
    int channel = -1;               // 0 while the music plays, -1 before or after a failure
    bool started = false;           // playFrom was called
    bool paused = false;            // held by setPaused
    std::string musicName;          // as given, for the messages
};
