// Corpses: the body dressed in the player's appearance and laid on the
// slope, the bones once claimed, and the active player's own corpse told to
// the interface.

#include "objects/appearance/Corpse_C.h"

#include <cstdio>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "map/Map.h"
#include "model/IModel.h"
#include "objects/appearance/CharComponent.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "screen/Screen.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kAnimDeath = 1, kAnimDead = 6, kAnimDrown = 131, kAnimDrowned = 132;
constexpr const char* kNoName = "NoName";
// The selection circle of the dead (the colour a dead unit's circle takes).
const CImVector kDeadSelectionColor(0xFF7F7F7Fu);

// The last skeleton model name (the model names stay valid for the model
// layer while it copies them).
char s_skeletonName[260];
char s_bodyName[260];
CWFacetData s_facets;

uint32_t CorpseItemDisplay(const uint32_t* block, uint32_t slot) { return block[CORPSE_FIELD_ITEM + slot] & 0xFFFFFFu; }

}  // namespace

/// The body gets a character component from the corpse's appearance bytes;
/// bones get none.
CGCorpse_C::CGCorpse_C(uint32_t time, const CClientObjCreate* create, const CGObjectStorage& storage)
    : TGObjectBlock(time, create, storage) {
    if (create != nullptr) {
        const C3Vector p = MoveKeptPlace(create->move.status.position);
        const float facing = MoveKeptFacing(create->move.status.facing);
        std::memcpy(&m_block[CORPSE_FIELD_POS_X], &p.x, 4);
        std::memcpy(&m_block[CORPSE_FIELD_POS_Y], &p.y, 4);
        std::memcpy(&m_block[CORPSE_FIELD_POS_Z], &p.z, 4);
        std::memcpy(&m_block[CORPSE_FIELD_FACING], &facing, 4);
    }
    CreateModel(0x200);
    if (m_model == nullptr) {
        return;
    }
    if (ModelIsLoaded(m_model, 1)) {
        CAaSphere sphere;
        if (ModelGetBounds(m_model, &sphere)) {
            m_selectionRadius = 0.5f * sphere.r;
        }
    }
    if (IsClaimed() || !CCharacterComponent::IsInitialized()) {
        return;
    }
    ComponentData data;
    data.race = FieldByte(m_block, CORPSE_FIELD_BYTES_1, 1);
    data.sex = FieldByte(m_block, CORPSE_FIELD_BYTES_1, 2);
    data.skinColor = FieldByte(m_block, CORPSE_FIELD_BYTES_1, 3);
    data.face = FieldByte(m_block, CORPSE_FIELD_BYTES_2, 0);
    data.hairStyle = FieldByte(m_block, CORPSE_FIELD_BYTES_2, 1);
    data.hairColor = FieldByte(m_block, CORPSE_FIELD_BYTES_2, 2);
    data.facialHair = FieldByte(m_block, CORPSE_FIELD_BYTES_2, 3);
    data.hModel = GetCharacterModel();
    m_charComponent = CCharacterComponent::CreateFor(data, "Corpse", GetGUID());
}

CGCorpse_C::~CGCorpse_C() {
    if (m_charComponent != nullptr) {
        CCharacterComponent::FreeComponent(m_charComponent);
        m_charComponent = nullptr;
    }
}

void CGCorpse_C::Initialize() {
    ClntObjMgrSetTypeMirrorHandler(ID_CORPSE, 4 * CORPSE_FIELD_FLAGS, 4, CorpseFlagUpdateHandler, nullptr,
                                   HANDLER_PRIORITY_LOW);
}

void CGCorpse_C::Shutdown() {
    ClntObjMgrUnsetTypeMirrorHandler(ID_CORPSE, 4 * CORPSE_FIELD_FLAGS, CorpseFlagUpdateHandler, nullptr);
}

bool CGCorpse_C::IsActivePlayersBody() const {
    const uint64_t owner = FieldGUID(m_block, CORPSE_FIELD_OWNER);
    return !IsClaimed() && owner != 0 && owner == ClntObjMgrGetActivePlayer();
}

/// In the world, submerged or not, dressed, and told to the interface when
/// it is the active player's body.
void CGCorpse_C::PostInit(uint32_t time, const CClientObjCreate& create) {
    CGObject_C::PostInit(time, create);
    AddWorldObject();
    // The liquid the world found for the body's own entity.
    uint32_t type = 0, tileFlag = 0;
    float level = 0.0f;
    C3Vector flow;
    const float depth =
        CWorld::QueryObjectLiquid(m_worldObject, type, level, flow, tileFlag) ? level - GetPosition().z : 0.0f;
    m_submerged = depth > CORPSE_SUBMERGED_DEPTH ? 1 : 0;
    Dress();
    if (IsActivePlayersBody()) {
        GameUISetActiveCorpse(GetGUID());
    }
}

