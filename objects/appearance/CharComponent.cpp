// The character component: the variation index built at start-up, the
// component pool, initialisation and the customisation setters.

#include "objects/appearance/CharComponent.h"

#include <cstdio>
#include <cstring>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "model/IModel.h"
#include "textures/Textures.h"

// Singly linked through m_nextFree: FreeComponent pushes, AllocComponent pops. Destroy deletes
// what is on the list at that moment, so a component still handed out is not among them.
CCharacterComponent* CCharacterComponent::s_freeList = nullptr;
// Allocated by Initialize and released by Destroy. While it is null, ComposeLevel returns null and
// RenderPrep composes nothing.
MipBits* CCharacterComponent::s_textureBuffer = nullptr;
// True while RenderPrep composes and uploads. UpdateBaseTexture checks it on a lock, so an upload
// begun there does not compose all sections a second time.
bool CCharacterComponent::s_inRenderPrep = false;

// Each entry is x, y, width and height in level 0 texels, in the same section order as kPlans. The
// ten rectangles tile the 256 x 256 texture without overlap, so one section can be composed and
// uploaded alone. Entry 3, {128, 0, 128, 64}, is uploaded as the corners (128, 0) to (255, 63).
const CompSectionInfo CCharacterComponent::s_sectionInfo[NUM_COMPONENT_SECTIONS] = {
    {0, 0, 128, 64},    {0, 64, 128, 64},    {0, 128, 128, 32},   {128, 0, 128, 64}, {128, 64, 128, 32},
    {128, 96, 128, 64}, {128, 160, 128, 64}, {128, 224, 128, 32}, {0, 160, 128, 32}, {0, 192, 128, 64},
};

namespace {

// The (race, sex, kind, variation, colour) index of CharSections rows.
CharTextureIndex s_index;
// Set only once the index is built. After a failed Initialize it stays false, so the next call
// tries the tables again and keeps the compose buffer it already has.
bool s_initialized = false;

// Null is accepted, so callers can pass a slot that was never filled. The pointer comes by value:
// a caller that keeps its slot has to null it afterwards.
void CloseHandle(void* handle) {
    if (handle != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(handle));
    }
}

// The CharSections row of a key, or null when any part is out of range.
const CharSectionsRec* Section(const ComponentData& d, int32_t kind, int32_t variation, int32_t color) {
    const int32_t id = s_index.GetSectionID(d.race, d.sex, kind, variation, color);
    // Id 0 stands for no row and is not looked up in the table.
    return id != 0 ? g_charSectionsDB.GetRecord(id) : nullptr;
}

// The upper bound is exclusive: with 3 variations 0 to 2 pass and 3 fails, and with none every
// number fails.
bool ValidVariation(const ComponentData& d, int32_t kind, int32_t variation) {
    return variation >= 0 && variation < s_index.NumVariations(d.race, d.sex, kind);
}

bool ValidColor(const ComponentData& d, int32_t kind, int32_t variation, int32_t color) {
    // The variation is tested first, so NumColors is not asked about one that is out of range.
    return ValidVariation(d, kind, variation) && color >= 0 &&
           color < s_index.NumColors(d.race, d.sex, kind, variation);
}

bool NonEmpty(const char* text) { return text != nullptr && text[0] != 0; }

// A model texture from a file (filter value 3, global filter); null when
// the file cannot be made into one.
HTEXTURE__* CreateModelTexture(const char* path, bool wrap) {
    CStatus status;
    // The wrap choice fills both wrap arguments. Creature skins ask for it, character textures do
    // not.
    CGxTexFlags flags(GxTex_LinearMipNearest, wrap ? 1 : 0, wrap ? 1 : 0, 0, 0, 0, 1);
    return TextureCreate(path, flags, &status, 1);
}

