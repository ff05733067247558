#ifndef SOUND_AUDIOGRAPH_H
#define SOUND_AUDIOGRAPH_H

// The audio graph: the output device fed by one 3D mixer of 64 inputs, each
// input a node that renders float frames at the graph's rate. Not for other
// folders.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

constexpr uint32_t MIXER_INPUTS = 64;
constexpr uint32_t AUDIO_GRAPH_RATE = 44100;
constexpr uint32_t AUDIO_MAX_CHANNELS = 6;    // 5.1 output for the surround mode
constexpr uint32_t AUDIO_RENDER_BLOCK = 512;  // frames rendered per node call

// Statuses of the graph.
enum : int32_t {
    AUDIO_NOERR = 0,
    AUDIO_ERR_NODE_NOT_FOUND = -10860,
    AUDIO_ERR_NO_FREE_INPUT = -10861,
    AUDIO_ERR_CANNOT_UPDATE_NOW = -10863,
    AUDIO_ERR_INVALID_MIXER = -10864,
};

// Four-character codes of the two mixer kinds.
constexpr uint32_t AUDIO_MIXER_3D = 0x33646D78;      // '3dmx'
constexpr uint32_t AUDIO_MIXER_STEREO = 0x736D7872;  // 'smxr'

// A source node of the graph: renders frames at the graph's rate, 1 or 2
// channels interleaved. Called on the render thread only.
class AudioNode {
public:
    virtual ~AudioNode() = default;
    virtual uint32_t Channels() const = 0;
    // Fills `frames` frames; false when the node is silent (out untouched).
    virtual bool Render(float* out, uint32_t frames) = 0;
    // A node whose frames are 16-bit samples at the graph's rate may hand
    // them over unconverted (the mixer converts while it adds): 1 with
    // *samples set, 0 when silent, -1 when the node cannot. The samples may
    // lie in the node's source itself (no copy); they stay valid until
    // ReleasePcm16, which the mixer calls once it has added them.
    virtual int RenderPcm16(uint32_t /*frames*/, const int16_t** /*samples*/) { return -1; }
    virtual void ReleasePcm16() {}
};

// Stereo float frames passed from one writer thread to the render thread:
// the writer adds what fits, the reader takes what is there and hears
// silence for the rest. Positions only grow, so full and empty differ.
class StereoRing {
public:
    explicit StereoRing(uint32_t frames) : m_frames(frames), m_samples(new float[size_t(frames) * 2]) {}
    ~StereoRing() { delete[] m_samples; }
    StereoRing(const StereoRing&) = delete;
    StereoRing& operator=(const StereoRing&) = delete;

    // Frames the writer may add now.
    uint64_t Room() const { return m_frames - (m_written.load() - m_read.load(std::memory_order_acquire)); }
    // Adds up to `count` frames; returns how many fitted.
    uint64_t Write(const float* frames, uint64_t count) {
        const uint64_t written = m_written.load();
        const uint64_t room = Room();
        const uint64_t n = count < room ? count : room;
        for (uint64_t f = 0; f < n; ++f) {
            const size_t at = static_cast<size_t>((written + f) % m_frames) * 2;
            m_samples[at] = frames[2 * f];
            m_samples[at + 1] = frames[2 * f + 1];
        }
        m_written.store(written + n, std::memory_order_release);
        return n;
    }
    // Fills `frames` frames, silence past what was written; returns the
    // frames taken from the ring.
    uint64_t Read(float* out, uint32_t frames) {
        const uint64_t read = m_read.load();
        const uint64_t available = m_written.load(std::memory_order_acquire) - read;
        const uint64_t n = available < frames ? available : frames;
        for (uint64_t f = 0; f < n; ++f) {
            const size_t at = static_cast<size_t>((read + f) % m_frames) * 2;
            out[2 * f] = m_samples[at];
            out[2 * f + 1] = m_samples[at + 1];
        }
        for (uint64_t i = 2 * n; i < uint64_t(frames) * 2; ++i) {
            out[i] = 0.0f;
        }
        m_read.store(read + n, std::memory_order_release);
        return n;
    }
    bool Drained() const { return m_read.load() == m_written.load(); }
    // Empties the ring (neither side running).
    void Clear() {
        m_written.store(0);
        m_read.store(0);
    }

private:
    const uint32_t m_frames;
    float* m_samples;
    std::atomic<uint64_t> m_written{0};
    std::atomic<uint64_t> m_read{0};
};

// A status that must be AUDIO_NOERR; anything else ends the program with
// the failed expression and the status.
void SoundCheckStatus(int32_t err, const char* expr, const char* file, int line);
#define SOUND_CHECK(expr) SoundCheckStatus((expr), #expr, __FILE__, __LINE__)

