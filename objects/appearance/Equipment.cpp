// Equipment on a character: item images in the body sections, item models
// at the character model's attachment points, and the geosets the worn
// items show or hide.

#include <cstdio>
#include <cstring>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "model/IModel.h"
#include "objects/appearance/CharComponent.h"
#include "textures/Textures.h"

namespace {

// Item records reach the character by two routes. AddItem stores a record per item slot, then
// either hangs models at attachment points or puts images into layers of m_sectionDisplay and
// marks those sections in m_dirtySections; RemoveItem undoes this from the stored record. Weapons
// and shields go through the static hand methods, which work on a bare model and store no record
// in the component. AddItem and RemoveItem also set m_geosetsDirty, and GeosRenderPrep later turns
// the stored records and the base set into visible geosets. It must therefore run after the
// equipment changes and be called again while the model is still loading.
const char* const kSectionFolders[8] = {
    "ArmUpperTexture",   "ArmLowerTexture", "HandTexture",     "TorsoUpperTexture",
    "TorsoLowerTexture", "LegUpperTexture", "LegLowerTexture", "FootTexture",
};

// The layer of an item slot's image in sections AU to FO (-1: none).
const int8_t kItemLayers[NUM_ITEM_SLOTS][8] = {
    /* helm */ {-1, -1, -1, -1, -1, -1, -1, -1},
    /* shoulder */ {-1, -1, -1, -1, -1, -1, -1, -1},
    /* shirt */ {0, 0, -1, 0, 0, -1, -1, -1},
    /* chest */ {1, 1, -1, 1, 1, 1, 1, -1},
    /* belt */ {-1, -1, -1, -1, -1, 2, -1, -1},
    /* legs */ {-1, -1, -1, -1, -1, 0, 0, -1},
    /* boots */ {-1, -1, -1, -1, -1, -1, 2, 0},
    /* wrists */ {-1, 2, -1, -1, -1, -1, -1, -1},
    /* gloves */ {-1, 3, 0, -1, -1, -1, -1, -1},
    /* tabard */ {-1, -1, -1, 4, 4, -1, -1, -1},
    /* cape */ {-1, -1, -1, -1, -1, -1, -1, -1},
    /* quiver */ {-1, -1, -1, -1, -1, -1, -1, -1},
};

// The item slot of an equipment slot (-1: the slot shows nothing here).
int32_t ItemSlotOf(int32_t inventorySlot) {
    // Neck, finger and trinket slots end in -1, and so do the main hand, off hand and ranged
    // slots, whose items are attached through AddHandItem and never enter m_itemDisplay.
    switch (inventorySlot) {
        case INVSLOT_HEAD: return ITEMSLOT_HELM;
        case INVSLOT_SHOULDER: return ITEMSLOT_SHOULDER;
        case INVSLOT_BODY: return ITEMSLOT_SHIRT;
        case INVSLOT_CHEST: return ITEMSLOT_CHEST;
        case INVSLOT_WAIST: return ITEMSLOT_BELT;
        case INVSLOT_LEGS: return ITEMSLOT_PANTS;
        case INVSLOT_FEET: return ITEMSLOT_BOOTS;
        case INVSLOT_WRIST: return ITEMSLOT_BRACERS;
        case INVSLOT_HAND: return ITEMSLOT_GLOVES;
        case INVSLOT_BACK: return ITEMSLOT_CAPE;
        case INVSLOT_TABARD: return ITEMSLOT_TABARD;
        default: return -1;
    }
}

// CreateItemModel passes these name lists with their lengths written as plain numbers, so an entry
// added or dropped here needs the matching count changed there.
const char* const kItemSequences[] = {"stand", "InFlight", "BowPull", "BowRelease"};
const char* const kItemObjects[] = {"$WTB", "$WTT", "$CCH", "$WTM"};
const char* const kEffectSequences[] = {"stand"};

// Record strings may be null or empty; both count as "no name", so callers build no path from
// them.
bool NonEmpty(const char* text) { return text != nullptr && text[0] != 0; }

void CloseHandle(void* handle) {
    if (handle != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(handle));
    }
}

HMODEL__* CreateItemModel(const char* path, uint32_t flags, bool effect) {
    CModelCreate create = {};
    create.loadFlags = flags;
    if (effect) {
        create.sequenceNames = kEffectSequences;
        create.numSequenceNames = 1;
    } else {
        create.sequenceNames = kItemSequences;
        create.numSequenceNames = 4;
        create.boneNames = kItemObjects;
        create.numBoneNames = 4;
    }
    // The status is dropped on return, so callers learn of a failed load only from a null handle.
    CStatus status;
    return ModelCreate(path, &create, &status);
}

HTEXTURE__* CreateItemTexture(const char* path) {
    CStatus status;
    return TextureCreate(path, CGxTexFlags(GxTex_LinearMipNearest, 0, 0, 0, 0, 0, 1), &status, 1);
}

// An empty slot reads as group 0, the same as a worn item without that geoset, so the rules in
// ChooseGeosets need no null checks.
int32_t Group(const ItemDisplayInfoRec* rec, int32_t i) { return rec != nullptr ? rec->m_GeosetGroup[i] : 0; }

