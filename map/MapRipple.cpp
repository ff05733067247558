// Water ripples: 128 records reused in turn (the player's 0 to 31, other
// units' 32 to 127), each holding the liquid surface points under it found
// when it starts; grown, faded and drawn once per frame as one triangle list
// per ripple texture, projected down onto those points.

#include <algorithm>
#include <cmath>
#include <memory>

#include "map/CMapObj.h"
#include "map/MapInternal.h"
#include "map/MapQuery.h"
#include "map/MapRipple.h"
#include "map/MapScene.h"
#include "screen/Screen.h"
#include "textures/Textures.h"

namespace {

using RIPPLELIST = TQList<Water0Ripple, TMapLink<Water0Ripple, &Water0Ripple::listLink>>;
using RIPPLEDRAWLIST = TQList<Water0Ripple, TMapLink<Water0Ripple, &Water0Ripple::drawLink>>;

constexpr uint32_t kRipples = 128;
const char* const kRippleName[2] = {"XTextures\\splash\\splash.ztx", "XTextures\\splash\\wake.ztx"};

// The live list first: the records, destroyed before it at exit, unlink
// from a list that still exists. The records (600 KB) are made when the
// first ripple starts or is looked at, not with the program.
RIPPLELIST s_live;
std::unique_ptr<Water0Ripple[]> s_ripples;
// Indexed like kRippleName and Water0Ripple::texIndex: 0 is the splash, 1 the wake.
HTEXTURE__* s_rippleTex[2];
// Next record to use in each range. The ranges are separate so that a crowd of units can't
// displace the player's own ripples.
uint32_t s_nextPlayer = 0;
uint32_t s_nextUnit = 32;

Water0Ripple* Records() {
    if (s_ripples == nullptr) {
        s_ripples.reset(new Water0Ripple[kRipples]);
    }
    return s_ripples.get();
}

}  // namespace

// Zero stops new ripples in WaterRipple; those already live are still drawn until they end.
int32_t CMap::ccWaterRipples = 1;
int32_t CMap::ccWaterMaxLOD = 4;
int32_t CMap::ccWaterWaves = 2;
int32_t CMap::ccWaterSpecular = 1;

void ProjectTex2dMakeMatrices(C44Matrix& t0, C44Matrix& t1, const CAaBox& box, const C44Matrix* extra, float fadeOffset,
                              int32_t worldSpace) {
    C3Vector c((box.b.x + box.t.x) * 0.5f, (box.b.y + box.t.y) * 0.5f, (box.b.z + box.t.z) * 0.5f);
    C44Matrix m;
    // Moves the box centre to the origin. Camera-relative input has already lost camPos, so that
    // is added back before the centre is taken off.
    m.Translate(worldSpace ? C3Vector(-c.x, -c.y, -c.z) : MapView().camPos - c);
    float dx = box.t.x - box.b.x, dy = box.t.y - box.b.y, dz = box.t.z - box.b.z;
    // Written as negated comparisons so that a NaN extent leaves here too.
    if (!(dx >= 0.001f) || !(dy >= 0.001f)) {
        return;
    }
    C44Matrix d;
    d.m00 = 1.0f / dx;
    d.m11 = 1.0f / dy;
    // A quarter turn about z: the box's x ends up along the second texture axis and its y along
    // the first.
    C44Matrix r = C44Matrix::Rotation(-1.5707964f, C3Vector(0.0f, 0.0f, 1.0f), true);
    t0 = m * d * r;
    if (extra != nullptr) {
        t0 = t0 * *extra;
    }
    // The half is added last, so the scaling and `extra` turn about the box centre, which lands on
    // (0.5, 0.5). Added before `extra`, it would make the decal swing around a corner.
    t0.m30 += 0.5f;
    t0.m31 += 0.5f;
    float iz = dz != 0.0f ? 1.0f / dz : 0.0f;
    // Points are row vectors, so z feeds the third row and the last row is the offset. With z from
    // 9 to 11 and a fadeOffset of 0.5, iz is 0.5: z = 9 gives 0 and z = 11 gives 1. The second
    // coordinate stays at 0.5. A flat box has iz 0 and gives fadeOffset everywhere.
    C44Matrix f(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, iz, 0.0f, iz, 0.0f, fadeOffset, 0.5f, fadeOffset, 1.0f);
    t1 = m * f;
}

