// The falling-shard areas of dynamic objects: short-lived copies of one
// model dropped at random points of a circle on the ground, drawn through
// the world's render callback of one placed object per area. Areas and
// shards come from pools and are reused; a let-go area lives until its last
// shard's animation has ended.

#include <cmath>
#include <vector>

#include "base/Handle.h"
#include "math/Random.h"
#include "model/IModel.h"
#include "spells/SpellsInternal.h"
#include "world/World.h"

using namespace spellsinternal;

// Drops shards at a given rate within a circle and draws them until their animations end.
// SpellVisualsKorvestaCreate takes an area from the pool and hangs it on a world object;
// ShardsTick adds rate times tick time to the accumulator, spawns a shard per whole unit and
// retires finished ones; WorldObjectRender draws those whose start time has come.
// SpellVisualsKorvestaDestroy just marks the area, and a later ShardsTick removes the world object
// and pools the record once no shard remains. The records belong to s_shards, so callers must not
// delete the pointers they are given.
struct KorvestaObject {
    struct Shard {
        NVeltrax::C3Vector position;
        HMODEL__* model = nullptr;
        uint32_t start = 0;
    };
    HMODEL__* model = nullptr;
    CMapBaseObj* worldObject = nullptr;
    NVeltrax::C3Vector centre;
    float radius = 0.0f;
    // Shards owed but not yet spawned; the fraction carries over to the next tick.
    float accumulator = 0.0f;
    float rate = 0.0f;
    bool destroy = false;
    std::vector<Shard*> shards;
};

namespace {

const char* const kModelNames[] = {
    "Spells\\Korvesta_Impact_Base.mdx",    "Spells\\RainOfFire_Impact_Base.mdx",
    "Spells\\CallLightning_Impact.mdx",    "Spells\\FlamestrikeSmall_Impact_Base.mdx",
    "Spells\\DeathAndDecay_Area_Base.mdx", "Spells\\ArcaneShot_Area.mdx",
};
constexpr uint32_t kModelCount = sizeof kModelNames / sizeof kModelNames[0];
constexpr uint32_t kShardEventTag = 0x24534E44;  // "$SND"
// The rate comes from the data tables: a tick spawns at most this many
// shards, so that a huge (or infinite) rate costs a bounded tick instead of
// one that never ends. What a tick owes beyond them is dropped, keeping only
// the fraction, so that the debt cannot grow from tick to tick.
constexpr uint32_t kMaxSpawnsPerTick = 16;

// The pools keep their records for reuse until the program ends.
struct ShardState {
    // An area is in either active or pool, and a shard in either an area's list or shardPool. The
    // destructor deletes just the pools, so areas still active must have gone through
    // ShardsShutdown first.
    std::vector<KorvestaObject*> active;
    std::vector<KorvestaObject*> pool;
    std::vector<KorvestaObject::Shard*> shardPool;
    // Shared by the shards of every area, so the alternation is not kept per shard.
    uint32_t events = 0;
    ~ShardState() {
        for (KorvestaObject* area : pool) {
            delete area;
        }
        for (KorvestaObject::Shard* shard : shardPool) {
            delete shard;
        }
    }
};
ShardState s_shards;

void CloseModel(HMODEL__*& model) {
    if (model != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
        model = nullptr;
    }
}

// Every other shard event is heard; of those, only sounds play.
void ShardEventCallback(const char* name, const NVeltrax::C3Vector& position, void*, uint32_t time) {
    if ((++s_shards.events & 1u) == 0 || name == nullptr) {
        return;
    }
    // Packs the first four characters and stops at the terminator: "$S" gives 0x24530000, which
    // does not match. After a match four characters are known to exist, so name + 4 is at worst
    // the empty end of the string.
    const uint32_t tag = uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[0] ? name[1] : 0)) << 16 |
                         uint32_t(uint8_t(name[0] && name[1] ? name[2] : 0)) << 8 |
                         uint32_t(uint8_t(name[0] && name[1] && name[2] ? name[3] : 0));
    if (tag == kShardEventTag) {
        SpellSoundEffectCallback(name + 4, position, time);
    }
}

int ShardSeqFinished(uint32_t, void*) { return 0; }

