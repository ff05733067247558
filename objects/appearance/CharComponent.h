#ifndef OBJECTS_CHARCOMPONENT_H
#define OBJECTS_CHARCOMPONENT_H

// CCharacterComponent: the appearance of one humanoid character model (race,
// sex, skin, face, hair, facial hair, the worn items) and the one 256 x 256
// RGB565 body texture, "CharacterBaseSkin", composed from their images into
// model texture slot 1. Components come from a pool and run on the main
// thread; the compose buffer is shared by all of them, so a component
// composes and uploads in one uninterrupted call.

#include <cstdint>
#include <vector>

#include "gx/Gx.h"
#include "textures/Textures.h"

struct HMODEL__;
struct HTEXTURE__;
struct HMIPPEDTEXTURE__;
struct CreatureDisplayInfoRec;
struct CreatureModelDataRec;
struct ItemDisplayInfoRec;
struct CharacterFacialHairStylesRec;
struct MipBits;
struct TEXTUREINFO;

// The ten rectangles of the body texture.
enum COMPONENT_SECTIONS : int32_t {
    SECTION_AU = 0,
    SECTION_AL = 1,
    SECTION_HA = 2,
    SECTION_TU = 3,
    SECTION_TL = 4,
    SECTION_LU = 5,
    SECTION_LL = 6,
    SECTION_FO = 7,
    SECTION_HU = 8,
    SECTION_HL = 9,
    NUM_COMPONENT_SECTIONS = 10,
};

// The base-variation kinds (the section type of a CharSections row).
enum COMPONENT_VARIATIONS : int32_t {
    VARIATION_SKIN = 0,
    VARIATION_FACE = 1,
    VARIATION_FACIAL_HAIR = 2,
    VARIATION_HAIR = 3,
    VARIATION_UNDERWEAR = 4,
    NUM_COMPONENT_VARIATIONS = 5,
};

// The component's item slots.
enum ITEM_SLOT : int32_t {
    ITEMSLOT_HELM = 0,
    ITEMSLOT_SHOULDER = 1,
    ITEMSLOT_SHIRT = 2,
    ITEMSLOT_CHEST = 3,
    ITEMSLOT_BELT = 4,
    ITEMSLOT_PANTS = 5,
    ITEMSLOT_BOOTS = 6,
    ITEMSLOT_BRACERS = 7,
    ITEMSLOT_GLOVES = 8,
    ITEMSLOT_TABARD = 9,
    ITEMSLOT_CAPE = 10,
    ITEMSLOT_QUIVER = 11,
    NUM_ITEM_SLOTS = 12,
};

// The player's equipment slots (0 to 18).
enum INVENTORY_SLOTS : int32_t {
    INVSLOT_HEAD = 0,
    INVSLOT_NECK = 1,
    INVSLOT_SHOULDER = 2,
    INVSLOT_BODY = 3,
    INVSLOT_CHEST = 4,
    INVSLOT_WAIST = 5,
    INVSLOT_LEGS = 6,
    INVSLOT_FEET = 7,
    INVSLOT_WRIST = 8,
    INVSLOT_HAND = 9,
    INVSLOT_FINGER1 = 10,
    INVSLOT_FINGER2 = 11,
    INVSLOT_TRINKET1 = 12,
    INVSLOT_TRINKET2 = 13,
    INVSLOT_BACK = 14,
    INVSLOT_MAINHAND = 15,
    INVSLOT_OFFHAND = 16,
    INVSLOT_RANGED = 17,
    INVSLOT_TABARD = 18,
    NUM_DRESSED_SLOTS = 19,
};

// Attachment points of a character model used by the equipment.
enum GEOCOMPONENTLINKS : int32_t {
    LINK_NONE = -1,
    LINK_SHIELD = 0,
    LINK_HAND_RIGHT = 1,
    LINK_HAND_LEFT = 2,
    LINK_SHOULDER_RIGHT = 5,
    LINK_SHOULDER_LEFT = 6,
    LINK_HELM = 11,
    LINK_QUIVER = 26,
};

struct CompSectionInfo {
    int32_t x, y, w, h;
};

constexpr int32_t COMPONENT_LAYERS = 8;
constexpr int32_t COMPONENT_TEXTURE_SIZE = 256;
constexpr int32_t NUM_BASE_GEOSETS = 16;

// The appearance handed to Init.
struct ComponentData {
    int32_t race = 0;
    int32_t sex = 0;
    int32_t hairColor = 0;
    int32_t skinColor = 0;
    int32_t face = 0;
    int32_t facialHair = 0;
    int32_t hairStyle = 0;
    HMODEL__* hModel = nullptr;  // one reference, owned by the component once Init took it
    uint8_t isNpc = 0;
    char npcTexture[260] = {};
    int32_t geosets[NUM_BASE_GEOSETS] = {1,   101, 201,  301,  401,  501,  601,  702,
                                         801, 901, 1001, 1101, 1201, 1301, 1401, 1501};
};