/// Every worn slot but the ranged one goes on the body; the hands take
/// their items' display (the corpse fields carry no sheathe or inventory
/// type, so the hand items hang in the hands).
void CGCorpse_C::Dress() {
    if (m_charComponent == nullptr) {
        return;
    }
    for (uint32_t slot = 0; slot < NUM_DRESSED_SLOTS; ++slot) {
        const uint32_t display = CorpseItemDisplay(m_block, slot);
        if (display == 0 || slot == uint32_t(INVSLOT_RANGED)) {
            continue;
        }
        if (slot == uint32_t(INVSLOT_MAINHAND) || slot == uint32_t(INVSLOT_OFFHAND)) {
            const ItemDisplayInfoRec* rec = g_itemDisplayInfoDB.GetRecord(int32_t(display));
            if (rec != nullptr && m_model != nullptr) {
                CCharacterComponent::AddHandItem(m_model, rec, int32_t(slot), 0, false, false, false);
            }
            continue;
        }
        m_charComponent->AddItemBySlot(INVENTORY_SLOTS(slot), int32_t(display));
    }
}

void CGCorpse_C::Disable() {
    if (IsActivePlayersBody()) {
        GameUISetActiveCorpse(0);
    }
    GameUIRegisterFadeoutModel(GetGUID(), m_model, m_alpha);
    CGObject_C::Disable();
}

void CGCorpse_C::Reenable() {
    CGObject_C::Reenable();
    AddWorldObject();
    DoFade(255, 0);
    if (IsActivePlayersBody()) {
        GameUISetActiveCorpse(GetGUID());
    }
}

C3Vector CGCorpse_C::GetPosition() const {
    return C3Vector(FieldFloat(m_block, CORPSE_FIELD_POS_X), FieldFloat(m_block, CORPSE_FIELD_POS_Y),
                    FieldFloat(m_block, CORPSE_FIELD_POS_Z));
}

float CGCorpse_C::GetFacing() const { return FieldFloat(m_block, CORPSE_FIELD_FACING); }

/// The skeleton of the race and sex once claimed; else the body model of the display.
const char* CGCorpse_C::GetModelFileName() const {
    const uint32_t race = FieldByte(m_block, CORPSE_FIELD_BYTES_1, 1);
    const uint32_t sex = FieldByte(m_block, CORPSE_FIELD_BYTES_1, 2);
    if (IsClaimed()) {
        const ChrRacesRec* rec = g_chrRacesDB.GetRecord(int32_t(race));
        if (rec == nullptr) {
            return kNoName;
        }
        static const char* const kSexNames[3] = {"Male", "Female", "NOSEX"};
        // A sex above 2 has no name of its own: it is "no sex".
        const char* sexName = kSexNames[sex < 2 ? sex : 2];
        QStrFormat(s_skeletonName, sizeof s_skeletonName,
                   "World\\Generic\\PassiveDoodads\\DeathSkeletons\\%s%sDeathSkeleton.mdx",
                   rec->m_ClientFileString != nullptr ? rec->m_ClientFileString : "", sexName);
        return s_skeletonName;
    }
    const int32_t displayId = int32_t(m_block[CORPSE_FIELD_DISPLAY_ID]);
    const CreatureDisplayInfoRec* display = g_creatureDisplayInfoDB.GetRecord(displayId);
    char text[96];
    if (display == nullptr) {
        QStrFormat(text, sizeof text, "INVALIDPLAYERDISPLAYID|%d|%d|%d", displayId, int32_t(race), int32_t(sex));
        SysMsgAdd(text, SYSMSG_WARNING, SYSMSG_CAT_MODELS);
        return kNoName;
    }
    const CreatureModelDataRec* model = g_creatureModelDataDB.GetRecord(display->m_ModelID);
    if (model == nullptr || model->m_ModelName == nullptr) {
        QStrFormat(text, sizeof text, "INVALIDPLAYERMODELRECORD|%d|%d|%d", display->m_ModelID, int32_t(race),
                   int32_t(sex));
        SysMsgAdd(text, SYSMSG_WARNING, SYSMSG_CAT_MODELS);
        return kNoName;
    }
    QStrCopy(s_bodyName, model->m_ModelName, sizeof s_bodyName);
    return s_bodyName;
}