// The highest geoset id handled, itself included: ChooseGeosets sizes its table as this plus one,
// and GeosRenderPrep hides the range from 0 up to it.
constexpr int32_t kMaxGeoset = 1700;

// Finger objects of a hand (0 right: 8 to 12, 1 left: 13 to 17).
int32_t FirstFinger(int32_t hand) { return hand == 0 ? 8 : 13; }

// The hand of an attachment point: 1 right, 0 and 2 (shield, left) left.
int32_t HandOfLink(int32_t link) { return link == LINK_HAND_RIGHT ? 0 : 1; }

// Closes a hand's fingers around what it holds (sequence 15, locked).
void CloseFingers(HMODEL__* model, int32_t hand) {
    // Each finger is unlocked before the sequence is set and locked afterwards, so a finger locked
    // by an earlier grip can take the pose and then keep it. ComponentOpenFingers has to release
    // that lock again.
    for (int32_t obj = FirstFinger(hand); obj < FirstFinger(hand) + 5; ++obj) {
        ModelLockObjectSequence(model, uint32_t(obj), 0);
        ModelSetSequence(model, 15, uint32_t(obj), 4);
        ModelLockObjectSequence(model, uint32_t(obj), 1);
    }
}

// Lets a hand's fingers follow the body again.
void OpenFingers(HMODEL__* model, int32_t hand) { CCharacterComponent::ComponentOpenFingers(model, uint32_t(hand)); }

}  // namespace

/// An item visual's effect models at the item model's points 0 to 4, in
/// place of what hung there; nothing without the visual's record.
void CCharacterComponent::ComponentUtilAddItemVisual(HMODEL__* itemModel, int32_t visualId) {
    // An unknown visual returns before anything is cleared, so the attachments already on the item
    // stay. SetItemVisual clears them first for callers that want a bare item in that case.
    const ItemVisualsRec* visual = g_itemVisualsDB.GetRecord(visualId);
    if (itemModel == nullptr || visual == nullptr) {
        return;
    }
    ModelClearAllLinks(itemModel);
    // The point number serves both as the index into the record's effects and as the link on the
    // item model. A point without an effect name or a loadable model is skipped and the rest still
    // go on.
    for (uint32_t point = 0; point < 5; ++point) {
        const ItemVisualEffectsRec* fx = g_itemVisualEffectsDB.GetRecord(visual->m_EffectID[point]);
        if (fx == nullptr || !NonEmpty(fx->m_ModelName)) {
            continue;
        }
        if (HMODEL__* model = CreateItemModel(fx->m_ModelName, 0x2802, true)) {
            ModelAddLink(itemModel, point, model, 1.0f);
            ModelSetSequence(model, 0, 0);
            CloseHandle(model);
        }
    }
}

void CCharacterComponent::AddItem(ITEM_SLOT slot, int32_t displayId) {
    // A display id of 0 or below, or one without a record, leaves what the slot already wears;
    // emptying it takes RemoveItem.
    if (displayId <= 0) {
        return;
    }
    if (const ItemDisplayInfoRec* rec = g_itemDisplayInfoDB.GetRecord(displayId)) {
        AddItem(slot, rec);
    }
}

/// Wears a display record in an item slot: images for the sections it
/// textures, models for helm, shoulders and quiver, the cape's texture.
void CCharacterComponent::AddItem(ITEM_SLOT slot, const ItemDisplayInfoRec* rec) {
    if (rec == nullptr || slot < 0 || slot >= NUM_ITEM_SLOTS) {
        return;
    }
    m_geosetsDirty = 1;
    // The record is stored before the branches below because AddHelm, AddShoulders and AddCape
    // read it from m_itemDisplay instead of taking it as a parameter.
    m_itemDisplay[slot] = rec;
    // For an NPC just the helm and shoulder models are added; other slots keep their record, which
    // still counts in ChooseGeosets, but get no images, cape texture or quiver. Without a model
    // the record is stored and nothing more.
    if ((m_data.isNpc && slot != ITEMSLOT_HELM && slot != ITEMSLOT_SHOULDER) || m_data.hModel == nullptr) {
        return;
    }
    HMODEL__* model = m_data.hModel;
    switch (slot) {
        case ITEMSLOT_HELM:
            // The old helm is cleared here because AddHelm can return early, for instance when the
            // new record has no model name, and the previous model would then stay on the head.
            ModelClearLink(model, LINK_HELM);
            AddHelm();
            return;
        case ITEMSLOT_SHOULDER:
            ModelClearLink(model, LINK_SHOULDER_LEFT);
            ModelClearLink(model, LINK_SHOULDER_RIGHT);
            AddShoulders();
            return;
        case ITEMSLOT_CAPE: AddCape(); return;
        case ITEMSLOT_QUIVER:
            ModelClearLink(model, LINK_QUIVER);
            if (NonEmpty(rec->m_ModelName[0])) {
                char path[260], texture[260];
                std::snprintf(path, sizeof path, "Item\\ObjectComponents\\Quiver\\%s", rec->m_ModelName[0]);
                std::snprintf(texture, sizeof texture, "Item\\ObjectComponents\\Quiver\\%s.ztx",
                              rec->m_ModelTexture[0] ? rec->m_ModelTexture[0] : "");
                AddLink(model, LINK_QUIVER, path, texture, 0);
            }
            return;
        default: break;
    }
    // Only the first eight sections, AU to FO, can carry item images; SECTION_HU and SECTION_HL
    // have no column in kItemLayers and no folder in kSectionFolders.
    for (int32_t section = 0; section < 8; ++section) {
        if (NonEmpty(rec->m_Texture[section])) {
            UpdateSectionItem(section, slot, rec, true);
        }
    }
}