// The images of one base-variation kind or one body section, by layer.
struct ComponentDisplay {
    HMIPPEDTEXTURE__* texture[COMPONENT_LAYERS] = {};
    const char* textureName[COMPONENT_LAYERS] = {};

    //                  interface
    void Clear(int32_t layer);
    void ClearAll();
};

class CCharacterComponent {
public:
    //                  interface: module and pool
    static int Initialize();
    static int Destroy();
    static bool IsInitialized();
    static CCharacterComponent* AllocComponent();
    // A component initialised with the data (which hands it its model
    // reference), or null with a console line naming the object when the
    // tables do not know its appearance (the model reference is then closed).
    static CCharacterComponent* CreateFor(ComponentData& data, const char* kind, uint64_t guid);
    static void FreeComponent(CCharacterComponent* component);

    //                  interface: appearance
    int Init(const ComponentData* data);
    void SetSkinColor(int32_t color, bool reloadHair);
    void SetFace(int32_t face, bool reloadHair);
    void SetHairStyle(int32_t style);
    void SetHairColor(int32_t color, bool reloadScalp);
    void SetBeardStyle(int32_t style, bool reloadImages);
    void LoadBaseVariation(int32_t kind, int32_t textureIndex, int32_t variation, int32_t color, int32_t section);
    int SkinNpc();
    static void ReplaceMonsterSkin(HMODEL__* model, const CreatureDisplayInfoRec* display,
                                   const CreatureModelDataRec* modelData);

    //                  interface: composition
    int RenderPrep(int wait);
    int VariationsLoaded(int wait);
    int ItemsLoaded(int wait);
    // Pastes a source chain into the compose buffer: mode 0 opaque, 1 one-bit
    // transparent, any other blended by the 2-bit alpha plane. The block is
    // clipped to the source and the texture at every level; false when
    // nothing could be pasted.
    static bool Paste(const MipBits* source, int32_t mode, int32_t dstX, int32_t dstY, int32_t srcX, int32_t srcY,
                      int32_t w, int32_t h, const TEXTUREINFO& info);
    static void UpdateBaseTexture(EGxTexCommand command, uint32_t width, uint32_t, uint32_t, uint32_t mipLevel,
                                  void* userArg, uint32_t& pitch, const void*& bits);
    // The shared compose buffer's level (RGB565, row pitch 512 >> level bytes).
    static uint16_t* ComposeLevel(uint32_t level);

    //                  interface: equipment
    void AddItem(ITEM_SLOT slot, int32_t displayId);
    void AddItem(ITEM_SLOT slot, const ItemDisplayInfoRec* rec);
    void RemoveItem(ITEM_SLOT slot);
    void AddItemBySlot(INVENTORY_SLOTS slot, int32_t displayId);
    void RemoveItemBySlot(INVENTORY_SLOTS slot);
    // By inventory type (1 helm ... 20 robe; the character creation's
    // outfits): the type's slot is emptied first; a type with no slot or a
    // display without a record adds nothing.
    void AddItemByType(int32_t inventoryType, int32_t displayId);
    void RemoveItemByType(int32_t inventoryType);
    void GeosRenderPrep();
    std::vector<int32_t> ChooseGeosets() const;
    static int32_t AddHandItem(HMODEL__* model, const ItemDisplayInfoRec* rec, int32_t slot, int32_t sheathe,
                               bool sheathed, bool isShield, bool rangedInRightHand);
    static void RemoveHandItem(HMODEL__* model, int32_t slot, int32_t sheathe, bool isShield);
    static void ClearHand(HMODEL__* model, int32_t virtualSlot);
    static int32_t GetSheatheLink(int32_t sheathe, bool mainHand);
    static void ShowLink(HMODEL__* model, int32_t link, int show);
    // The fingers of a hand (0 right, 1 left) let go of their held pose:
    // each plays its hand's sequence (or the model's primary one) again.
    static void ComponentOpenFingers(HMODEL__* model, uint32_t hand);
    static void AddLink(HMODEL__* model, int32_t link, const char* modelPath, const char* texturePath,
                        int32_t itemVisual);
    static HMODEL__* MakeAmmoHModel(const ItemDisplayInfoRec* rec, uint32_t inventoryType);
    // An item visual's effects on an item model, in place of its attachments.
    static void ComponentUtilAddItemVisual(HMODEL__* itemModel, int32_t visualId);
    // items (objects/items/Item_C.cpp): an item model's effects become those of an
    // item visual (none for 0).
    static void SetItemVisual(HMODEL__* itemModel, int32_t visualId);

