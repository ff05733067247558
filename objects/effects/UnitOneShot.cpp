// One-shot unit effects: small models that play once, either hung on an
// attach point of an object's model (they go with the object) or standing
// alone in the world (they count against "maxOneShotUnitEffects"); the
// hard-coded effects, the loot sparkle and the preload of a spell's models.
//
// A finished effect is not freed inside its model's sequence-end or event
// callback (the model is still being animated there): it is marked, kept in
// the list of finished effects, and the next per-frame pass frees that list.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "base/Quarn.h"
#include "base/DataAllocator.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "objects/ObjMgr.h"
#include "objects/effects/UnitEffects.h"
#include "objects/unit/Unit_C.h"
#include "screen/SysMsg.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

// The model attachment each attach point hangs on.
constexpr int32_t g_attachmentPoints[NUM_UNITEFFECTATTACHPOINTS] = {19, 20, 21, 22, ATTACH_NONE, 17,
                                                                    34, 23, 24, 25, 16,          15};
constexpr int32_t kChestFallback = 15;

const char* const kEffectSequences[] = {"Stand", "Hold", "Decay"};
const char* const kEffectObjects[] = {"$DTH"};
constexpr uint32_t kEffectLoadFlags = 0x2006;
// A spell's trigger chain is preloaded this deep at most.
constexpr uint32_t kPreloadDepth = 4;

// Event names compare by their four-character tags.
constexpr uint32_t Code(const char (&s)[5]) { return QFourCCLE(s); }

struct UNITONESHOTEFFECTDESC;

struct ONESHOTEFFECTNODE {
    TQLink<ONESHOTEFFECTNODE> m_link;
    UNITONESHOTEFFECTDESC* desc = nullptr;  // the object's effects this one is of
    HMODEL__* effectModel = nullptr;
    HMODEL__* parentModel = nullptr;
    uint32_t linkPoint = 0;
    uint64_t guid = 0;
    int32_t spell = 0;
    bool removeAtEnd = true;
    bool finished = false;  // its sequence ended; freed by the next pass
    int32_t effectId = 0;
};

struct UNITONESHOTEFFECTDESC {
    TQList<ONESHOTEFFECTNODE> nodes;
    uint32_t count = 0;
};

struct ONESHOTSTANDALONEEFFECTNODE {
    TQLink<ONESHOTSTANDALONEEFFECTNODE> m_link;
    HMODEL__* model = nullptr;
    C3Vector position;
    TQGrowableArray<uint64_t> targets;
    CMapDoodadDef* placement = nullptr;
    bool finished = false;
};

// The module's state.
struct UnitEffectState {
    std::unordered_map<uint64_t, UNITONESHOTEFFECTDESC*> descs;
    CDataAllocator standalonePool{sizeof(ONESHOTSTANDALONEEFFECTNODE), 64};
    TQList<ONESHOTSTANDALONEEFFECTNODE> standalone;
    uint32_t standaloneCount = 0;
    const SpellVisualEffectNameRec* hardcoded[UNITEFFECT_NUMEFFECTS] = {};
    uint32_t extraLoadFlags = 0;
    bool sweepPending = false;
    // The attached effects marked since the last pass, which frees them.
    TQGrowableArray<ONESHOTEFFECTNODE*> finished;
    std::unordered_map<uint64_t, uint64_t> missingReported;  // link points reported, per object
    UNITEFFECTIMPORTS imports;
    bool running = false;                  // between the module's start and its end
    UNITONESHOTEFFECT recorder = nullptr;  // a test's, in place of the unit's effects
};
UnitEffectState s_fx;

int32_t MaxStandalone() {
    CVar* var = CVar::Lookup("maxOneShotUnitEffects");
    return var != nullptr ? var->GetInt() : 64;
}

