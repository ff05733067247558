/*
 * Holds one macro list of tables and the arithmetic that derives a record's layout from its column
 * kinds. The list takes another macro as its argument, so each expansion picks the fields it
 * needs: the enum here, the descriptor array in DBCatalogue.cpp. The constexpr functions build on
 * each other: sizes per kind are summed over runs of columns, and those sums give the place of
 * m_ID and the record size. Two layouts come out of the same runs, a packed one for the file and
 * an aligned one for memory. A new table needs its list line and a new count in the static_assert.
 */
#ifndef DB_DBCATALOGUE_H
#define DB_DBCATALOGUE_H

// The catalogue of client database tables: one row per record type with its
// file, its column count, its row size, whether the loader assigns its ids,
// and the kinds of its columns. Every typed record is checked against its row
// at compile time (column count, row size, in-memory size, place of m_ID),
// and the loader converts rows by the same column kinds, so a record, its
// catalogue row and the file format cannot drift apart.

#include <cstddef>
#include <cstdint>

// Kind of one column (or of one localized string, which spans 9 columns).
enum DBCOLKIND : uint8_t {
    DBCOL_INT = 'i',     // 4 bytes; int32_t
    DBCOL_FLAGS = 'x',   // 4 bytes; uint32_t bit mask
    DBCOL_FLOAT = 'f',   // 4 bytes; IEEE 754 single
    // The two sizes differ when pointers take 8 bytes, so every field after a string can sit at
    // another offset in memory than in the file.
    DBCOL_STRING = 's',  // 4-byte offset in the file; a text pointer in memory
    DBCOL_LOCSTR = 'L',  // 8 offsets + a locale-flags column; DBLocString in memory
    // The one kind that breaks the rule of 4 bytes per column: CharBaseInfo has 2 columns in a
    // 2-byte row, so both must be bytes.
    DBCOL_BYTE = 'b',    // 1 byte, stored unchanged
};

// A run of like columns in file order (a localized string run counts strings).
struct DBColumnRun {
    DBCOLKIND kind;
    // Counts fields, not file columns. A DBCOL_LOCSTR run with count 2 covers 18 columns and 72
    // bytes of the file.
    uint16_t count;
};

// One row of the catalogue.
struct ClientDBDesc {
    const char* recordName;  // "ResistancesRec"
    const char* fileName;    // "DBFilesClient\\Resistances.dbc"
    // A literal from the list, not a sum over the runs, so comparing it with DBRunsColumns checks
    // two separately stated values.
    uint32_t numColumns;
    // Bytes of one row in the file. It says nothing about the size in memory, which is memSize.
    uint32_t rowSize;
    // Such an m_ID is not a file column: numColumns and rowSize leave it out, while memSize
    // includes it.
    bool idAssigned;  // the loader gives each row its index as m_ID
    // Points at the record type's own kRuns array, which the descriptor does not own. Exactly
    // numRuns entries may be read.
    const DBColumnRun* runs;
    uint32_t numRuns;
    // Depends on the pointer width of the build and includes padding at the end, so it can't be
    // used to step through file rows.
    uint32_t memSize;   // sizeof the in-memory record
    // 0 when the id comes from the file, which makes m_ID the first field of those records.
    uint32_t idOffset;  // offset of m_ID in the in-memory record
};

//                      interface: layout rules shared by records and loader
constexpr uint32_t DBColFileColumns(DBCOLKIND kind);
// A constexpr function can be used in a constant expression only after its body has been seen, so
// the definitions have to stay in this header for the compile-time checks and the constant
// catalogue.
constexpr uint32_t DBColFileBytes(DBCOLKIND kind);
constexpr uint32_t DBColMemBytes(DBCOLKIND kind);
constexpr uint32_t DBColMemAlign(DBCOLKIND kind);
constexpr uint32_t DBRunsColumns(const DBColumnRun* runs, uint32_t n);
constexpr uint32_t DBRunsFileBytes(const DBColumnRun* runs, uint32_t n);
// Offset after the last field (before m_ID of an assigned record, before padding).
constexpr uint32_t DBRunsMemEnd(const DBColumnRun* runs, uint32_t n);
// The strictest alignment among the fields, and at least 4.
constexpr uint32_t DBRunsMemAlign(const DBColumnRun* runs, uint32_t n);
constexpr uint32_t DBRecordIdOffset(const DBColumnRun* runs, uint32_t n, bool assigned);
// The size the compiler should give the record struct, padding at the end included, so it can be
// compared with sizeof.
constexpr uint32_t DBRecordMemSize(const DBColumnRun* runs, uint32_t n, bool assigned);

