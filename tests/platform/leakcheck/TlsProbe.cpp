// Loads the probe library and starts threads until one of them has its
// thread-local block of that library 16 bytes into a page; that thread keeps
// the only pointer to a heap block in it and stays alive while the leak
// check runs at exit. With mode "leak" the program also loses one block, which
// the leak check must report.
//
// Usage: tls_probe MODULE hold|leak
// Exit: 0 when done (the leak check may change it), 2 on bad use, 3 when no
// block landed 16 bytes into a page.

#include <dlfcn.h>
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SanitizerOptions.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return testsupport::kSanitizerOptions; }
#endif

namespace {

using SlotAddressFn = void* (*)();
using FillSlotFn = void (*)(size_t);

constexpr int kAttempts = 4096;
constexpr int kMaxFillers = 256;
constexpr uintptr_t kPage = 4096;
constexpr uintptr_t kOffset = 16;

struct Probe {
    SlotAddressFn slotAddress = nullptr;
    FillSlotFn fillSlot = nullptr;
    int attempt = 0;
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    int verdict = 0;  // 0 pending, 1 missed (the thread ends), 2 landed (it stays)
};

void Report(Probe* probe, int verdict) {
    pthread_mutex_lock(&probe->mutex);
    probe->verdict = verdict;
    pthread_cond_broadcast(&probe->cond);
    pthread_mutex_unlock(&probe->mutex);
}

// Overwrites the stack below the caller, so that the heap block's address is
// left only in the thread-local word.
__attribute__((noinline)) void ScrubStack() {
    volatile char bytes[8192];
    memset(const_cast<char*>(bytes), 0, sizeof bytes);
}

void* ProbeThread(void* arg) {
    Probe* probe = static_cast<Probe*>(arg);
    // Blocks of the same size as the thread-local one, a different count for
    // each thread, move the loader's block along the allocator's slots.
    void* fillers[kMaxFillers];
    int count = probe->attempt % kMaxFillers;
    for (int i = 0; i < count; ++i) {
        fillers[i] = std::malloc(sizeof(void*));
    }
    uintptr_t block = reinterpret_cast<uintptr_t>(probe->slotAddress());
    for (int i = 0; i < count; ++i) {
        std::free(fillers[i]);
    }
    if (block % kPage != kOffset) {
        Report(probe, 1);
        return nullptr;
    }
    probe->fillSlot(48);
    ScrubStack();
    Report(probe, 2);
    for (;;) {
        pthread_mutex_lock(&probe->mutex);
        pthread_cond_wait(&probe->cond, &probe->mutex);
        pthread_mutex_unlock(&probe->mutex);
    }
}

void* volatile g_lost = nullptr;

__attribute__((noinline)) void LoseOneBlock() {
    g_lost = std::malloc(80);
    g_lost = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[2], "hold") != 0 && std::strcmp(argv[2], "leak") != 0)) {
        std::fprintf(stderr, "usage: tls_probe MODULE hold|leak\n");
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "tls_probe: %s\n", dlerror());
        return 2;
    }
    static Probe probe;
    probe.slotAddress = reinterpret_cast<SlotAddressFn>(dlsym(module, "TlsProbeSlotAddress"));
    probe.fillSlot = reinterpret_cast<FillSlotFn>(dlsym(module, "TlsProbeFillSlot"));
    if (probe.slotAddress == nullptr || probe.fillSlot == nullptr) {
        std::fprintf(stderr, "tls_probe: the module lacks its functions\n");
        return 2;
    }
    bool landed = false;
    for (probe.attempt = 0; probe.attempt < kAttempts && !landed; ++probe.attempt) {
        probe.verdict = 0;
        pthread_t thread;
        if (pthread_create(&thread, nullptr, ProbeThread, &probe) != 0) {
            std::fprintf(stderr, "tls_probe: cannot start a thread\n");
            return 2;
        }
        pthread_mutex_lock(&probe.mutex);
        while (probe.verdict == 0) {
            pthread_cond_wait(&probe.cond, &probe.mutex);
        }
        landed = probe.verdict == 2;
        pthread_mutex_unlock(&probe.mutex);
        if (!landed) {
            pthread_join(thread, nullptr);
        }
    }
    if (!landed) {
        std::printf("no block 16 bytes into a page in %d threads\n", kAttempts);
        return 3;
    }
    std::printf("block 16 bytes into a page in thread %d\n", probe.attempt);
    std::fflush(stdout);  // a leak report ends the program without flushing
    if (std::strcmp(argv[2], "leak") == 0) {
        LoseOneBlock();
    }
    return 0;
}