/// Takes an item slot's record off, with what it showed.
void CCharacterComponent::RemoveItem(ITEM_SLOT slot) {
    if (slot < 0 || slot >= NUM_ITEM_SLOTS || m_itemDisplay[slot] == nullptr) {
        return;
    }
    const ItemDisplayInfoRec* rec = m_itemDisplay[slot];
    HMODEL__* model = m_data.hModel;
    m_geosetsDirty = 1;
    switch (slot) {
        case ITEMSLOT_HELM:
            // AddHelm overwrites entries of the base set to hide hair, facial hair and geoset
            // group 7, so taking the helm off recomputes them from the appearance data.
            m_data.geosets[0] = GetHairGeos(&m_data);
            if (model != nullptr) {
                ModelClearLink(model, LINK_HELM);
            }
            if (const CharacterFacialHairStylesRec* beard = GetFacialHairGeos(&m_data)) {
                // The facial-hair row is not in group order: its second value belongs to the 300
                // group and its third to the 200 group. A row of 1, 2, 4 gives 101, 302 and 204.
                m_data.geosets[1] = beard->m_Geoset[0] + 100;
                m_data.geosets[3] = beard->m_Geoset[1] + 300;
                m_data.geosets[2] = beard->m_Geoset[2] + 200;
                m_data.geosets[7] = 702;
            }
            break;
        case ITEMSLOT_SHOULDER:
            if (model != nullptr) {
                ModelClearLink(model, LINK_SHOULDER_LEFT);
                ModelClearLink(model, LINK_SHOULDER_RIGHT);
            }
            break;
        case ITEMSLOT_CAPE: m_data.geosets[15] = 1501; break;
        case ITEMSLOT_QUIVER:
            if (model != nullptr) {
                ModelClearLink(model, LINK_QUIVER);
            }
            break;
        default:
            if (slot == ITEMSLOT_TABARD) {
                m_data.geosets[15] = 1501;
                // A guild design fills torso layers 2 to 4, while the tabard's own image uses
                // layer 4 alone. The section loop below would clear just that one layer, so the
                // other two are emptied here.
                for (int32_t section : {SECTION_TU, SECTION_TL}) {
                    for (int32_t layer = 2; layer <= 4; ++layer) {
                        m_sectionDisplay[section].Clear(layer);
                    }
                }
            }
            for (int32_t section = 0; section < 8; ++section) {
                if (NonEmpty(rec->m_Texture[section])) {
                    // The record being removed is passed on because its groups choose the layer.
                    // Gloves with a non-zero group 0 were put in forearm layer 6, and clearing
                    // their ordinary layer 3 would leave the image behind.
                    UpdateSectionItem(section, slot, rec, false);
                }
            }
            break;
    }
    m_itemDisplay[slot] = nullptr;
}

void CCharacterComponent::AddItemBySlot(INVENTORY_SLOTS slot, int32_t displayId) {
    const int32_t item = ItemSlotOf(slot);
    // Display 0 does not empty the slot; RemoveItemBySlot does that.
    if (item >= 0 && displayId > 0) {
        AddItem(ITEM_SLOT(item), displayId);
    }
}

namespace {

// The item slot of an inventory type (-1: none shows on the body).
int32_t ItemSlotOfType(int32_t inventoryType) {
    // Inventory types are numbered differently from equipment slots: type 4 is the shirt, while
    // equipment slot 4 is the chest. This mapping and ItemSlotOf therefore cannot stand in for
    // each other. Types 5 and 20 share the chest slot, so one replaces the other.
    switch (inventoryType) {
        case 1: return ITEMSLOT_HELM;
        case 3: return ITEMSLOT_SHOULDER;
        case 4: return ITEMSLOT_SHIRT;
        case 5:
        case 20: return ITEMSLOT_CHEST;
        case 6: return ITEMSLOT_BELT;
        case 7: return ITEMSLOT_PANTS;
        case 8: return ITEMSLOT_BOOTS;
        case 9: return ITEMSLOT_BRACERS;
        case 10: return ITEMSLOT_GLOVES;
        case 16: return ITEMSLOT_CAPE;
        case 19: return ITEMSLOT_TABARD;
        default: return -1;
    }
}

}  // namespace

void CCharacterComponent::AddItemByType(int32_t inventoryType, int32_t displayId) {
    const int32_t item = ItemSlotOfType(inventoryType);
    if (item < 0) {
        return;
    }
    // AddItem touches just the sections the new record textures, so images of the old item in
    // other sections would remain without this removal. It also leaves the slot empty when the new
    // display has no record.
    RemoveItem(ITEM_SLOT(item));
    AddItem(ITEM_SLOT(item), displayId);
}