// Every record type, in catalogue (alphabetical) order:
// X(type name without Rec, table object name without g_ and DB, columns, row size, id by loader)
#define CLIENTDB_CATALOGUE(X)                                            \
    X(AnimationData, animationData, 6, 24, false)                        \
    X(AreaPOI, areaPOI, 19, 76, false)                                   \
    X(AreaTable, areaTable, 21, 84, false)                               \
    X(AreaTrigger, areaTrigger, 6, 24, false)                            \
    X(AttackAnimKits, attackAnimKits, 5, 20, false)                      \
    X(AttackAnimTypes, attackAnimTypes, 2, 8, false)                     \
    X(AuctionHouse, auctionHouse, 13, 52, false)                         \
    X(BankBagSlotPrices, bankBagSlotPrices, 2, 8, false)                 \
    X(CameraShakes, cameraShakes, 8, 32, false)                          \
    X(CharacterCreateCameras, characterCreateCameras, 6, 24, true)       \
    X(CharacterFacialHairStyles, characterFacialHairStyles, 9, 36, true) \
    X(CharBaseInfo, charBaseInfo, 2, 2, true)                            \
    X(CharHairGeosets, charHairGeosets, 6, 24, false)                    \
    X(CharSections, charSections, 10, 40, false)                         \
    X(CharStartOutfit, charStartOutfit, 41, 152, false)                  \
    X(CharVariations, charVariations, 6, 24, true)                       \
    X(ChatChannels, chatChannels, 21, 84, false)                         \
    X(ChrClasses, chrClasses, 15, 60, false)                             \
    X(ChrRaces, chrRaces, 26, 104, false)                                \
    X(CinematicCamera, cinematicCamera, 7, 28, false)                    \
    X(Cinematic, cinematic, 3, 12, false)                                \
    X(CinematicSequences, cinematicSequences, 10, 40, false)             \
    X(CinematicSubtitle, cinematicSubtitle, 13, 52, false)               \
    X(CreatureDisplayInfoExtra, creatureDisplayInfoExtra, 19, 76, false) \
    X(CreatureDisplayInfo, creatureDisplayInfo, 11, 44, false)           \
    X(CreatureFamily, creatureFamily, 18, 72, false)                     \
    X(CreatureModelData, creatureModelData, 14, 56, false)               \
    X(CreatureSoundData, creatureSoundData, 27, 108, false)              \
    X(CreatureType, creatureType, 11, 44, false)                         \
    X(DeathThudLookups, deathThudLookups, 5, 20, false)                  \
    X(Emotes, emotes, 5, 20, false)                                      \
    X(EmotesTextData, emotesTextData, 10, 40, false)                     \
    X(EmotesText, emotesText, 19, 76, false)                             \
    X(EnvironmentalDamage, environmentalDamage, 3, 12, false)            \
    X(Exhaustion, exhaustion, 15, 60, false)                             \
    X(FactionGroup, factionGroup, 12, 48, false)                         \
    X(Faction, faction, 23, 92, false)                                   \
    X(FactionTemplate, factionTemplate, 13, 52, false)                   \
    X(FootprintTextures, footprintTextures, 2, 8, false)                 \
    X(FootstepTerrainLookup, footstepTerrainLookup, 5, 20, false)        \
    X(GameObjectDisplayInfo, gameObjectDisplayInfo, 12, 48, false)       \
    X(GMTicketCategory, gMTicketCategory, 10, 40, false)                 \
    X(GroundEffectDoodad, groundEffectDoodad, 3, 12, false)              \
    X(GroundEffectTexture, groundEffectTexture, 11, 44, false)           \
    X(HelmetGeosetVisData, helmetGeosetVisData, 6, 24, false)            \
    X(ItemClass, itemClass, 12, 48, true)                                \
    X(ItemDisplayInfo, itemDisplayInfo, 23, 92, false)                   \
    X(ItemGroupSounds, itemGroupSounds, 5, 20, false)                    \
    X(ItemPetFood, itemPetFood, 10, 40, false)                           \
    X(ItemRandomProperties, itemRandomProperties, 16, 64, false)         \
    X(ItemSubClassMask, itemSubClassMask, 11, 44, true)                  \
    X(ItemSubClass, itemSubClass, 28, 112, true)                         \
    X(ItemVisualEffects, itemVisualEffects, 2, 8, false)                 \
    X(ItemVisuals, itemVisuals, 6, 24, false)                            \
    X(Languages, languages, 10, 40, false)                               \
    X(LanguageWords, languageWords, 3, 12, false)                        \
    X(LoadingScreens, loadingScreens, 3, 12, false)                      \
    X(LoadingScreenTaxiSplines, loadingScreenTaxiSplines, 19, 76, false) \
    X(Lock, lock, 17, 68, false)                                         \
    X(LockType, lockType, 29, 116, false)                                \
    X(Map, map, 37, 148, false)                                          \
    X(Material, material, 3, 12, false)                                  \
    X(NamesProfanity, namesProfanity, 2, 8, false)                       \
    X(NamesReserved, namesReserved, 2, 8, false)                         \
    X(NPCSounds, nPCSounds, 5, 20, false)                                \
    X(Package, package, 12, 48, false)                                   \
    X(PageTextMaterial, pageTextMaterial, 2, 8, false)                   \
    X(PaperDollItemFrame, paperDollItemFrame, 3, 12, true)               \
    X(PetLoyalty, petLoyalty, 10, 40, false)                             \
    X(PetPersonality, petPersonality, 19, 76, false)                     \
    X(QuestInfo, questInfo, 10, 40, false)                               \
    X(QuestSort, questSort, 10, 40, false)                               \
    X(Resistances, resistances, 12, 48, false)                           \
    X(SheatheSoundLookups, sheatheSoundLookups, 7, 28, false)            \
    X(SkillCostsData, skillCostsData, 5, 20, false)                      \
    X(SkillLineAbility, skillLineAbility, 13, 52, false)                 \
    X(SkillLineCategory, skillLineCategory, 11, 44, false)               \
    X(SkillLine, skillLine, 21, 84, false)                               \
    X(SkillRaceClassInfo, skillRaceClassInfo, 8, 32, false)              \
    X(SkillTiers, skillTiers, 33, 132, false)                            \
    X(SoundAmbience, soundAmbience, 3, 12, false)                        \
    X(SoundCharacterMacroLines, soundCharacterMacroLines, 5, 20, false)  \
    X(SoundEntries, soundEntries, 29, 116, false)                        \
    X(SoundProviderPreferences, soundProviderPreferences, 24, 96, false) \
    X(SoundSamplePreferences, soundSamplePreferences, 17, 68, false)     \
    X(SoundWaterType, soundWaterType, 4, 16, false)                      \
    X(SpellAuraNames, spellAuraNames, 12, 48, true)                      \
    X(SpellCastTimes, spellCastTimes, 4, 16, false)                      \
    X(SpellCategory, spellCategory, 2, 8, false)                         \
    X(SpellChainEffects, spellChainEffects, 8, 32, false)                \
    X(SpellDispelType, spellDispelType, 10, 40, false)                   \
    X(SpellDuration, spellDuration, 4, 16, false)                        \
    X(SpellEffectCameraShakes, spellEffectCameraShakes, 4, 16, false)    \
    X(SpellEffectNames, spellEffectNames, 10, 40, true)                  \
    X(SpellFocusObject, spellFocusObject, 10, 40, false)                 \
    X(SpellIcon, spellIcon, 2, 8, false)                                 \
    X(SpellItemEnchantment, spellItemEnchantment, 24, 96, false)         \
    X(SpellRadius, spellRadius, 4, 16, false)                            \
    X(SpellRange, spellRange, 22, 88, false)                             \
    X(Spell, spell, 155, 620, false)                                     \
    X(SpellShapeshiftForm, spellShapeshiftForm, 14, 56, false)           \
    X(SpellVisualEffectName, spellVisualEffectName, 5, 20, false)        \
    X(SpellVisualKit, spellVisualKit, 35, 140, false)                    \
    X(SpellVisual, spellVisual, 16, 64, false)                           \
    X(StableSlotPrices, stableSlotPrices, 2, 8, false)                   \
    X(Stationery, stationery, 4, 16, false)                              \
    X(StringLookups, stringLookups, 2, 8, false)                         \
    X(Talent, talent, 20, 80, false)                                     \
    X(TalentTab, talentTab, 15, 60, false)                               \
    X(TaxiNodes, taxiNodes, 14, 56, false)                               \
    X(TaxiPathNode, taxiPathNode, 9, 36, false)                          \
    X(TaxiPath, taxiPath, 4, 16, false)                                  \
    X(TerrainType, terrainType, 6, 24, true)                             \
    X(TerrainTypeSounds, terrainTypeSounds, 1, 4, false)                 \
    X(TransportAnimation, transportAnimation, 6, 24, false)              \
    X(UISoundLookups, uISoundLookups, 3, 12, false)                      \
    X(UnitBloodLevels, unitBloodLevels, 4, 16, false)                    \
    X(UnitBlood, unitBlood, 10, 40, false)                               \
    X(VideoHardware, videoHardware, 19, 76, true)                        \
    X(VocalUISounds, vocalUISounds, 7, 28, false)                        \
    X(WeaponImpactSounds, weaponImpactSounds, 23, 92, false)             \
    X(WeaponSwingSounds2, weaponSwingSounds2, 4, 16, false)              \
    X(WMOAreaTable, wMOAreaTable, 20, 80, false)                         \
    X(WorldMapArea, worldMapArea, 8, 32, false)                          \
    X(WorldMapContinent, worldMapContinent, 9, 36, false)                \
    X(WorldMapOverlay, worldMapOverlay, 17, 68, false)                   \
    X(WorldSafeLocs, worldSafeLocs, 14, 56, false)                       \
    X(ZoneIntroMusicTable, zoneIntroMusicTable, 5, 20, false)            \
    X(ZoneMusic, zoneMusic, 8, 32, false)