// An image of the image cache, or null with the debug line.
HMIPPEDTEXTURE__* LoadImage(const char* path, PIXEL_FORMAT format, bool report = true) {
    // A failed load costs just that layer: the caller stores the null and PasteImage skips it. The
    // formats requested in this class are the two that Paste accepts.
    HMIPPEDTEXTURE__* image = TextureCacheCreateTexture(path, format);
    if (image == nullptr && report) {
        QOutputDebugString("**** Unable to Load Texture %s\n", path);
    }
    return image;
}

}  // namespace

void ComponentDisplay::Clear(int32_t layer) {
    // Closing and nulling go together, so clearing an empty layer again does nothing. The name
    // pointer is dropped, not freed.
    CloseHandle(texture[layer]);
    texture[layer] = nullptr;
    textureName[layer] = nullptr;
}

void ComponentDisplay::ClearAll() {
    for (int32_t layer = 0; layer < COMPONENT_LAYERS; ++layer) {
        Clear(layer);
    }
}

/// Builds the variation index and the compose buffer; 1 on success, 0 when
/// the race or section tables are empty or the section rows are not grouped
/// (the message says which).
int CCharacterComponent::Initialize() {
    if (s_initialized) {
        return 1;
    }
    // The compose buffer comes first: pastes work on it even when the tables
    // dress nobody.
    if (s_textureBuffer == nullptr) {
        s_textureBuffer =
            MippedImgAllocA(PIXEL_RGB565, COMPONENT_TEXTURE_SIZE, COMPONENT_TEXTURE_SIZE, __FILE__, __LINE__);
        // The calculated size also counts one pointer per mip level. These are taken off, 9 of
        // them for 256 x 256, because the fill starts at the level 0 texels; with them included it
        // would run past the end of the image.
        std::memset(MipLevel(s_textureBuffer, 0), 0,
                    MippedImgCalcSize(PIXEL_RGB565, COMPONENT_TEXTURE_SIZE, COMPONENT_TEXTURE_SIZE) -
                        CalcLevelCount(COMPONENT_TEXTURE_SIZE, COMPONENT_TEXTURE_SIZE) * sizeof(uint8_t*));
    }
    char error[256] = "";
    if (!s_index.Build(error, sizeof error)) {
        ConsolePrintf("Character appearance: %s", error);
        return 0;
    }
    s_initialized = true;
    return 1;
}

/// Frees the pool, the index and the compose buffer; 1.
int CCharacterComponent::Destroy() {
    while (s_freeList != nullptr) {
        // The link is read before the delete, since it lives inside the component being deleted.
        CCharacterComponent* next = s_freeList->m_nextFree;
        delete s_freeList;
        s_freeList = next;
    }
    // An empty index replaces the old one, so a later Initialize builds from nothing.
    s_index = CharTextureIndex();
    if (s_textureBuffer != nullptr) {
        QFREE(s_textureBuffer);
        s_textureBuffer = nullptr;
    }
    TextureCacheShutDown();
    s_initialized = false;
    return 1;
}

bool CCharacterComponent::IsInitialized() { return s_initialized; }

/// An initialised component, or null (and the model reference closed) for
/// an appearance the tables do not know.
CCharacterComponent* CCharacterComponent::CreateFor(ComponentData& data, const char* kind, uint64_t guid) {
    CCharacterComponent* component = AllocComponent();
    if (component->Init(&data)) {
        return component;
    }
    ConsolePrintf("%s 0x%016llX: no appearance for race %d sex %d", kind, (unsigned long long)guid, data.race,
                  data.sex);
    // FreeComponent below closes the model reference that the component has taken over. Closing
    // that one here too would release it twice, so this covers only a reference the component does
    // not hold.
    if (component->Model() == nullptr && data.hModel != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(data.hModel));
    }
    FreeComponent(component);
    return nullptr;
}

