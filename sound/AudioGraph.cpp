#include "sound/AudioGraph.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/Quarn.h"
#include "platform/Platform.h"

GlobalAUGraph GlobalAUGraph::s_globalAU;

namespace {

constexpr float kPi = 3.14159265358979f;

// The largest linear level an input mixes at: 64 inputs of two channels at
// this level, with samples far past full scale, still sum to a finite float.
constexpr float kMaxLevel = 1e30f;

const char* const kNewConnection = "new connection";
const char* const kDisconnected = "disconnected";

// Linear amplitude of a gain in decibels (0 for minus infinity).
float GainOfDb(float db) {
    if (!(db > -200.0f)) {
        return 0.0f;
    }
    return std::pow(10.0f, db / 20.0f);
}

// The two stereo gains of an equal-power pan at `pan` (-1 left .. 1 right).
void PanGains(float pan, float& left, float& right) {
    pan = pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
    const float theta = (pan + 1.0f) * (kPi / 4.0f);
    left = std::cos(theta);
    right = std::sin(theta);
}

// Speakers of the 5.1 output by channel (front left, front right, centre,
// low frequencies, back left, back right) and their angles clockwise from
// straight ahead; the low-frequency channel takes no positioned sound.
struct SPEAKER {
    uint32_t channel;
    float angle;
};
const SPEAKER kSurround[5] = {{2, 0.0f}, {1, 30.0f}, {5, 110.0f}, {4, 250.0f}, {0, 330.0f}};

// Samples a node hands over in place lie in the byte buffers the file was
// read into: they are read through a type that may alias any other.
typedef int16_t __attribute__((__may_alias__)) PCM16ALIAS;

}  // namespace

// Reports a failed status as a fatal assertion naming the expression.
void SoundCheckStatus(int32_t err, const char* expr, const char* file, int line) {
    if (err == AUDIO_NOERR) {
        return;
    }
    QErrValueCheckFailed(file, line, expr, "err", err);
}

// ---------------------------------------------------------------------------
// Mixer
// ---------------------------------------------------------------------------

// Creates the mixer of the given kind (3D or stereo).
int32_t Mixer::Initialize(uint32_t mixerType) {
    if (m_mixerNode != 0) {
        SOUND_CHECK(AUDIO_ERR_INVALID_MIXER);
    }
    if (mixerType != AUDIO_MIXER_3D && mixerType != AUDIO_MIXER_STEREO) {
        SOUND_CHECK(AUDIO_ERR_INVALID_MIXER);
    }
    m_mixerType = mixerType;
    m_mixerNode = -1;
    for (uint32_t i = 0; i < MIXER_INPUTS; ++i) {
        m_inputs[i] = 0;
        m_params[i].node.store(nullptr);
        m_states[i].store(nullptr);
        m_labels[i][0] = '\0';
        m_gains[i].valid = false;
    }
    return AUDIO_NOERR;
}

