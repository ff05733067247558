// Fuzzes binary model files: the reader into parsed model data, and the
// fast path's steps over the same image (materials, geosets and geoset
// animations, collision, hit-test shapes, lights, cameras, the animation, bone checks).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/MDLTypes.h"
#include "model/build/Model.h"
#include "model/build/ModelBuild.h"
#include "textures/Textures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) {
        return 0;
    }
    // The light list keeps released records for reuse until it shuts down.
    static bool s_ready = (MDLFileInitialize(), std::atexit([] { GxuLightShutdown(); }), true);
    (void)s_ready;
    {
        auto* record = new MDLDATA;
        CStatus status;
        MDLFileReadMemory(data, uint32_t(size), 0, record, &status);
        delete record;
    }
    if (size < 4 || std::memcmp(data, "MDLX", 4) != 0) {
        return 0;
    }
    // The builders read an aligned copy of the chunks, as the loaders give.
    std::vector<uint8_t> image(data + 4, data + size);
    const uint8_t* p = image.empty() ? reinterpret_cast<const uint8_t*>("") : image.data();
    uint32_t n = uint32_t(image.size());
    CStatus status;
    {
        auto* shared = new CModelShared;
        auto* model = new CModelComplex;
        // The geosets check their bones against the count set first.
        shared->m_numMatrices = MDLBinChunkCount(p, n, QFourCCLE("BONE"));
        if (MdxReadMaterials(p, n, 0, model, &status) && MdxReadGeosets(p, n, 0, model, shared, &status)) {
            MdxReadHitTestData(p, n, model, shared, &status);
            MdxReadLights(p, n, model, &status);
            MdxReadCameras(p, n, model, &status);
            MdxBuildAnimation(p, n, MODEL_LOAD_HIT_TESTS, model, &status, 0);
            CheckBoneIndices(shared, &status);
        }
        bool damaged = false;
        shared->m_collision = CollisionDataCreate(p, n, &status, &damaged);
        delete model;
        delete shared;
    }
    return 0;
}