// Index of each record type in the catalogue.
enum DBTABLE : uint32_t {
// Uses only the name and drops the other four arguments. The comma ends each enumerator, so
// NUM_DBTABLES can follow the last one directly.
#define CLIENTDB_ENUM(name, object, cols, row, assigned) DBTABLE_##name,
    // Values start at 0 in list order: DBTABLE_AnimationData is 0 and DBTABLE_AreaPOI is 1. Moving
    // a line in the list renumbers the tables, and the descriptor array moves with them.
    CLIENTDB_CATALOGUE(CLIENTDB_ENUM)
#undef CLIENTDB_ENUM
        NUM_DBTABLES
};

// Stops the build when a line is added to or lost from the list without this number being changed
// as well.
static_assert(NUM_DBTABLES == 129, "the client knows 129 record types");

// Widest row of any table; the loader converts a row through a buffer this big.
constexpr uint32_t DB_MAX_ROW_SIZE = 620;
// Most column runs of any record type.
constexpr uint32_t DB_MAX_RUNS = 128;

//                      interface: the catalogue
const ClientDBDesc& ClientDBGetDesc(DBTABLE table);
// Catalogue row by file name (compared without case and slash style), or null.
const ClientDBDesc* ClientDBFindDesc(const char* fileName);

// ---------------------------------------------------------------------------

