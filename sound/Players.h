#ifndef SOUND_PLAYERS_H
#define SOUND_PLAYERS_H

// The WAV, MP3 and MIDI players and the WAV file reader. Not for other folders.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/Thread.h"
#include "sound/AudioGraph.h"
#include "sound/Streaming.h"

struct SRC_STATE_tag;
struct mpg123_handle_struct;

// The format record of a WAV file's "fmt " chunk (its first 16 bytes).
struct tWAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};

bool operator==(const tWAVEFORMATEX& a, const tWAVEFORMATEX& b);

namespace WAV {
// The data chunk of a RIFF WAVE image of `bytes` bytes: the body's offset
// and length and the format; false when the image is not one. The walk
// never reads outside the image.
bool sfx_find_data(const uint8_t* image, uint32_t bytes, uint32_t* dataOffset, uint32_t* dataSize,
                   tWAVEFORMATEX* format);
// The same over the first `bytes` bytes of a file of `fileSize` bytes.
bool sfx_find_data(const uint8_t* image, uint32_t bytes, uint32_t fileSize, uint32_t* dataOffset, uint32_t* dataSize,
                   tWAVEFORMATEX* format);
// The body of the first chunk with the id at or after p; null when none.
const uint8_t* find_chunk(const uint8_t* p, uint32_t* remaining, const char* id, uint32_t* length);
}  // namespace WAV

// Render thread: fills `bytes` bytes of PCM at the source's own rate;
// sets *silent when it produced only silence.
using SOUNDPCMCALLBACK = void (*)(void* arg, uint8_t* out, uint32_t bytes, bool* silent);
// Render thread: the next `bytes` bytes of PCM where they lie, when they
// lie together in the source and need no change; *hold is checked in once
// they are used. False (nothing taken) sends the caller to the callback.
using SOUNDPCMPEEK = bool (*)(void* arg, uint32_t bytes, const uint8_t** data, std::atomic<int32_t>** hold);

// The format converter of a streamed player: PCM of the file's rate, width
// and channels in, float frames at the graph's rate out (8-bit samples are
// unsigned, 16-bit signed little-endian).
class FormatConverterNode : public AudioNode {
public:
    FormatConverterNode(const tWAVEFORMATEX& format, SOUNDPCMCALLBACK callback, void* arg, SOUNDPCMPEEK peek = nullptr);
    ~FormatConverterNode() override;
    uint32_t Channels() const override { return m_channels; }
    bool Render(float* out, uint32_t frames) override;
    int RenderPcm16(uint32_t frames, const int16_t** samples) override;
    void ReleasePcm16() override;

private:
    static long Supply(void* self, float** data);
    // Pulls `frames` source frames and converts them into `into`.
    bool Pull(uint32_t frames, float* into);

    SOUNDPCMCALLBACK m_callback;
    void* m_arg;
    SOUNDPCMPEEK m_peek;
    std::atomic<int32_t>* m_hold = nullptr;  // the source bytes RenderPcm16 handed out
    uint32_t m_channels;
    uint32_t m_bytesPerSample;
    uint32_t m_rate;
    SRC_STATE_tag* m_resampler = nullptr;
    // The source's bytes; 16-bit samples are little-endian, as on the hosts
    // we build for, so they are read in place as 16-bit values.
    alignas(16) int16_t m_pcm[AUDIO_RENDER_BLOCK * 2];
    float m_input[AUDIO_RENDER_BLOCK * 2];
};

class WAVPlayer : public StreamPlayer {
public:
    WAVPlayer();
    ~WAVPlayer() override;

    //                  interface: main thread
    bool SetWAVSource(const char* name);
    void Start() override;
    void Stop() override;
    void Reset() override;
    void SetVolume(float volume) override;
    bool IsPlaying() override;
    PlayerType Identify() const override { return PLAYER_WAV; }
    const char* GetSource() const override;
    void SetLoopCount(uint32_t count) override { m_loopCount.store(count); }
    void SetFrequency(uint32_t hertz);
    void Set3DPositionSpherical(float distance, float azimuth, float polar) override;

    //                  interface: loader thread
    void ReadAhead() override;