/// A component from the pool, every field at its initial value.
CCharacterComponent* CCharacterComponent::AllocComponent() {
    CCharacterComponent* c = s_freeList;
    if (c != nullptr) {
        // The head moves on before Reset runs, because Reset nulls m_nextFree and the rest of the
        // list would be lost.
        s_freeList = c->m_nextFree;
    } else {
        c = new CCharacterComponent();
    }
    c->Reset();
    return c;
}

/// Closes the component's texture, model and images and pools it.
void CCharacterComponent::FreeComponent(CCharacterComponent* c) {
    if (c == nullptr) {
        return;
    }
    // The model lets go of the body texture first: the texture's device
    // callback names this component, which the pool hands out again.
    if (c->m_baseTexture != nullptr && c->m_data.hModel != nullptr) {
        // Slot 1 is where Init put the body texture.
        ModelReplaceTexture(c->m_data.hModel, 1, nullptr, 0);
    }
    CloseHandle(c->m_baseTexture);
    c->m_baseTexture = nullptr;
    CloseHandle(c->m_data.hModel);
    c->m_data.hModel = nullptr;
    // The images must be closed before pooling: Reset overwrites these slots without closing
    // anything.
    for (ComponentDisplay& d : c->m_variationDisplay) {
        d.ClearAll();
    }
    for (ComponentDisplay& d : c->m_sectionDisplay) {
        d.ClearAll();
    }
    // A component may be freed once per AllocComponent. Pushed twice in a row it would link to
    // itself, and the pool would hand it to two owners.
    c->m_nextFree = s_freeList;
    s_freeList = c;
}

// Overwrites every handle without closing it, so it suits only a component that is new or has come
// through FreeComponent.
void CCharacterComponent::Reset() {
    m_data = ComponentData();
    for (ComponentDisplay& d : m_variationDisplay) {
        d = ComponentDisplay();
    }
    for (ComponentDisplay& d : m_sectionDisplay) {
        d = ComponentDisplay();
    }
    m_nextFree = nullptr;
    // These flags, with all section bits set below, make the first RenderPrep of a composed body
    // paste and upload everything.
    m_fullRefresh = m_variationsPending = m_geosetsDirty = 1;
    m_noFootTexture = m_tabardPurchase = 0;
    // RenderPrep looks only at the low ten bits (0x3FF), one per section; the others have no
    // effect.
    m_dirtySections = 0xFFFFFFFFu;
    m_baseTexture = nullptr;
    for (const ItemDisplayInfoRec*& r : m_itemDisplay) {
        r = nullptr;
    }
    for (const ItemDisplayInfoRec*& r : m_handItemDisplay) {
        r = nullptr;
    }
}

