/*
 * Declares the layouts for spells and the small tables they lean on. A spell row keeps index
 * numbers for things like cast time, duration, range and radius, and the matching rows carry the
 * actual values, so many spells can share one row. Visuals form a similar chain, from a spell's
 * visual number to a row of kit numbers and on to the kit rows. The two name tables keyed by
 * m_EnumID pass true to DB_RECORD; the other lists start with m_ID and pass false.
 */
#ifndef DB_DBRECORDSSPELL_H
#define DB_DBRECORDSSPELL_H

// Spells, their support tables, talents and spell visuals.

#include "db/DBRecord.h"

// The field lists keep the layout of the table columns.
// clang-format off
#define DBFIELDS_Spell(F, A)                                                           \
    F(INT, m_ID) F(INT, m_School) F(INT, m_Category) F(INT, m_CastUIType)             \
    F(INT, m_DispelType) F(FLAGS, m_Attributes) F(FLAGS, m_AttributesEx)              \
    F(FLAGS, m_AttributesExB) F(FLAGS, m_ShapeshiftMask) F(FLAGS, m_Targets)          \
    F(FLAGS, m_TargetCreatureType) F(INT, m_RequiresSpellFocus) F(INT, m_CasterAuraState) \
    F(INT, m_TargetAuraState) F(INT, m_CastingTimeIndex) F(INT, m_RecoveryTime)       \
    F(INT, m_CategoryRecoveryTime) F(FLAGS, m_InterruptFlags) F(FLAGS, m_AuraInterruptFlags) \
    F(FLAGS, m_ChannelInterruptFlags) F(FLAGS, m_ProcFlags) F(INT, m_TextValueH)      \
    F(INT, m_TextValueN) F(INT, m_MaxLevel) F(INT, m_BaseLevel) F(INT, m_Column26)    \
    F(INT, m_DurationIndex) F(INT, m_PowerType) F(INT, m_ManaCost)                    \
    F(INT, m_ManaCostPerLevel) F(INT, m_ManaPerSecond) F(INT, m_ManaPerSecondPerLevel) \
    F(INT, m_RangeIndex) F(FLOAT, m_Speed) F(INT, m_ModalNextSpell) F(INT, m_TextValueU) \
    A(INT, m_Totem, 2) A(INT, m_Reagent, 8) A(INT, m_ReagentCount, 8)                 \
    F(INT, m_EquippedItemClass) F(FLAGS, m_EquippedItemSubclassMask)                  \
    A(INT, m_Effect, 3) A(INT, m_EffectDieSides, 3) A(INT, m_EffectBaseDice, 3)       \
    A(INT, m_EffectDicePerLevel, 3) A(FLOAT, m_EffectRealPointsPerLevel, 3)           \
    A(INT, m_EffectBasePoints, 3) A(INT, m_ImplicitTargetA, 3) A(INT, m_ImplicitTargetB, 3) \
    A(INT, m_EffectRadiusIndex, 3) A(INT, m_EffectAura, 3) A(INT, m_EffectAuraPeriod, 3) \
    A(FLOAT, m_EffectTextValueE, 3) A(INT, m_EffectChainTargets, 3)                   \
    A(INT, m_EffectItemType, 3) A(INT, m_EffectMiscValue, 3) A(INT, m_EffectTriggerSpell, 3) \
    A(INT, m_EffectTextValueB, 3) F(INT, m_SpellVisualID) F(INT, m_SpellIconID)       \
    F(INT, m_ActiveIconID) F(INT, m_VisualPriority) F(LOC, m_Name) F(LOC, m_NameSubtext) \
    F(LOC, m_Description) F(LOC, m_AuraDescription) F(INT, m_ManaCostPct)             \
    F(INT, m_StartRecoveryCategory) F(INT, m_StartRecoveryTime) F(INT, m_TextValueV)  \
    F(FLAGS, m_ModifierMask) F(INT, m_TextValueI) F(INT, m_Column154) F(INT, m_PreventionType)