class Mixer {
public:
    //                  interface
    int32_t Initialize(uint32_t mixerType);
    int32_t Connect(long sourceNode, uint32_t sourceBus);
    int32_t Disconnect(long sourceNode);
    void LabelNode(long sourceNode, const char* label, const char* state);
    // The state text alone (the render thread's "OVER" and "LOOP").
    void SetNodeState(long sourceNode, const char* state);
    int32_t SetMixVolume(long sourceNode, float volume);
    int32_t Set3DDistance(long sourceNode, float metres);
    int32_t Set3DAzimuth(long sourceNode, float degrees);
    int32_t Set3DElevation(long sourceNode, float degrees);
    void Dump(int level);
    int32_t Destroy();
    void SetSpatialization(uint32_t algorithm);
    uint32_t Spatialization() const { return m_spatialization.load(); }

    // The input a node is connected to, or -1.
    int32_t FindInput(long sourceNode) const;
    // The mixer parameters of an input: gain (dB), azimuth, elevation, distance.
    float Parameter(uint32_t input, uint32_t parameter) const;
    uint32_t MixerType() const { return m_mixerType; }
    long InputNode(uint32_t input) const { return m_inputs[input].load(); }
    const char* InputState(uint32_t input) const { return m_states[input].load(); }
    const char* InputLabel(uint32_t input) const { return m_labels[input]; }

    // Render thread: adds every connected input into `out` (frames x channels).
    void Render(float* out, uint32_t frames, uint32_t channels);

private:
    struct INPUT {
        std::atomic<AudioNode*> node{nullptr};
        std::atomic<float> gainDb{0.0f};
        std::atomic<float> azimuth{0.0f};
        std::atomic<float> elevation{0.0f};
        std::atomic<float> distance{0.25f};
    };
    // The render thread's gains of an input, kept while the parameters they
    // came from stay the same (the pan and decibel functions are costly
    // beside one buffer's sums).
    struct GAINS {
        bool valid = false;
        uint32_t srcChannels = 0;
        uint32_t channels = 0;
        uint32_t algorithm = 0;
        float gainDb = 0.0f;
        float azimuth = 0.0f;
        float elevation = 0.0f;
        float distance = 0.0f;
        float gain[2][AUDIO_MAX_CHANNELS] = {};
    };
    // Fills g.gain from the parameters stored in g.
    void ComputeGains(GAINS& g) const;

    uint32_t m_mixerType = 0;
    long m_mixerNode = 0;
    std::atomic<long> m_inputs[MIXER_INPUTS] = {};
    char m_labels[MIXER_INPUTS][256] = {};
    std::atomic<const char*> m_states[MIXER_INPUTS] = {};
    INPUT m_params[MIXER_INPUTS];
    GAINS m_gains[MIXER_INPUTS];
    std::atomic<uint32_t> m_spatialization{0};
    float m_scratch[AUDIO_RENDER_BLOCK * 2] = {};
};

class GlobalAUGraph {
public:
    //                  interface
    static int32_t Initialize();
    static int32_t SetSpeakerMode(int mode);
    static int32_t Destroy();
    static bool Exists() { return s_globalAU.m_exists.load(); }

    // Nodes of the graph: added by a player, removed when it goes.
    static long AddNode(AudioNode* node);
    static int32_t RemoveNode(long node);
    static AudioNode* NodeOf(long node);
    // Waits until no render pass that began before the call is running, so
    // a node just disconnected (or data just unlinked) is no longer read.
    static int32_t UpdateStable();

    // Renders the next frames of the mixer (interleaved, Channels() each).
    // The device's thread calls it; with no device, callers render directly.
    static void Render(float* out, uint32_t frames);
    static uint32_t Channels() { return s_globalAU.m_channels.load(); }
    // The clock (milliseconds) at the start of the running render pass.
    static uint32_t PassTime() { return s_globalAU.m_passTime.load(std::memory_order_relaxed); }
    static int SpeakerMode() { return s_globalAU.m_speakerMode; }
    static Mixer& GetMixer() { return s_globalAU.m_mixer; }
    // Whether Initialize opens the output device (tests render directly).
    static void SetUseDevice(bool use) { s_globalAU.m_useDevice = use; }
    static bool UsesDevice() { return s_globalAU.m_useDevice; }
    static bool DeviceOpen() { return s_globalAU.m_deviceOpen; }
    static uint32_t BufferFrames() { return s_globalAU.m_bufferFrames; }

private:
    static int32_t Configure();
    static void DeviceRender(void* user, float* out, uint32_t frames, uint32_t channels);

    static GlobalAUGraph s_globalAU;

    std::atomic<bool> m_exists{false};
    bool m_useDevice = true;
    bool m_deviceOpen = false;
    int m_speakerMode = 0;
    std::atomic<uint32_t> m_channels{2};
    uint32_t m_bufferFrames = 0;
    Mixer m_mixer;
    std::mutex m_nodeLock;  // the node table (never the render thread)
    std::map<long, AudioNode*> m_nodes;
    long m_nextNode = 1;
    std::atomic<uint32_t> m_renderSeq{0};  // odd while a render pass runs
    std::atomic<uint32_t> m_passTime{0};
};

#endif