/// Takes the appearance (and the model reference it names); 1 when usable,
/// 0 when the race or skin colour has no rows.
int CCharacterComponent::Init(const ComponentData* data) {
    if (data == nullptr || data->hModel == nullptr) {
        ConsolePrintf("Character appearance: no model to dress");
        return 0;
    }
    // A different model held from an earlier Init is released. The same handle passed again stays
    // open, since the copy below goes on using it.
    if (m_data.hModel != nullptr && m_data.hModel != data->hModel) {
        CloseHandle(m_data.hModel);
    }
    m_data = *data;
    // Forces a terminator into the last byte, so SkinNpc can read the array as a string whatever
    // was copied in.
    m_data.npcTexture[sizeof m_data.npcTexture - 1] = 0;
    for (ComponentDisplay& d : m_variationDisplay) {
        d.ClearAll();
    }
    for (ComponentDisplay& d : m_sectionDisplay) {
        d.ClearAll();
    }
    for (const ItemDisplayInfoRec*& r : m_handItemDisplay) {
        r = nullptr;
    }
    const ChrRacesRec* race = g_chrRacesDB.GetRecord(m_data.race);
    // From here on the component holds the model reference. A failure returns 0 with it still
    // held, and FreeComponent closes it. The sex is checked before it is used as a key of the
    // index.
    if (race == nullptr || m_data.sex < 0 || m_data.sex > 1 ||
        s_index.NumVariations(m_data.race, m_data.sex, VARIATION_SKIN) <= 0 ||
        !ValidColor(m_data, VARIATION_SKIN, 0, m_data.skinColor)) {
        ConsolePrintf("Character appearance: no skin for race %d sex %d colour %d", m_data.race, m_data.sex,
                      m_data.skinColor);
        return 0;
    }
    m_fullRefresh = 1;
    m_geosetsDirty = 1;
    m_tabardPurchase = 0;
    if (!m_data.isNpc) {
        CloseHandle(m_baseTexture);
        m_baseTexture = nullptr;
        // Without a device no texture is made; RenderPrep then still composes but has nothing to
        // upload to.
        if (g_theGxDevicePtr != nullptr) {
            CGxTexFlags flags(GxTex_LinearMipLinear, 0, 0, 0, 0, 0, 1);
            // The component itself is the callback's user argument, so the texture must not call
            // back after the component is pooled. FreeComponent detaches and closes it for that
            // reason.
            m_baseTexture = TextureCreate(COMPONENT_TEXTURE_SIZE, COMPONENT_TEXTURE_SIZE, GxTex_Rgb565, PIXEL_RGB565,
                                          flags, this, UpdateBaseTexture, "CharacterBaseSkin", 1);
            ModelReplaceTexture(m_data.hModel, 1, m_baseTexture, 0);
        }
    }
    m_noFootTexture = (race->m_Flags & 0x2) ? 1 : 0;
    if (m_data.isNpc) {
        SkinNpc();
    }
    // Hair is not reloaded here because the block below loads it. When SkinNpc has put a baked
    // texture on the model, this call returns early.
    SetSkinColor(m_data.skinColor, false);
    if (ValidColor(m_data, VARIATION_HAIR, m_data.hairStyle, m_data.hairColor)) {
        m_data.geosets[0] = GetHairGeos(&m_data);
        LoadBaseVariation(VARIATION_HAIR, 1, m_data.hairStyle, m_data.hairColor, SECTION_HL);
        LoadBaseVariation(VARIATION_HAIR, 2, m_data.hairStyle, m_data.hairColor, SECTION_HU);
        // Both scalp layers were loaded just above, so only the hair texture and the facial hair
        // images remain to be done.
        SetHairColor(m_data.hairColor, false);
        m_fullRefresh = 1;
        m_geosetsDirty = 1;
    }
    // For a valid hair key, SetHairColor has already loaded the facial hair images of this style,
    // so this call is left with the geosets.
    SetBeardStyle(m_data.facialHair, false);
    return 1;
}

// Narrower than ValidColor: with 10 player colours out of 12, colour 9 passes here, while 10 is
// valid but not a player's. Such a colour gets no underwear or face images from SetSkinColor, and
// ComposeSection pastes the skin on the head sections instead.
bool CCharacterComponent::IsPlayerSkin() const {
    return m_data.skinColor >= 0 &&
           m_data.skinColor < s_index.NumPlayerColors(m_data.race, m_data.sex, VARIATION_SKIN, 0);
}

void CCharacterComponent::PutModelTexture(uint32_t slot, const char* path) {
    // If the file cannot be loaded, the slot keeps what it had. The local reference is closed
    // after the hand-over, so the component keeps no handle to these textures.
    if (HTEXTURE__* texture = CreateModelTexture(path, false)) {
        ModelReplaceTexture(m_data.hModel, slot, texture, 0);
        CloseHandle(texture);
    }
}