    // Render thread: the converter's source.
    static void Callback(void* self, uint8_t* out, uint32_t bytes, bool* silent);
    static bool Peek(void* self, uint32_t bytes, const uint8_t** data, std::atomic<int32_t>** hold);

    // State for tests.
    long Node() const { return m_wavPlayerNode; }
    bool Playing() const { return m_playing.load(); }
    uint32_t Frequency() const { return m_frequency.load(); }
    uint32_t TotalChunks() const { return m_totalChunks.load(); }
    uint32_t ChunkSize() const { return m_chunkSize.load(); }

private:
    bool SetWAVSourceImmediate(const char* name);
    void StartImmediate();
    void UpdateFormatConverterNode();
    void DeleteFormatConverterNode();
    void ReleaseHeld();
    void Label(const char* state);

    QCritSect m_lock;
    char* m_pendingName = nullptr;
    std::atomic<bool> m_startRequested{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_sourcePending{false};
    std::atomic<bool> m_sourceReady{false};
    std::atomic<uint32_t> m_dataSize{0};
    uint32_t m_fileSize = 0;
    std::atomic<uint32_t> m_chunkSize{0};
    std::atomic<uint32_t> m_totalChunks{0};
    std::atomic<int32_t> m_currentChunk{-1};
    int32_t m_lastReadAheadChunk = -1;
    std::atomic<uint32_t> m_position{0};
    std::atomic<uint32_t> m_loopCount{1};
    std::atomic<uint32_t> m_frequency{0};
    bool m_frequencySet = false;  // a pitch asked before the file opened
    std::atomic<int32_t>* m_held[4] = {};
    tWAVEFORMATEX m_converterFormat = {};
    tWAVEFORMATEX m_sourceFormat = {};
    long m_wavPlayerNode = 0;
    FormatConverterNode* m_converter = nullptr;
    std::atomic<CacheData*> m_cacheItem{nullptr};
    std::atomic<float> m_volume{1.0f};
    std::atomic<bool> m_playing{false};
    bool m_connected = false;
    std::atomic<float> m_distance{1.0f};
    std::atomic<float> m_elevation{0.0f};
    std::atomic<float> m_azimuth{0.0f};
};

// Plays an MP3 file read through the file layer: the loader thread decodes
// ahead into a ring of float frames at the graph's rate, which a mixer input
// takes 2D at the player's volume.
class MP3Player : public StreamPlayer, public AudioNode {
public:
    MP3Player();
    ~MP3Player() override;

    bool SetMP3Source(const char* name);
    void Start() override;
    void Stop() override;
    void Reset() override;
    void SetVolume(float volume) override;
    bool IsPlaying() override;
    PlayerType Identify() const override { return PLAYER_MP3; }
    const char* GetSource() const override { return m_source; }
    void ReadAhead() override;

    uint32_t Channels() const override { return 2; }
    bool Render(float* out, uint32_t frames) override;
    // The movie volume the player stands at (256 is full volume).
    int32_t MovieVolume() const;
    // Frames handed to the mixer since the start.
    uint64_t FramesPlayed() const { return m_played.load(); }

private:
    static constexpr uint32_t kRingFrames = 44100;

    void Decode();
    void CloseDecoder();
    void Disconnect();

    std::mutex m_decodeLock;  // the decoder (main thread's start and reset, loader's decode)
    mpg123_handle_struct* m_decoder = nullptr;
    QFile* m_file = nullptr;
    char m_source[260] = {};
    std::atomic<float> m_volume{1.0f};
    long m_node = 0;
    bool m_connected = false;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_decodeEnded{false};
    StereoRing m_ring{kRingFrames};
    std::atomic<uint64_t> m_played{0};
};

// The MIDI player: nothing gives it a sequence, so it never plays.
class MIDIPlayer : public StreamPlayer {
public:
    void Start() override {}
    void Stop() override {}
    void Reset() override { m_volume = 1.0f; }
    void SetVolume(float volume) override { m_volume = volume; }
    bool IsPlaying() override { return false; }
    PlayerType Identify() const override { return PLAYER_MIDI; }
    const char* GetSource() const override { return ""; }
    void ReadAhead() override {}

private:
    float m_volume = 1.0f;
};

#endif