void CCharacterComponent::RemoveItemByType(int32_t inventoryType) {
    const int32_t item = ItemSlotOfType(inventoryType);
    if (item >= 0) {
        RemoveItem(ITEM_SLOT(item));
    }
}

void CCharacterComponent::RemoveItemBySlot(INVENTORY_SLOTS slot) {
    const int32_t item = ItemSlotOf(slot);
    if (item >= 0) {
        RemoveItem(ITEM_SLOT(item));
    }
}

/// The item routine of a section: the slot's layer there (the raised
/// layers of gloves, chest, boots and long garments), applied or cleared.
void CCharacterComponent::UpdateSectionItem(int32_t section, ITEM_SLOT slot, const ItemDisplayInfoRec* rec,
                                            bool apply) {
    // The table decides before the record does: a belt naming a torso texture gets -1 there, and
    // nothing is loaded, cleared or marked.
    int32_t layer = kItemLayers[slot][section];
    if (layer < 0) {
        return;
    }
    // On the forearm the usual order is shirt 0, chest 1, bracers 2, gloves 3. Gloves with a
    // non-zero group 0 move to 6 and a chest with one moves to 5, past the bracers but still below
    // such gloves.
    if (section == SECTION_AL && slot == ITEMSLOT_GLOVES && Group(rec, 0) != 0) {
        layer = 6;
    }
    if (section == SECTION_AL && slot == ITEMSLOT_CHEST && Group(rec, 0) != 0) {
        layer = 5;
    }
    // On the lower leg pants have layer 0, chest 1 and boots 2. Boots with a non-zero group 0 rise
    // to 3, and a chest or pants with a non-zero group 2 go to 4, above those boots.
    if (section == SECTION_LL) {
        if (slot == ITEMSLOT_BOOTS && Group(rec, 0) != 0) {
            layer = 3;
            m_geosetsDirty = 1;
        } else if ((slot == ITEMSLOT_CHEST || slot == ITEMSLOT_PANTS) && Group(rec, 2) != 0) {
            layer = 4;
            m_geosetsDirty = 1;
        }
    }
    // A character flagged this way takes no foot image from boots: the request becomes a clear,
    // and the section is still marked for composing.
    if (section == SECTION_FO && m_noFootTexture) {
        apply = false;
    }
    if (apply) {
        UpdateItemDisplay(section, rec, layer);
    } else {
        m_sectionDisplay[section].Clear(layer);
    }
    // One bit per section: the forearm, section 1, sets 0x2 and the foot, section 7, sets 0x80.
    // The bit is set for clears and failed loads too, since the layer may have lost its former
    // image.
    m_dirtySections |= 1u << section;
}

/// Loads a section image of a record into a layer: the unisex name first,
/// then the one of the character's sex.
void CCharacterComponent::UpdateItemDisplay(int32_t section, const ItemDisplayInfoRec* rec, int32_t layer) {
    if (m_data.isNpc || section < 0 || section >= 8) {
        return;
    }
    ComponentDisplay& d = m_sectionDisplay[section];
    const char* name = rec->m_Texture[section];
    // This compares the pointers of the record strings, not their text. The same record put on
    // again keeps its image; equal text at another address merely loads again. A layer without an
    // image is always tried again.
    if (d.textureName[layer] == name && d.texture[layer] != nullptr) {
        return;
    }
    // Emptied before loading, so a missing file leaves the layer blank instead of showing the
    // previous item.
    d.Clear(layer);
    char path[260];
    std::snprintf(path, sizeof path, "Item\\TextureComponents\\%s\\%s_%s.ztx", kSectionFolders[section], name, "U");
    // For the name "Plate_A" on a woman's forearm this tries ArmLowerTexture\Plate_A_U.ztx, then
    // Plate_A_F.ztx. Any sex other than 1 takes the "M" file.
    HMIPPEDTEXTURE__* image = TextureCacheCreateTexture(path, PIXEL_ARGB2565);
    if (image == nullptr) {
        std::snprintf(path, sizeof path, "Item\\TextureComponents\\%s\\%s_%s.ztx", kSectionFolders[section], name,
                      m_data.sex == 1 ? "F" : "M");
        image = TextureCacheCreateTexture(path, PIXEL_ARGB2565);
    }
    if (image == nullptr) {
        QOutputDebugString("**** Unable to Load Texture %s\n", path);
        return;
    }
    d.texture[layer] = image;
    // The pointer is kept, not a copy, so the record's string has to outlive the layer for the
    // comparison above to hold.
    d.textureName[layer] = name;
}