uint32_t Water0Ripple::Init(const C3Vector& pos, float rippleAngle, float rippleSize, float alphaMax, float life,
                            float speed, int32_t wake) {
    centre = pos;
    angle = rippleAngle;
    size = rippleSize;
    growth = speed;
    alpha = 0.0f;
    maxAlpha = alphaMax;
    // The rise takes this share of the life (by kind; both kinds alike), the
    // fall the rest.
    static const float kRiseShare[2] = {0.4f, 0.4f};
    const float rise = kRiseShare[wake ? 1 : 0];
    // Rates in alpha per second. A life of 2 and a maximum of 1 give 1 / 0.8 = 1.25 up and 1 / 1.2
    // = 0.83 down. A life of 0 would divide by zero, so both rates are 0 then.
    fadeIn = life > 0.0f ? alphaMax / (life * rise) : 0.0f;
    fadeOut = life > 0.0f ? -alphaMax / (life * (1.0f - rise)) : 0.0f;
    endTime = MapWorldParams().curTimeSec + life;
    texIndex = wake ? 1 : 0;
    pointCount = 0;
    // The water under the ripple at its largest.
    float reach = std::clamp(rippleSize + std::max(speed, 0.0f) * life, 0.0f, 16.0f);
    // Only liquid within one unit above or below the position counts. A shrinking ripple is
    // largest at its start, hence the zero floor on speed above.
    CAaBox box(C3Vector(pos.x - reach, pos.y - reach, pos.z - 1.0f),
               C3Vector(pos.x + reach, pos.y + reach, pos.z + 1.0f));
    CWTriData::Reset();
    CWTriData tris;
    if (CMapQuery::GetTris(box, tris, CMapQuery::WQF_liquid)) {
        for (uint32_t b = 0; b < CWTriData::nBatches; ++b) {
            const CWTriData::Batch& batch = CWTriData::GetBatch(b);
            // Stops before a triangle that would not fit whole: 384 points are 128 triangles,
            // counted over all batches.
            for (uint32_t i = 0; i + 2 < batch.indexCount && pointCount + 3 <= MAX_POINTS; i += 3) {
                for (uint32_t k = 0; k < 3; ++k) {
                    // Copied out in world space, because the batches are static data shared
                    // between queries and are reset below.
                    points[pointCount++] = batch.vertices[batch.vertexIndices[i + k]] * *batch.matrix;
                }
            }
        }
    }
    CWTriData::Reset();
    return pointCount;
}

// Looking up a valid index makes all the records if no ripple has started yet.
Water0Ripple* MapRippleRecord(uint32_t index) { return index < kRipples ? &Records()[index] : nullptr; }

// Ended ripples still count until the next Render0Ripples unlinks them.
uint32_t MapRippleLiveCount() {
    uint32_t n = 0;
    for (Water0Ripple* r = s_live.Head(); r != nullptr; r = s_live.Next(r)) {
        ++n;
    }
    return n;
}

void CMap::Initialize0Ripples() {
    s_live.UnlinkAll();
    s_nextPlayer = 0;
    s_nextUnit = 32;
}

void CMap::Destroy0Ripples() {
    s_live.UnlinkAll();
    for (HTEXTURE__*& tex : s_rippleTex) {
        if (tex != nullptr) {
            // The slot is cleared as well, so a later draw creates the texture again through
            // RippleTexture.
            HandleClose(reinterpret_cast<HOBJECT__*>(tex));
            tex = nullptr;
        }
    }
}

