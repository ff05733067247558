#include "db/DBCharSections.h"

#include "base/Quarn.h"
#include "db/DBClient.h"
#include "db/DBFaction.h"

namespace {

constexpr int32_t kMaxRaceID = 255;

// Writes a start-up check's text and fails.
bool Fail(char* error, uint32_t errorSize, const char* text) {
    QStrCopy(error, text, errorSize);
    return false;
}

}  // namespace

// The entry of a race and sex, or null outside the index.
const CharTextureIndex::Race* CharTextureIndex::Find(int32_t race, int32_t sex) const {
    if (race < 0 || sex < 0 || sex > 1) {
        return nullptr;
    }
    const size_t slot = static_cast<size_t>(race) * 2 + static_cast<size_t>(sex);
    return slot < m_races.size() ? &m_races[slot] : nullptr;
}

// The variation of a key, or null when any part is out of range.
const CharTextureIndex::Variation* CharTextureIndex::FindVariation(int32_t race, int32_t sex, int32_t section,
                                                                   int32_t variation) const {
    const Race* entry = Find(race, sex);
    if (entry == nullptr || section < 0 || section >= static_cast<int32_t>(CHARSECTION_NUM_TYPES)) {
        return nullptr;
    }
    const std::vector<Variation>& list = entry->sections[section].variations;
    if (variation < 0 || static_cast<size_t>(variation) >= list.size()) {
        return nullptr;
    }
    return &list[static_cast<size_t>(variation)];
}

// Builds the index in three passes over the CharSections rows: variation
// counts (rows of a group must number their variations 0, 1, 2 ... as they
// appear), colour counts, then the colour slots; and counts facial-hair styles.
bool CharTextureIndex::Build(char* error, uint32_t errorSize) {
    m_races.clear();
    if (g_chrRacesDB.GetNumRecords() <= 0) {
        return Fail(error, errorSize, "g_chrRacesDB.GetNumRecords() > 0");
    }
    if (g_charSectionsDB.GetNumRecords() <= 0) {
        return Fail(error, errorSize, "g_charSectionsDB.GetNumRecords() > 0");
    }
    // Races are bytes wherever a character names one, so the index never
    // needs more than 256 races, whatever ids the race table holds.
    const int32_t maxRace = g_chrRacesDB.GetMaxID() < kMaxRaceID ? g_chrRacesDB.GetMaxID() : kMaxRaceID;
    std::vector<Race> races(static_cast<size_t>(maxRace + 1) * 2);
    const int32_t numRows = g_charSectionsDB.GetNumRecords();
    std::vector<bool> usable(static_cast<size_t>(numRows), false);

    // Pass 1: variation runs per race, sex and section type.
    int32_t lastGroup = -1;
    int32_t lastVariation = -1;
    for (int32_t r = 0; r < numRows; ++r) {
        const CharSectionsRec* rec = g_charSectionsDB.GetRecordByIndex(r);
        if (rec->m_BaseSection < 0 || rec->m_BaseSection >= static_cast<int32_t>(CHARSECTION_NUM_TYPES)) {
            return Fail(error, errorSize, "sectionIndex < NUM_COMPONENT_VARIATIONS");
        }
        if (rec->m_RaceID < 0 || rec->m_RaceID > maxRace || rec->m_SexID < 0 || rec->m_SexID > 1) {
            // No character can ask for this row; keep it out of the index.
            ConsolePrintf("CharSections row %d has race %d and sex %d outside the races; ignored", rec->m_ID,
                          rec->m_RaceID, rec->m_SexID);
            continue;
        }
        usable[static_cast<size_t>(r)] = true;
        const int32_t group = (rec->m_RaceID * 2 + rec->m_SexID) * 8 + rec->m_BaseSection;  // < 2^13
        std::vector<Variation>& list =
            races[static_cast<size_t>(rec->m_RaceID * 2 + rec->m_SexID)].sections[rec->m_BaseSection].variations;
        if (group != lastGroup || rec->m_VariationIndex != lastVariation) {
            list.emplace_back();  // a new run of one variation
        }
        lastGroup = group;
        lastVariation = rec->m_VariationIndex;
        if (rec->m_VariationIndex < 0 || static_cast<size_t>(rec->m_VariationIndex) >= list.size()) {
            return Fail(error, errorSize, "variationIndex < count");
        }
    }

    // The variation a usable row belongs to (pass 1 checked its place).
    auto variationOf = [&races](const CharSectionsRec* rec) -> Variation& {
        return races[static_cast<size_t>(rec->m_RaceID * 2 + rec->m_SexID)]
            .sections[rec->m_BaseSection]
            .variations[static_cast<size_t>(rec->m_VariationIndex)];
    };

    // Pass 2: rows and player colours of each variation, and the slot arrays.
    for (int32_t r = 0; r < numRows; ++r) {
        if (!usable[static_cast<size_t>(r)]) {
            continue;
        }
        const CharSectionsRec* rec = g_charSectionsDB.GetRecordByIndex(r);
        Variation& v = variationOf(rec);
        v.numColors += 1;
        if ((rec->m_Flags & 0x1) == 0) {
            v.numPlayerColors += 1;
        }
    }
    // Slots at or above a variation's row count are never filled, so the
    // slot array stops there: a huge colour index in the data allocates
    // nothing, and asking for such a slot finds no record either way.
    for (Race& race : races) {
        for (Section& section : race.sections) {
            for (Variation& v : section.variations) {
                v.colors.assign(static_cast<size_t>(v.numColors), 0);
            }
        }
    }

    // Pass 3: player colours first, then the non-player colours after them.
    for (int32_t r = 0; r < numRows; ++r) {
        if (!usable[static_cast<size_t>(r)]) {
            continue;
        }
        const CharSectionsRec* rec = g_charSectionsDB.GetRecordByIndex(r);
        Variation& v = variationOf(rec);
        int64_t slot = rec->m_ColorIndex;
        if (rec->m_Flags & 0x1) {
            slot += v.numPlayerColors;
        }
        if (slot >= 0 && slot < v.numColors) {
            v.colors[static_cast<size_t>(slot)] = rec->m_ID;
        }
    }

    for (int32_t r = 0; r < g_characterFacialHairStylesDB.GetNumRecords(); ++r) {
        const CharacterFacialHairStylesRec* rec = g_characterFacialHairStylesDB.GetRecordByIndex(r);
        if (rec->m_RaceID >= 0 && rec->m_RaceID <= maxRace && rec->m_SexID >= 0 && rec->m_SexID <= 1) {
            races[static_cast<size_t>(rec->m_RaceID * 2 + rec->m_SexID)].facialHairStyles += 1;
        }
    }
    m_races.swap(races);
    return true;
}