HMODEL__* CreateEffectModel(const char* file, MODELANIMEVENT callback, void* param) {
    if (file == nullptr || file[0] == '\0') {
        return nullptr;
    }
    CModelCreate create = {};
    create.loadFlags = kEffectLoadFlags | s_fx.extraLoadFlags;
    create.sequenceNames = kEffectSequences;
    create.numSequenceNames = 3;
    create.boneNames = kEffectObjects;
    create.numBoneNames = 1;
    CStatus status;
    HMODEL__* model = ModelCreate(file, &create, &status);
    SysMsgAdd(status, SYSMSG_CAT_MODELS);
    if (model != nullptr) {
        if (callback != nullptr) {
            ModelSetEventCallback(model, callback, param, 0);
        }
        ModelSetSequence(model, 0, 0);
    }
    return model;
}

bool Finite(const C3Vector& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The placement of an effect standing in the world; a facing that is no
// number counts as 0 and a scale that is none (or not above 0) as 1.
C44Matrix Placement(const C3Vector& position, float facing, float scale) {
    C44Matrix m;
    m.Translate(position);
    m.Rotate(std::isfinite(facing) ? facing : 0.0f, C3Vector(0.0f, 0.0f, 1.0f), true);
    m.Scale(std::isfinite(scale) && scale > 0.0f ? scale : 1.0f);
    return m;
}

// A missing link point is reported once per object and link point.
void ReportMissingAttachment(const CGObject_C& object, HMODEL__* model, uint32_t link) {
    uint64_t& reported = s_fx.missingReported[object.GetGUID()];
    if (link >= 64 || (reported & (uint64_t(1) << link))) {
        return;
    }
    reported |= uint64_t(1) << link;
    (void)model;
    SysMsgPrintf(SYSMSG_WARNING, SYSMSG_CAT_MODELS, "Model \"%s\" missing %s: %s (%d)",
                 object.GetModelFileName() != nullptr ? object.GetModelFileName() : "", "attachment", "link point",
                 int32_t(link));
}

void CloseModel(HMODEL__*& model) {
    if (model != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
        model = nullptr;
    }
}

// Takes a marked effect out of the finished list before it is freed.
void ForgetFinished(const ONESHOTEFFECTNODE* node) {
    const uint32_t last = s_fx.finished.Count() - 1;
    for (uint32_t i = s_fx.finished.Count(); i-- > 0;) {
        if (s_fx.finished[i] == node) {
            s_fx.finished[i] = s_fx.finished[last];
            s_fx.finished.SetCount(last);
            return;
        }
    }
}

void DestroyNode(UNITONESHOTEFFECTDESC& desc, ONESHOTEFFECTNODE* node) {
    if (node->finished) {
        ForgetFinished(node);
    }
    if (node->parentModel != nullptr) {
        if (node->linkPoint < NUM_ATTACH_SLOTS && node->effectModel != nullptr) {
            ModelRemoveLink(node->parentModel, node->linkPoint, node->effectModel);
        }
        CloseModel(node->parentModel);
    }
    if (node->effectModel != nullptr) {
        ModelSetEventCallback(node->effectModel, nullptr, nullptr, 0);
        ModelSetSeqFinishedHandler(node->effectModel, 0, nullptr, nullptr);
    }
    CloseModel(node->effectModel);
    desc.nodes.UnlinkNode(node);
    --desc.count;
    delete node;
}

void DestroyStandalone(ONESHOTSTANDALONEEFFECTNODE* node) {
    if (node->placement != nullptr) {
        CWorld::RemoveObject(node->placement);
    }
    if (node->model != nullptr) {
        ModelSetEventCallback(node->model, nullptr, nullptr, 0);
        ModelSetSeqFinishedHandler(node->model, 0, nullptr, nullptr);
    }
    CloseModel(node->model);
    s_fx.standalone.UnlinkNode(node);
    node->~ONESHOTSTANDALONEEFFECTNODE();
    std::memset(static_cast<void*>(node), 0xDD, sizeof *node);
    s_fx.standalonePool.PutData(node, __FILE__, __LINE__);
    --s_fx.standaloneCount;
}

UNITONESHOTEFFECTDESC* FindDesc(uint64_t guid) {
    auto it = s_fx.descs.find(guid);
    return it != s_fx.descs.end() ? it->second : nullptr;
}

// Frees the nodes whose sequences ended since the last pass.
void Sweep() {
    if (!s_fx.sweepPending) {
        return;
    }
    s_fx.sweepPending = false;
    while (s_fx.finished.Count() != 0) {
        ONESHOTEFFECTNODE* node = s_fx.finished[s_fx.finished.Count() - 1];
        DestroyNode(*node->desc, node);  // takes the node off the list
    }
    for (ONESHOTSTANDALONEEFFECTNODE* node = s_fx.standalone.Head(); node != nullptr;) {
        ONESHOTSTANDALONEEFFECTNODE* next = s_fx.standalone.Next(node);
        if (node->finished) {
            DestroyStandalone(node);
        }
        node = next;
    }
}

// The sound id written after an event's four characters, 0 without one.
uint32_t EventSoundId(const char* name) {
    if (std::strlen(name) <= 4) {
        return 0;
    }
    char* end = nullptr;
    unsigned long id = std::strtoul(name + 4, &end, 10);
    return (end != name + 4 && id <= 0xFFFFFFFFul) ? uint32_t(id) : 0;
}

uint32_t EventCode(const char* name) { return QFourCCLEOf(name); }

void PlayEventSound(const char* name, const C3Vector& position) {
    if (uint32_t id = EventSoundId(name); id != 0 && UnitSoundCalls().playSound != nullptr) {
        UnitSoundCalls().playSound(int32_t(id), position, -1, 1.0f);
    }
}

void Wound(uint64_t guid) {
    if (CGUnit_C* unit = UnitFromGUID(guid)) {
        unit->PlayWoundAnim();
    }
}

// The model events of an attached effect.
void SpellUnitAnimEventCallback(const char* name, const C3Vector& position, void* param, uint32_t) {
    const ONESHOTEFFECTNODE* node = static_cast<const ONESHOTEFFECTNODE*>(param);
    if (node == nullptr || name == nullptr || node->finished) {
        return;
    }
    const uint32_t code = EventCode(name);
    if (code == Code("$HIT")) {
        Wound(node->guid);
    } else if (code == Code("$SND") || code == Code("SNDX")) {
        C3Vector at = position;
        if (node->guid != 0) {
            if (CGObject_C* object = ClntObjMgrObjectPtr(node->guid, __FILE__, __LINE__)) {
                at = at + object->GetPosition();
            }
        }
        PlayEventSound(name, at);
    }
}

// The model events of a standalone effect.
void SpellAreaAnimEventCallback(const char* name, const C3Vector& position, void* param, uint32_t) {
    const ONESHOTSTANDALONEEFFECTNODE* node = static_cast<const ONESHOTSTANDALONEEFFECTNODE*>(param);
    if (node == nullptr || name == nullptr || node->finished) {
        return;
    }
    const uint32_t code = EventCode(name);
    if (code == Code("$HIT")) {
        for (uint32_t i = 0; i < node->targets.Count(); ++i) {
            Wound(node->targets[i]);
        }
    } else if (code == Code("$SND")) {
        PlayEventSound(name, position + node->position);
    }
}

/// Marks an attached effect whose sequence ended; precast effects and the
/// loot sparkle stay. Returns 0.
int OneShotEndHandler(uint32_t, void* param) {
    ONESHOTEFFECTNODE* node = static_cast<ONESHOTEFFECTNODE*>(param);
    if (node == nullptr) {
        return 0;
    }
    const SpellVisualEffectNameRec* loot = s_fx.hardcoded[UNITEFFECT_LOOT_ART];
    if (!node->finished && node->removeAtEnd && (loot == nullptr || node->effectId != loot->m_ID)) {
        node->finished = true;
        *s_fx.finished.New() = node;
        s_fx.sweepPending = true;
    }
    return 0;
}

/// Marks a standalone effect whose sequence ended. Returns 0.
int OneShotStandaloneEndHandler(uint32_t, void* param) {
    if (ONESHOTSTANDALONEEFFECTNODE* node = static_cast<ONESHOTSTANDALONEEFFECTNODE*>(param)) {
        node->finished = true;
        s_fx.sweepPending = true;
    }
    return 0;
}

/// At the limit, a new effect at `position` takes the place of the live
/// effect farthest from the camera's reference point (the oldest among
/// equals) when it is nearer than that one; false when it is not, and the
/// new effect is then dropped. Nearer effects matter more to the player.
bool PreemptLowerPriorityEffect(const C3Vector& position) {
    C3Vector reference;
    if (s_fx.imports.cameraReference == nullptr || !s_fx.imports.cameraReference(&reference)) {
        reference = C3Vector();
    }
    ONESHOTSTANDALONEEFFECTNODE* victim = nullptr;
    float farthest = -1.0f;
    for (ONESHOTSTANDALONEEFFECTNODE* node = s_fx.standalone.Head(); node != nullptr;
         node = s_fx.standalone.Next(node)) {
        const float d = (node->position - reference).SquaredMag();
        if (d > farthest) {
            farthest = d;
            victim = node;
        }
    }
    if (victim == nullptr || !((position - reference).SquaredMag() < farthest)) {
        return false;
    }
    DestroyStandalone(victim);
    return true;
}

void PreloadModel(int32_t effectId) {
    const SpellVisualEffectNameRec* effect = g_spellVisualEffectNameDB.GetRecord(effectId);
    if (effect == nullptr) {
        return;
    }
    HMODEL__* model = CreateEffectModel(effect->m_FileName, nullptr, nullptr);
    CloseModel(model);
}

void PreloadModelsByKit(int32_t kitId) {
    const SpellVisualKitRec* kit = g_spellVisualKitDB.GetRecord(kitId);
    if (kit == nullptr) {
        return;
    }
    for (int32_t id :
         {kit->m_EffectPoint1, kit->m_EffectPoint6, kit->m_EffectPoint0, kit->m_EffectPoint4, kit->m_EffectPoint2,
          kit->m_EffectPoint3, kit->m_EffectPoint5, kit->m_EffectPoint7, kit->m_EffectPoint8, kit->m_EffectPoint9}) {
        PreloadModel(id);
    }
}

// A spell and the spells its effects trigger, each once, at most
// kPreloadDepth deep.
uint32_t PreloadSpell(int32_t spellId, uint32_t depth, std::unordered_map<int32_t, bool>& visited) {
    if (depth >= kPreloadDepth || visited.count(spellId) != 0) {
        return 0;
    }
    visited[spellId] = true;
    const SpellRec* spell = g_spellDB.GetRecord(spellId);
    if (spell == nullptr) {
        return 0;
    }
    uint32_t loaded = 0;
    if (const SpellVisualRec* visual = g_spellVisualDB.GetRecord(spell->m_SpellVisualID)) {
        ++loaded;
        if (visual->m_HasAreaEffect != 0) {
            PreloadModel(visual->m_AreaModel);
        }
        if (visual->m_HasMissile != 0 && visual->m_MissileModel != 0) {
            PreloadModel(visual->m_MissileModel);
        }
        for (int32_t kit :
             {visual->m_PrecastKit, visual->m_CastKit, visual->m_ImpactKit, visual->m_StateKit, visual->m_ChannelKit}) {
            PreloadModelsByKit(kit);
        }
    }
    for (int i = 0; i < 3; ++i) {
        const int32_t effect = spell->m_Effect[i];
        if (effect == 32 || effect == 64 || (effect == 6 && spell->m_EffectAura[i] == 23)) {
            // The effect's misc value names the spell (aura 23's periodic trigger included).
            loaded += PreloadSpell(spell->m_EffectMiscValue[i], depth + 1, visited);
        }
    }
    return loaded;
}

// The players' sprays, breaths and bubbles of the unit's animation events,
// and the mount's poof; nothing outside the module's run, whose end has
// emptied the pools a new effect would go into.
void PlayUnitEventEffect(CGUnit_C* unit, int32_t effect, bool byId, const C3Vector* position, float facing, float scale,
                         bool mounted) {
    if (!s_fx.running || unit == nullptr) {
        return;
    }
    const uint64_t guid = unit->GetGUID();
    if (byId) {
        UnitEffectOneShotByID(effect, guid, position, facing, scale, mounted);
    } else {
        UnitEffectOneShotByEffect(effect, guid, position, facing, scale, mounted);
    }
}

}  // namespace

