// Chain lightning: strands of bolts along a chain of objects, the caster
// first, each bolt shown on its own times (or always, while the strand is
// kept by a unit's proc). The bolts themselves belong to the one lightning
// manager, which the spell visuals make at start-up, advance with their
// tick and draw with their render; a strand only says where and when.

#include <vector>

#include "base/Handle.h"
#include "base/Status.h"
#include "base/os/Time.h"
#include "model/IModel.h"
#include "spells/SpellsInternal.h"
#include "textures/Texture.h"
#include "world/Lightning.h"
#include "world/World.h"

using namespace spellsinternal;

namespace {

constexpr uint16_t kNoPoint = 0xFFFF;
constexpr uint32_t kMaxStrands = 3;

struct LightningObject {
    struct Bolt {
        uint16_t from = kNoPoint;
        uint16_t to = kNoPoint;
        uint32_t start = 0;
        uint32_t end = 0;
        uint32_t boltId = CLightningManager::BADBOLT;
    };
    std::vector<uint64_t> points;  // point 0 is the caster
    std::vector<Bolt> bolts;
    uint32_t endTime = 0;
    float shape[4] = {};
    float timeValue = 0.0f;
    HTEXTURE__* texture = nullptr;
    int32_t attachment = 0;  // chooses where bolt ends meet a unit
    bool kept = false;
    uint32_t refCount = 1;
};

struct LightningState {
    std::vector<LightningObject*> active;  // in creation order
};
LightningState s_lightning;

CLightningManager& Manager() { return LightningManager(); }

bool Reached(uint32_t now, uint32_t t) { return int32_t(now - t) >= 0; }

void Destroy(LightningObject* object) {
    for (LightningObject::Bolt& bolt : object->bolts) {
        if (bolt.boltId != CLightningManager::BADBOLT) {
            Manager().Remove(bolt.boltId);
        }
    }
    if (object->texture != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(object->texture));
    }
    for (size_t i = 0; i < s_lightning.active.size(); ++i) {
        if (s_lightning.active[i] == object) {
            s_lightning.active.erase(s_lightning.active.begin() + ptrdiff_t(i));
            break;
        }
    }
    delete object;
}

void Release(LightningObject* object) {
    if (object->refCount == 0) {
        return;
    }
    if (--object->refCount == 0) {
        Destroy(object);
    }
}

NVeltrax::C3Vector CameraPosition() {
    const NVeltrax::C3Vector* cam = CWorld::GetCamPos();
    return cam != nullptr ? *cam : NVeltrax::C3Vector{};
}

// Where a bolt meets a unit of the chain (not the caster).
NVeltrax::C3Vector UnitEnd(CGObject_C* object, int32_t attachment) {
    NVeltrax::C3Vector out = object->GetPosition();
    GetMissileTargetPosition(object, GetMissileTargetLocation(object->GetGUID(), attachment), out);
    return out;
}

// One frame of a strand; false once it is to go.
bool Tick(LightningObject& object, uint32_t now) {
    for (LightningObject::Bolt& bolt : object.bolts) {
        if (bolt.from == kNoPoint || bolt.to == kNoPoint || bolt.to >= object.points.size()) {
            continue;
        }
        CGObject_C* from = object.points[bolt.from] != 0 ? OBJECT_PTR(object.points[bolt.from]) : nullptr;
        CGObject_C* to = object.points[bolt.to] != 0 ? OBJECT_PTR(object.points[bolt.to]) : nullptr;
        if (object.kept || (Reached(now, bolt.start) && !Reached(now, bolt.end))) {
            if (from != nullptr && to != nullptr) {
                Manager().SetBoltVisible(bolt.boltId, true);
                NVeltrax::C3Vector a = from->GetPosition();
                if (from->IsA(TYPE_UNIT)) {
                    a = bolt.from == 0 ? GetSpellChainEffectSource(static_cast<CGUnit_C*>(from))
                                       : UnitEnd(from, object.attachment);
                }
                const NVeltrax::C3Vector b = to->IsA(TYPE_UNIT) ? UnitEnd(to, object.attachment) : to->GetPosition();
                if (bolt.boltId == CLightningManager::BADBOLT) {
                    bolt.boltId = Manager().Add(a, b, object.shape[0], object.shape[1],
                                                NVeltrax::CImVector(0xFFFFFFFFu), object.shape[2], object.shape[3],
                                                object.timeValue, object.texture, nullptr, nullptr);
                    // A new bolt starts hidden: shown from the frame it is due.
                    Manager().SetBoltVisible(bolt.boltId, true);
                } else {
                    Manager().Move(bolt.boltId, &a, &b);
                }
            } else {
                Manager().SetBoltVisible(bolt.boltId, false);
            }
        }
        if (!object.kept && Reached(now, bolt.end) && bolt.boltId != CLightningManager::BADBOLT) {
            Manager().Remove(bolt.boltId);
            bolt.boltId = CLightningManager::BADBOLT;
        }
    }
    return object.kept || !Reached(now, object.endTime);
}

}  // namespace

