// Streaming a 10 MiB WAV file through the sound cache (chunks of 250 ms
// loaded, handed to the render side and expired within the 2 MiB budget,
// the file opened once as the cache keeps it) against reading the same file
// through the file layer in the same chunk sizes. The cache keeps what it
// read up to its budget, so each chunk lands in memory that is not the last
// chunk's: the reference reads into a ring of chunk buffers as large as the
// budget (reading every chunk into one buffer that never leaves the
// processor's caches is work the cache cannot do and keep its chunks).

#include <sys/stat.h>

#include <string>
#include <vector>

#include "BenchRatio.h"
#include "archive/Archive.h"
#include "sound/Sound.h"
#include "sound/Streaming.h"
#include "tools/wavwrite/WavWriter.h"

namespace {

constexpr uint32_t kChunk = 44100;  // 250 ms of 16-bit stereo at 44.1 kHz

const std::string& File() {
    static std::string name;
    if (name.empty()) {
        const std::string dir = ClientBenchTempFolder("benchstream");
        mkdir((dir + "/Sound").c_str(), 0755);
        QFile::SetBasePath((dir + "/").c_str());
        WAVFORM form;
        form.wave = WAVFORM::NOISE;
        form.channels = 2;
        form.frames = 10u * 1024u * 1024u / 4u;
        WavWriteFile(dir + "/Sound/long.wav", WavFile(form));
        name = "Sound\\long.wav";
        SoundUseOutputDevice(false);
        SoundUseLoaderThread(false);
        Sound::Initialize();
    }
    return name;
}

void StreamOurs(benchmark::State& state) {
    const std::string& name = File();
    uint64_t sum = 0;
    for (auto _ : state) {
        uint32_t size = 0;
        const uint8_t* header = nullptr;
        CacheData* item = g_streamingCache->Acquire(name.c_str(), &size, &header, 1024);
        g_streamingCache->SetCacheParameters(item, 44, size - 44, kChunk);
        const uint32_t chunks = g_streamingCache->GetTotalChunks(item);
        for (uint32_t c = 0; c < chunks; ++c) {
            std::atomic<int32_t>* held = nullptr;
            g_streamingCache->Load(item, c, &held);
            const uint8_t* data = nullptr;
            uint32_t bytes = 0;
            std::atomic<int32_t>* ref = nullptr;
            if (g_streamingCache->Stream(item, c, &data, &bytes, &ref)) {
                sum += data[bytes - 1];
                SoundCheckIn(*ref);
            }
            SoundCheckIn(*held);
        }
        // The cache stays as streaming leaves it, as it does in the client:
        // the next pass over the file finds its chunks long expired.
        g_streamingCache->Release(item);
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 10 * 1024 * 1024);
}

void StreamReference(benchmark::State& state) {
    const std::string& name = File();
    const size_t kept = (StreamingCache::kLimit + kChunk - 1) / kChunk;
    std::vector<std::vector<uint8_t>> ring(kept, std::vector<uint8_t>(kChunk));
    size_t next = 0;
    uint64_t sum = 0;
    for (auto _ : state) {
        QFile* file = nullptr;
        QFile::Open(name.c_str(), &file);
        uint32_t header = 0;
        std::vector<uint8_t> head(1024);
        QFile::Read(file, head.data(), 1024, &header, nullptr, nullptr);
        QFile::SetFilePointer(file, 44, nullptr, 0);
        for (;;) {
            uint32_t got = 0;
            std::vector<uint8_t>& buffer = ring[next];
            next = (next + 1) % ring.size();
            QFile::Read(file, buffer.data(), kChunk, &got, nullptr, nullptr);
            if (got == 0) {
                break;
            }
            sum += buffer[got - 1];
        }
        QFile::Close(file);
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 10 * 1024 * 1024);
}

CLIENT_BENCH_PAIR_MEDIAN("sound/stream_10mib", 1.3, 5, StreamOurs, StreamReference);

}  // namespace