void UnitEffectSetSpellImports(const UNITEFFECTSPELLIMPORTS* imports) {
    static_cast<UNITEFFECTSPELLIMPORTS&>(s_fx.imports) = imports != nullptr ? *imports : UNITEFFECTSPELLIMPORTS();
}

void UnitEffectSetCameraImports(const UNITEFFECTCAMERAIMPORTS* imports) {
    static_cast<UNITEFFECTCAMERAIMPORTS&>(s_fx.imports) = imports != nullptr ? *imports : UNITEFFECTCAMERAIMPORTS();
}

void UnitEffectSetImports(const UNITEFFECTIMPORTS* imports) {
    s_fx.imports = imports != nullptr ? *imports : UNITEFFECTIMPORTS();
}

const UNITEFFECTIMPORTS& UnitEffectImports() { return s_fx.imports; }

void UnitEffectPlayCameraShake(uint32_t shakeId, const C3Vector& position) {
    if (s_fx.imports.playCameraShake != nullptr) {
        s_fx.imports.playCameraShake(shakeId, position);
    }
}

void UnitEffectSetModelLoadFlags(uint32_t extra) { s_fx.extraLoadFlags = extra; }

void UnitPlayOneShotEffect(CGUnit_C* unit, int32_t effect, bool byId, const C3Vector* position, float facing,
                           float scale, bool mounted) {
    if (s_fx.recorder != nullptr) {
        s_fx.recorder(unit, effect, byId, position, facing, scale, mounted);
        return;
    }
    PlayUnitEventEffect(unit, effect, byId, position, facing, scale, mounted);
}

