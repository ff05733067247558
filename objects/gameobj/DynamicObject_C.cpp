// Dynamic objects: the area model of a spell's visual scaled over the
// area's radius, its birth and hold sequences, the kit's sound and shards,
// and the far-sight focus.

#include "objects/gameobj/DynamicObject_C.h"

#include <cmath>
#include <cstring>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "model/IModel.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/player/Player_C.h"
#include "screen/Screen.h"
#include "sound/Sound.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kSeqStand = 0, kSeqHold = 1;
// The tags are compared with the first four characters of an event name in AnimEventCallback; what
// follows them is the event's argument.
constexpr uint32_t kTagShake = QFourCC("$SHK");
constexpr uint32_t kTagSound = QFourCC("$SND");
constexpr float kKitSoundFade = 3.0f;

void Warn(const char* text) { SysMsgAdd(text, SYSMSG_WARNING, SYSMSG_CAT_WORLD); }

// The visual of the spell when it has an area effect (quietly null otherwise).
const SpellVisualRec* AreaVisual(int32_t spellId) {
    // An unknown spell id ends the lookup before the visual table is asked, so ObjectVisKitProc
    // can treat every missing step as "no kit" without a warning.
    const SpellRec* spell = g_spellDB.GetRecord(spellId);
    const SpellVisualRec* visual = spell != nullptr ? g_spellVisualDB.GetRecord(spell->m_SpellVisualID) : nullptr;
    return visual != nullptr && visual->m_HasAreaEffect != 0 ? visual : nullptr;
}

}  // namespace

// The place and facing of the create message pass through the MoveKept functions and then replace
// the block's own fields, so GetPosition and GetFacing return the kept values. Without a create
// message the fields stay as the base left them.
CGDynamicObject_C::CGDynamicObject_C(uint32_t time, const CClientObjCreate* create, const CGObjectStorage& storage)
    : TGObjectBlock(time, create, storage) {
    if (create != nullptr) {
        const C3Vector p = MoveKeptPlace(create->move.status.position);
        const float facing = MoveKeptFacing(create->move.status.facing);
        // The block stores a float as its raw bits, which FieldFloat reads back; 1.0f must go in
        // as 0x3F800000, and a plain assignment to an integer word would convert it to 1.
        std::memcpy(&m_block[DYNAMICOBJECT_POS_X], &p.x, 4);
        std::memcpy(&m_block[DYNAMICOBJECT_POS_Y], &p.y, 4);
        std::memcpy(&m_block[DYNAMICOBJECT_POS_Z], &p.z, 4);
        std::memcpy(&m_block[DYNAMICOBJECT_FACING], &facing, 4);
    }
    CreateModel(0x200);
}

CGDynamicObject_C::~CGDynamicObject_C() {
    GameUIDestroyShardVisual(m_shardVisual);
    m_shardVisual = nullptr;
    StopKitSound();
}

void CGDynamicObject_C::Initialize() {}

// Clearing the pointer makes a second call do nothing, so Disable followed by the destructor stops
// the sound only once.
void CGDynamicObject_C::StopKitSound() {
    if (m_kitSound != nullptr) {
        m_kitSound->Stop(kKitSoundFade);
        m_kitSound = nullptr;
    }
}

C3Vector CGDynamicObject_C::GetPosition() const {
    return C3Vector(FieldFloat(m_block, DYNAMICOBJECT_POS_X), FieldFloat(m_block, DYNAMICOBJECT_POS_Y),
                    FieldFloat(m_block, DYNAMICOBJECT_POS_Z));
}

float CGDynamicObject_C::GetFacing() const { return FieldFloat(m_block, DYNAMICOBJECT_FACING); }

