// What the interface fuzz targets share: an empty install folder of the
// process's own for the file layer (freed at exit), a window of 1024 x 768
// without a device, and an event clock that only the scheduler's waits move.
// Each target also switches off ASan's array cookies: the scheduler's
// arrays of locks carry one that the base library's delete[] fills as part
// of the block.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/Archive.h"
#include "events/Events.h"
#include "fuzz/FuzzFolder.h"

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

}  // namespace fuzzui