void UnitSetOneShotEffect(UNITONESHOTEFFECT recorder) { s_fx.recorder = recorder; }

UNITONESHOTEFFECT UnitOneShotEffect() {
    if (s_fx.recorder != nullptr) {
        return s_fx.recorder;
    }
    return s_fx.running ? PlayUnitEventEffect : nullptr;
}

/// The module's start with each game: the limit's console variable and the
/// hard-coded effect records (a missing one is reported and stays null, its
/// effect then plays nothing); the unit's one-shot effects play from here on.
void UnitEffectsInitialize() {
    CVar::Register("maxOneShotUnitEffects", "maximum number of one shot unit effects allowed to play at once", 1, "64",
                   nullptr, 1, false, nullptr);
    LoadUnitEffectNames(s_fx.hardcoded);
    s_fx.running = true;
}

/// After the objects are gone: the missiles and the point effects, and the
/// pools. The effects on objects went with their objects; one left over
/// (its object never cleared it) has no object any more and goes too.
void UnitEffectsShutdown() {
    UnitEffectDestroyMissiles();
    while (ONESHOTSTANDALONEEFFECTNODE* node = s_fx.standalone.Head()) {
        DestroyStandalone(node);
    }
    s_fx.standaloneCount = 0;
    s_fx.standalonePool.Clear(__FILE__, __LINE__);
    for (auto& [guid, desc] : s_fx.descs) {
        while (ONESHOTEFFECTNODE* node = desc->nodes.Head()) {
            DestroyNode(*desc, node);
        }
        delete desc;
    }
    s_fx.descs.clear();
    s_fx.missingReported.clear();
    s_fx.sweepPending = false;
    UnitAuraDecaysFinish(0);
    s_fx.running = false;
    for (const SpellVisualEffectNameRec*& rec : s_fx.hardcoded) {
        rec = nullptr;
    }
}