namespace {

// The two ripple textures, made on the first draw that needs them (the
// texture layer may start after the map).
CGxTex* RippleTexture(uint32_t t) {
    // A failed creation leaves the slot null, so the next draw that needs it tries again.
    if (s_rippleTex[t] == nullptr) {
        CStatus status;
        CGxTexFlags flags(GxTex_Linear, 0, 0, 0, 0, 0, 1);
        s_rippleTex[t] = TextureCreate(kRippleName[t], flags, &status, 0);
        if (!status.IsEmpty()) {
            SysMsgAdd(status, 2);
        }
    }
    return s_rippleTex[t] != nullptr ? TextureGetGxTex(s_rippleTex[t], 1, nullptr) : nullptr;
}

}  // namespace

void CMap::WaterRipple(const C3Vector& pos, float angle, float size, float life, float strength, float speed,
                       float /*unused*/, int32_t wake, int32_t player) {
    if (ccWaterRipples == 0) {
        return;
    }
    // NaN has to be caught here, since every ordered comparison with it is false and it would pass
    // the life test below.
    for (float v : {pos.x, pos.y, pos.z, angle, size, life, strength, speed}) {
        if (!std::isfinite(v)) {
            return;
        }
    }
    if (life < 0.0f) {
        return;
    }
    // Weak ripples are dimmed in proportion and the rest have full alpha: 0.1 gives 0.6, and from
    // one sixth up it is 1.
    float scale = strength < 0.16666667f ? strength * 6.0f : 1.0f;
    // Water under it first: a ripple over dry ground takes no record, so it
    // never displaces a live one.
    Water0Ripple probe;
    if (probe.Init(pos, -angle, size, scale, life, speed, wake) == 0) {
        return;
    }
    uint32_t index = 0;
    if (player) {
        index = s_nextPlayer;
        // Wraps inside its own range: 31 goes back to 0, and below 127 goes back to 32. The oldest
        // record of the range is reused even if its ripple is still live.
        s_nextPlayer = s_nextPlayer >= 31 ? 0 : s_nextPlayer + 1;
    } else {
        index = s_nextUnit;
        s_nextUnit = s_nextUnit >= 127 ? 32 : s_nextUnit + 1;
    }
    Water0Ripple& r = Records()[index];
    r.drawLink.Unlink();
    r = probe;
    s_live.LinkNode(&r, LINK_BEFORE, nullptr);
}

