// Mixing 64 voices for one buffer of 512 frames: the whole engine (64 WAV
// sounds streamed from the cache, converted and placed by the 3D mixer)
// against a plain loop that converts and adds the same samples with the
// same gains. Beside the ratio, the share of one core that a buffer takes
// of its own period (512 frames at 44,100 Hz).

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "archive/Archive.h"
#include "sound/Sound.h"
#include "tools/wavwrite/WavWriter.h"

namespace {

// Builds one shared scene of looping noise voices set around a listener, then times two ways of
// mixing it. Whichever benchmark calls TheScene first pays for the setup; later calls return the
// same object, so both sides write into the same output buffer. Samples and gains are stored under
// the voice's index, which lets the plain loop pair them. MixOurs leaves its elapsed time and
// buffer count in file-level variables, and MixReference turns them into the note.
constexpr uint32_t kVoices = 64;
constexpr uint32_t kFrames = 512;

struct Scene {
    std::vector<std::vector<int16_t>> sources;
    std::vector<float> left;
    std::vector<float> right;
    // Interleaved left and right, so it holds two floats for each frame.
    std::vector<float> out;
    bool ready = false;
};

Scene& TheScene() {
    static Scene scene;
    if (scene.ready) {
        return scene;
    }
    const std::string dir = ClientBenchTempFolder("benchmix");
    mkdir((dir + "/Sound").c_str(), 0755);
    QFile::SetBasePath((dir + "/").c_str());
    SoundUseOutputDevice(false);
    // With no loader thread, this code has to call SoundRunLoaderPass itself: before the first
    // render, then at intervals in MixOurs.
    SoundUseLoaderThread(false);
    Sound::Initialize();
    Sound::SetListenerAttributes(NVeltrax::C3Vector(), nullptr, NVeltrax::C3Vector(1.0f, 0.0f, 0.0f),
                                 NVeltrax::C3Vector(0.0f, 0.0f, 1.0f));
    for (uint32_t v = 0; v < kVoices; ++v) {
        WAVFORM form;
        form.wave = WAVFORM::NOISE;
        form.seed = v + 1;
        form.frames = 10 * 44100;
        const std::vector<uint8_t> samples = WavSamples(form);
        const std::string name = "Sound\\voice" + std::to_string(v) + ".wav";
        WavWriteFile(dir + "/Sound/voice" + std::to_string(v) + ".wav", WavFileOf(form, samples));
        std::vector<int16_t> pcm(form.frames);
        for (uint32_t i = 0; i < form.frames; ++i) {
            // WAV samples are little-endian: bytes 0x34, 0x12 become 0x1234, and the cast restores
            // the sign.
            pcm[i] = static_cast<int16_t>(samples[2 * i] | (samples[2 * i + 1] << 8));
        }
        scene.sources.push_back(std::move(pcm));
        Sound* sound = Sound::Play3DLooped(SOUNDCATEGORY_0, name.c_str(), 0, 0, true);
        sound->SetVolume(0.5f + 0.007f * static_cast<float>(v));
        const float angle = 0.3f * static_cast<float>(v);
        sound->SetPosition(NVeltrax::C3Vector(6.0f * std::cos(angle), 6.0f * std::sin(angle), 1.0f));
        sound->SetPaused(false);
    }
    SoundRunLoaderPass();
    scene.out.resize(kFrames * 2);
    SoundRenderOutput(scene.out.data(), kFrames);
    // The same gains for the plain loop, from the mixer's rule.
    for (uint32_t v = 0; v < kVoices; ++v) {
        // Volume and angle must match the values given to the Sound above, or the two sides would
        // mix at different gains.
        const float volume = 0.5f + 0.007f * static_cast<float>(v);
        const float angle = 0.3f * static_cast<float>(v);
        // Halving the volume costs 10 dB, and the root of 37 is the distance to (6 cos, 6 sin, 1).
        // Voice 0: volume 0.5 gives 0.316, divided by 1.39 is a level of 0.227.
        const float level = std::pow(10.0f, 10.0f * std::log2(volume) / 20.0f) / (0.9144f * std::sqrt(37.0f) * 0.25f);
        const float pan =
            std::sin(-angle) * std::cos((90.0f - std::acos(1.0f / std::sqrt(37.0f)) * 57.29578f) / 57.29578f);
        // Maps pan from -1..1 to an angle of 0..pi/2, so the squares of both gains add up to the
        // level squared. Voice 0 has pan 0 and gets 0.161 on each side.
        const float theta = (pan + 1.0f) * 0.78539816f;
        scene.left.push_back(level * std::cos(theta));
        scene.right.push_back(level * std::sin(theta));
    }
    scene.ready = true;
    return scene;
}

double s_oursSeconds = 0.0;
uint64_t s_oursBuffers = 0;

void MixOurs(benchmark::State& state) {
    Scene& scene = TheScene();
    uint32_t buffers = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        SoundRenderOutput(scene.out.data(), kFrames);
        benchmark::DoNotOptimize(scene.out.data());
        // The loader reads ahead once a second of audio has gone by.
        if (++buffers % 80 == 0) {
            state.PauseTiming();
            SoundRunLoaderPass();
            state.ResumeTiming();
        }
    }
    s_oursSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s_oursBuffers = state.iterations();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFrames * kVoices));
}

void MixReference(benchmark::State& state) {
    Scene& scene = TheScene();
    size_t position = 0;
    for (auto _ : state) {
        float* out = scene.out.data();
        // Voices are added into the buffer, so the previous mix must be cleared first.
        for (uint32_t f = 0; f < 2 * kFrames; ++f) {
            out[f] = 0.0f;
        }
        for (uint32_t v = 0; v < kVoices; ++v) {
            const int16_t* src = scene.sources[v].data() + position;
            const float gl = scene.left[v];
            const float gr = scene.right[v];
            for (uint32_t f = 0; f < kFrames; ++f) {
                const float s = static_cast<float>(src[f]) * (1.0f / 32768.0f);
                out[2 * f] += s * gl;
                out[2 * f + 1] += s * gr;
            }
        }
        // The wrap keeps position at or below 440,487 of 441,000 samples, so the next 512 reads
        // stay inside the source.
        position = (position + kFrames) % (scene.sources[0].size() - kFrames);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFrames * kVoices));
    // Stays zero until MixOurs has finished a run, which would make the division below
    // meaningless.
    if (s_oursBuffers != 0) {
        const double perBuffer = s_oursSeconds / static_cast<double>(s_oursBuffers);
        const double period = static_cast<double>(kFrames) / 44100.0;
        char text[160];
        std::snprintf(text, sizeof text,
                      "one buffer of 512 frames takes %.1f us of its %.0f us period: %.2f%% of one core",
                      perBuffer * 1e6, period * 1e6, 100.0 * perBuffer / period);
        static bool s_noted = false;
        // The library may call this function repeatedly with growing iteration counts; short runs
        // are passed over and the note is written once.
        if (!s_noted && state.iterations() > 1000) {
            s_noted = true;
            ClientBenchNote("sound/mix_64_voices", text);
        }
    }
}

CLIENT_BENCH_PAIR_MEDIAN("sound/mix_64_voices", 1.5, 5, MixOurs, MixReference);

}  // namespace
