#include <samplerate.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/Platform.h"
#include "sound/AudioGraph.h"
#include "sound/Sound.h"

namespace {

// A movie's soundtrack on a 2D mixer input: the movie playback pushes
// decoded frames, the render thread takes them from a ring of two seconds.
class MovieAudioNode : public AudioNode {
public:
    static constexpr uint32_t kRingFrames = 2 * AUDIO_GRAPH_RATE;

    MovieAudioNode() : m_ring(kRingFrames) {}
    uint32_t Channels() const override { return 2; }

    bool Render(float* out, uint32_t frames) override { return m_ring.Read(out, frames) != 0; }

    // Main thread: frames at the graph's rate; what does not fit is dropped.
    void Push(const float* frames, uint32_t count) { m_ring.Write(frames, count); }

private:
    StereoRing m_ring;
};

struct MOVIESOUND {
    MovieAudioNode* node = nullptr;
    long nodeId = 0;
    SRC_STATE* resampler = nullptr;
    uint32_t rate = 0;
    std::vector<float> converted;
};

MOVIESOUND s_movie;

void EndSoundtrack() {
    if (s_movie.node != nullptr) {
        if (GlobalAUGraph::Exists()) {
            GlobalAUGraph::GetMixer().Disconnect(s_movie.nodeId);
        }
        GlobalAUGraph::UpdateStable();
        GlobalAUGraph::RemoveNode(s_movie.nodeId);
        delete s_movie.node;
    }
    if (s_movie.resampler != nullptr) {
        src_delete(s_movie.resampler);
    }
    s_movie = MOVIESOUND();
}

}  // namespace

// The soundtrack of the movie playing: connected to a free mixer input with
// its first frames at the sound volume, resampled to the graph's rate, and
// disconnected when the movie ends.
void SoundMovieAudio(const float* frames, uint32_t count, uint32_t rate) {
    if (count == 0 || frames == nullptr || rate == 0) {
        EndSoundtrack();
        return;
    }
    if (!GlobalAUGraph::Exists()) {
        return;
    }
    if (s_movie.node == nullptr || s_movie.rate != rate) {
        EndSoundtrack();
        s_movie.node = new MovieAudioNode();
        s_movie.nodeId = GlobalAUGraph::AddNode(s_movie.node);
        s_movie.rate = rate;
        if (GlobalAUGraph::GetMixer().Connect(s_movie.nodeId, 0) != AUDIO_NOERR) {
            return;  // no free input: the soundtrack stays silent
        }
        GlobalAUGraph::GetMixer().LabelNode(s_movie.nodeId, "movie", "PLAY");
        if (rate != AUDIO_GRAPH_RATE) {
            int error = 0;
            s_movie.resampler = src_new(SRC_SINC_FASTEST, 2, &error);
        }
    }
    const float volume = Sound::MasterVolume() * Sound::SoundVolume();
    GlobalAUGraph::GetMixer().SetMixVolume(s_movie.nodeId, volume);
    if (s_movie.resampler == nullptr) {
        s_movie.node->Push(frames, count);
        return;
    }
    const double ratio = static_cast<double>(AUDIO_GRAPH_RATE) / static_cast<double>(rate);
    s_movie.converted.resize(static_cast<size_t>(count * ratio + 64) * 2);
    SRC_DATA data = {};
    data.data_in = frames;
    data.input_frames = static_cast<long>(count);
    data.data_out = s_movie.converted.data();
    data.output_frames = static_cast<long>(s_movie.converted.size() / 2);
    data.src_ratio = ratio;
    if (src_process(s_movie.resampler, &data) == 0 && data.output_frames_gen > 0) {
        s_movie.node->Push(s_movie.converted.data(), static_cast<uint32_t>(data.output_frames_gen));
    }
}

void SoundMovieAudioInitialize() { PlatformMovieSetAudioSink(SoundMovieAudio); }

void SoundMovieAudioShutdown() {
    PlatformMovieSetAudioSink(nullptr);
    EndSoundtrack();
}
