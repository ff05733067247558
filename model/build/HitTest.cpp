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
        case 3: hit.m_pointA = C3Vector(v[0], v[1], 0.0f); break;
        default: break;
    }
}

}  // namespace

bool MdxReadHitTestData(const uint8_t* image, uint32_t size, CModelComplex* model, CModelShared* shared,
                        CStatus* status) {
    MDLDATA record;
    if (!MDLBinReadRecord(image, size, {QFourCCLE("HTST")}, &record, status)) {
        return false;
    }
    // A binary record whose type has no shape is damage, not a shape to skip.
    for (uint32_t i = 0; i < record.m_hitTestShapes.Count(); ++i) {
        if (record.m_hitTestShapes[i].m_shapeType > 3) {
            status->Add(STATUS_FATAL, "Damaged hit-test section.\n");
            return false;
        }
    }
    return MdlReadLoadHitTestData(record, model, shared);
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