// The numbered names serve as checkpoints when this long list is edited: m_Column26 must be the
// 26th column and m_Column154 the 154th. The second holds when arrays count in full and the four
// LOC texts count nine columns each, from 112 to 147. A spell has three effects, stored as arrays
// by property, so effect 1 is index 1 of m_Effect, m_EffectAura, m_EffectBasePoints and the rest.
DB_RECORD(Spell, false);

#define DBFIELDS_SpellCastTimes(F, A) \
    F(INT, m_ID) F(INT, m_Base) F(INT, m_PerLevel) F(INT, m_Minimum)
DB_RECORD(SpellCastTimes, false);

#define DBFIELDS_SpellCategory(F, A) F(INT, m_ID) F(FLAGS, m_Flags)
DB_RECORD(SpellCategory, false);

#define DBFIELDS_SpellDispelType(F, A) F(INT, m_ID) F(LOC, m_Name)
DB_RECORD(SpellDispelType, false);

#define DBFIELDS_SpellDuration(F, A) \
    F(INT, m_ID) F(INT, m_Duration) F(INT, m_DurationPerLevel) F(INT, m_MaxDuration)
DB_RECORD(SpellDuration, false);

// The row is keyed by an enumeration value, not by m_ID, which goes with the true flag.
#define DBFIELDS_SpellEffectNames(F, A) F(INT, m_EnumID) F(LOC, m_Name)
DB_RECORD(SpellEffectNames, true);

// m_TextKey is a plain string, while m_Name is a localized entry and takes nine columns, 4 to 12.
#define DBFIELDS_SpellAuraNames(F, A) \
    F(INT, m_EnumID) F(INT, m_SpecialMiscValue) F(STR, m_TextKey) F(LOC, m_Name)
DB_RECORD(SpellAuraNames, true);

#define DBFIELDS_SpellFocusObject(F, A) F(INT, m_ID) F(LOC, m_Name)
DB_RECORD(SpellFocusObject, false);

#define DBFIELDS_SpellIcon(F, A) F(INT, m_ID) F(STR, m_TextureFilename)
DB_RECORD(SpellIcon, false);

// Three effects are spread over four arrays: index 0 is columns 2, 5, 8 and 11. The minimum and
// maximum points are separate arrays, so a change to the number of effects must be made in all
// four.
#define DBFIELDS_SpellItemEnchantment(F, A)                                            \
    F(INT, m_ID) A(INT, m_Effect, 3) A(INT, m_EffectPointsMin, 3)                     \
    A(INT, m_EffectPointsMax, 3) A(INT, m_EffectArg, 3) F(LOC, m_Name)                \
    F(INT, m_ItemVisual) F(FLAGS, m_Flags)
DB_RECORD(SpellItemEnchantment, false);

// The radius values are floats, unlike the integer times in SpellCastTimes and SpellDuration.
#define DBFIELDS_SpellRadius(F, A) \
    F(INT, m_ID) F(FLOAT, m_Radius) F(FLOAT, m_RadiusPerLevel) F(FLOAT, m_Column4)
DB_RECORD(SpellRadius, false);

// The long name spans columns 5 to 13 and the short one 14 to 22.
#define DBFIELDS_SpellRange(F, A)                                                      \
    F(INT, m_ID) F(FLOAT, m_RangeMin) F(FLOAT, m_RangeMax) F(FLAGS, m_Flags)          \
    F(LOC, m_DisplayName) F(LOC, m_DisplayNameShort)
DB_RECORD(SpellRange, false);

#define DBFIELDS_SpellShapeshiftForm(F, A)                                             \
    F(INT, m_ID) F(INT, m_BonusActionBar) F(LOC, m_Name) F(FLAGS, m_Flags)            \
    F(INT, m_CreatureType) F(INT, m_AttackIconID)
DB_RECORD(SpellShapeshiftForm, false);

// m_SpellRank has room for nine ranks, in columns 5 to 13. The prerequisite talents and their
// ranks are arrays of equal length, three columns apart: index 0 is columns 14 and 17.
#define DBFIELDS_Talent(F, A)                                                          \
    F(INT, m_ID) F(INT, m_TabID) F(INT, m_TierID) F(INT, m_ColumnIndex)               \
    A(INT, m_SpellRank, 9) A(INT, m_PrereqTalent, 3) A(INT, m_PrereqRank, 3) F(FLAGS, m_Flags)