/// The area model's record: spell, visual with an area effect, effect name;
/// the first missing step is reported once.
const SpellVisualEffectNameRec* CGDynamicObject_C::GetVisualEffectNameRec() const {
    // No earlier report is remembered: every call that fails warns again. AreaVisual follows the
    // same steps up to the area-effect test without reporting.
    const int32_t spellId = int32_t(m_block[DYNAMICOBJECT_SPELLID]);
    char text[96];
    const SpellRec* spell = g_spellDB.GetRecord(spellId);
    if (spell == nullptr) {
        QStrFormat(text, sizeof text, "NOSPELLIDFOUND|%d", spellId);
        Warn(text);
        return nullptr;
    }
    const SpellVisualRec* visual = g_spellVisualDB.GetRecord(spell->m_SpellVisualID);
    if (visual == nullptr) {
        QStrFormat(text, sizeof text, "SPELLVISUALIDNOTFOUND|%d|%d", spell->m_SpellVisualID, spellId);
        Warn(text);
        return nullptr;
    }
    if (visual->m_HasAreaEffect == 0) {
        QStrFormat(text, sizeof text, "SPELLEFFECTNOAREAEFFECT|%d", visual->m_ID);
        Warn(text);
        return nullptr;
    }
    const SpellVisualEffectNameRec* effect = g_spellVisualEffectNameDB.GetRecord(visual->m_AreaModel);
    if (effect == nullptr) {
        QStrFormat(text, sizeof text, "SPELLEFFECTIDNOTFOUND|%d", visual->m_AreaModel);
        Warn(text);
    }
    return effect;
}

// The result is never null. When the record itself is missing, its warning comes first and the
// fatal message follows; a record without a file name gives only the fatal one.
const char* CGDynamicObject_C::GetModelFileName() const {
    const SpellVisualEffectNameRec* effect = GetVisualEffectNameRec();
    if (effect != nullptr && effect->m_FileName != nullptr) {
        return effect->m_FileName;
    }
    char text[64];
    QStrFormat(text, sizeof text, "NOOBJECTFILENAME|%d|Dynamic", int32_t(GetFields()[OBJECT_FIELD_ENTRY]));
    SysMsgAdd(text, SYSMSG_FATAL, SYSMSG_CAT_WORLD);
    return "NoName";
}

void CGDynamicObject_C::PostInit(uint32_t time, const CClientObjCreate& create) {
    CGObject_C::PostInit(time, create);
    if (m_model != nullptr) {
        AddWorldObject();
        ModelSetEventCallback(m_model, AnimEventCallback, this, 0);
        ModelSetSeqFinishedHandler(m_model, AnimFinishedCallback, this);
    }
    // The kit needs only the block's fields, so shards and sound start even when there is no
    // model.
    ObjectVisKitProc();
    const uint64_t active = ClntObjMgrGetActivePlayer();
    // Only an object of kind 2 cast by the active player can take the far-sight focus, and the
    // player's PLAYER_FARSIGHT field must also name this very object.
    if (GetKind() == 2 && active != 0 && FieldGUID(m_block, DYNAMICOBJECT_CASTER) == active) {
        CGObject_C* object = ClntObjMgrObjectPtr(active, __FILE__, __LINE__);
        if (object != nullptr && object->IsA(TYPE_PLAYER)) {
            CGPlayer_C* player = static_cast<CGPlayer_C*>(object);
            if (player->m_activeHandlers != nullptr && FieldGUID(player->m_playerData, PLAYER_FARSIGHT) == GetGUID()) {
                m_farSightFocus = 1;
                player->SetFarSightFocus(this);
            }
        }
    }
}

/// The shards of the kit's first shard effect and its looping sound.
void CGDynamicObject_C::ObjectVisKitProc() {
    const SpellVisualRec* visual = AreaVisual(int32_t(m_block[DYNAMICOBJECT_SPELLID]));
    const SpellVisualKitRec* kit = visual != nullptr ? g_spellVisualKitDB.GetRecord(visual->m_AreaKit) : nullptr;
    if (kit == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        if (kit->m_charProc[i] != DYNOBJ_KIT_SHARDS) {
            continue;
        }
        const float raw = kit->m_charParamZero[i];
        // Converting a float outside the byte's range is undefined, so it is clamped first: NaN
        // and -3 give 0, 12.7 gives 12, and 300 becomes 255.999 and then 255.
        const float clamped = std::isnan(raw) ? 0.0f : (raw < 0.0f ? 0.0f : (raw > 255.999f ? 255.999f : raw));
        const C3Vector p = GetPosition();
        const float position[3] = {p.x, p.y, p.z};
        // Reenable runs this method again, so an earlier shard visual is released before its
        // pointer is overwritten.
        GameUIDestroyShardVisual(m_shardVisual);
        m_shardVisual =
            GameUICreateShardVisual(position, FieldFloat(m_block, DYNAMICOBJECT_RADIUS),
                                    int32_t(m_block[DYNAMICOBJECT_SPELLID]), uint8_t(clamped), kit->m_charParamOne[i]);
        // Later slots with the same effect are ignored, since the object keeps a single shard
        // pointer.
        break;
    }
    if (kit->m_SoundID != 0) {
        StopKitSound();
        m_kitSound = SndInterfaceCreateSound(GetGUID(), GetPosition(), kit->m_SoundID, 2.0f, -1);
    }
}