constexpr uint32_t DBColFileColumns(DBCOLKIND kind) { return kind == DBCOL_LOCSTR ? 9u : 1u; }
// The column count is reused as a factor, so a localized string gives 4 * 9 = 36 bytes and the
// other four-byte kinds give 4.
constexpr uint32_t DBColFileBytes(DBCOLKIND kind) { return kind == DBCOL_BYTE ? 1u : 4u * DBColFileColumns(kind); }
constexpr uint32_t DBColMemBytes(DBCOLKIND kind) {
    switch (kind) {
        case DBCOL_STRING: return sizeof(const char*);
        // With 8-byte pointers this is 72 bytes against 36 in the file. The padding keeps the size
        // a multiple of the pointer alignment, so localized strings in a run follow each other
        // without gaps.
        case DBCOL_LOCSTR: return 8 * sizeof(const char*) + 8;  // 8 texts, flags, padding
        case DBCOL_BYTE: return 1;
        // Integers, flags and floats keep their file size. A new kind of another width needs its
        // own case here and in DBColMemAlign, or it would silently count as 4 bytes.
        default: return 4;
    }
}
constexpr uint32_t DBColMemAlign(DBCOLKIND kind) {
    switch (kind) {
        case DBCOL_STRING:
        // A localized string is aligned like the pointers inside it, not by its total size.
        case DBCOL_LOCSTR: return alignof(const char*);
        case DBCOL_BYTE: return 1;
        default: return 4;
    }
}
// Rounds v up to a multiple of a, relying on integer division: 20 with 8 gives 27 / 8 = 3, then
// 24, and 24 itself stays 24. a must not be 0.
constexpr uint32_t DBAlignUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