/// The body was claimed: it fades out and the bones take its place.
int CGCorpse_C::CorpseFlagUpdateHandler(uint64_t guid, uint32_t, uint32_t, const void* previous, void*) {
    CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
    if (previous == nullptr || object == nullptr || !object->IsA(TYPE_CORPSE)) {
        return 1;
    }
    CGCorpse_C* corpse = static_cast<CGCorpse_C*>(object);
    if (!corpse->IsClaimed()) {
        return 1;  // only the claim changes the model
    }
    GameUIRegisterFadeoutModel(guid, corpse->m_model, corpse->m_alpha);
    if (corpse->m_charComponent != nullptr) {
        CCharacterComponent::FreeComponent(corpse->m_charComponent);
        corpse->m_charComponent = nullptr;
    }
    corpse->SetObjectModel(ObjectModelCreate(corpse->GetModelFileName(), corpse->GetType(), 0x200));
    return 1;
}

/// Once loaded: laid on the ground, and lying dead (or drowned).
int CGCorpse_C::UpdateModelLoadStatus() {
    if (!CGObject_C::UpdateModelLoadStatus()) {
        return 0;
    }
    if (!m_submerged) {
        SetOrientation();
    }
    bool played = false;
    if (m_submerged) {
        if (ModelHasSequenceId(m_model, kAnimDrowned)) {
            played = ObjectModelSetSequence(m_model, kAnimDrowned, 0, nullptr) != 0;
        } else if (ModelHasSequenceId(m_model, kAnimDrown)) {
            played = ObjectModelSetSequence(m_model, kAnimDrown, 0, nullptr) != 0;
            ModelForceCurrentSequenceTime(m_model, 0x7FFFFFFF, 0);
        }
    }
    if (!played) {
        if (ModelHasSequenceId(m_model, kAnimDead)) {
            ObjectModelSetSequence(m_model, kAnimDead, 0, nullptr);
        } else if (ModelHasSequenceId(m_model, kAnimDeath)) {
            ObjectModelSetSequence(m_model, kAnimDeath, 0, nullptr);
            ModelForceCurrentSequenceTime(m_model, 0x7FFFFFFF, 0);
        }
    }
    CAaSphere sphere;
    if (ModelGetBounds(m_model, &sphere)) {
        m_selectionRadius = 0.5f * sphere.r;
    }
    return 1;
}

/// The mean normal of the upward ground facets under the body; without
/// any, the normal stays.
void CGCorpse_C::SetOrientation() {
    if (m_model == nullptr) {
        return;
    }
    CAaBox box;
    ModelGetCollisionExtents(m_model, &box);
    const float scale = GetScale();
    const C3Vector p = GetPosition();
    const float h = (box.t.z - box.b.z) * scale;
    CAaBox query(C3Vector(p.x + box.b.x * scale, p.y + box.b.y * scale, p.z + box.b.z * scale - 0.5f * h),
                 C3Vector(p.x + box.t.x * scale, p.y + box.t.y * scale, p.z + box.t.z * scale));
    s_facets.Empty();
    if (!CWorld::GetFacets(query, &s_facets, 0x111, nullptr)) {
        return;
    }
    C3Vector sum(0.0f, 0.0f, 0.0f);
    uint32_t count = 0;
    for (uint32_t i = 0; i < s_facets.facets.Count(); ++i) {
        const C3Vector& n = s_facets.facets[i].plane.n;
        if (n.z > 0.0f) {
            sum = sum + n;
            ++count;
        }
    }
    if (count > 0) {
        m_groundNormal = C3Vector(sum.x / float(count), sum.y / float(count), sum.z / float(count));
    }
}

void CGCorpse_C::GetWorldMatrix(C44Matrix* out) {
    if (out == nullptr) {
        return;
    }
    if (m_model == nullptr) {
        *out = C44Matrix();
        out->Translate(GetPosition());
        return;
    }
    ModelForceStandingMatrix(m_model, GetPosition(), m_groundNormal, GetRenderFacing(), GetCurrentRenderScale(), 2,
                             1.0f, out);
}

/// Not while the body's texture waits for its images, nor bones under water.
bool CGCorpse_C::ShouldRender(uint32_t renderFlags) {
    if ((renderFlags & 0x1) && m_charComponent != nullptr && !m_charComponent->RenderPrep(0)) {
        return false;
    }
    const bool drawn = CGObject_C::ShouldRender(renderFlags);
    return drawn && !(m_submerged && m_charComponent == nullptr);
}

/// The dead's grey circle, as wide as the body, turned toward the camera.
void CGCorpse_C::RenderTargetSelection() {
    const float r = m_selectionRadius * FieldFloat(m_objectData, OBJECT_FIELD_SCALE_X);
    const C3Vector p = GetPosition();
    const CAaBox box(C3Vector(p.x - r, p.y - r, p.z - 2.0f * r), C3Vector(p.x + r, p.y + r, p.z + 2.0f * r));
    C44Matrix rotation;
    BuildSelectionRotMatrix(rotation, p);
    GxRsPush();
    SetCircleRenderStates();
    ProjectTex2d(box, kDeadSelectionColor, &rotation, 0.5f, 290);
    GxRsPop();
}
