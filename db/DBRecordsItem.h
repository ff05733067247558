/*
 * Declares the record layouts of the item-side tables as macro field lists. A list names its
 * columns in stored order through two callbacks, F for a single value and A for a fixed-length
 * array, and DB_RECORD is then given just the table name, so the two names must match. The flag
 * passed to DB_RECORD is false for the lists that begin with m_ID and true for those without such
 * a field.
 */
#ifndef DB_DBRECORDSITEM_H
#define DB_DBRECORDSITEM_H

// Items, trade, locks, damage classes and the video hardware table.

#include "db/DBRecord.h"

// The field lists keep the layout of the table columns.
// clang-format off
#define DBFIELDS_ItemClass(F, A) \
    F(INT, m_classID) F(INT, m_Column2) F(FLAGS, m_Flags) F(LOC, m_ClassName)
DB_RECORD(ItemClass, true);

// A name such as m_Column7 carries its one-based column position: six single values come before
// it, so this array covers columns 7 to 9 and m_WeaponSwingType is column 10.
#define DBFIELDS_ItemSubClass(F, A)                                                  \
    F(INT, m_classID) F(INT, m_subClassID) F(INT, m_ProficiencySubClassID)          \
    F(INT, m_AltProficiencySubClassID) F(FLAGS, m_Flags) F(FLAGS, m_DisplayFlags)   \
    A(INT, m_Column7, 3) F(INT, m_WeaponSwingType) F(LOC, m_DisplayName) F(LOC, m_ListName)
DB_RECORD(ItemSubClass, true);

#define DBFIELDS_ItemSubClassMask(F, A) \
    F(INT, m_classID) F(FLAGS, m_SubClassMask) F(LOC, m_Name)
DB_RECORD(ItemSubClassMask, true);

// Array lengths are part of the layout. m_Texture fills columns 15 to 22, which puts
// m_ItemVisualID on 23.
#define DBFIELDS_ItemDisplayInfo(F, A)                                               \
    F(INT, m_ID) A(STR, m_ModelName, 2) A(STR, m_ModelTexture, 2)                   \
    F(STR, m_InventoryIcon) A(INT, m_GeosetGroup, 3) F(FLAGS, m_Flags)              \
    F(INT, m_SpellVisualID) F(INT, m_GroupSoundID) A(INT, m_HelmetGeosetVisID, 2)   \
    A(STR, m_Texture, 8) F(INT, m_ItemVisualID)
DB_RECORD(ItemDisplayInfo, false);

#define DBFIELDS_ItemVisuals(F, A) F(INT, m_ID) A(INT, m_EffectID, 5)
DB_RECORD(ItemVisuals, false);

#define DBFIELDS_ItemVisualEffects(F, A) F(INT, m_ID) F(STR, m_ModelName)
DB_RECORD(ItemVisualEffects, false);

#define DBFIELDS_ItemRandomProperties(F, A) \
    F(INT, m_ID) F(STR, m_Column2) A(INT, m_EnchantmentID, 5) F(LOC, m_Suffix)
DB_RECORD(ItemRandomProperties, false);

#define DBFIELDS_ItemPetFood(F, A) F(INT, m_ID) F(LOC, m_Name)
DB_RECORD(ItemPetFood, false);

// The first column is a string, so it can't serve as a numeric row id.
#define DBFIELDS_PaperDollItemFrame(F, A) \
    F(STR, m_SlotName) F(STR, m_EmptyTexture) F(INT, m_SlotNumber)
DB_RECORD(PaperDollItemFrame, true);

#define DBFIELDS_Material(F, A) F(INT, m_ID) F(FLAGS, m_Flags) F(INT, m_FoleySoundID)
DB_RECORD(Material, false);

#define DBFIELDS_AuctionHouse(F, A) \
    F(INT, m_ID) F(INT, m_Column2) F(INT, m_DepositRate) F(INT, m_Column4) F(LOC, m_Name)
DB_RECORD(AuctionHouse, false);

#define DBFIELDS_BankBagSlotPrices(F, A) F(INT, m_ID) F(INT, m_Cost)
DB_RECORD(BankBagSlotPrices, false);

#define DBFIELDS_StableSlotPrices(F, A) F(INT, m_ID) F(INT, m_Cost)
DB_RECORD(StableSlotPrices, false);

#define DBFIELDS_Package(F, A) F(INT, m_ID) F(STR, m_Icon) F(INT, m_Cost) F(LOC, m_Name)
DB_RECORD(Package, false);

#define DBFIELDS_Stationery(F, A) \
    F(INT, m_ID) F(INT, m_ItemID) F(STR, m_Texture) F(FLAGS, m_Flags)
DB_RECORD(Stationery, false);

#define DBFIELDS_PageTextMaterial(F, A) F(INT, m_ID) F(STR, m_Name)
DB_RECORD(PageTextMaterial, false);

// Values are grouped by kind, not by slot: index 2 of the four arrays is found in columns 4, 8, 12
// and 16.
#define DBFIELDS_Lock(F, A) \
    F(INT, m_ID) A(INT, m_Type, 4) A(INT, m_Index, 4) A(INT, m_Skill, 4) A(INT, m_Action, 4)
DB_RECORD(Lock, false);

// The second effect text is stored before the first; swapping the two entries would exchange the
// texts without changing the record size.
#define DBFIELDS_LockType(F, A) \
    F(INT, m_ID) F(LOC, m_Name) F(LOC, m_EffectText2) F(LOC, m_EffectText1) F(STR, m_CursorName)
DB_RECORD(LockType, false);

#define DBFIELDS_Resistances(F, A) \
    F(INT, m_ID) F(FLAGS, m_Flags) F(INT, m_FizzleSoundID) F(LOC, m_Name)
DB_RECORD(Resistances, false);

// Seventeen integers in a row share one type, so exchanging two of them still compiles and
// silently swaps their settings. The two strings must stay last, in columns 18 and 19.
#define DBFIELDS_VideoHardware(F, A)                                                  \
    F(INT, m_VendorID) F(INT, m_DeviceID) F(INT, m_FarClipLevel) F(INT, m_LodDistLevel) \
    F(INT, m_ShadowLevel) F(INT, m_FrillDensityLevel) F(INT, m_FullAlpha)            \
    F(INT, m_DoodadAnimLevel) F(INT, m_TriLinear) F(INT, m_MaxLights)                \
    F(INT, m_PixelShaders) F(INT, m_WaterLodLevel) F(INT, m_ParticleDensityLevel)    \
    F(INT, m_UnitDrawDistLevel) F(INT, m_CullLevel) F(INT, m_DisplayFormat)          \
    F(INT, m_BaseMip) F(STR, m_Overrides0) F(STR, m_Overrides1)
DB_RECORD(VideoHardware, true);
// clang-format on

#endif