/// Loads layer textureIndex of a kind from the row of (variation, colour)
/// and marks the section; the layer is emptied even when no row is found.
void CCharacterComponent::LoadBaseVariation(int32_t kind, int32_t textureIndex, int32_t variation, int32_t color,
                                            int32_t section) {
    // textureIndex picks both the name in the row and the layer in the display, so one range check
    // covers the two.
    if (kind < 0 || kind >= NUM_COMPONENT_VARIATIONS || textureIndex < 0 || textureIndex > 2 || section < 0 ||
        section >= NUM_COMPONENT_SECTIONS) {
        return;
    }
    m_variationDisplay[kind].Clear(textureIndex);
    const CharSectionsRec* rec = Section(m_data, kind, variation, color);
    if (rec == nullptr) {
        return;
    }
    const char* name = rec->m_TextureName[textureIndex];
    if (NonEmpty(name)) {
        m_variationDisplay[kind].texture[textureIndex] =
            LoadImage(name, kind == VARIATION_SKIN ? PIXEL_RGB565 : PIXEL_ARGB2565);
    }
    // The section is marked even when the row has no name or the image failed, so that the old
    // image disappears from the texture. HL, index 9, sets bit 0x200, the highest one RenderPrep
    // reads.
    m_dirtySections |= 1u << section;
}

void CCharacterComponent::SetSkinColor(int32_t color, bool reloadHair) {
    m_data.skinColor = color;
    // A baked body is not composed, so for an NPC only the number is stored.
    if (m_data.isNpc || !ValidColor(m_data, VARIATION_SKIN, 0, color)) {
        return;
    }
    if (IsPlayerSkin()) {
        ComponentDisplay& under = m_variationDisplay[VARIATION_UNDERWEAR];
        // Layer 0 is the one kPlans pastes into LU and layer 1 into TU. Both are emptied first, so
        // a colour without an underwear row does not keep the previous one's images.
        under.Clear(0);
        under.Clear(1);
        if (const CharSectionsRec* rec = Section(m_data, VARIATION_UNDERWEAR, 0, color)) {
            for (int32_t i = 0; i < 2; ++i) {
                if (NonEmpty(rec->m_TextureName[i])) {
                    under.texture[i] = LoadImage(rec->m_TextureName[i], PIXEL_RGB565);
                }
            }
        }
    }
    if (const CharSectionsRec* skin = Section(m_data, VARIATION_SKIN, 0, color)) {
        // The row's second texture goes straight to model slot 8 and takes no part in the composed
        // body.
        if (NonEmpty(skin->m_TextureName[1])) {
            PutModelTexture(8, skin->m_TextureName[1]);
        }
    }
    LoadBaseVariation(VARIATION_SKIN, 0, 0, color, SECTION_TU);
    // Face rows are keyed by skin colour, so a new skin needs new face images. Hair rows are keyed
    // by hair colour, which is why reloading them is optional.
    if (IsPlayerSkin() && ValidColor(m_data, VARIATION_FACE, m_data.face, color)) {
        LoadBaseVariation(VARIATION_FACE, 0, m_data.face, color, SECTION_HL);
        LoadBaseVariation(VARIATION_FACE, 1, m_data.face, color, SECTION_HU);
        if (reloadHair) {
            LoadBaseVariation(VARIATION_HAIR, 1, m_data.hairStyle, m_data.hairColor, SECTION_HL);
            LoadBaseVariation(VARIATION_HAIR, 2, m_data.hairStyle, m_data.hairColor, SECTION_HU);
        }
    }
    // Loading the skin marked only TU, but the skin lies under the other body sections too. The
    // full refresh makes RenderPrep return 0 until the images are there, then upload the texture
    // in one piece.
    m_dirtySections = 0xFFFFFFFFu;
    m_fullRefresh = 1;
}