/// The helm's model for the race and sex at link 11, and the geosets its
/// record hides for the race.
void CCharacterComponent::AddHelm() {
    const ItemDisplayInfoRec* rec = m_itemDisplay[ITEMSLOT_HELM];
    const ChrRacesRec* race = g_chrRacesDB.GetRecord(m_data.race);
    // The race row is required because its prefix is part of the file name; without it neither the
    // model nor the hidden geosets are applied.
    if (rec == nullptr || race == nullptr || !NonEmpty(rec->m_ModelName[0])) {
        return;
    }
    char stem[200];
    std::snprintf(stem, sizeof stem, "%s", rec->m_ModelName[0]);
    // The extension is cut from a local copy because race and sex come before it: "Helm_A.mdl"
    // with prefix "Hu" and a male character becomes "Helm_A_HuM.mdx".
    if (char* dot = std::strrchr(stem, '.')) {
        *dot = 0;
    }
    char path[300], texture[260];
    std::snprintf(path, sizeof path, "%s%s_%s%s.mdx", "Item\\ObjectComponents\\Head\\", stem,
                  race->m_ClientPrefix ? race->m_ClientPrefix : "", m_data.sex == 1 ? "F" : "M");
    std::snprintf(texture, sizeof texture, "Item\\ObjectComponents\\Head\\%s.ztx",
                  rec->m_ModelTexture[0] ? rec->m_ModelTexture[0] : "");
    AddLink(m_data.hModel, LINK_HELM, path, texture, 0);
    const int32_t sex = m_data.sex == 1 ? 1 : 0;
    if (const HelmetGeosetVisDataRec* vis = g_helmetGeosetVisDataDB.GetRecord(rec->m_HelmetGeosetVisID[sex])) {
        // Hiding means choosing the group's first geoset in the base set: 1 for index 0, then 101,
        // 201 and 301 for 1 to 3. Index 4 breaks the pattern and drives group 7, which becomes
        // 701. RemoveItem has to rebuild these entries.
        if (CharHelmHidesGeoset(*vis, m_data.race, 0)) {
            m_data.geosets[0] = 1;
        }
        for (int32_t i = 1; i <= 3; ++i) {
            if (CharHelmHidesGeoset(*vis, m_data.race, i)) {
                m_data.geosets[i] = 100 * i + 1;
            }
        }
        if (CharHelmHidesGeoset(*vis, m_data.race, 4)) {
            m_data.geosets[7] = 701;
        }
    }
}

void CCharacterComponent::AddShoulders() {
    const ItemDisplayInfoRec* rec = m_itemDisplay[ITEMSLOT_SHOULDER];
    if (rec == nullptr) {
        return;
    }
    // The record's first model belongs to the left shoulder and its second to the right. A side
    // without a model name is skipped and the other is still attached.
    const int32_t links[2] = {LINK_SHOULDER_LEFT, LINK_SHOULDER_RIGHT};
    for (int32_t i = 0; i < 2; ++i) {
        if (!NonEmpty(rec->m_ModelName[i])) {
            continue;
        }
        char path[260], texture[260];
        std::snprintf(path, sizeof path, "Item\\ObjectComponents\\Shoulder\\%s", rec->m_ModelName[i]);
        std::snprintf(texture, sizeof texture, "Item\\ObjectComponents\\Shoulder\\%s.ztx",
                      rec->m_ModelTexture[i] ? rec->m_ModelTexture[i] : "");
        AddLink(m_data.hModel, links[i], path, texture, 0);
    }
}

void CCharacterComponent::AddCape() {
    const ItemDisplayInfoRec* rec = m_itemDisplay[ITEMSLOT_CAPE];
    if (rec == nullptr || !NonEmpty(rec->m_ModelTexture[0])) {
        return;
    }
    char path[260];
    std::snprintf(path, sizeof path, "Item\\ObjectComponents\\Cape\\%s.ztx", rec->m_ModelTexture[0]);
    if (HTEXTURE__* texture = CreateItemTexture(path)) {
        // A cape adds no model: its texture goes into texture slot 2 of the character model, and
        // its shape comes from the cape's group 0 in ChooseGeosets.
        ModelReplaceTexture(m_data.hModel, 2, texture, 0);
        CloseHandle(texture);
    }
}

/// An item model with its texture (and visual) attached at a link of the
/// character model; a hand link closes that hand's fingers around it.
void CCharacterComponent::AddLink(HMODEL__* model, int32_t link, const char* modelPath, const char* texturePath,
                                  int32_t itemVisual) {
    if (model == nullptr || link < 0 || !NonEmpty(modelPath)) {
        return;
    }
    // Read before the item is attached and set again at the end, so a character that is partly
    // faded keeps its alpha with the new item. The value runs from 0 to 255 and is divided by 255,
    // so 51 is set as 0.2.
    const uint32_t alpha = ModelGetVertexAlpha(model);
    HMODEL__* item = CreateItemModel(modelPath, 0x2806, false);
    if (item == nullptr) {
        return;
    }
    HTEXTURE__* texture = NonEmpty(texturePath) ? CreateItemTexture(texturePath) : nullptr;
    // An item needs both model and texture. Failing here, before the link is cleared, leaves
    // whatever hangs at the link in place, and the model just created is closed.
    if (texture == nullptr) {
        CloseHandle(item);
        return;
    }
    ModelReplaceTexture(item, 2, texture, 0);
    if (itemVisual > 0) {
        ComponentUtilAddItemVisual(item, itemVisual);
    }
    ModelClearLink(model, uint32_t(link));
    ModelAddLink(model, uint32_t(link), item, 1.0f);
    ModelSetSequence(item, 0, 0);
    // Only links 1 and 2 close the fingers; a shield on link 0 or an item on a sheath leaves them
    // as they were.
    if (link == LINK_HAND_RIGHT || link == LINK_HAND_LEFT) {
        CloseFingers(model, HandOfLink(link));
    }
    ModelSetVertexAlpha(model, float(alpha) / 255.0f, 2, 1);
    CloseHandle(texture);
    CloseHandle(item);
}