/// The link point of an attach point; ATTACH_NONE for one past the table.
int32_t UnitEffectGetLinkPointFromAttachment(UNITEFFECTATTACHPPOINT attach) {
    return (attach >= 0 && attach < NUM_UNITEFFECTATTACHPOINTS) ? g_attachmentPoints[attach] : ATTACH_NONE;
}

/// The model path of an effect: its file name, or the stand-in cube for an
/// empty one.
void DecorateEffectFilename(const char* name, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    const char* file = (name == nullptr || name[0] == '\0') ? "GimmeTheDorenCube" : name;
    QStrCopy(buffer, file, size);
}

/// Hangs an effect on an object's model at an attach point (attach point 4:
/// standalone at the object's position). An object holding
/// UNITEFFECT_MAX_ATTACHED effects takes no more.
void UnitEffectOneShot(const SpellVisualEffectNameRec* effect, CGObject_C* object, UNITEFFECTATTACHPPOINT attach,
                       int32_t spell, bool removeAtEnd, bool ownModel) {
    if (effect == nullptr || object == nullptr) {
        return;
    }
    if (attach == UNITEFFECT_ATTACHNONE) {
        UnitEffectOneShot(effect, object->GetPosition(), nullptr, 0, 1.0f, 1.0f);
        return;
    }
    if (attach < 0 || attach >= NUM_UNITEFFECTATTACHPOINTS) {
        return;
    }
    UNITONESHOTEFFECTDESC* desc = FindDesc(object->GetGUID());
    if (desc != nullptr && desc->count >= UNITEFFECT_MAX_ATTACHED) {
        return;
    }
    HMODEL__* parent = nullptr;
    if (object->IsA(TYPE_UNIT) && !ownModel && static_cast<CGUnit_C*>(object)->IsMounted()) {
        parent = object->GetCharacterModel();
    } else if (object->m_model != nullptr) {
        parent = reinterpret_cast<HMODEL__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(object->m_model)));
    }
    if (parent == nullptr) {
        return;
    }
    int32_t link = g_attachmentPoints[attach];
    if (ModelIsLoaded(parent, 1) && !ModelHasLinkPoint(parent, uint32_t(link))) {
        ReportMissingAttachment(*object, parent, uint32_t(link));
        if (attach == UNITEFFECT_ATTACHCHEST && ModelHasLinkPoint(parent, uint32_t(kChestFallback))) {
            link = kChestFallback;
        } else {
            CloseModel(parent);
            return;
        }
    }
    char path[260];
    DecorateEffectFilename(effect->m_FileName, path, sizeof path);
    if (desc == nullptr) {
        desc = new UNITONESHOTEFFECTDESC;
        s_fx.descs[object->GetGUID()] = desc;
    }
    ONESHOTEFFECTNODE* node = new ONESHOTEFFECTNODE;
    node->desc = desc;
    desc->nodes.LinkNode(node, LINK_BEFORE, nullptr);
    ++desc->count;
    node->spell = spell;
    node->removeAtEnd = removeAtEnd;
    node->guid = object->GetGUID();
    HMODEL__* model = CreateEffectModel(path, SpellUnitAnimEventCallback, node);
    if (model == nullptr || !ModelAddLink(parent, uint32_t(link), model, 1.0f)) {
        CloseModel(model);
        CloseModel(parent);
        DestroyNode(*desc, node);
        return;
    }
    node->effectId = effect->m_ID;
    node->effectModel = model;
    node->parentModel = parent;
    node->linkPoint = uint32_t(link);
    ModelSetSeqFinishedHandler(model, 0, OneShotEndHandler, node);
}

