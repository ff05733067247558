/*
 * Declares the sound-side record layouts, mostly rows that lead from an id or a condition to sound
 * numbers. Helpers in DBSound.cpp read some of them: SoundMusicSilence picks a day or night entry
 * from a ZoneMusicRec, and SoundBuildWaterTable turns the SoundWaterType rows into a lookup by
 * liquid and slot. A change of array length or field type here therefore reaches that code as well
 * as the stored layout.
 */
#ifndef DB_DBRECORDSSOUND_H
#define DB_DBRECORDSSOUND_H

// Sound entries, music, ambience, reverb presets and the sound lookups.

#include "db/DBRecord.h"

// The field lists keep the layout of the table columns.
// clang-format off
#define DBFIELDS_SoundEntries(F, A)                                                    \
    F(INT, m_ID) F(INT, m_SoundType) F(STR, m_Name) A(STR, m_FileName, 10)            \
    A(INT, m_FileWeight, 10) F(STR, m_FolderName) F(FLOAT, m_Volume) F(FLAGS, m_Flags) \
    F(FLOAT, m_MinDistance) F(FLOAT, m_CutoffDistance) F(INT, m_SamplePreferencesID)
// File names take columns 4 to 13 and their weights 14 to 23, so a name and the weight at the same
// index are ten columns apart. SoundFilePath joins a folder and a file with one backslash whether
// or not the folder already ends in one; an empty folder leaves the bare file name.
DB_RECORD(SoundEntries, false);

// Day comes before night. SoundIsDaytime counts minute 330 (05:30) as day and minute 1260 (21:00)
// as night.
#define DBFIELDS_SoundAmbience(F, A) F(INT, m_ID) F(INT, m_DaySoundID) F(INT, m_NightSoundID)
DB_RECORD(SoundAmbience, false);

// Index 0 of the silence arrays is day and index 1 is night, as SoundMusicSilence reads them, in
// milliseconds. A minimum of 1000 and a maximum of 4000 give a random span of 3000; a maximum at
// or below the minimum gives a span of 1.
#define DBFIELDS_ZoneMusic(F, A)                                                       \
    F(INT, m_ID) F(STR, m_MusicName) A(INT, m_SilenceMin, 2) A(INT, m_SilenceMax, 2)  \
    A(INT, m_SoundID, 2)
DB_RECORD(ZoneMusic, false);

#define DBFIELDS_ZoneIntroMusicTable(F, A) \
    F(INT, m_ID) F(STR, m_Name) F(INT, m_SoundID) F(INT, m_Priority) F(INT, m_ReplayDelayMinutes)
DB_RECORD(ZoneIntroMusicTable, false);

// Integers and floats alternate without a regular pattern, so the type of an entry matters as much
// as its place. The low-frequency room value is column 17, well apart from m_RoomHF in column 9.
#define DBFIELDS_SoundProviderPreferences(F, A)                                        \
    F(INT, m_ID) F(STR, m_Description) F(FLAGS, m_Flags) F(INT, m_Environment)        \
    F(FLOAT, m_DecayTime) F(FLOAT, m_EnvironmentSize) F(FLOAT, m_EnvironmentDiffusion) \
    F(INT, m_Room) F(INT, m_RoomHF) F(FLOAT, m_DecayHFRatio) F(INT, m_Reflections)    \
    F(FLOAT, m_ReflectionsDelay) F(INT, m_Reverb) F(FLOAT, m_ReverbDelay)             \
    F(FLOAT, m_RoomRolloffFactor) F(FLOAT, m_AirAbsorptionHF) F(INT, m_RoomLF)        \
    F(FLOAT, m_DecayLFRatio) F(FLOAT, m_EchoTime) F(FLOAT, m_EchoDepth)               \
    F(FLOAT, m_ModulationTime) F(FLOAT, m_ModulationDepth) F(FLOAT, m_HFReference)    \
    F(FLOAT, m_LFReference)
DB_RECORD(SoundProviderPreferences, false);

// m_Room and m_RoomHF also occur in SoundProviderPreferences, but here they are columns 4 and 5
// instead of 8 and 9.
#define DBFIELDS_SoundSamplePreferences(F, A)                                          \
    F(INT, m_ID) F(INT, m_Direct) F(INT, m_DirectHF) F(INT, m_Room) F(INT, m_RoomHF)  \
    F(FLOAT, m_Obstruction) F(FLOAT, m_ObstructionLFRatio) F(FLOAT, m_Occlusion)      \
    F(FLOAT, m_OcclusionLFRatio) F(FLOAT, m_OcclusionRoomRatio) F(FLOAT, m_RoomRolloffFactor) \
    F(FLOAT, m_AirAbsorptionFactor) F(INT, m_OutsideVolumeHF) F(FLOAT, m_OcclusionDirectRatio) \
    F(FLOAT, m_Exclusion) F(FLOAT, m_ExclusionLFRatio) F(FLOAT, m_DopplerFactor)