int32_t CCharacterComponent::GetSheatheLink(int32_t sheathe, bool mainHand) {
    // Type 4 has one link for both hands. Type 1 in the main hand gives 26, the same number as
    // LINK_QUIVER, so such a weapon and a quiver displace each other. Other types have no sheath
    // and give -1.
    switch (sheathe) {
        case 1: return mainHand ? 26 : 27;
        case 2: return mainHand ? 30 : 31;
        case 3: return mainHand ? 32 : 33;
        case 4: return 28;
        default: return LINK_NONE;
    }
}

/// A weapon, shield or ranged item in its hand, or on its sheath; the link
/// used, or -1. A sheathed item whose type has no sheath stays in the hand.
int32_t CCharacterComponent::AddHandItem(HMODEL__* model, const ItemDisplayInfoRec* rec, int32_t slot, int32_t sheathe,
                                         bool sheathed, bool isShield, bool rangedInRightHand) {
    if (model == nullptr || rec == nullptr || slot < 0 || slot >= NUM_DRESSED_SLOTS) {
        return LINK_NONE;
    }
    const char* folder = "Item\\ObjectComponents\\Weapon\\";
    int32_t hand, sheath;
    if (slot == INVSLOT_MAINHAND || (slot == INVSLOT_RANGED && rangedInRightHand)) {
        hand = LINK_HAND_RIGHT;
        sheath = GetSheatheLink(sheathe, true);
    } else if (slot == INVSLOT_OFFHAND) {
        hand = isShield ? LINK_SHIELD : LINK_HAND_LEFT;
        if (isShield) {
            folder = "Item\\ObjectComponents\\Shield\\";
        }
        sheath = GetSheatheLink(sheathe, false);
    } else if (slot == INVSLOT_RANGED) {
        hand = LINK_HAND_LEFT;
        sheath = GetSheatheLink(sheathe, false);
    } else {
        return LINK_NONE;
    }
    // The hand is opened and both its places are cleared first, so an item moved between hand and
    // sheath does not show twice. AddLink closes the fingers again if the item ends up on a hand
    // link.
    OpenFingers(model, HandOfLink(hand));
    ModelClearLink(model, uint32_t(hand));
    if (sheath != LINK_NONE) {
        ModelClearLink(model, uint32_t(sheath));
    }
    char path[260], texture[260];
    std::snprintf(path, sizeof path, "%s%s", folder, rec->m_ModelName[0] ? rec->m_ModelName[0] : "");
    std::snprintf(texture, sizeof texture, "%s%s.ztx", folder, rec->m_ModelTexture[0] ? rec->m_ModelTexture[0] : "");
    // A sheathed main-hand item of type 3 goes to link 32; of type 0, which has no sheath, it
    // stays on link 1.
    const int32_t link = sheathed && sheath != LINK_NONE ? sheath : hand;
    AddLink(model, link, path, texture, rec->m_ItemVisualID);
    // This is the link chosen, returned whether or not AddLink could load the item.
    return link;
}

void CCharacterComponent::RemoveHandItem(HMODEL__* model, int32_t slot, int32_t sheathe, bool isShield) {
    if (model == nullptr) {
        return;
    }
    int32_t hand, sheath;
    if (slot == INVSLOT_MAINHAND) {
        hand = LINK_HAND_RIGHT;
        sheath = GetSheatheLink(sheathe, true);
    } else if (slot == INVSLOT_OFFHAND || slot == INVSLOT_RANGED) {
        hand = isShield ? LINK_SHIELD : LINK_HAND_LEFT;
        sheath = GetSheatheLink(sheathe, false);
    } else {
        return;
    }
    OpenFingers(model, HandOfLink(hand));
    ModelClearLink(model, uint32_t(hand));
    // The sheathe type must be the one the item was added with, because it is what tells which
    // sheath link to empty.
    if (sheath != LINK_NONE) {
        ModelClearLink(model, uint32_t(sheath));
    }
}

void CCharacterComponent::ClearHand(HMODEL__* model, int32_t virtualSlot) {
    if (model == nullptr) {
        return;
    }
    // No sheathe type is needed here: each list holds the hand link and the sheath links
    // GetSheatheLink can give that hand. Link 28, common to both hands, is emptied with the left
    // one. Virtual slots other than 0 and 1 change nothing.
    if (virtualSlot == 0) {
        OpenFingers(model, 0);
        for (uint32_t link : {1u, 32u, 26u, 30u}) {
            ModelClearLink(model, link);
        }
    } else if (virtualSlot == 1) {
        OpenFingers(model, 1);
        for (uint32_t link : {2u, 33u, 27u, 28u, 31u}) {
            ModelClearLink(model, link);
        }
    }
}

