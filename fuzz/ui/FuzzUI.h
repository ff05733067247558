// What the interface fuzz targets share: an empty install folder of the
// process's own for the file layer (freed at exit), a window of 1024 x 768
// without a device, an event clock that only the scheduler's waits move,
// one event session per input whose start builds the interface (script
// host, method tables, frame kinds, UI root) and tears it down again. Each
// target also switches off ASan's array cookies (FUZZUI_ASAN_OPTIONS): the
// scheduler's arrays of locks carry one that the base library's delete[]
// fills as part of the block.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/Archive.h"
#include "events/Events.h"
#include "fuzz/FuzzFolder.h"
#include "ui/FrameScript.h"

#define FUZZUI_ASAN_OPTIONS()                                   \
    extern "C" const char* __asan_default_options() {           \
        return "poison_array_cookie=0";                         \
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
    static const OSINPUTSOURCE source = {
        [](uint32_t, void*) { return false; }, nullptr, nullptr,
        [](int* w, int* h, void*) { *w = 1024; *h = 768; }, nullptr, nullptr};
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

// One event engine for one input: its context starts with `start`, which
// must run (a start that never ran is a finding).
inline void RunSession(int (*start)(const void*, void*), const bool& ran) {
    EventInitialize(1, 0);
    EventCreateContextEx(1, start, nullptr, 10, 0);
    EventDoMessageLoop();
    EventDestroy();
    if (!ran) {
        __builtin_trap();
    }
}

}  // namespace fuzzui