/// Once loaded: which of "Stand" and "Hold" it has, the scale that makes
/// the model cover the radius, and "Hold" at once without a "Stand".
int CGDynamicObject_C::UpdateModelLoadStatus() {
    if (!CGObject_C::UpdateModelLoadStatus()) {
        return 0;
    }
    // Both flags are kept because AnimFinishedCallback chooses its sequence by m_hasHold long
    // after loading.
    m_hasStand = ModelHasSequenceId(m_model, kSeqStand) ? 1 : 0;
    m_hasHold = ModelHasSequenceId(m_model, kSeqHold) ? 1 : 0;
    const uint8_t kind = GetKind();
    // Kinds 1 and 2 keep the scale they already have; the radius does not stretch their model.
    if (kind != 1 && kind != 2) {
        float size = 0.0f;
        CAaSphere sphere;
        if (ModelGetBounds(m_model, &sphere)) {
            size = sphere.r;
        }
        // The negated test also catches a NaN radius, which a plain "less than or equal" would let
        // through. The size recorded in the effect's row then stands in, if it is positive.
        if (!(size > 0.001f)) {
            size = 0.0f;
            if (const SpellVisualEffectNameRec* effect = GetVisualEffectNameRec()) {
                float recorded = 0.0f;
                // The column's four bytes are taken as a float bit for bit, not converted by
                // value.
                std::memcpy(&recorded, &effect->m_Column5, 4);
                if (recorded > 0.0f) {
                    size = recorded;
                }
            }
        }
        const float radius = FieldFloat(m_block, DYNAMICOBJECT_RADIUS);
        // A radius of 10 over a model of size 2.5 gives a scale of 4. Without a usable size, or
        // with an infinite or NaN radius, the former scale stays, which also avoids a division by
        // zero.
        if (size > 0.0f && std::isfinite(radius)) {
            m_scale = radius / size;
            m_renderScale = m_scale;
        }
    }
    // A model that has a "Stand" reaches "Hold" through AnimFinishedCallback instead.
    if (m_hasHold && !m_hasStand) {
        ObjectModelSetSequence(m_model, kSeqHold, 0, nullptr);
    }
    return 1;
}

/// After the birth sequence: the effect holds.
int CGDynamicObject_C::AnimFinishedCallback(uint32_t, void* param) {
    // The parameter is the object PostInit registered with the handler.
    CGDynamicObject_C* object = static_cast<CGDynamicObject_C*>(param);
    if (object != nullptr && object->m_model != nullptr) {
        // A model without "Hold" gets "Stand" again each time a sequence finishes.
        object->ObjectModelSetSequence(object->m_model, object->m_hasHold ? kSeqHold : kSeqStand, 0, nullptr);
    }
    return 1;
}

/// "$SHK" shakes the camera, "$SND" plays a sound; others are reported.
void CGDynamicObject_C::AnimEventCallback(const char* event, const C3Vector& position, void*, uint32_t value) {
    // A name shorter than a tag is dropped without a report, so the four-character read and the
    // step past it stay inside the string.
    if (event == nullptr || std::strlen(event) < 4) {
        return;
    }
    const uint32_t tag = QFourCCOf(event);
    if (tag == kTagShake || tag == kTagSound) {
        const float p[3] = {position.x, position.y, position.z};
        // The text after the tag is handed on as it is: "$SND12" passes "12".
        GameUISpellAnimEvent(tag, event + 4, p, value);
        return;
    }
    char text[160];
    QStrFormat(text, sizeof text, "UNKNOWNANIMEVENT|%s|CGDynamicObject_C|CGDynamicObject_C::HandleAnimEvent", event);
    SysMsgAdd(text, SYSMSG_WARNING, SYSMSG_CAT_MODELS);
}

// Shards and sound are given up here and built anew by ObjectVisKitProc in Reenable.
void CGDynamicObject_C::Disable() {
    CGObject_C::Disable();
    GameUIDestroyShardVisual(m_shardVisual);
    m_shardVisual = nullptr;
    StopKitSound();
}

void CGDynamicObject_C::Reenable() {
    CGObject_C::Reenable();
    if (m_model != nullptr) {
        AddWorldObject();
    }
    ObjectVisKitProc();
}