/// Plays an effect standing alone in the world. At the limit of
/// "maxOneShotUnitEffects" the new effect takes the place of the live one
/// farthest from the camera's reference point when it is nearer than that
/// one; otherwise it is dropped.
void UnitEffectOneShot(const SpellVisualEffectNameRec* effect, const C3Vector& position, const uint64_t* targets,
                       uint32_t targetCount, float facing, float scale) {
    if (effect == nullptr || !Finite(position)) {
        return;
    }
    while (int32_t(s_fx.standaloneCount) >= MaxStandalone()) {
        if (s_fx.standaloneCount == 0 || !PreemptLowerPriorityEffect(position)) {
            return;
        }
    }
    void* raw = s_fx.standalonePool.GetData(0, __FILE__, __LINE__);
    std::memset(raw, 0xEE, sizeof(ONESHOTSTANDALONEEFFECTNODE));
    ONESHOTSTANDALONEEFFECTNODE* node = new (raw) ONESHOTSTANDALONEEFFECTNODE;
    node->model = CreateEffectModel(effect->m_FileName, SpellAreaAnimEventCallback, node);
    s_fx.standalone.LinkNode(node, LINK_BEFORE, nullptr);
    ++s_fx.standaloneCount;
    node->position = position;
    if (node->model != nullptr) {
        node->placement = CWorld::AddDoodad(effect->m_FileName, node->model, Placement(position, facing, scale), 6);
    }
    if (targets != nullptr && targetCount != 0) {
        node->targets.Add(targetCount, targets);
    }
    if (node->model != nullptr) {
        ModelSetSeqFinishedHandler(node->model, 0, OneShotStandaloneEndHandler, node);
    }
}