/// Shows or hides what hangs at a link (with its own attachments); a hand
/// holding something closes its fingers, an emptied one opens them.
void CCharacterComponent::ShowLink(HMODEL__* model, int32_t link, int show) {
    if (model == nullptr || link < 0) {
        return;
    }
    HMODEL__* linked[4] = {};
    // Passed in as the room in the array and read back as the number found; the loop checks both
    // limits. Each handle received is closed after use.
    uint32_t count = 4;
    if (ModelGetLinkPoint(model, uint32_t(link), linked, &count)) {
        for (uint32_t i = 0; i < count && i < 4; ++i) {
            ModelShowModel(linked[i], show, 1);
            CloseHandle(linked[i]);
        }
    }
    // Both hands share this sheath link, so it does not tell whose fingers to move, and they are
    // left alone.
    if (link == 28) {
        return;
    }
    const int32_t hand = (link == 27 || link == 33 || link == LINK_SHIELD || link == LINK_HAND_LEFT) ? 1 : 0;
    if (show) {
        CloseFingers(model, hand);
    } else {
        OpenFingers(model, hand);
    }
}

/// The item model's attached effects are replaced by the visual's (removed for 0).
void CCharacterComponent::SetItemVisual(HMODEL__* itemModel, int32_t visualId) {
    if (itemModel == nullptr) {
        return;
    }
    // Cleared before the visual is looked up, so an id of 0 or one without a record ends with a
    // bare item.
    ModelClearAllLinks(itemModel);
    if (visualId > 0) {
        ComponentUtilAddItemVisual(itemModel, visualId);
    }
}

void CCharacterComponent::ComponentOpenFingers(HMODEL__* model, uint32_t hand) {
    if (model == nullptr || hand > 1) {
        return;
    }
    // right hand: source object 3, fingers 8 to 12; left: 2, fingers 13 to 17
    uint32_t source = hand == 0 ? 3 : 2;
    const uint32_t first = hand == 0 ? 8 : 13;
    bool primary = false;
    // A model lacking the hand's own object falls back to object 4, and one lacking that too makes
    // the fingers match the primary sequence.
    if (!ModelAnimHasObjectId(model, source)) {
        source = 4;
        primary = !ModelAnimHasObjectId(model, source);
    }
    for (uint32_t finger = first; finger < first + 5; ++finger) {
        // Undoes the lock CloseFingers set, before a new sequence is matched. A finger for which
        // this call returns 0 is skipped.
        if (!ModelLockObjectSequence(model, finger, 0)) {
            continue;
        }
        if (primary) {
            ModelMatchPrimarySequence(model, finger, 6);
        } else {
            ModelMatchSequence(model, finger, source, 6);
        }
    }
}

/// The model of a piece of ammunition (arrows, bullets) or of a thrown
/// weapon; null without its second model name or texture.
HMODEL__* CCharacterComponent::MakeAmmoHModel(const ItemDisplayInfoRec* rec, uint32_t inventoryType) {
    // Ammunition and thrown weapons use the second model name and texture; the first pair is the
    // one AddHandItem puts in the hand. Type 24 reads the Ammo folder and type 25 the Weapon
    // folder.
    if (rec == nullptr || (inventoryType != 24 && inventoryType != 25) || !NonEmpty(rec->m_ModelName[1]) ||
        !NonEmpty(rec->m_ModelTexture[1])) {
        return nullptr;
    }
    const char* folder = inventoryType == 24 ? "Item\\ObjectComponents\\Ammo\\" : "Item\\ObjectComponents\\Weapon\\";
    char path[260], texturePath[260];
    std::snprintf(path, sizeof path, "%s%s", folder, rec->m_ModelName[1]);
    std::snprintf(texturePath, sizeof texturePath, "%s%s.ztx", folder, rec->m_ModelTexture[1]);
    HMODEL__* model = CreateItemModel(path, 0x2802, false);
    if (model == nullptr) {
        return nullptr;
    }
    HTEXTURE__* texture = CreateItemTexture(texturePath);
    if (texture == nullptr) {
        CloseHandle(model);
        return nullptr;
    }
    ModelReplaceTexture(model, 2, texture, 0);
    CloseHandle(texture);
    if (rec->m_ItemVisualID > 0) {
        ComponentUtilAddItemVisual(model, rec->m_ItemVisualID);
    }
    ModelSetSequence(model, ModelHasSequenceId(model, 1) ? 1 : 0, 0);
    // Unlike AddLink, which closes its item, this hands the open model handle to the caller, who
    // has to close it.
    return model;
}

