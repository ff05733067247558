#ifndef BENCH_BENCHINTERFACE_H
#define BENCH_BENCHINTERFACE_H

// The interface the UI benchmarks draw: an event context, the system's
// fonts as the file layer's base, the loader, textures and fonts, the script
// host and the UI root. False when no graphics device can be made.

#include "BenchDevice.h"
#include "archive/Archive.h"
#include "events/BenchContext.h"
#include "textures/Textures.h"
#include "ui/FrameScript.h"
#include "ui/SimpleRegions.h"

inline bool BenchStartInterface(HEVENTCONTEXT* context) {
    if (!BenchDevice()) {
        return false;
    }
    StartCurrentContext(1, context);
    QFile::SetBasePath("/usr/share/fonts/truetype/dejavu/");
    QFile::RebuildHash();
    AsyncFileReadInitialize();
    TextureInitialize();
    GxuFontInitialize();
    GxuFontWindowSizeChanged();
    FrameScript_Initialize();
    new CSimpleTop();
    return true;
}

#endif