/// An effect on an object by its record id, at the record's own attach
/// point; nothing for an unknown id, a zero GUID or a vanished object.
void UnitEffectOneShotByID(int32_t id, const uint64_t& guid, const C3Vector* position, float facing, float scale,
                           bool ownModel) {
    const SpellVisualEffectNameRec* effect = g_spellVisualEffectNameDB.GetRecord(id);
    if (effect == nullptr || guid == 0) {
        return;
    }
    CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
    if (object == nullptr) {
        return;
    }
    if (effect->m_AttachPoint == UNITEFFECT_ATTACHNONE) {
        UnitEffectOneShot(effect, position != nullptr ? *position : object->GetPosition(), nullptr, 0, facing, scale);
        return;
    }
    if (std::fabs(scale - 1.0f) >= 2.3841858e-07f) {
        return;
    }
    UnitEffectOneShot(effect, object, UNITEFFECTATTACHPPOINT(effect->m_AttachPoint), 0, true, ownModel);
}

/// A hard-coded effect; only the sprays and breaths may ask for the
/// mount's own model.
void UnitEffectOneShotByEffect(int32_t effect, const uint64_t& guid, const C3Vector* position, float facing,
                               float scale, bool ownModel) {
    if (effect < 0 || effect >= UNITEFFECT_NUMEFFECTS || s_fx.hardcoded[effect] == nullptr ||
        s_fx.hardcoded[effect]->m_ID == 0) {
        return;
    }
    UnitEffectOneShotByID(s_fx.hardcoded[effect]->m_ID, guid, position, facing, scale,
                          effect <= UNITEFFECT_BREATH_COLD ? ownModel : false);
}

/// The checked entry of the casting visuals.
void PlayOneShotEffect(CGObject_C* object, int32_t id, UNITEFFECTATTACHPPOINT attach, int32_t spell, bool removeAtEnd) {
    if (id == 0 || object == nullptr || attach < 0 || attach >= NUM_UNITEFFECTATTACHPOINTS) {
        return;
    }
    UnitEffectOneShot(g_spellVisualEffectNameDB.GetRecord(id), object, attach, spell, removeAtEnd, false);
}

/// Removes the object's precast effects of a spell.
void UnitEffectClearSpellPrecast(const uint64_t& guid, int32_t spell) {
    UNITONESHOTEFFECTDESC* desc = FindDesc(guid);
    if (desc == nullptr) {
        return;
    }
    for (ONESHOTEFFECTNODE* node = desc->nodes.Head(); node != nullptr;) {
        ONESHOTEFFECTNODE* next = desc->nodes.Next(node);
        if (node->spell == spell && !node->removeAtEnd) {
            DestroyNode(*desc, node);
        }
        node = next;
    }
}

/// Removes every attached effect of the object.
void UnitEffectClear(CGObject_C* object) {
    if (object == nullptr) {
        return;
    }
    auto it = s_fx.descs.find(object->GetGUID());
    if (it == s_fx.descs.end()) {
        return;
    }
    UNITONESHOTEFFECTDESC* desc = it->second;
    s_fx.descs.erase(it);
    s_fx.missingReported.erase(object->GetGUID());
    while (ONESHOTEFFECTNODE* node = desc->nodes.Head()) {
        DestroyNode(*desc, node);
    }
    delete desc;
}

