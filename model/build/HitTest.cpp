// Hit-test shapes of complex models, from the HTST chunk of a binary image
// or from the parsed records.

#include "model/build/Model.h"
#include "model/build/ModelBuild.h"

namespace {

// The shape's values, as many floats as its type takes.
void FillShape(CHitTest& hit, uint32_t type, const float* v) {
    hit = CHitTest();
    hit.m_shapeType = type;
    switch (type) {
    case 0:
        hit.m_pointA = C3Vector(v[0], v[1], v[2]);
        hit.m_pointB = C3Vector(v[3], v[4], v[5]);
        break;
    case 1:
        hit.m_pointA = C3Vector(v[0], v[1], v[2]);
        hit.m_pointB = C3Vector(v[0], v[1], v[2] + v[3]);
        hit.m_radius = v[4];
        break;
    case 2:
        hit.m_pointA = C3Vector(v[0], v[1], v[2]);
        hit.m_radius = v[3];
        break;
    case 3:
        hit.m_pointA = C3Vector(v[0], v[1], 0.0f);
        break;
    default:
        break;
    }
}

}  // namespace

bool MdxReadHitTestData(const uint8_t* image, uint32_t size, CModelComplex* model,
                        CModelShared* shared, CStatus* status) {
    uint32_t payload = 0;
    const uint8_t* p = MdxChunk(image, size, QFourCCLE("HTST"), &payload);
    if (p == nullptr) {
        return true;
    }
    const uint8_t* end = p + payload;
    uint32_t count = payload >= 4 ? QLoadU32(p) : 0;
    // Every record takes at least 4 + 96 + 1 bytes.
    if (payload < 4 || uint64_t(count) * 101 > payload - 4) {
        status->Add(STATUS_FATAL, "Damaged hit-test section.\n");
        return false;
    }
    shared->m_hitTests.SetCount(count);
    model->m_hitTestMatrices.SetCount(count);
    const uint8_t* at = p + 4;
    static const uint32_t s_floats[4] = {6, 5, 4, 2};
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t left = uint32_t(end - at);
        uint32_t inclusive = left >= 4 ? QLoadU32(at) : 0;
        uint32_t part = left >= 8 ? QLoadU32(at + 4) : 0;
        if (inclusive > left || part < 96 || uint64_t(part) + 5 > inclusive) {
            status->Add(STATUS_FATAL, "Damaged hit-test section.\n");
            return false;
        }
        uint32_t type = at[4 + part];
        if (type > 3 || 5 + part + 4 * s_floats[type] != inclusive) {
            status->Add(STATUS_FATAL, "Damaged hit-test section.\n");
            return false;
        }
        float values[6] = {0, 0, 0, 0, 0, 0};
        for (uint32_t k = 0; k < s_floats[type]; ++k) {
            values[k] = QLoadF32(at + 5 + part + 4 * k);
        }
        FillShape(shared->m_hitTests[i], type, values);
        at += inclusive;
    }
    if (at != end) {
        status->Add(STATUS_FATAL, "Damaged hit-test section.\n");
        return false;
    }
    return true;
}

bool MdlReadLoadHitTestData(const MDLDATA& data, CModelComplex* model, CModelShared* shared) {
    uint32_t count = data.m_hitTestShapes.Count();
    shared->m_hitTests.SetCount(count);
    model->m_hitTestMatrices.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        const MDLHITTESTSHAPE& shape = data.m_hitTestShapes[i];
        if (shape.m_shapeType <= 3) {
            FillShape(shared->m_hitTests[i], shape.m_shapeType, shape.m_shape);
        }
    }
    return true;
}
