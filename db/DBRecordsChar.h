/*
 * Declares the records for character and creature looks, each from one field list that DB_RECORD
 * expands into both the structure and its column runs. Order, kind and count of the entries must
 * match the table's columns, since the loader works from those runs. Fields named m_ColumnN carry
 * the 1-based column at which they start. Records link by id: a creature display names its model,
 * extra display, sound and blood rows.
 */
#ifndef DB_DBRECORDSCHAR_H
#define DB_DBRECORDSCHAR_H

// Races, classes, character looks, creature and object displays, animations.

#include "db/DBRecord.h"

// The field lists keep the layout of the table columns.
// clang-format off
#define DBFIELDS_ChrRaces(F, A)                                                        \
    F(INT, m_ID) F(FLAGS, m_Flags) F(INT, m_FactionID) F(INT, m_ExplorationSoundID)   \
    F(INT, m_MaleDisplayID) F(INT, m_FemaleDisplayID) F(STR, m_ClientPrefix)          \
    F(FLOAT, m_MountScale) F(INT, m_BaseLanguage) F(INT, m_CreatureType)              \
    A(INT, m_Column11, 3) F(INT, m_SplashSoundID) F(INT, m_Column15)                  \
    F(STR, m_ClientFileString) F(INT, m_Column17) F(LOC, m_DisplayName)
// m_Column11 is a run of three and takes columns 11 to 13, so m_SplashSoundID is column 14 and
// m_Column15 follows. Inserting or dropping an entry shifts the later ones.
DB_RECORD(ChrRaces, false);

#define DBFIELDS_ChrClasses(F, A)                                                      \
    F(INT, m_ID) F(INT, m_Column2) F(INT, m_DamageBonusStat) F(INT, m_Column4)        \
    F(STR, m_PetNameToken) F(LOC, m_DisplayName) F(STR, m_Filename)
DB_RECORD(ChrClasses, false);

#define DBFIELDS_CharBaseInfo(F, A) F(BYTE, m_RaceID) F(BYTE, m_ClassID)
// With true, DB_RECORD adds an m_ID behind the columns, because the row holds just race and class.
// With false the list itself must contain m_ID, or GetID would not compile.
DB_RECORD(CharBaseInfo, true);

#define DBFIELDS_CharStartOutfit(F, A)                                                 \
    F(INT, m_ID) F(BYTE, m_RaceID) F(BYTE, m_ClassID) F(BYTE, m_SexID) F(BYTE, m_Column5) \
    A(INT, m_Column6, 12) A(INT, m_DisplayItemID, 12) A(INT, m_InventoryType, 12)
// Byte columns make the row narrower than four bytes per column: 4 for the id, 4 for the bytes and
// 36 * 4 for the ints, 152 in all.
DB_RECORD(CharStartOutfit, false);

#define DBFIELDS_CharSections(F, A)                                                    \
    F(INT, m_ID) F(INT, m_RaceID) F(INT, m_SexID) F(INT, m_BaseSection)               \
    F(INT, m_VariationIndex) F(INT, m_ColorIndex) A(STR, m_TextureName, 3) F(FLAGS, m_Flags)
DB_RECORD(CharSections, false);

#define DBFIELDS_CharHairGeosets(F, A)                                                 \
    F(INT, m_ID) F(INT, m_RaceID) F(INT, m_SexID) F(INT, m_VariationID)               \
    F(INT, m_GeosetID) F(INT, m_Column6)
DB_RECORD(CharHairGeosets, false);

#define DBFIELDS_CharacterFacialHairStyles(F, A) \
    F(INT, m_RaceID) F(INT, m_SexID) F(INT, m_VariationID) A(INT, m_Column4, 3) A(INT, m_Geoset, 3)
// The nine ints of a row end at byte 36, where the assigned m_ID follows; race, sex and variation
// are plain fields, not the record id.
DB_RECORD(CharacterFacialHairStyles, true);

#define DBFIELDS_HelmetGeosetVisData(F, A) F(INT, m_ID) A(INT, m_HideGeoset, 5)
DB_RECORD(HelmetGeosetVisData, false);

#define DBFIELDS_CharVariations(F, A) A(INT, m_Column1, 6)
DB_RECORD(CharVariations, true);

#define DBFIELDS_CharacterCreateCameras(F, A) A(INT, m_Column1, 6)
DB_RECORD(CharacterCreateCameras, true);