/// The geosets shown for the base set and the worn items, in rising order:
/// every id from 0 to 1700 starts hidden, then the rules show and hide.
std::vector<int32_t> CCharacterComponent::ChooseGeosets() const {
    // One flag per id makes the result sorted and free of duplicates however often the rules name
    // an id. Later rules override earlier ones, so their order matters.
    std::vector<uint8_t> shown(kMaxGeoset + 1, 0);
    auto show = [&shown](int32_t id) {
        if (id >= 0 && id <= kMaxGeoset) {
            shown[size_t(id)] = 1;
        }
    };
    // Unlike show, this does not check its bounds, so ranges given to it must stay within 0 to
    // 1700.
    auto hide = [&shown](int32_t first, int32_t last) {
        for (int32_t id = first; id <= last; ++id) {
            shown[size_t(id)] = 0;
        }
    };
    show(0);
    for (int32_t id : m_data.geosets) {
        show(id);
    }
    const ItemDisplayInfoRec* shirt = m_itemDisplay[ITEMSLOT_SHIRT];
    const ItemDisplayInfoRec* chest = m_itemDisplay[ITEMSLOT_CHEST];
    const ItemDisplayInfoRec* legs = m_itemDisplay[ITEMSLOT_PANTS];
    const ItemDisplayInfoRec* boots = m_itemDisplay[ITEMSLOT_BOOTS];
    const ItemDisplayInfoRec* gloves = m_itemDisplay[ITEMSLOT_GLOVES];
    const ItemDisplayInfoRec* tabard = m_itemDisplay[ITEMSLOT_TABARD];
    const ItemDisplayInfoRec* cape = m_itemDisplay[ITEMSLOT_CAPE];
    // Gloves win over chest sleeves. Gloves of group 2 hide the base 401 and show 403; without a
    // glove group, a chest of group 2 adds 803 and the base 801 stays.
    if (Group(gloves, 0) != 0) {
        hide(401, 499);
        show(401 + Group(gloves, 0));
    } else if (Group(chest, 0) != 0) {
        show(801 + Group(chest, 0));
    }
    // The shirt's forearm image is layer 0, so any image in layers 1 to 6 comes from something
    // worn over it, and the shirt's own cuff geoset is then left out.
    bool sleeve = false;
    for (int32_t layer = 1; layer <= 6; ++layer) {
        sleeve = sleeve || m_sectionDisplay[SECTION_AL].texture[layer] != nullptr;
    }
    if (!sleeve && Group(shirt, 0) != 0) {
        show(801 + Group(shirt, 0));
    }
    // A long garment, chest first and then legs, replaces boot tops, knees and trouser shapes:
    // group 1 shows 1302. The second range starts at 902 so that the base 901 stays, and the
    // boots' group is ignored.
    if (Group(chest, 2) != 0 || Group(legs, 2) != 0) {
        hide(501, 599);
        hide(902, 999);
        hide(1100, 1199);
        hide(1300, 1399);
        show(1301 + (Group(chest, 2) != 0 ? Group(chest, 2) : Group(legs, 2)));
    } else if (Group(boots, 0) != 0) {
        // Boots of group 1 turn 501 into 502, and the knees stay at 901 even if the pants have a
        // group of their own.
        hide(501, 599);
        show(901);
        show(501 + Group(boots, 0));
    } else {
        show(Group(legs, 1) != 0 ? 901 + Group(legs, 1) : 901);
    }
    // The purchase preview shows 1202 whatever is worn. A worn tabard shows its shape only without
    // a long garment: group 1 also gives 1202.
    if (m_tabardPurchase) {
        show(1202);
    } else if (Group(chest, 2) == 0 && Group(legs, 2) == 0 && Group(tabard, 0) != 0) {
        show(1201 + Group(tabard, 0));
    }
    // The shirt's and pants' own shapes are added only when neither a long chest nor a shaped
    // tabard lies over them; shirt group 1 gives 1002 and pants group 1 gives 1102.
    if (Group(chest, 2) == 0 && Group(tabard, 0) == 0) {
        if (Group(shirt, 1) != 0) {
            show(1001 + Group(shirt, 1));
        }
        if (Group(legs, 0) != 0) {
            show(1101 + Group(legs, 0));
        }
    }
    if (Group(cape, 0) != 0) {
        // The base set already shows 1501, so the group is emptied first; a cape of group 2 then
        // leaves 1503 alone.
        hide(1500, 1599);
        show(1501 + Group(cape, 0));
    }
    std::vector<int32_t> out;
    for (int32_t id = 0; id <= kMaxGeoset; ++id) {
        if (shown[size_t(id)]) {
            out.push_back(id);
        }
    }
    return out;
}

/// Shows the chosen geosets on the model and lets it merge them; only when
/// something changed and once the model has loaded.
void CCharacterComponent::GeosRenderPrep() {
    HMODEL__* model = m_data.hModel;
    // Returning while the model loads keeps the dirty flag set, so a later call does the work.
    if (!m_geosetsDirty || model == nullptr || !ModelIsLoaded(model, 0)) {
        return;
    }
    const uint32_t alpha = ModelGetVertexAlpha(model);
    // Everything is hidden first because the list names only what to show; geosets from the
    // previous outfit would otherwise stay visible.
    ModelHideGeosetsRange(model, 0, uint32_t(kMaxGeoset), 1);
    for (int32_t id : ChooseGeosets()) {
        ModelHideGeosets(model, uint32_t(id), 0);
    }
    ModelOptimizeVisibleGeosets(model);
    m_geosetsDirty = 0;
    ModelSetVertexAlpha(model, float(alpha) / 255.0f, 2, 0);
}