constexpr uint32_t DBRunsColumns(const DBColumnRun* runs, uint32_t n) {
    uint32_t c = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // A localized string adds 9 for each one counted, so the total is in file columns, the
        // unit of numColumns.
        c += DBColFileColumns(runs[i].kind) * runs[i].count;
    }
    return c;
}
constexpr uint32_t DBRunsFileBytes(const DBColumnRun* runs, uint32_t n) {
    uint32_t b = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // No alignment step, because file rows are packed. CharStartOutfit shows the effect of
        // bytes: 41 columns in 152 bytes means 37 four-byte columns (148) and 4 single bytes.
        b += DBColFileBytes(runs[i].kind) * runs[i].count;
    }
    return b;
}
constexpr uint32_t DBRunsMemEnd(const DBColumnRun* runs, uint32_t n) {
    uint32_t off = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Aligning once per run is enough, since each kind's size is a multiple of its alignment
        // and later fields of the run land aligned by themselves. With 8-byte pointers, an int, a
        // string and an int go 0 to 4, then from 8 to 16, then to 20.
        off = DBAlignUp(off, DBColMemAlign(runs[i].kind)) + DBColMemBytes(runs[i].kind) * runs[i].count;
    }
    return off;
}
constexpr uint32_t DBRunsMemAlign(const DBColumnRun* runs, uint32_t n) {
    // Starts at 4, not 1, because an assigned m_ID needs that alignment even when all the columns
    // are bytes, as in CharBaseInfo.
    uint32_t a = 4;
    for (uint32_t i = 0; i < n; ++i) {
        a = DBColMemAlign(runs[i].kind) > a ? DBColMemAlign(runs[i].kind) : a;
    }
    return a;
}
constexpr uint32_t DBRecordIdOffset(const DBColumnRun* runs, uint32_t n, bool assigned) {
    // An assigned id goes behind the last column, at the next multiple of 4. CharBaseInfo's two
    // bytes end at 2, so its m_ID sits at 4.
    return assigned ? DBAlignUp(DBRunsMemEnd(runs, n), 4) : 0;
}
constexpr uint32_t DBRecordMemSize(const DBColumnRun* runs, uint32_t n, bool assigned) {
    // An assigned id adds its own 4 bytes after the columns: for CharBaseInfo 4 + 4 = 8. Otherwise
    // the id is already among the columns and nothing is added.
    uint32_t end = assigned ? DBRecordIdOffset(runs, n, true) + 4 : DBRunsMemEnd(runs, n);
    // The end is rounded up as the compiler does it, so that records in an array stay aligned.
    // Fields ending at 20 in a record with 8-byte pointers give a size of 24.
    return DBAlignUp(end, DBRunsMemAlign(runs, n));
}

#endif
