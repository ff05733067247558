// Fuzzes the WAV reader and player: the input is a sound file, parsed from
// its first bytes as the player does, then played through the engine (the
// loader pass opens and checks it, the mixer renders it with a pitch) with
// the file layer reading it from a folder of its own.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/Archive.h"
#include "sound/Players.h"
#include "sound/Sound.h"

namespace {

std::string s_dir;

void PlayOnce(const uint8_t* data, size_t size);

void Init() {
    char templ[] = "/tmp/fuzzwavXXXXXX";
    const char* dir = mkdtemp(templ);
    if (dir == nullptr) {
        std::abort();
    }
    s_dir = dir;
    mkdir((s_dir + "/Sound").c_str(), 0755);
    QFile::SetBasePath((s_dir + "/").c_str());
    // The player's refusals go to standard output: keep the run quiet.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::abort();
    }
    SoundUseOutputDevice(false);
    SoundUseLoaderThread(false);
    Sound::Initialize();
}

// The whole road, from the file on disk.
void PlayOnce(const uint8_t* data, size_t size) {
    FILE* f = std::fopen((s_dir + "/Sound/f.wav").c_str(), "wb");
    if (f == nullptr) {
        std::abort();
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    Sound* sound = Sound::Play2DLooped(SOUNDCATEGORY_0, "Sound\\f.wav", 0, 2, true);
    if (sound != nullptr) {
        sound->SetFrequency(size > 0 ? 8000 + data[0] * 300 : 22050);
        sound->SetPaused(false);
        SoundRunLoaderPass();
        float out[2048 * 2];
        SoundRenderOutput(out, 2048);
        SoundRunLoaderPass();
        SoundRenderOutput(out, 2048);
        Sound::KillSound(sound);
    }
    SoundRunLoaderPass();
    g_streamingCache->Purge();
    // The file layer's folder table goes with each input.
    QFile::Destroy();
    QFile::SetBasePath((s_dir + "/").c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    // The parser alone, over the header bytes the cache would read.
    const uint32_t header = static_cast<uint32_t>(size < 1024 ? size : 1024);
    uint32_t offset = 0;
    uint32_t dataSize = 0;
    tWAVEFORMATEX format;
    if (WAV::sfx_find_data(data, header, static_cast<uint32_t>(size), &offset, &dataSize, &format)) {
        if (offset > size || dataSize > size - offset) {
            std::abort();
        }
    }
    PlayOnce(data, size);
    return 0;
}