DB_RECORD(SoundSamplePreferences, false);

// SoundBuildWaterTable takes the slot from bits 2 and 3 of m_SoundSubType, so a value of 8 gives
// slot 2. Rows whose m_LiquidType is negative or past the last liquid are skipped, and of two rows
// for the same liquid and slot the earlier one wins.
#define DBFIELDS_SoundWaterType(F, A) \
    F(INT, m_ID) F(INT, m_LiquidType) F(INT, m_SoundSubType) F(INT, m_SoundID)
DB_RECORD(SoundWaterType, false);

// Digits in these names are not column positions: m_SoundKind5ID is column 8, and
// m_SoundReaction2ID (11) is stored before m_SoundReaction0ID (14).
#define DBFIELDS_CreatureSoundData(F, A)                                               \
    F(INT, m_ID) F(INT, m_SoundAttackID) F(INT, m_SoundAttackCriticalID)              \
    F(INT, m_SoundWoundID) F(INT, m_SoundWoundCriticalID) F(INT, m_SoundWoundCrushingID) \
    F(INT, m_SoundDeathID) F(INT, m_SoundKind5ID) F(INT, m_SoundStandID)              \
    F(INT, m_SoundFootstepID) F(INT, m_SoundReaction2ID) F(INT, m_SoundWngEventID)    \
    F(INT, m_SoundWggEventID) F(INT, m_SoundReaction0ID) A(INT, m_SoundEventID, 4)    \
    A(INT, m_CustomAttackSoundID, 4) F(INT, m_SpareValue) F(INT, m_CreatureLoopSoundID) \
    F(INT, m_CreatureImpactType) F(INT, m_SoundKind14ID) F(INT, m_SoundLandID)
DB_RECORD(CreatureSoundData, false);

#define DBFIELDS_NPCSounds(F, A) F(INT, m_ID) A(INT, m_SoundID, 4)
DB_RECORD(NPCSounds, false);

#define DBFIELDS_UISoundLookups(F, A) F(INT, m_ID) F(INT, m_SoundID) F(STR, m_Name)
DB_RECORD(UISoundLookups, false);

#define DBFIELDS_FootstepTerrainLookup(F, A)                                           \
    F(INT, m_ID) F(INT, m_CreatureFootstepID) F(INT, m_TerrainSoundID) F(INT, m_SoundID) \
    F(INT, m_SplashSoundID)
DB_RECORD(FootstepTerrainLookup, false);

// A row holds nothing but its id.
#define DBFIELDS_TerrainTypeSounds(F, A) F(INT, m_ID)
DB_RECORD(TerrainTypeSounds, false);

#define DBFIELDS_DeathThudLookups(F, A) \
    F(INT, m_ID) F(INT, m_SizeClass) F(INT, m_TerrainSoundID) F(INT, m_SoundID) F(INT, m_LiquidSoundID)
DB_RECORD(DeathThudLookups, false);

#define DBFIELDS_SheatheSoundLookups(F, A)                                             \
    F(INT, m_ID) F(INT, m_ItemClassID) F(INT, m_ItemSubclassID) F(INT, m_MaterialID)  \
    F(INT, m_MaterialOnly) F(INT, m_SheatheSoundID) F(INT, m_UnsheatheSoundID)
DB_RECORD(SheatheSoundLookups, false);

// Normal impacts fill columns 4 to 13 and critical ones 14 to 23, so the critical sound at an
// index lies ten columns after the normal one.
#define DBFIELDS_WeaponImpactSounds(F, A)                                              \
    F(INT, m_ID) F(INT, m_WeaponSubClassID) F(INT, m_ParrySoundType)                  \
    A(INT, m_ImpactSoundID, 10) A(INT, m_CritImpactSoundID, 10)
DB_RECORD(WeaponImpactSounds, false);

#define DBFIELDS_WeaponSwingSounds2(F, A) \
    F(INT, m_ID) F(INT, m_SwingType) F(INT, m_Crit) F(INT, m_SoundID)
DB_RECORD(WeaponSwingSounds2, false);

#define DBFIELDS_ItemGroupSounds(F, A) F(INT, m_ID) A(INT, m_SoundID, 4)
DB_RECORD(ItemGroupSounds, false);

#define DBFIELDS_VocalUISounds(F, A)                                                   \
    F(INT, m_ID) F(INT, m_VocalUISound) F(INT, m_RaceID) A(INT, m_SoundID, 2)         \
    A(INT, m_RepeatSoundID, 2)
DB_RECORD(VocalUISounds, false);

#define DBFIELDS_SoundCharacterMacroLines(F, A) \
    F(INT, m_ID) F(INT, m_Category) F(INT, m_Sex) F(INT, m_RaceID) F(INT, m_SoundID)
DB_RECORD(SoundCharacterMacroLines, false);
// clang-format on

#endif