// Leaves the world object alone: the caller removes it first, because it still holds the area as
// its render parameter.
void Release(KorvestaObject* area) {
    for (KorvestaObject::Shard* shard : area->shards) {
        CloseModel(shard->model);
        s_shards.shardPool.push_back(shard);
    }
    area->shards.clear();
    CloseModel(area->model);
}

void SpawnShard(KorvestaObject* area) {
    KorvestaObject::Shard* shard = nullptr;
    if (!s_shards.shardPool.empty()) {
        shard = s_shards.shardPool.back();
        s_shards.shardPool.pop_back();
    } else {
        shard = new KorvestaObject::Shard();
    }
    shard->model = nullptr;
    // The shard joins the area before its model exists. If duplication fails, it stays with a null
    // model, is skipped when drawing and is retired by ShardsTick once its start time comes.
    area->shards.push_back(shard);
    const NVeltrax::C2Vector direction = NVeltrax::CRandom::C2Vector_(g_rndSeed);
    const float distance = area->radius * NVeltrax::CRandom::float01_(g_rndSeed);
    const NVeltrax::C3Vector ground{area->centre.x + direction.x * distance, area->centre.y + direction.y * distance,
                                    area->centre.z};
    // A vertical ray looks for the ground from 50 above to 50 below the centre's height: with
    // centre z 100 it runs from 150 to 50. Without a hit the shard lands at the centre itself, not
    // at the random point.
    NVeltrax::C3Vector top = ground, bottom = ground, hit;
    top.z += 50.0f;
    bottom.z -= 50.0f;
    float dist = 1.0f;
    shard->position = CWorld::Intersect(&top, &bottom, 0.0f, &hit, &dist, 0x111) ? hit : area->centre;
    shard->model = ModelDuplicate(area->model, 0);
    if (shard->model != nullptr) {
        ModelSetSequence(shard->model, 0, 0);
        ModelSetEventCallback(shard->model, ShardEventCallback, shard, 0);
        ModelSetSeqFinishedHandler(shard->model, ShardSeqFinished, shard);
    }
    // Delays the shard by an even number of milliseconds from 0 to 510, so that shards spawned in
    // one tick do not all start together.
    shard->start = CWorld::curTimeMs + 2 * uint32_t(255.0f * NVeltrax::CRandom::float01_(g_rndSeed));
}

void WorldObjectRender(void* param, const NVeltrax::C44Matrix& world) {
    const KorvestaObject* area = static_cast<const KorvestaObject*>(param);
    const NVeltrax::C3Vector* camera = CWorld::GetCamPos();
    const NVeltrax::C3Vector* target = CWorld::GetCamTarget();
    if (camera == nullptr || target == nullptr) {
        return;
    }
    for (const KorvestaObject::Shard* shard : area->shards) {
        // Subtracting first and reading the result as signed keeps the test right when the clock
        // wraps: now 0xFFFFFFF0 and start 0x10 give -32, not yet started.
        if (shard->model == nullptr || int32_t(CWorld::curTimeMs - shard->start) < 0) {
            continue;
        }
        NVeltrax::C44Matrix placement;
        placement.Translate(shard->position - *camera);
        ModelAnimate(shard->model, placement, 1.0f, *camera, *target - *camera, 0xFFFFFFFFu);
        ModelProcessEvents(shard->model, world);
        ModelAddToScene(shard->model, 0);
    }
}

}  // namespace

// A new area of falling shards; null for a model number outside the table
// (the number comes from the dynamic object's data).
KorvestaObject* SpellVisualsKorvestaCreate(const NVeltrax::C3Vector& centre, float radius, int32_t,
                                           uint32_t modelNumber, float rate) {
    if (modelNumber >= kModelCount) {
        return nullptr;
    }
    KorvestaObject* area = nullptr;
    if (!s_shards.pool.empty()) {
        area = s_shards.pool.back();
        s_shards.pool.pop_back();
    } else {
        area = new KorvestaObject();
    }
    s_shards.active.push_back(area);
    area->destroy = false;
    area->accumulator = 0.0f;
    area->centre = centre;
    area->radius = radius;
    area->rate = rate;
    area->model = ObjectModelCreate(kModelNames[modelNumber], 1, 0x100800);
    NVeltrax::C44Matrix matrix;
    matrix.Translate(centre);
    area->worldObject = CWorld::AddDoodad(nullptr, nullptr, matrix, 2);
    if (area->worldObject != nullptr) {
        CWorld::SetObjectRenderCallback(area->worldObject, WorldObjectRender, area);
        // The box must hold shards that land at the rim, so the model's radius is added when
        // known: radius 8 and sphere 2.5 give 10.5 each way. If the bounds are not available, the
        // box is the bare radius.
        float half = radius;
        NVeltrax::CAaSphere sphere;
        if (area->model != nullptr && ModelGetBounds(area->model, &sphere)) {
            half += sphere.r;
        }
        CWorld::UpdateObject(area->worldObject, matrix, NVeltrax::CAaBox({-half, -half, -half}, {half, half, half}));
    }
    return area;
}