void CCharacterComponent::SetFace(int32_t face, bool reloadHair) {
    // An unusable face leaves the current one in place: nothing is stored or cleared before this
    // check.
    if (!IsPlayerSkin() || !ValidColor(m_data, VARIATION_FACE, face, m_data.skinColor)) {
        return;
    }
    m_data.face = face;
    // Only the two head sections become dirty. Without a full refresh pending, RenderPrep uploads
    // just their rectangles and the model stays drawn while the images load.
    LoadBaseVariation(VARIATION_FACE, 0, face, m_data.skinColor, SECTION_HL);
    LoadBaseVariation(VARIATION_FACE, 1, face, m_data.skinColor, SECTION_HU);
    if (reloadHair) {
        LoadBaseVariation(VARIATION_HAIR, 1, m_data.hairStyle, m_data.hairColor, SECTION_HL);
        LoadBaseVariation(VARIATION_HAIR, 2, m_data.hairStyle, m_data.hairColor, SECTION_HU);
    }
}

void CCharacterComponent::SetHairStyle(int32_t style) {
    // The new style must have a row for the current hair colour, otherwise the old style stays.
    if (!ValidColor(m_data, VARIATION_HAIR, style, m_data.hairColor)) {
        return;
    }
    m_data.hairStyle = style;
    // GetHairGeos reads the style from m_data, so the style has to be stored first.
    m_data.geosets[0] = GetHairGeos(&m_data);
    LoadBaseVariation(VARIATION_HAIR, 1, style, m_data.hairColor, SECTION_HL);
    LoadBaseVariation(VARIATION_HAIR, 2, style, m_data.hairColor, SECTION_HU);
    SetHairColor(m_data.hairColor, false);
    m_fullRefresh = 1;
    m_geosetsDirty = 1;
}

void CCharacterComponent::SetHairColor(int32_t color, bool reloadScalp) {
    if (!ValidColor(m_data, VARIATION_HAIR, m_data.hairStyle, color)) {
        return;
    }
    m_data.hairColor = color;
    const ChrRacesRec* race = g_chrRacesDB.GetRecord(m_data.race);
    if (race == nullptr) {
        return;
    }
    // A bald male style of a race that shows style 1's texture on the scalp.
    if (m_data.sex == 0 && m_data.hairStyle == 0 && (race->m_Flags & 0x8) &&
        ValidColor(m_data, VARIATION_HAIR, 1, color)) {
        if (const CharSectionsRec* rec = Section(m_data, VARIATION_HAIR, 1, color)) {
            if (NonEmpty(rec->m_TextureName[0])) {
                PutModelTexture(6, rec->m_TextureName[0]);
            }
        }
    }
    // Runs after the bald case and writes the same slot 6. Style 1's texture therefore remains
    // only if style 0's own row names none or its file cannot be loaded.
    if (const CharSectionsRec* rec = Section(m_data, VARIATION_HAIR, m_data.hairStyle, color)) {
        if (NonEmpty(rec->m_TextureName[0])) {
            PutModelTexture(6, rec->m_TextureName[0]);
        }
    }
    if (reloadScalp) {
        LoadBaseVariation(VARIATION_HAIR, 1, m_data.hairStyle, color, SECTION_HL);
        LoadBaseVariation(VARIATION_HAIR, 2, m_data.hairStyle, color, SECTION_HU);
    }
    // Facial hair rows are keyed by hair colour, so the beard is reloaded with each change of it.
    LoadBaseVariation(VARIATION_FACIAL_HAIR, 0, m_data.facialHair, color, SECTION_HL);
    LoadBaseVariation(VARIATION_FACIAL_HAIR, 1, m_data.facialHair, color, SECTION_HU);
}