// Where a caster's chain starts: its model's event object 20, else 1.5
// yards above it; its position without a model.
NVeltrax::C3Vector GetSpellChainEffectSource(CGUnit_C* caster) {
    HMODEL__* model = caster->GetCharacterModel();
    if (model == nullptr) {
        return caster->GetPosition();
    }
    const NVeltrax::C3Vector camera = CameraPosition();
    NVeltrax::C3Vector local;
    if (!ModelGetEventObjectPosition(model, 20, 0, &local)) {
        local = caster->GetPosition();
        local.z += 1.5f;
        local = local - camera;
    }
    HandleClose(reinterpret_cast<HOBJECT__*>(model));
    return local + camera;
}

void SpellVisualGetLightning(CGUnit_C* caster, int32_t chainEffect, int32_t strands, bool kept, int32_t attachment,
                             const uint64_t* targets, uint32_t count, void** out, uint32_t capacity) {
    const SpellChainEffectsRec* rec = g_spellChainEffectsDB.GetRecord(chainEffect);
    if (caster == nullptr || targets == nullptr || count == 0 || attachment == 0 || strands <= 0 || rec == nullptr ||
        count >= kNoPoint) {
        return;
    }
    const uint32_t now = OsGetAsyncTimeMsPrecise();
    const uint32_t wanted = uint32_t(strands) < kMaxStrands ? uint32_t(strands) : kMaxStrands;
    uint32_t stored = 0;
    for (uint32_t strand = 0; strand < wanted; ++strand) {
        LightningObject* object = new LightningObject();
        s_lightning.active.push_back(object);
        object->points.assign(count + 1, 0);
        object->bolts.assign(count, {});
        object->points[0] = caster->GetGUID();
        object->endTime = now + uint32_t(rec->m_BoltDuration) * count;
        object->shape[0] = rec->m_SegmentLength;
        object->shape[1] = rec->m_Width;
        object->shape[2] = rec->m_Jitter;
        object->shape[3] = rec->m_TextureScrollPeriod;
        object->timeValue = float(rec->m_BoltDuration) / 1000.0f;
        object->kept = kept;
        object->attachment = attachment;
        if (rec->m_Texture != nullptr && rec->m_Texture[0] != '\0') {
            CStatus quiet;
            object->texture = TextureCreate(rec->m_Texture, CGxTexFlags(GxTex_Linear, 1, 0, 0, 0, 0, 1), &quiet, 1);
        }
        for (uint32_t i = 0; i < count; ++i) {
            object->points[i + 1] = targets[i];
            LightningObject::Bolt& bolt = object->bolts[i];
            bolt.from = uint16_t(i);
            bolt.to = uint16_t(i + 1);
            bolt.start = now + i * uint32_t(rec->m_BoltDelay);
            bolt.end = bolt.start + uint32_t(rec->m_BoltDuration);
        }
        if (kept) {
            ++object->refCount;
            if (out != nullptr && stored < capacity) {
                out[stored] = object;
            }
        }
        if (++stored >= capacity) {
            break;
        }
    }
}

// The owner lets a kept strand go: its bolts run out from now on.
void SpellVisualClearLightning(void* handle) {
    LightningObject* object = static_cast<LightningObject*>(handle);
    for (LightningObject* live : s_lightning.active) {
        if (live == object) {
            object->endTime = OsGetAsyncTimeMsPrecise();
            object->kept = false;
            Release(object);
            return;
        }
    }
}

namespace spellsinternal {

void ChainLightningInitialize() { Manager(); }

void ChainLightningShutdown() {
    while (!s_lightning.active.empty()) {
        Destroy(s_lightning.active.back());
    }
    LightningShutdown();
}

void ChainLightningRender() {
    const NVeltrax::C3Vector* camera = CWorld::GetCamPos();
    LightningRender(camera != nullptr ? *camera : NVeltrax::C3Vector{});
}

void ChainLightningTick(uint32_t now, float seconds) {
    for (size_t i = 0; i < s_lightning.active.size();) {
        LightningObject* object = s_lightning.active[i];
        const size_t before = s_lightning.active.size();
        if (!Tick(*object, now)) {
            Release(object);
        }
        // A strand that went left the list; the next one is now at i.
        i += s_lightning.active.size() == before ? 1 : 0;
    }
    LightningUpdate(seconds);
}

}  // namespace spellsinternal

uint32_t SpellVisualsLightningCount() { return uint32_t(s_lightning.active.size()); }