void CMap::Render0Ripples() {
    if (s_live.Head() == nullptr) {
        return;
    }
    const MAPWORLDPARAMS& params = MapWorldParams();
    RIPPLEDRAWLIST lists[2];
    uint32_t totals[2] = {0, 0};
    for (Water0Ripple* r = s_live.Head(); r != nullptr;) {
        // Taken first, because unlinking the record loses its place in the list.
        Water0Ripple* next = s_live.Next(r);
        if (params.curTimeSec >= r->endTime) {
            r->listLink.Unlink();
            r = next;
            continue;
        }
        float tick = params.tickTimeSec;
        // Growth uses the whole tick, before the fade below may shorten it.
        r->size += r->growth * tick;
        // A fadeIn of zero doubles as the mark that the ripple is falling. Example with rates 1.25
        // and -0.83, maximum 1, alpha 0.9 and a tick of 0.2: alpha reaches 1.15, the excess 0.15
        // is worth 0.12 seconds, and the fall over that time leaves 0.9.
        if (r->fadeIn != 0.0f) {
            r->alpha += r->fadeIn * tick;
            if (r->alpha > r->maxAlpha) {
                // The time past the maximum goes on into the fade-out.
                float over = r->alpha - r->maxAlpha;
                tick = over / r->fadeIn;
                r->alpha = r->maxAlpha;
                r->fadeIn = 0.0f;
            }
        }
        if (r->fadeIn == 0.0f) {
            r->alpha += r->fadeOut * tick;
        }
        // Tested after the fade step, since a new ripple starts at alpha 0 and needs its first
        // rise to survive.
        if (!(r->alpha > 0.0f) || r->pointCount == 0) {
            r->listLink.Unlink();
            r = next;
            continue;
        }
        lists[r->texIndex].LinkNode(r, LINK_BEFORE, nullptr);
        totals[r->texIndex] += r->pointCount;
        r = next;
    }
    // Every ripple linked above has points, so two zero totals mean both draw lists are empty and
    // nothing needs undoing.
    if (totals[0] == 0 && totals[1] == 0) {
        return;
    }
    GxRsPush();
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Add));
    GxRsSet(GxRs_Fogging, 0);
    GxRsSet(GxRs_DepthWrite, 0);
    GxRsSet(GxRs_Culling, 0);
    GxRsSet(GxRs_Lighting, 0);
    GxRsSet(GxRs_PolygonOffset, 3.0518044e-05f);
    C44Matrix world;
    // The stored points are world positions; this makes them camera-relative for the device.
    world.Translate(C3Vector(0.0f, 0.0f, 0.0f) - MapView().camPos);
    GxXformPush(GxXform_World, world);
    TQGrowableArray<C3Vector> pos;
    TQGrowableArray<C3Vector> nrm;
    TQGrowableArray<CImVector> col;
    TQGrowableArray<C2Vector> uv;
    TQGrowableArray<uint16_t> idx;
    for (uint32_t t = 0; t < 2; ++t) {
        if (totals[t] == 0) {
            continue;
        }
        CGxTex* tex = RippleTexture(t);
        pos.SetCount(totals[t]);
        nrm.SetCount(totals[t]);
        col.SetCount(totals[t]);
        uv.SetCount(totals[t]);
        // 16-bit indices are enough: 128 records of 384 points make at most 49152 vertices.
        idx.SetCount(totals[t]);
        uint32_t n = 0;
        for (Water0Ripple* r = lists[t].Head(); r != nullptr; r = lists[t].Next(r)) {
            C44Matrix t0, t1;
            C44Matrix rot = C44Matrix::Rotation(r->angle, C3Vector(0.0f, 0.0f, 1.0f), true);
            // Built from the current size each frame. The triangles stay as found at the start;
            // the ripple grows because the texture is spread over a larger box.
            CAaBox box(r->centre - C3Vector(r->size, r->size, 1.0f), r->centre + C3Vector(r->size, r->size, 1.0f));
            ProjectTex2dMakeMatrices(t0, t1, box, &rot, 0.5f, 1);
            uint32_t a = uint32_t(std::clamp(255.0f * r->alpha, 0.0f, 255.0f));
            // White with the fade in the top byte: alpha 0.5 gives 127, so 0x7FFFFFFF before the
            // device conversion.
            CImVector colour = GxDevFormatColor2(CImVector((a << 24) | 0x00FFFFFFu));
            for (uint32_t i = 0; i < r->pointCount && n < totals[t]; ++i, ++n) {
                pos[n] = r->points[i];
                nrm[n] = C3Vector(0.0f, 0.0f, 1.0f);
                col[n] = colour;
                C3Vector p = r->points[i] * t0;
                uv[n] = C2Vector(p.x, p.y);
                idx[n] = uint16_t(n);
            }
        }
        GxRsSet(GxRs_Texture0, static_cast<void*>(tex));
        GxPrimVertexPtr(n, pos.Ptr(), sizeof(C3Vector), nrm.Ptr(), sizeof(C3Vector), col.Ptr(), sizeof(CImVector),
                        uv.Ptr(), sizeof(C2Vector), nullptr, 0);
        GxPrimIndexPtr(n, idx.Ptr());
        CGxBatch batch(GxPrim_Triangles, 0, n, 0, n == 0 ? 0 : n - 1);
        GxPrimRender(&batch, 1);
    }
    GxXformPop(GxXform_World);
    GxRsPop();
    // The lists are locals but the links sit in records that outlive them, so the records are
    // released before returning.
    for (RIPPLEDRAWLIST& list : lists) {
        list.UnlinkAll();
    }
}