#define DBFIELDS_CreatureDisplayInfo(F, A)                                             \
    F(INT, m_ID) F(INT, m_ModelID) F(INT, m_SoundID) F(INT, m_ExtendedDisplayInfoID)  \
    F(FLOAT, m_CreatureModelScale) F(INT, m_CreatureModelAlpha)                       \
    A(STR, m_TextureVariation, 3) F(INT, m_SizeClass) F(INT, m_BloodID)
// CreatureResolveDisplay serves the first row for unknown ids, so row order matters, and it reads
// an m_SizeClass of -1 as a request for the model's class.
DB_RECORD(CreatureDisplayInfo, false);

#define DBFIELDS_CreatureModelData(F, A)                                               \
    F(INT, m_ID) F(FLAGS, m_Flags) F(STR, m_ModelName) F(INT, m_SizeClass)            \
    F(FLOAT, m_ModelScale) F(INT, m_BloodID) F(INT, m_FootprintTextureID)             \
    F(FLOAT, m_FootprintSizeY) F(FLOAT, m_FootprintSizeX) F(FLOAT, m_FootstepEffectScale) \
    F(INT, m_FoleySoundID) F(INT, m_FootstepShakeID) F(INT, m_DeathThudShakeID) F(INT, m_SoundID)
// m_SoundID and m_BloodID step in when the display's own ids find no row, m_SizeClass when the
// display has -1. The first row doubles as the default model.
DB_RECORD(CreatureModelData, false);

#define DBFIELDS_CreatureDisplayInfoExtra(F, A)                                        \
    F(INT, m_ID) F(INT, m_DisplayRaceID) F(INT, m_DisplaySexID) F(INT, m_SkinID)      \
    F(INT, m_FaceID) F(INT, m_HairStyleID) F(INT, m_HairColorID) F(INT, m_FacialHairID) \
    A(INT, m_NPCItemDisplay, 10) F(STR, m_BakeName)
DB_RECORD(CreatureDisplayInfoExtra, false);

#define DBFIELDS_CreatureFamily(F, A)                                                  \
    F(INT, m_ID) F(FLOAT, m_MinScale) F(INT, m_MinScaleLevel) F(FLOAT, m_MaxScale)    \
    F(INT, m_MaxScaleLevel) A(INT, m_SkillLine, 2) F(FLAGS, m_PetFoodMask)            \
    F(LOC, m_DisplayName) F(STR, m_IconFile)
DB_RECORD(CreatureFamily, false);

#define DBFIELDS_CreatureType(F, A) F(INT, m_ID) F(LOC, m_DisplayName) F(FLAGS, m_Flags)
DB_RECORD(CreatureType, false);

#define DBFIELDS_GameObjectDisplayInfo(F, A) \
    F(INT, m_ID) F(STR, m_ModelName) A(INT, m_GOSoundID, 6) A(INT, m_GCSoundID, 4)
DB_RECORD(GameObjectDisplayInfo, false);

#define DBFIELDS_UnitBloodLevels(F, A) F(INT, m_ID) A(INT, m_UnitBloodID, 3)
// The first row is the default blood level when neither the display's nor the model's id finds
// one.
DB_RECORD(UnitBloodLevels, false);

#define DBFIELDS_UnitBlood(F, A)                                                       \
    F(INT, m_ID) A(INT, m_CombatBloodSpurtFront, 2) A(INT, m_CombatBloodSpurtBack, 2) \
    A(STR, m_Column6, 5)
// Five ints end at byte 20, so in a 64-bit build the five string pointers start at 24 and the
// record takes 64 bytes, against 40 in the file.
DB_RECORD(UnitBlood, false);

#define DBFIELDS_AnimationData(F, A)                                                   \
    F(INT, m_ID) F(STR, m_Name) F(FLAGS, m_WeaponFlags) F(FLAGS, m_Flags)             \
    F(INT, m_Priority) F(FLAGS, m_QueueFlags)
DB_RECORD(AnimationData, false);

#define DBFIELDS_AttackAnimKits(F, A) F(INT, m_ID) A(INT, m_Column2, 4)
DB_RECORD(AttackAnimKits, false);

#define DBFIELDS_AttackAnimTypes(F, A) F(INT, m_ID) F(STR, m_Name)
DB_RECORD(AttackAnimTypes, false);
// clang-format on

#endif