int32_t Mixer::FindInput(long sourceNode) const {
    if (sourceNode == 0) {
        return -1;
    }
    for (uint32_t i = 0; i < MIXER_INPUTS; ++i) {
        if (m_inputs[i] == sourceNode) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Connects a node to the lowest free input; AUDIO_ERR_NO_FREE_INPUT when all are taken.
int32_t Mixer::Connect(long sourceNode, uint32_t /*sourceBus*/) {
    if (m_mixerNode == 0) {
        SOUND_CHECK(AUDIO_ERR_INVALID_MIXER);
    }
    AudioNode* node = GlobalAUGraph::NodeOf(sourceNode);
    if (node == nullptr) {
        return AUDIO_ERR_NODE_NOT_FOUND;
    }
    for (uint32_t i = 0; i < MIXER_INPUTS; ++i) {
        if (m_inputs[i] == 0) {
            m_inputs[i] = sourceNode;
            INPUT& in = m_params[i];
            in.gainDb.store(0.0f);
            in.azimuth.store(0.0f);
            in.elevation.store(0.0f);
            in.distance.store(0.25f);
            in.node.store(node);
            std::snprintf(m_labels[i], sizeof m_labels[i], "%s", kNewConnection);
            m_states[i].store("????");
            return AUDIO_NOERR;
        }
    }
    return AUDIO_ERR_NO_FREE_INPUT;
}

// Frees a node's input; the render thread may finish its current pass with
// it, which the caller's UpdateStable waits out.
int32_t Mixer::Disconnect(long sourceNode) {
    const int32_t i = FindInput(sourceNode);
    if (i < 0) {
        return AUDIO_ERR_NODE_NOT_FOUND;
    }
    m_params[i].node.store(nullptr);
    m_inputs[i] = 0;
    std::snprintf(m_labels[i], sizeof m_labels[i], "%s", kDisconnected);
    m_states[i].store("----");
    return AUDIO_NOERR;
}

void Mixer::LabelNode(long sourceNode, const char* label, const char* state) {
    const int32_t i = FindInput(sourceNode);
    if (i < 0) {
        return;
    }
    std::snprintf(m_labels[i], sizeof m_labels[i], "%s", label != nullptr ? label : "");
    m_states[i].store(state);
}

void Mixer::SetNodeState(long sourceNode, const char* state) {
    const int32_t i = FindInput(sourceNode);
    if (i >= 0) {
        m_states[i].store(state);
    }
}

// Volume 0..1 as a gain of 10 x log2(volume) decibels (3D mixer) or linear (stereo mixer).
// The volume is a product of factors that may each lie past 1: one that
// overflows (or is not a number) mixes as silence, never as infinite samples.
int32_t Mixer::SetMixVolume(long sourceNode, float volume) {
    const int32_t i = FindInput(sourceNode);
    if (i < 0) {
        return AUDIO_ERR_NODE_NOT_FOUND;
    }
    if (!std::isfinite(volume)) {
        volume = 0.0f;
    }
    if (m_mixerType == AUDIO_MIXER_3D) {
        m_params[i].gainDb.store(14.42695f * std::log(volume));
    } else if (m_mixerType == AUDIO_MIXER_STEREO) {
        m_params[i].gainDb.store(volume);
    } else {
        return AUDIO_ERR_INVALID_MIXER;
    }
    return AUDIO_NOERR;
}

int32_t Mixer::Set3DDistance(long sourceNode, float metres) {
    const int32_t i = FindInput(sourceNode);
    if (i < 0) {
        return AUDIO_ERR_NODE_NOT_FOUND;
    }
    if (m_mixerType != AUDIO_MIXER_3D) {
        return AUDIO_ERR_INVALID_MIXER;
    }
    m_params[i].distance.store(metres * 0.25f);
    return AUDIO_NOERR;
}

int32_t Mixer::Set3DAzimuth(long sourceNode, float degrees) {
    const int32_t i = FindInput(sourceNode);
    if (i < 0) {
        return AUDIO_ERR_NODE_NOT_FOUND;
    }
    if (m_mixerType != AUDIO_MIXER_3D) {
        return AUDIO_ERR_INVALID_MIXER;
    }
    m_params[i].azimuth.store(degrees);
    return AUDIO_NOERR;
}

int32_t Mixer::Set3DElevation(long sourceNode, float degrees) {
    const int32_t i = FindInput(sourceNode);
    if (i < 0) {
        return AUDIO_ERR_NODE_NOT_FOUND;
    }
    if (m_mixerType != AUDIO_MIXER_3D) {
        return AUDIO_ERR_INVALID_MIXER;
    }
    m_params[i].elevation.store(degrees);
    return AUDIO_NOERR;
}

void Mixer::SetSpatialization(uint32_t algorithm) { m_spatialization.store(algorithm); }

float Mixer::Parameter(uint32_t input, uint32_t parameter) const {
    if (input >= MIXER_INPUTS) {
        return 0.0f;
    }
    const INPUT& in = m_params[input];
    switch (parameter) {
        case 0: return in.azimuth.load();
        case 1: return in.elevation.load();
        case 2: return in.distance.load();
        case 3: return in.gainDb.load();
        default: return 0.0f;
    }
}

// Level 0 prints nothing; any other level prints the table of the 64 inputs.
void Mixer::Dump(int level) {
    if (level == 0) {
        return;
    }
    std::printf("\n\n");
    for (uint32_t i = 0; i < MIXER_INPUTS; ++i) {
        if (m_inputs[i] == 0) {
            std::printf("Channel %2d: -\n", static_cast<int>(i));
        } else {
            const char* state = m_states[i].load();
            std::printf("Channel %2d: %s %s\n", static_cast<int>(i), state != nullptr ? state : "", m_labels[i]);
        }
    }
    std::fflush(stdout);
}

// Disconnects every input and forgets the mixer node.
int32_t Mixer::Destroy() {
    if (m_mixerNode == 0) {
        return AUDIO_NOERR;
    }
    for (uint32_t i = 0; i < MIXER_INPUTS; ++i) {
        if (m_inputs[i] != 0) {
            SOUND_CHECK(Disconnect(m_inputs[i]));
        }
    }
    m_mixerNode = 0;
    m_mixerType = 0;
    return AUDIO_NOERR;
}

// The gain of each source channel in each output channel, from the
// parameters stored in g.
void Mixer::ComputeGains(GAINS& g) const {
    const uint32_t srcChannels = g.srcChannels;
    float level;
    const bool positioned = m_mixerType == AUDIO_MIXER_3D;
    const float az = positioned ? g.azimuth : 0.0f;
    const float el = positioned ? g.elevation : 0.0f;
    if (positioned) {
        const float d = g.distance;
        level = GainOfDb(g.gainDb) * (d > 1.0f ? 1.0f / d : 1.0f);
    } else {
        level = g.gainDb;
    }
    // Volumes past 1 are let through, but a level whose decibels overflowed
    // (or that is not a number) mixes as silence, and a finite one no louder
    // than the bound: no sample the mixer writes is ever infinite or NaN.
    if (!std::isfinite(level)) {
        level = 0.0f;
    } else if (std::fabs(level) > kMaxLevel) {
        level = std::copysign(kMaxLevel, level);
    }
    float(&gain)[2][AUDIO_MAX_CHANNELS] = g.gain;
    for (float(&row)[AUDIO_MAX_CHANNELS] : gain) {
        for (float& v : row) {
            v = 0.0f;
        }
    }
    if (g.channels == AUDIO_MAX_CHANNELS && g.algorithm == 3) {
        float a = std::fmod(az, 360.0f);
        a = a < 0.0f ? a + 360.0f : a;
        for (uint32_t s = 0; s < 5; ++s) {
            const SPEAKER& from = kSurround[s];
            const SPEAKER& to = kSurround[(s + 1) % 5];
            const float span = std::fmod(to.angle - from.angle + 360.0f, 360.0f);
            const float into = std::fmod(a - from.angle + 360.0f, 360.0f);
            if (into <= span) {
                const float t = (into / span) * (kPi / 2.0f);
                for (uint32_t c = 0; c < srcChannels; ++c) {
                    const float share = level / static_cast<float>(srcChannels);
                    gain[c][from.channel] = share * std::cos(t);
                    gain[c][to.channel] = share * std::sin(t);
                }
                break;
            }
        }
    } else if (m_mixerType == AUDIO_MIXER_3D) {
        float left;
        float right;
        PanGains(std::sin(az * (kPi / 180.0f)) * std::cos(el * (kPi / 180.0f)), left, right);
        if (srcChannels == 1) {
            gain[0][0] = level * left;
            gain[0][1] = level * right;
        } else {
            gain[0][0] = level * std::fmin(1.0f, 1.41421356f * left);
            gain[1][1] = level * std::fmin(1.0f, 1.41421356f * right);
        }
    } else {
        gain[0][0] = level;
        gain[0][1] = level;
        if (srcChannels == 2) {
            gain[0][1] = 0.0f;
            gain[1][1] = level;
        }
    }
}

// Adds each connected input, scaled by its gain and distance and placed by
// the speaker mode's panning, into out.
void Mixer::Render(float* out, uint32_t frames, uint32_t channels) {
    const uint32_t algorithm = m_spatialization.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < MIXER_INPUTS; ++i) {
        INPUT& in = m_params[i];
        AudioNode* node = in.node.load(std::memory_order_acquire);
        if (node == nullptr) {
            continue;
        }
        const uint32_t srcChannels = node->Channels() == 2 ? 2u : 1u;
        GAINS& g = m_gains[i];
        const float gainDb = in.gainDb.load(std::memory_order_relaxed);
        const float azimuth = in.azimuth.load(std::memory_order_relaxed);
        const float elevation = in.elevation.load(std::memory_order_relaxed);
        const float distance = in.distance.load(std::memory_order_relaxed);
        // A parameter that is not a number never compares equal: its gains
        // are computed anew each pass.
        if (!g.valid || g.srcChannels != srcChannels || g.channels != channels || g.algorithm != algorithm ||
            !(g.gainDb == gainDb) || !(g.azimuth == azimuth) || !(g.elevation == elevation) ||
            !(g.distance == distance)) {
            g.srcChannels = srcChannels;
            g.channels = channels;
            g.algorithm = algorithm;
            g.gainDb = gainDb;
            g.azimuth = azimuth;
            g.elevation = elevation;
            g.distance = distance;
            ComputeGains(g);
            g.valid = true;
        }
        const float(&gain)[2][AUDIO_MAX_CHANNELS] = g.gain;
        for (uint32_t done = 0; done < frames;) {
            const uint32_t n = frames - done < AUDIO_RENDER_BLOCK ? frames - done : AUDIO_RENDER_BLOCK;
            const int16_t* pcm = nullptr;
            const int direct = channels == 2 ? node->RenderPcm16(n, &pcm) : -1;
            if (direct >= 0) {
                // 16-bit samples converted while they are added.
                if (direct > 0) {
                    float* __restrict dst = out + static_cast<size_t>(done) * channels;
                    const PCM16ALIAS* __restrict src = reinterpret_cast<const PCM16ALIAS*>(pcm);
                    const float k = 1.0f / 32768.0f;
                    if (srcChannels == 1) {
                        const float gl = gain[0][0] * k;
                        const float gr = gain[0][1] * k;
                        for (uint32_t f = 0; f < n; ++f) {
                            const float s = static_cast<float>(src[f]);
                            dst[2 * f] += s * gl;
                            dst[2 * f + 1] += s * gr;
                        }
                    } else {
                        const float ll = gain[0][0] * k;
                        const float rl = gain[1][0] * k;
                        const float lr = gain[0][1] * k;
                        const float rr = gain[1][1] * k;
                        for (uint32_t f = 0; f < n; ++f) {
                            const float l = static_cast<float>(src[2 * f]);
                            const float r = static_cast<float>(src[2 * f + 1]);
                            dst[2 * f] += l * ll + r * rl;
                            dst[2 * f + 1] += r * rr + l * lr;
                        }
                    }
                    node->ReleasePcm16();
                }
            } else if (node->Render(m_scratch, n)) {
                // Restricted views, so the sums run in vector registers.
                float* __restrict dst = out + static_cast<size_t>(done) * channels;
                const float* __restrict src = m_scratch;
                if (srcChannels == 1 && channels == 2) {
                    const float gl = gain[0][0];
                    const float gr = gain[0][1];
                    for (uint32_t f = 0; f < n; ++f) {
                        const float s = src[f];
                        dst[2 * f] += s * gl;
                        dst[2 * f + 1] += s * gr;
                    }
                } else if (srcChannels == 2 && channels == 2) {
                    const float ll = gain[0][0];
                    const float rl = gain[1][0];
                    const float lr = gain[0][1];
                    const float rr = gain[1][1];
                    for (uint32_t f = 0; f < n; ++f) {
                        dst[2 * f] += src[2 * f] * ll + src[2 * f + 1] * rl;
                        dst[2 * f + 1] += src[2 * f + 1] * rr + src[2 * f] * lr;
                    }
                } else {
                    for (uint32_t f = 0; f < n; ++f) {
                        for (uint32_t c = 0; c < srcChannels; ++c) {
                            const float s = m_scratch[f * srcChannels + c];
                            for (uint32_t o = 0; o < channels && o < AUDIO_MAX_CHANNELS; ++o) {
                                dst[f * channels + o] += s * gain[c][o];
                            }
                        }
                    }
                }
            }
            done += n;
        }
    }
}

// ---------------------------------------------------------------------------
// GlobalAUGraph
// ---------------------------------------------------------------------------

// Builds the mixer, opens the output and applies the stored speaker mode.
int32_t GlobalAUGraph::Initialize() {
    GlobalAUGraph& g = s_globalAU;
    if (g.m_exists) {
        return AUDIO_NOERR;
    }
    SOUND_CHECK(g.m_mixer.Initialize(AUDIO_MIXER_3D));
    g.m_exists = true;
    return SetSpeakerMode(g.m_speakerMode);
}

// Stores the mode; with the graph built, reopens the output with the mode's
// channels (two, or 5.1 for surround, falling back to two).
int32_t GlobalAUGraph::SetSpeakerMode(int mode) {
    GlobalAUGraph& g = s_globalAU;
    g.m_speakerMode = mode;
    if (!g.m_exists) {
        return AUDIO_NOERR;
    }
    return Configure();
}

int32_t GlobalAUGraph::Configure() {
    GlobalAUGraph& g = s_globalAU;
    if (g.m_deviceOpen) {
        PlatformAudioClose();
        g.m_deviceOpen = false;
    }
    for (;;) {
        const uint32_t wanted = g.m_speakerMode == 2 ? AUDIO_MAX_CHANNELS : 2u;
        uint32_t got = wanted;
        if (g.m_useDevice) {
            PLATFORMAUDIOFORMAT format = {};
            if (!PlatformAudioOpen(AUDIO_GRAPH_RATE, wanted, 1024, DeviceRender, nullptr, &format)) {
                std::printf("[Vaelmoor] Unable to set the speaker mode (output unit: stream input format). (%d)\n",
                            AUDIO_ERR_INVALID_MIXER);
                std::fflush(stdout);
                g.m_speakerMode = 0;
                g.m_channels = 2;
                return AUDIO_ERR_INVALID_MIXER;
            }
            got = format.channels;
            g.m_bufferFrames = format.bufferFrames;
            if (got != wanted) {
                PlatformAudioClose();
            }
        }
        if (got == wanted) {
            g.m_channels = wanted;
            g.m_deviceOpen = g.m_useDevice;
            break;
        }
        if (g.m_speakerMode == 2) {
            std::printf("[Vaelmoor] Surround sound is not supported on this hardware. Using stereo instead.\n");
            std::fflush(stdout);
            g.m_speakerMode = 0;
            continue;
        }
        std::printf("[Vaelmoor] Unable to set the speaker mode (output unit: stream input format). (%d)\n",
                    AUDIO_ERR_INVALID_MIXER);
        std::fflush(stdout);
        g.m_speakerMode = 0;
        return AUDIO_ERR_INVALID_MIXER;
    }
    static const uint32_t kAlgorithm[3] = {0, 2, 3};
    const int m = g.m_speakerMode;
    g.m_mixer.SetSpatialization(kAlgorithm[m >= 0 && m <= 2 ? m : 0]);
    return AUDIO_NOERR;
}

// Closes the output and tears the mixer down.
int32_t GlobalAUGraph::Destroy() {
    GlobalAUGraph& g = s_globalAU;
    if (!g.m_exists) {
        return AUDIO_NOERR;
    }
    if (g.m_deviceOpen) {
        PlatformAudioClose();
        g.m_deviceOpen = false;
    }
    SOUND_CHECK(g.m_mixer.Destroy());
    g.m_exists = false;
    return AUDIO_NOERR;
}

long GlobalAUGraph::AddNode(AudioNode* node) {
    GlobalAUGraph& g = s_globalAU;
    std::lock_guard<std::mutex> lock(g.m_nodeLock);
    const long id = g.m_nextNode++;
    g.m_nodes[id] = node;
    return id;
}

int32_t GlobalAUGraph::RemoveNode(long node) {
    GlobalAUGraph& g = s_globalAU;
    std::lock_guard<std::mutex> lock(g.m_nodeLock);
    return g.m_nodes.erase(node) != 0 ? AUDIO_NOERR : AUDIO_ERR_NODE_NOT_FOUND;
}

AudioNode* GlobalAUGraph::NodeOf(long node) {
    GlobalAUGraph& g = s_globalAU;
    std::lock_guard<std::mutex> lock(g.m_nodeLock);
    auto it = g.m_nodes.find(node);
    return it != g.m_nodes.end() ? it->second : nullptr;
}

// Sleeps in steps of 500 microseconds while the pass that was running at
// the call is still running.
int32_t GlobalAUGraph::UpdateStable() {
    GlobalAUGraph& g = s_globalAU;
    const uint32_t seq = g.m_renderSeq.load(std::memory_order_acquire);
    if ((seq & 1u) == 0) {
        return AUDIO_NOERR;
    }
    while (g.m_renderSeq.load(std::memory_order_acquire) == seq) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return AUDIO_NOERR;
}

void GlobalAUGraph::Render(float* out, uint32_t frames) {
    GlobalAUGraph& g = s_globalAU;
    const uint32_t channels = g.m_channels;
    std::memset(out, 0, static_cast<size_t>(frames) * channels * sizeof(float));
    g.m_renderSeq.fetch_add(1, std::memory_order_acq_rel);
    g.m_passTime.store(OsGetAsyncTimeMsPrecise(), std::memory_order_relaxed);
    if (g.m_exists) {
        g.m_mixer.Render(out, frames, channels);
    }
    g.m_renderSeq.fetch_add(1, std::memory_order_acq_rel);
}

void GlobalAUGraph::DeviceRender(void* /*user*/, float* out, uint32_t frames, uint32_t channels) {
    if (channels != s_globalAU.m_channels) {
        std::memset(out, 0, static_cast<size_t>(frames) * channels * sizeof(float));
        return;
    }
    Render(out, frames);
}
