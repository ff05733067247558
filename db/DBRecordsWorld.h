/*
 * Declares the layouts that describe places and movement through them. Many rows point at others
 * by number: areas name a parent area, taxi paths name two nodes, and path nodes name their path.
 * Positions are stored as separate float columns, not as a vector type, so their order in the list
 * decides which axis a value becomes. TerrainType is the one list here without m_ID, and its
 * DB_RECORD line passes true.
 */
#ifndef DB_DBRECORDSWORLD_H
#define DB_DBRECORDSWORLD_H

// Maps, areas, world map, terrain, taxis, transports, loading screens and
// cinematics.

#include "db/DBRecord.h"

// The field lists keep the layout of the table columns.
// clang-format off
#define DBFIELDS_Map(F, A)                                                             \
    F(INT, m_ID) F(STR, m_Directory) F(INT, m_Column3) F(LOC, m_MapName)              \
    A(INT, m_BattlefieldValues, 3) A(FLOAT, m_BattlefieldFloats, 2) F(INT, m_AreaTableID) \
    F(LOC, m_BattlefieldText0) F(LOC, m_BattlefieldText1) F(INT, m_LoadingScreenID)
// Three localized texts make this row wider than the list looks: the map name takes columns 4 to
// 12, the two battlefield texts 19 to 36, and m_LoadingScreenID is column 37.
DB_RECORD(Map, false);

// m_ParentAreaID refers to another area by number, so areas can form a tree. The sound, ambience
// and music numbers take columns 6 to 10.
#define DBFIELDS_AreaTable(F, A)                                                       \
    F(INT, m_ID) F(INT, m_Column2) F(INT, m_ParentAreaID) F(INT, m_ExploreBit)        \
    F(FLAGS, m_Flags) F(INT, m_SoundProviderPrefID) F(INT, m_SoundProviderPrefUnderwaterID) \
    F(INT, m_AmbienceID) F(INT, m_ZoneMusicID) F(INT, m_IntroMusicID) F(INT, m_ExploreValue) \
    F(LOC, m_AreaName) F(FLAGS, m_FactionGroupMask)
DB_RECORD(AreaTable, false);

// m_Column4 and m_Column7 enclose the two coordinates, which are therefore columns 5 and 6. There
// is no height.
#define DBFIELDS_AreaPOI(F, A)                                                         \
    F(INT, m_ID) F(INT, m_Importance) F(INT, m_Icon) F(INT, m_Column4) F(FLOAT, m_X)  \
    F(FLOAT, m_Y) F(INT, m_Column7) F(INT, m_ContinentID) F(FLAGS, m_Flags)           \
    F(INT, m_AreaTableID) F(LOC, m_Name)
DB_RECORD(AreaPOI, false);

#define DBFIELDS_AreaTrigger(F, A)                                                     \
    F(INT, m_ID) F(INT, m_ContinentID) F(FLOAT, m_X) F(FLOAT, m_Y) F(FLOAT, m_Z)      \
    F(FLOAT, m_Radius)
DB_RECORD(AreaTrigger, false);

// The five sound and music fields have the same names and order as in AreaTable but start one
// column earlier, at 5, so offsets can't be shared between the two records.
#define DBFIELDS_WMOAreaTable(F, A)                                                    \
    F(INT, m_ID) F(INT, m_WMOID) F(INT, m_NameSetID) F(INT, m_WMOGroupID)             \
    F(INT, m_SoundProviderPrefID) F(INT, m_SoundProviderPrefUnderwaterID)             \
    F(INT, m_AmbienceID) F(INT, m_ZoneMusicID) F(INT, m_IntroMusicID) F(FLAGS, m_Flags) \
    F(INT, m_AreaTableID) F(LOC, m_AreaName)
DB_RECORD(WMOAreaTable, false);

// Edges are stored as left, right, top, bottom, and as floats; WorldMapContinent uses the same
// order with integers.
#define DBFIELDS_WorldMapArea(F, A)                                                    \
    F(INT, m_ID) F(INT, m_ContinentID) F(INT, m_AreaID) F(STR, m_AreaName)            \
    F(FLOAT, m_LocLeft) F(FLOAT, m_LocRight) F(FLOAT, m_LocTop) F(FLOAT, m_LocBottom)
DB_RECORD(WorldMapArea, false);

#define DBFIELDS_WorldMapContinent(F, A)                                               \
    F(INT, m_ID) F(INT, m_ContinentID) F(INT, m_LeftBoundary) F(INT, m_RightBoundary) \
    F(INT, m_TopBoundary) F(INT, m_BottomBoundary) F(FLOAT, m_OffsetX) F(FLOAT, m_OffsetY) \
    F(FLOAT, m_Scale)
DB_RECORD(WorldMapContinent, false);

// The hit rectangle has another edge order than the map bounds above: top, left, bottom, right, in
// columns 14 to 17.
#define DBFIELDS_WorldMapOverlay(F, A)                                                 \
    F(INT, m_ID) F(INT, m_MapAreaID) A(INT, m_AreaID, 4) A(INT, m_ExtraInfo, 2)       \
    F(STR, m_TextureName) A(INT, m_TextureInfo, 4) F(INT, m_HitRectTop)               \
    F(INT, m_HitRectLeft) F(INT, m_HitRectBottom) F(INT, m_HitRectRight)