void CCharacterComponent::SetBeardStyle(int32_t style, bool reloadImages) {
    if (style < 0 || style > s_index.NumFacialHairStyles(m_data.race, m_data.sex)) {
        return;
    }
    m_data.facialHair = style;
    // The lookup reads facialHair from m_data, hence the store just before. Without a matching row
    // the geosets stay as they were.
    const CharacterFacialHairStylesRec* rec = GetFacialHairGeos(&m_data);
    if (rec != nullptr) {
        // The row's second and third numbers go to groups 3 and 2, not in row order: a row of {2,
        // 1, 4} gives geosets[1] = 102, geosets[3] = 301 and geosets[2] = 204.
        m_data.geosets[1] = rec->m_Geoset[0] + 100;
        m_data.geosets[3] = rec->m_Geoset[1] + 300;
        m_data.geosets[2] = rec->m_Geoset[2] + 200;
        m_geosetsDirty = 1;
        const ComponentDisplay& hair = m_variationDisplay[VARIATION_HAIR];
        // The OR is zero only when all three numbers are: {0, 0, 4} passes, {0, 0, 0} does not. If
        // a scalp layer is also empty, slot 6 takes the texture of hair style 1 in the current
        // hair colour.
        if ((rec->m_Geoset[0] | rec->m_Geoset[1] | rec->m_Geoset[2]) != 0 &&
            (hair.texture[1] == nullptr || hair.texture[2] == nullptr) &&
            ValidColor(m_data, VARIATION_HAIR, 1, m_data.hairColor)) {
            if (const CharSectionsRec* h = Section(m_data, VARIATION_HAIR, 1, m_data.hairColor)) {
                if (NonEmpty(h->m_TextureName[0])) {
                    PutModelTexture(6, h->m_TextureName[0]);
                }
            }
        }
    }
    if (reloadImages) {
        LoadBaseVariation(VARIATION_FACIAL_HAIR, 0, style, m_data.hairColor, SECTION_HL);
        LoadBaseVariation(VARIATION_FACIAL_HAIR, 1, style, m_data.hairColor, SECTION_HU);
    }
}

/// Puts the baked texture on the model; 1 when it was, 0 when there is
/// none (the component then composes like a player's).
int CCharacterComponent::SkinNpc() {
    // Cleared first and set again only after the baked texture is on the model, so each early
    // return leaves a component that RenderPrep composes.
    m_data.isNpc = 0;
    if (m_data.npcTexture[0] == 0) {
        return 0;
    }
    HTEXTURE__* texture = CreateModelTexture(m_data.npcTexture, false);
    if (texture == nullptr) {
        return 0;
    }
    // Slot 1 is also the slot of the composed body texture, so the baked one takes its place.
    ModelReplaceTexture(m_data.hModel, 1, texture, 0);
    CloseHandle(texture);
    // SetSkinColor returns early for an NPC, so the slot 8 texture has to be set here.
    if (const CharSectionsRec* skin = Section(m_data, VARIATION_SKIN, 0, m_data.skinColor)) {
        if (NonEmpty(skin->m_TextureName[1])) {
            PutModelTexture(8, skin->m_TextureName[1]);
        }
    }
    m_data.isNpc = 1;
    m_geosetsDirty = 1;
    m_fullRefresh = 1;
    return 1;
}

/// A creature's three skins, from the folder of its model file, in model
/// texture slots 11 to 13.
void CCharacterComponent::ReplaceMonsterSkin(HMODEL__* model, const CreatureDisplayInfoRec* display,
                                             const CreatureModelDataRec* modelData) {
    if (model == nullptr || display == nullptr || modelData == nullptr) {
        return;
    }
    char folder[260] = "";
    if (const char* path = modelData->m_ModelName) {
        const char* slash = std::strrchr(path, '\\');
        if (slash != nullptr) {
            // The count includes the backslash: for A\B\C.x the slash is at index 3, n is 4 and
            // the folder becomes A\B\. With no backslash, or a folder of 260 characters or more,
            // it stays empty and the texture name is used alone.
            const size_t n = size_t(slash - path) + 1;
            if (n < sizeof folder) {
                std::memcpy(folder, path, n);
                folder[n] = 0;
            }
        }
    }
    for (uint32_t i = 0; i < 3; ++i) {
        const char* name = display->m_TextureVariation[i];
        // An empty name leaves its slot untouched and does not shift the others: the third name
        // goes to slot 13 even if the second is empty.
        if (!NonEmpty(name)) {
            continue;
        }
        char path[260];
        // A path longer than 259 characters is cut off, still terminated.
        std::snprintf(path, sizeof path, "%s%s", folder, name);
        HTEXTURE__* texture = CreateModelTexture(path, true);
        if (texture == nullptr) {
            ConsolePrintf("Creature skin %s cannot be made", path);
            continue;
        }
        ModelReplaceTexture(model, 11 + i, texture, 0);
        CloseHandle(texture);
    }
}