void UnitEffectAddLootArt(const uint64_t& guid) {
    if (const SpellVisualEffectNameRec* loot = s_fx.hardcoded[UNITEFFECT_LOOT_ART]; loot != nullptr && loot->m_ID) {
        UnitEffectOneShotByID(loot->m_ID, guid, nullptr, 0.0f, 1.0f, false);
    }
}

void UnitEffectRemoveLootArt(const uint64_t& guid) {
    const SpellVisualEffectNameRec* loot = s_fx.hardcoded[UNITEFFECT_LOOT_ART];
    UNITONESHOTEFFECTDESC* desc = FindDesc(guid);
    if (loot == nullptr || desc == nullptr) {
        return;
    }
    for (ONESHOTEFFECTNODE* node = desc->nodes.Head(); node != nullptr;) {
        ONESHOTEFFECTNODE* next = desc->nodes.Next(node);
        if (node->effectId == loot->m_ID) {
            DestroyNode(*desc, node);
        }
        node = next;
    }
}

/// The loot sparkle on a dead, lootable unit, once per pending request
/// unless forced.
void CGUnit_C::MaybeTriggerLootEffect(bool force) {
    if (int32_t(m_unit[UNIT_FIELD_HEALTH]) > 0 || !(m_unit[UNIT_DYNAMIC_FLAGS] & 0x1)) {
        return;
    }
    if (force || (m_displayFlags & UNITSTATE_LOOT_ART)) {
        UnitEffectAddLootArt(GetGUID());
    }
    m_displayFlags &= ~uint32_t(UNITSTATE_LOOT_ART);
}

/// Loads a spell's effect models (and those of the spells it triggers)
/// into the model cache.
uint32_t UnitEffectPreloadSpellEffects(int32_t spell) {
    std::unordered_map<int32_t, bool> visited;
    return PreloadSpell(spell, 0, visited);
}

const SpellVisualEffectNameRec* UnitEffectRecord(int32_t effect) {
    return (effect >= 0 && effect < UNITEFFECT_NUMEFFECTS) ? s_fx.hardcoded[effect] : nullptr;
}

uint32_t UnitEffectStandaloneCount() { return s_fx.standaloneCount; }

uint32_t UnitEffectStandalonePositions(C3Vector* out, uint32_t max) {
    uint32_t n = 0;
    for (const ONESHOTSTANDALONEEFFECTNODE* node = s_fx.standalone.Head(); node != nullptr && n < max;
         node = s_fx.standalone.Next(node)) {
        out[n++] = node->position;
    }
    return n;
}

uint32_t UnitEffectAttachedCount(uint64_t guid) {
    const UNITONESHOTEFFECTDESC* desc = FindDesc(guid);
    return desc != nullptr ? desc->count : 0;
}

/// The module's per-frame work: frees the effects that finished.
void UnitEffectUpdate(const C3Vector& cameraPos, const C3Vector& cameraTarget) {
    Sweep();
    RenderMissiles(&cameraPos, &cameraTarget);
}

void UnitEffectUpdate() {
    Sweep();
    UnitEffectRenderMissiles();
}

/// An aura model, playing its start.
HMODEL__* UnitEffectCreateAuraModel(const SpellVisualEffectNameRec* effect) {
    return effect != nullptr ? CreateEffectModel(effect->m_FileName, nullptr, nullptr) : nullptr;
}

/// An aura model placed in the world at a position and facing; null when
/// it cannot be made.
CMapDoodadDef* UnitEffectCreateWorldModelAura(const SpellVisualEffectNameRec* effect, const C3Vector& position,
                                              float facing) {
    if (!Finite(position)) {
        return nullptr;
    }
    HMODEL__* model = UnitEffectCreateAuraModel(effect);
    if (model == nullptr) {
        return nullptr;
    }
    CMapDoodadDef* placement = CWorld::AddDoodad(effect->m_FileName, model, Placement(position, facing, 1.0f), 6);
    CloseModel(model);
    return placement;
}
