// Fuzzes the text road of model creation: the input is written as a text
// model file and created through the model cache, which parses it, builds
// the model (textures, geosets, animation, emitters, ribbons, lights,
// attachments and the models it names, itself among them), then the model
// and the cache are released again.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "archive/Archive.h"
#include "events/Events.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "model/MDLTypes.h"
#include "model/particles/ParticleSystem2.h"
#include "model/particles/RibbonEmitter.h"
#include "textures/Textures.h"

namespace {

// A folder of this process's own, so that runs side by side never meet.
std::string Folder() {
    static std::string dir = "/tmp/fuzz_model_textbuild_" + std::to_string(getpid()) + "/";
    return dir;
}

bool Setup() {
    std::string cmd = "mkdir -p '" + Folder() + "'";
    if (std::system(cmd.c_str()) != 0) {
        return false;
    }
    // Geosets live in device buffers: a headless device of our own.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    C2iVector size;
    size.x = 64;
    size.y = 64;
    GxDevCreate(GxApi_OpenGl, nullptr,
                CGxFormat(true, size, CGxFormat::Fmt_ArgbX888, CGxFormat::Fmt_Ds24X, 60, false, true, false));
    QFile::SetBasePath(Folder().c_str());
    AsyncFileReadInitialize();
    TextureInitialize();
    MDLFileInitialize();
    ModelInitialize();
    std::atexit([] {
        ModelCacheFlush();
        ModelDestroy();
        ParticleSystemManager::Destroy();
        RibbonManager::Destroy();
        GxuLightShutdown();
        TextureCacheShutDown();
        AsyncFileReadDestroy();
        TextureDestroy();
        QFile::Destroy();
        CVar::Destroy();  // the variables the model system registered
        QRegDestroy();
        // The device lives on to the end: what the driver holds is reachable.
        std::string rm = "rm -rf '" + Folder() + "'";
        (void)std::system(rm.c_str());
    });
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_ready = Setup();
    if (!s_ready || size > (1u << 20)) {
        return 0;
    }
    {
        std::ofstream out(Folder() + "m.mdl", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    QFile::RebuildHash();
    CStatus status;
    const CModelCreate create = {0, nullptr, 0, nullptr, 0, nullptr, 0};
    if (HMODEL__* model = ModelCreate("m.mdl", &create, &status)) {
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
    }
    // Emitters released with their model die at the next updates, and with
    // them the particle geometry models they hold.
    for (int i = 0; i < 6; ++i) {
        ModelCacheFlush();
        ParticleSystemManager::GetInstance()->UpdateEmitters(1.0f, NVeltrax::C3Vector(), NVeltrax::C3Vector());
        RibbonManager::GetInstance()->UpdateEmitters(1.0f, NVeltrax::C3Vector(), NVeltrax::C3Vector());
    }
    return 0;
}