DB_RECORD(Talent, false);

// The localized name in columns 2 to 10 pushes the icon to 11 and the two masks to 12 and 13,
// which is why the next field is m_Column14.
#define DBFIELDS_TalentTab(F, A)                                                       \
    F(INT, m_ID) F(LOC, m_Name) F(INT, m_SpellIconID) F(FLAGS, m_RaceMask)            \
    F(FLAGS, m_ClassMask) F(INT, m_Column14) F(STR, m_BackgroundFile)
DB_RECORD(TalentTab, false);

// The five kit numbers from precast to channel sit together in columns 2 to 6, but the area kit is
// apart in column 14, behind the missile fields.
#define DBFIELDS_SpellVisual(F, A)                                                     \
    F(INT, m_ID) F(INT, m_PrecastKit) F(INT, m_CastKit) F(INT, m_ImpactKit)           \
    F(INT, m_StateKit) F(INT, m_ChannelKit) F(INT, m_HasMissile) F(INT, m_MissileModel) \
    F(INT, m_MissilePathType) F(INT, m_MissileDestinationAttachment) F(INT, m_MissileSound) \
    F(INT, m_HasAreaEffect) F(INT, m_AreaModel) F(INT, m_AreaKit) F(INT, m_Column15)  \
    F(FLAGS, m_Flags)
DB_RECORD(SpellVisual, false);

// The effect points are not stored in numeric order: the sequence is 1, 6, 0, 2, 3, 5, 7, 8, 9, 4.
// Point 0 is thus column 6 and point 4 is column 13. Sorting the entries by name would attach
// effects to other points, and since they share one type the compiler would not object.
#define DBFIELDS_SpellVisualKit(F, A)                                                  \
    F(INT, m_ID) F(INT, m_Column2) F(INT, m_AnimID) F(INT, m_EffectPoint1)            \
    F(INT, m_EffectPoint6) F(INT, m_EffectPoint0) F(INT, m_EffectPoint2)              \
    F(INT, m_EffectPoint3) F(INT, m_EffectPoint5) F(INT, m_EffectPoint7)              \
    F(INT, m_EffectPoint8) F(INT, m_EffectPoint9) F(INT, m_EffectPoint4)              \
    F(INT, m_SoundID) F(INT, m_ShakeID) A(INT, m_charProc, 4)                         \
    A(FLOAT, m_charParamZero, 4) A(FLOAT, m_charParamOne, 4)                          \
    A(FLOAT, m_charParamTwo, 4) A(FLOAT, m_charParamThree, 4)
DB_RECORD(SpellVisualKit, false);

#define DBFIELDS_SpellVisualEffectName(F, A) \
    F(INT, m_ID) F(STR, m_Name) F(STR, m_FileName) F(INT, m_AttachPoint) F(INT, m_Column5)
DB_RECORD(SpellVisualEffectName, false);

// The two bolt times are integers between float columns, so they must keep their INT type.
#define DBFIELDS_SpellChainEffects(F, A)                                               \
    F(INT, m_ID) F(FLOAT, m_SegmentLength) F(FLOAT, m_Width) F(FLOAT, m_Jitter)       \
    F(FLOAT, m_TextureScrollPeriod) F(INT, m_BoltDuration) F(INT, m_BoltDelay) F(STR, m_Texture)
DB_RECORD(SpellChainEffects, false);

// One row refers to up to three shakes by number.
#define DBFIELDS_SpellEffectCameraShakes(F, A) F(INT, m_ID) A(INT, m_CameraShake, 3)
DB_RECORD(SpellEffectCameraShakes, false);

// Type and direction are integers; the five values after them are floats.
#define DBFIELDS_CameraShakes(F, A)                                                    \
    F(INT, m_ID) F(INT, m_ShakeType) F(INT, m_Direction) F(FLOAT, m_Amplitude)        \
    F(FLOAT, m_Frequency) F(FLOAT, m_Duration) F(FLOAT, m_Phase) F(FLOAT, m_Coefficient)
DB_RECORD(CameraShakes, false);
// clang-format on

#endif
