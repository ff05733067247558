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

// One pass of ours over the whole file: each chunk loaded, streamed and
// checked in, the cache left as streaming leaves it, as it is in the
// client: the next pass finds the file's chunks long expired.
uint64_t StreamOursPass() {
    const std::string& name = File();
    uint64_t sum = 0;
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
    g_streamingCache->Release(item);
    return sum;
}

// One pass of the reference over the whole file, into the next buffers of
// a ring as large as the cache's budget.
uint64_t StreamReferencePass() {
    const std::string& name = File();
    static const size_t s_kept = (StreamingCache::kLimit + kChunk - 1) / kChunk;
    static std::vector<std::vector<uint8_t>> s_ring(s_kept, std::vector<uint8_t>(kChunk));
    static size_t s_next = 0;
    uint64_t sum = 0;
    QFile* file = nullptr;
    QFile::Open(name.c_str(), &file);
    uint32_t header = 0;
    std::vector<uint8_t> head(1024);
    QFile::Read(file, head.data(), 1024, &header, nullptr, nullptr);
    QFile::SetFilePointer(file, 44, nullptr, 0);
    for (;;) {
        uint32_t got = 0;
        std::vector<uint8_t>& buffer = s_ring[s_next];
        s_next = (s_next + 1) % s_ring.size();
        QFile::Read(file, buffer.data(), kChunk, &got, nullptr, nullptr);
        if (got == 0) {
            break;
        }
        sum += buffer[got - 1];
    }
    QFile::Close(file);
    return sum;
}

// Each step is eight passes of one side over the file (about ten
// milliseconds: one pass was short enough for a single interruption to move
// it by half), the two sides taking turns at every step on the process's CPU
// after one untimed pass of each, which writes the file, reads it into the
// page cache and brings both sides' buffers in alike; the line is the median
// over the steps of ours / reference. When the sides ran as separate runs a
// second apart, the other processes' use of the shared cache differed
// between them and the line crossed its target from one run to the next.
constexpr int kPassesPerStep = 8;

void StreamStep(bool ours) {
    uint64_t sum = 0;
    for (int pass = 0; pass < kPassesPerStep; ++pass) {
        sum += ours ? StreamOursPass() : StreamReferencePass();
    }
    benchmark::DoNotOptimize(sum);
}

CLIENT_BENCH_PAIR_INTERLEAVED(
    "sound/stream_10mib", 1.3, 16, 2, [](int) { StreamStep(true); }, [](int) { StreamStep(false); },
    BenchClock::ProcessCpu);

}  // namespace