// Takes the caller's pointer away at once but leaves the record to ShardsTick, which needs it
// until the last shard is gone.
void SpellVisualsKorvestaDestroy(KorvestaObject*& area) {
    if (area != nullptr) {
        area->destroy = true;
        area = nullptr;
    }
}

uint32_t SpellVisualsShardAreaCount() { return uint32_t(s_shards.active.size()); }

uint32_t SpellVisualsShardCount(const KorvestaObject* area) {
    return area != nullptr ? uint32_t(area->shards.size()) : 0;
}

bool SpellVisualsShardAt(const KorvestaObject* area, uint32_t index, NVeltrax::C3Vector* position, uint32_t* start) {
    if (area == nullptr || index >= area->shards.size()) {
        return false;
    }
    const KorvestaObject::Shard* shard = area->shards[index];
    if (position != nullptr) {
        *position = shard->position;
    }
    if (start != nullptr) {
        *start = shard->start;
    }
    return true;
}

namespace spellsinternal {

void ShardsTick() {
    for (size_t i = 0; i < s_shards.active.size();) {
        KorvestaObject* area = s_shards.active[i];
        if (area->destroy && area->shards.empty()) {
            if (area->worldObject != nullptr) {
                CWorld::RemoveObject(area->worldObject);
                area->worldObject = nullptr;
            }
            Release(area);
            s_shards.active.erase(s_shards.active.begin() + ptrdiff_t(i));
            s_shards.pool.push_back(area);
            continue;
        }
        if (!area->destroy) {
            area->accumulator += area->rate * CWorld::tickTimeSec;
            const bool loaded = area->model != nullptr && ModelIsLoaded(area->model, 1);
            // The debt is paid down even while the model is not loaded, so no burst follows when
            // it arrives. Rate 65 and a tick of 0.5 s owe 32.5 from zero; 16 are spawned, 16.5
            // remain and 0.5 is carried on.
            for (uint32_t n = 0; n < kMaxSpawnsPerTick && area->accumulator >= 1.0f; ++n) {
                if (loaded) {
                    SpawnShard(area);
                }
                area->accumulator -= 1.0f;
            }
            // Written as a negation so that NaN gets in too; NaN and infinity become 0, since
            // floor could not bring them below 1.
            if (!(area->accumulator < 1.0f)) {
                area->accumulator =
                    std::isfinite(area->accumulator) ? area->accumulator - std::floor(area->accumulator) : 0.0f;
            }
        }
        for (size_t s = 0; s < area->shards.size();) {
            KorvestaObject::Shard* shard = area->shards[s];
            if (int32_t(CWorld::curTimeMs - shard->start) >= 0 &&
                (shard->model == nullptr || !ModelAdvanceTime(shard->model))) {
                CloseModel(shard->model);
                area->shards.erase(area->shards.begin() + ptrdiff_t(s));
                s_shards.shardPool.push_back(shard);
            } else {
                ++s;
            }
        }
        ++i;
    }
}

// Does not wait for destroy marks or running animations: models and world objects go at once, and
// the records move to the pool for the next start.
void ShardsShutdown() {
    for (KorvestaObject* area : s_shards.active) {
        if (area->worldObject != nullptr) {
            CWorld::RemoveObject(area->worldObject);
            area->worldObject = nullptr;
        }
        Release(area);
        s_shards.pool.push_back(area);
    }
    s_shards.active.clear();
    // The next start hears its first event as the first.
    s_shards.events = 0;
}

}  // namespace spellsinternal
