#ifndef DB_DBCHARSECTIONS_H
#define DB_DBCHARSECTIONS_H

// The character texture index: (race, sex, section type, variation, colour
// slot) to a CharSections id, built once after the tables load; the
// facial-hair style counts; and the native display of a player's race.
//
// Every key is range-checked before it indexes anything: values that come
// from the server (a character's looks, an NPC's extra display) find no
// record rather than reading outside the index.

#include <cstdint>
#include <vector>

#include "db/DBRecords.h"

// Section types of CharSections (the character appearance's component
// variations; the players code owns that enumeration, these mirror its values).
enum CHARSECTIONTYPE : uint32_t {
    CHARSECTION_SKIN = 0,
    CHARSECTION_FACE = 1,
    CHARSECTION_FACIAL_HAIR = 2,
    CHARSECTION_HAIR = 3,
    CHARSECTION_UNDERWEAR = 4,
    CHARSECTION_NUM_TYPES = 5,
};

class CharTextureIndex {
public:
    //                  interface
    // Builds the index from g_chrRacesDB and g_charSectionsDB; false with the
    // report text when the tables are empty or the rows are not grouped.
    bool Build(char* error, uint32_t errorSize);
    // The CharSections id of a key, or 0 when any part of the key is out of range.
    int32_t GetSectionID(int32_t race, int32_t sex, int32_t section, int32_t variation, int32_t color) const;
    // The record of a key; null (with a console line) when the key or its id finds none.
    const CharSectionsRec* GetSection(int32_t race, int32_t sex, int32_t section, int32_t variation,
                                      int32_t color) const;
    int32_t NumVariations(int32_t race, int32_t sex, int32_t section) const;
    int32_t NumColors(int32_t race, int32_t sex, int32_t section, int32_t variation) const;
    int32_t NumPlayerColors(int32_t race, int32_t sex, int32_t section, int32_t variation) const;
    // Facial-hair styles offered for a race and sex (CharacterFacialHairStyles rows).
    int32_t NumFacialHairStyles(int32_t race, int32_t sex) const;
    bool IsBuilt() const { return !m_races.empty(); }

private:
    struct Variation {
        int32_t numColors = 0;
        int32_t numPlayerColors = 0;
        std::vector<int32_t> colors;  // record ids by colour slot, 0 when unfilled
    };
    struct Section {
        std::vector<Variation> variations;
    };
    struct Race {
        Section sections[CHARSECTION_NUM_TYPES];
        int32_t facialHairStyles = 0;
    };

    const Race* Find(int32_t race, int32_t sex) const;
    const Variation* FindVariation(int32_t race, int32_t sex, int32_t section, int32_t variation) const;

    std::vector<Race> m_races;  // (largest race id + 1) x 2, at race x 2 + sex
};

//                      interface
// Hair geoset (group 0) of a hair style: the first matching row's, or 1.
int32_t CharHairGeoset(int32_t race, int32_t sex, int32_t hairStyle);
// Whether a worn helm hides geoset group `slot` (0 hair, 1..3 facial hair,
// 4 group 7) for a race; the helm masks use bit (race id), so races of 32
// or more, negative races and slots outside 0..4 hide nothing.
bool CharHelmHidesGeoset(const HelmetGeosetVisDataRec& helm, int32_t race, int32_t slot);
// The native display of a player: male display for sex 0, female for sex 1.
// A race without a row gives 0; sex 2 or more logs and takes the male display.
int32_t CharRaceDisplayID(int32_t race, int32_t sex);

#endif
