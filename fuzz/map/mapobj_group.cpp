// Fuzz target of the map-object group file reader. The input is a root
// file and a group file (a 32-bit little-endian length of the root, the
// root, then the group). When both are accepted, the group is queried the
// way the client does: BSP box, frustum and segment walks, liquid status
// and facets, the portal segment test and the portal walk.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "map/CMapObj.h"

using namespace NVeltrax;

namespace {

void Arrive(uint32_t, void*, int) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 21)) {
        return 0;
    }
    uint32_t rootSize = 0;
    std::memcpy(&rootSize, data, 4);
    if (rootSize > size - 4) {
        return 0;
    }
    CMapObj obj;
    std::string error;
    if (!MapObjParseRoot(obj, data + 4, rootSize, error) || obj.groupInfo.empty()) {
        return 0;
    }
    CMapObjGroup* group = new CMapObjGroup;
    group->parent = &obj;
    obj.groupPtrList.push_back(group);
    for (size_t i = 1; i < obj.groupInfo.size(); ++i) {
        obj.groupPtrList.push_back(new CMapObjGroup);
    }
    obj.loaded = true;
    if (MapObjParseGroup(obj, *group, data + 4 + rootSize, uint32_t(size - 4 - rootSize), error)) {
        group->loaded = true;
        const C44Matrix identity;
        const CAaBox& b = group->bounds;
        CAaBox boxes[3] = {b, CAaBox(b.b - C3Vector(1.0f), b.b + C3Vector(2.0f)),
                           CAaBox(C3Vector(-1e6f), C3Vector(1e6f))};
        for (const CAaBox& box : boxes) {
            CWTriData::Reset();
            CWTriData result;
            group->GetTris(result, box, nullptr, &identity, 0x80);
            CWFacetData facets;
            TriDataToFacetData(result, facets, 0);
            group->GetLiquidFacets(&facets, box, identity);
            CMapObjFrustum fr;
            fr.planeCount = 2;
            fr.planes[0] = C4Plane(C3Vector(1.0f, 0.0f, 0.0f), -box.b.x);
            fr.planes[1] = C4Plane(C3Vector(0.0f, 0.0f, -1.0f), box.t.z);
            for (int c = 0; c < 8; ++c) {
                fr.corners[c] =
                    C3Vector((c & 1) ? box.t.x : box.b.x, (c & 2) ? box.t.y : box.b.y, (c & 4) ? box.t.z : box.b.z);
            }
            CWTriData::Reset();
            group->GetTris(result, fr, nullptr, &identity, 0x80);
            // The segment through the BSP (unstamped data), then through the
            // tree made over the faces of stamped data, with the widest node
            // test and with the four-wide one.
            for (int pass = 0; pass < 3; ++pass) {
                group->dataStamp = pass == 0 ? 0 : 1;
                BspSetWideNodeTest(pass != 2);
                float t = 1.0f;
                CWTriData::Reset();
                group->GetTris(result, C3Segment(box.b, box.t), t, nullptr, &identity, 0x80);
            }
            BspSetWideNodeTest(true);
            float t = 1.0f;
            uint32_t type = 0;
            float level = 0.0f;
            C3Vector flow;
            group->QueryLiquidStatus(box.Center(), type, level, flow);
            uint32_t pair[2];
            t = 1.0f;
            obj.VectorIntersectPortals(C3Segment(box.b, box.t), t, pair);
        }
        CMapObj::SetGroupRenderCallback(Arrive, nullptr);
        CMapObj::localCamPos = b.Center();
        C44Matrix toClip;
        TQGrowableArray<uint32_t> in;
        *in.New() = 0;
        obj.IntRender(toClip, in);
        obj.ExtRender(toClip, CRect(0.0f, 0.0f, 1.0f, 1.0f));
    }
    obj.loaded = false;
    for (CMapObjGroup* g : obj.groupPtrList) {
        g->Clear();
        delete g;
    }
    obj.groupPtrList.clear();
    return 0;
}