// Returns the id in the colour slot of a key; 0 for any key outside the index.
int32_t CharTextureIndex::GetSectionID(int32_t race, int32_t sex, int32_t section, int32_t variation,
                                       int32_t color) const {
    const Variation* v = FindVariation(race, sex, section, variation);
    if (v == nullptr || color < 0 || static_cast<size_t>(color) >= v->colors.size()) {
        return 0;
    }
    return v->colors[static_cast<size_t>(color)];
}

// Returns the record of a key; a key that finds none is logged and gives null,
// so the caller shows its default look instead of stopping.
const CharSectionsRec* CharTextureIndex::GetSection(int32_t race, int32_t sex, int32_t section, int32_t variation,
                                                    int32_t color) const {
    const int32_t id = GetSectionID(race, sex, section, variation, color);
    const CharSectionsRec* rec = g_charSectionsDB.GetRecord(id);
    if (rec == nullptr) {
        ConsolePrintf("No character section for race %d sex %d section %d variation %d colour %d", race, sex, section,
                      variation, color);
    }
    return rec;
}

// Returns the number of variations of a section type; 0 out of range.
int32_t CharTextureIndex::NumVariations(int32_t race, int32_t sex, int32_t section) const {
    const Race* entry = Find(race, sex);
    if (entry == nullptr || section < 0 || section >= static_cast<int32_t>(CHARSECTION_NUM_TYPES)) {
        return 0;
    }
    return static_cast<int32_t>(entry->sections[section].variations.size());
}

// Returns the rows of a variation; 0 out of range.
int32_t CharTextureIndex::NumColors(int32_t race, int32_t sex, int32_t section, int32_t variation) const {
    const Variation* v = FindVariation(race, sex, section, variation);
    return v ? v->numColors : 0;
}

// Returns the rows of a variation offered to players; 0 out of range.
int32_t CharTextureIndex::NumPlayerColors(int32_t race, int32_t sex, int32_t section, int32_t variation) const {
    const Variation* v = FindVariation(race, sex, section, variation);
    return v ? v->numPlayerColors : 0;
}

// Returns the facial-hair styles of a race and sex; 0 out of range.
int32_t CharTextureIndex::NumFacialHairStyles(int32_t race, int32_t sex) const {
    const Race* entry = Find(race, sex);
    return entry ? entry->facialHairStyles : 0;
}

// Returns a race's native display for a sex; sex 2 or more is logged and
// served the male display.
int32_t CharRaceDisplayID(int32_t race, int32_t sex) {
    const ChrRacesRec* rec = g_chrRacesDB.GetRecord(race);
    if (rec == nullptr) {
        ConsolePrintf("No race record for race %d", race);
        return 0;
    }
    if (sex == 1) {  // female
        return rec->m_FemaleDisplayID;
    }
    if (sex != 0) {  // none (2) or no sex at all
        ConsolePrintf("Player of race %d has sex %d; using the male model", race, sex);
    }
    return rec->m_MaleDisplayID;
}

// Returns the hair geoset of the first row of race, sex and style; 1 without one.
int32_t CharHairGeoset(int32_t race, int32_t sex, int32_t hairStyle) {
    for (int32_t r = 0; r < g_charHairGeosetsDB.GetNumRecords(); ++r) {
        const CharHairGeosetsRec* rec = g_charHairGeosetsDB.GetRecordByIndex(r);
        if (rec->m_RaceID == race && rec->m_SexID == sex && rec->m_VariationID == hairStyle) {
            return rec->m_GeosetID > 0 ? rec->m_GeosetID : 1;
        }
    }
    return 1;
}


// Returns whether the helm hides a geoset group for the race (bit = race id).
bool CharHelmHidesGeoset(const HelmetGeosetVisDataRec& helm, int32_t race, int32_t slot) {
    if (race < 0 || race >= 32 || slot < 0 || slot >= 5) {
        return false;
    }
    return (static_cast<uint32_t>(helm.m_HideGeoset[slot]) & QBit32(static_cast<uint32_t>(race))) != 0;
}