    //                  interface: guild tabards
    // The design's background, border and emblem in torso layers 2 to 4.
    void ApplyGuildColor(int32_t emblemStyle, int32_t emblemColor, int32_t borderStyle, int32_t borderColor,
                         int32_t backgroundColor);
    void SetGuildTabardPurchase();
    void TurnOffGuildTabardPurchase();
    bool IsTabardPurchase() const { return m_tabardPurchase != 0; }
    static void GetTabardBackgroundFileName(int32_t section, int32_t backgroundColor, char* buffer, int32_t size);
    static void GetTabardEmblemFileName(int32_t section, int32_t emblemStyle, int32_t emblemColor, char* buffer,
                                        int32_t size);
    static void GetTabardBorderFileName(int32_t section, int32_t borderStyle, int32_t borderColor, char* buffer,
                                        int32_t size);

    //                  interface: queries
    const ComponentData& Data() const { return m_data; }
    HMODEL__* Model() const { return m_data.hModel; }
    HTEXTURE__* BaseTexture() const { return m_baseTexture; }
    const ItemDisplayInfoRec* ItemDisplay(ITEM_SLOT slot) const { return m_itemDisplay[slot]; }
    HMIPPEDTEXTURE__* SectionImage(int32_t section, int32_t layer) const {
        return m_sectionDisplay[section].texture[layer];
    }
    HMIPPEDTEXTURE__* VariationImage(int32_t kind, int32_t layer) const {
        return m_variationDisplay[kind].texture[layer];
    }
    uint32_t DirtySections() const { return m_dirtySections; }
    bool FullRefreshPending() const { return m_fullRefresh != 0; }
    bool GeosetsDirty() const { return m_geosetsDirty != 0; }
    static const CompSectionInfo& SectionInfo(int32_t section) { return s_sectionInfo[section]; }
    static int32_t GetNumPlayerSkin(int32_t race, int32_t sex);
    static int32_t GetNumHairStyle(int32_t race, int32_t sex);
    static int32_t GetNumHairColor(int32_t race, int32_t sex, int32_t style);
    static int32_t GetNumBeards(int32_t race, int32_t sex);
    static int32_t GetNumFaces(int32_t race, int32_t sex);

private:
    void Reset();
    void ComposeSection(int32_t section);
    void PasteImage(HMIPPEDTEXTURE__* image, int32_t section, bool fromSectionPos);
    void UpdateSectionItem(int32_t section, ITEM_SLOT slot, const ItemDisplayInfoRec* rec, bool apply);
    void UpdateItemDisplay(int32_t section, const ItemDisplayInfoRec* rec, int32_t layer);
    void AddHelm();
    void AddShoulders();
    void AddCape();
    void PutModelTexture(uint32_t slot, const char* path);
    void ClearGuildLayers();
    bool IsPlayerSkin() const;

    static const CompSectionInfo s_sectionInfo[NUM_COMPONENT_SECTIONS];
    static CCharacterComponent* s_freeList;
    static MipBits* s_textureBuffer;
    static bool s_inRenderPrep;

    uint8_t m_fullRefresh = 1;
    uint8_t m_variationsPending = 1;
    uint8_t m_geosetsDirty = 1;
    uint8_t m_noFootTexture = 0;
    uint8_t m_tabardPurchase = 0;
    uint32_t m_dirtySections = 0xFFFFFFFFu;
    ComponentData m_data;
    HTEXTURE__* m_baseTexture = nullptr;
    ComponentDisplay m_variationDisplay[NUM_COMPONENT_VARIATIONS];
    ComponentDisplay m_sectionDisplay[NUM_COMPONENT_SECTIONS];
    const ItemDisplayInfoRec* m_itemDisplay[NUM_ITEM_SLOTS] = {};
    const ItemDisplayInfoRec* m_handItemDisplay[3] = {};
    CCharacterComponent* m_nextFree = nullptr;
};

//                      interface
// The hair geoset of the data's race, sex and hair style (1 without a row).
int32_t GetHairGeos(const ComponentData* data);
// The facial-hair row of the data's race, sex and style, or null.
const CharacterFacialHairStylesRec* GetFacialHairGeos(const ComponentData* data);
// The model record of a race's player model for a sex (0 male, 1 female);
// null with a message for a race, sex, display or model without a record
// (the caller then shows the default model).
const CreatureModelDataRec* Player_C_GetModelName(int32_t race, int32_t sex);

#endif