int32_t CCharacterComponent::GetNumPlayerSkin(int32_t race, int32_t sex) {
    // Counts player colours only, so it can be lower than the colour count that Init and
    // SetSkinColor accept.
    return s_index.NumPlayerColors(race, sex, VARIATION_SKIN, 0);
}

int32_t CCharacterComponent::GetNumHairStyle(int32_t race, int32_t sex) {
    return s_index.NumVariations(race, sex, VARIATION_HAIR);
}

int32_t CCharacterComponent::GetNumHairColor(int32_t race, int32_t sex, int32_t style) {
    // The count belongs to one style, so it has to be asked again when the style changes.
    return s_index.NumColors(race, sex, VARIATION_HAIR, style);
}

int32_t CCharacterComponent::GetNumBeards(int32_t race, int32_t sex) { return s_index.NumFacialHairStyles(race, sex); }

int32_t CCharacterComponent::GetNumFaces(int32_t race, int32_t sex) {
    return s_index.NumVariations(race, sex, VARIATION_FACE);
}

int32_t GetHairGeos(const ComponentData* data) { return CharHairGeoset(data->race, data->sex, data->hairStyle); }

const CharacterFacialHairStylesRec* GetFacialHairGeos(const ComponentData* data) {
    // The key is race, sex and style rather than the row id, so the table is searched from the
    // start and the first match wins.
    for (int32_t i = 0; i < g_characterFacialHairStylesDB.GetNumRecords(); ++i) {
        const CharacterFacialHairStylesRec* rec = g_characterFacialHairStylesDB.GetRecordByIndex(i);
        if (rec != nullptr && rec->m_RaceID == data->race && rec->m_SexID == data->sex &&
            rec->m_VariationID == data->facialHair) {
            return rec;
        }
    }
    return nullptr;
}

// Follows the race row to a display row and from there to the model row. A missing link prints its
// own message and gives null, so callers must check the result.
const CreatureModelDataRec* Player_C_GetModelName(int32_t race, int32_t sex) {
    const ChrRacesRec* rec = g_chrRacesDB.GetRecord(race);
    if (rec == nullptr) {
        ConsolePrintf("Error, race %d not found in race table!", race);
        return nullptr;
    }
    // Sex 2 is caught before the general check to get its own message. After both checks the sex
    // is 0 or 1, which the choice of display id relies on.
    if (sex == 2) {
        ConsolePrintf("Error, attempted to look up model for player with sex %d (UNITSEX_NONE), all players have sex! =D",
                      sex);
        return nullptr;
    }
    if (sex != 0 && sex != 1) {
        ConsolePrintf("Error, unrecognized sex code %d!", sex);
        return nullptr;
    }
    const int32_t displayId = sex == 0 ? rec->m_MaleDisplayID : rec->m_FemaleDisplayID;
    const CreatureDisplayInfoRec* display = g_creatureDisplayInfoDB.GetRecord(displayId);
    if (display == nullptr) {
        ConsolePrintf("Error, unknown displayInfo %d specified for player race %d sex %d!", displayId, race, sex);
        return nullptr;
    }
    const CreatureModelDataRec* model = g_creatureModelDataDB.GetRecord(display->m_ModelID);
    if (model == nullptr) {
        ConsolePrintf("Error, unknown model record %d specified for player race %d sex %d!", display->m_ModelID, race,
                      sex);
    }
    return model;
}
