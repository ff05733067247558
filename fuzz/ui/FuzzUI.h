// What the interface fuzz targets share: an empty install folder of the
// process's own for the file layer (freed at exit), a window of 1024 x 768
// without a device, an event clock that only the scheduler's waits move,
// one event session per input whose start builds the interface (script
// host, method tables, frame kinds, UI root) and tears it down again, and
// the entry points (FUZZUI_TARGET). Each target also switches off ASan's
// array cookies: the scheduler's arrays of locks carry one that the base
// library's delete[] fills as part of the block.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/Archive.h"
#include "events/Events.h"
#include "fuzz/FuzzFolder.h"
#include "ui/FrameScript.h"

// The entry points of a target whose sessions start with `start`, for
// inputs up to `limit` bytes.
#define FUZZUI_TARGET(start, limit)                                                     \
    extern "C" const char* __asan_default_options() { return "poison_array_cookie=0"; } \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                                \
        fuzzui::StartHeadless();                                                        \
        return 0;                                                                       \
    }                                                                                   \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {           \
        if (size <= (limit)) {                                                          \
            fuzzui::RunSession(start, data, size);                                      \
        }                                                                               \
        return 0;                                                                       \
    }

namespace fuzzui {

inline uint32_t& Now() {
    static uint32_t s_now = 0;
    return s_now;
}

inline void StartHeadless() {
    QFile::SetBasePath(FuzzFolder().c_str());
    QFile::RebuildHash();
    std::atexit([] {
        QFile::Destroy();
        rmdir(FuzzFolder().c_str());
    });
    static const OSINPUTSOURCE source = {[](uint32_t, void*) { return false; },
                                         nullptr,
                                         nullptr,
                                         [](int* w, int* h, void*) {
                                             *w = 1024;
                                             *h = 768;
                                         },
                                         nullptr,
                                         nullptr};
    OsInputSetSource(&source);
    EventSetClock([] { return Now(); });
    EventSetWaitHook([](uint32_t ms) { Now() += ms == 0xFFFFFFFFu ? 1 : ms; });
}

// The interface a session's start builds: scripts, method tables, frame
// kinds and a UI root.
inline CSimpleTop* BeginInterface() {
    FrameScript_Initialize();
    RegisterSimpleFrameScriptMethods();
    FrameXML_RegisterDefault();
    return new CSimpleTop();
}

// Tears it down and ends the session's message loop.
inline void EndInterface(CSimpleTop* top) {
    FrameXML_FreeHashNodes();
    delete top;
    FrameXML_ClearFactories();
    UnregisterSimpleFrameScriptMethods();
    FrameScript_Destroy();
    OsInputPostEvent(OS_INPUT_CLOSE, 0, 0, 0, 0);
}

// The input of the session under way.
struct INPUT {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool ran = false;
};

inline INPUT& Input() {
    static INPUT s_input;
    return s_input;
}

// One event engine for one input: its context starts with `start`, which
// must run (a start that never ran is a finding).
inline void RunSession(int (*start)(const void*, void*), const uint8_t* data, size_t size) {
    Input() = INPUT{data, size, false};
    EventInitialize(1, 0);
    EventCreateContextEx(1, start, nullptr, 10, 0);
    EventDoMessageLoop();
    EventDestroy();
    if (!Input().ran) {
        __builtin_trap();
    }
}

}  // namespace fuzzui