DB_RECORD(WorldMapOverlay, false);

// m_Column2 covers columns 2 to 5, so the localized m_Column6 begins at 6 and ends at 14.
#define DBFIELDS_WorldSafeLocs(F, A) F(INT, m_ID) A(INT, m_Column2, 4) F(LOC, m_Column6)
DB_RECORD(WorldSafeLocs, false);

// The running spray is stored before the walking one, in columns 3 and 4.
#define DBFIELDS_TerrainType(F, A)                                                     \
    F(INT, m_Column1) F(STR, m_Column2) F(INT, m_FootstepSprayRun)                    \
    F(INT, m_FootstepSprayWalk) F(INT, m_TerrainSoundID) F(FLAGS, m_Flags)
DB_RECORD(TerrainType, true);

#define DBFIELDS_GroundEffectDoodad(F, A) F(INT, m_ID) F(INT, m_doodadIdTag) F(STR, m_DoodadPath)
DB_RECORD(GroundEffectDoodad, false);

// m_Column2 holds three values, hence the jump to m_Column5. The four doodad tags follow in
// columns 6 to 9.
#define DBFIELDS_GroundEffectTexture(F, A)                                             \
    F(INT, m_ID) A(INT, m_Column2, 3) F(STR, m_Column5) A(INT, m_DoodadIdTags, 4)     \
    F(INT, m_Density) F(INT, m_TerrainType)
DB_RECORD(GroundEffectTexture, false);

#define DBFIELDS_FootprintTextures(F, A) F(INT, m_ID) F(STR, m_TexturePath)
DB_RECORD(FootprintTextures, false);

#define DBFIELDS_EnvironmentalDamage(F, A) F(INT, m_ID) F(INT, m_EnumID) F(INT, m_VisualKitID)
DB_RECORD(EnvironmentalDamage, false);

#define DBFIELDS_TaxiNodes(F, A)                                                       \
    F(INT, m_ID) F(INT, m_ContinentID) F(FLOAT, m_X) F(FLOAT, m_Y) F(INT, m_Column5)  \
    F(LOC, m_Name)
DB_RECORD(TaxiNodes, false);

#define DBFIELDS_TaxiPath(F, A) \
    F(INT, m_ID) F(INT, m_FromTaxiNode) F(INT, m_ToTaxiNode) F(INT, m_Cost)
DB_RECORD(TaxiPath, false);

// m_PathID ties a point to its path, so the points of a route are separate rows and not an array.
#define DBFIELDS_TaxiPathNode(F, A)                                                    \
    F(INT, m_ID) F(INT, m_PathID) F(INT, m_Column3) F(INT, m_ContinentID)             \
    F(FLOAT, m_X) F(FLOAT, m_Y) F(FLOAT, m_Z) F(FLAGS, m_Flags) F(INT, m_Delay)
DB_RECORD(TaxiPathNode, false);

// Rows act as key frames: m_TransportID tells which transport a position belongs to and
// m_TimeIndex when it applies.
#define DBFIELDS_TransportAnimation(F, A)                                              \
    F(INT, m_ID) F(INT, m_TransportID) F(INT, m_TimeIndex) F(FLOAT, m_X) F(FLOAT, m_Y) \
    F(FLOAT, m_Z)
DB_RECORD(TransportAnimation, false);

#define DBFIELDS_LoadingScreens(F, A) F(INT, m_ID) F(STR, m_Name) F(STR, m_FileName)
DB_RECORD(LoadingScreens, false);

// All eight X values come before the eight Y values. The point at index 3 is therefore column 6
// for X and column 14 for Y, not two neighbouring columns.
#define DBFIELDS_LoadingScreenTaxiSplines(F, A) \
    F(INT, m_ID) F(INT, m_PathID) A(FLOAT, m_LocX, 8) A(FLOAT, m_LocY, 8) F(INT, m_LegIndex)
DB_RECORD(LoadingScreenTaxiSplines, false);

#define DBFIELDS_Cinematic(F, A) F(INT, m_ID) F(STR, m_Name) F(STR, m_FileName)
DB_RECORD(Cinematic, false);

// Several subtitles can refer to one cinematic, since the row carries m_CinematicID besides its
// own id.
#define DBFIELDS_CinematicSubtitle(F, A) \
    F(INT, m_ID) F(INT, m_CinematicID) F(INT, m_StartTime) F(INT, m_EndTime) F(LOC, m_Text)
DB_RECORD(CinematicSubtitle, false);

// Up to eight camera numbers follow the sound, in columns 3 to 10.
#define DBFIELDS_CinematicSequences(F, A) F(INT, m_ID) F(INT, m_SoundID) A(INT, m_Camera, 8)
DB_RECORD(CinematicSequences, false);

#define DBFIELDS_CinematicCamera(F, A)                                                 \
    F(INT, m_ID) F(STR, m_Model) F(INT, m_SoundID) F(FLOAT, m_OriginX) F(FLOAT, m_OriginY) \
    F(FLOAT, m_OriginZ) F(FLOAT, m_OriginFacing)
DB_RECORD(CinematicCamera, false);
// clang-format on

#endif
