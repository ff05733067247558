// The skill-line spell table: ability records by race, class and spell id
// (one direct index per existing race and class), the race-and-class rows
// of each skill line, and the cost groups of the skill lines. Built when
// the game is entered, released when it is left.

#include <unordered_map>
#include <vector>

#include "spells/SpellsInternal.h"

namespace {

// A run of consecutive rows sharing one key; a key whose rows are not
// consecutive is known by its first run only.
struct RUN {
    // A row index, not a record ID; the lookups add an offset below count to it, which relies on
    // the rows of a run being adjacent.
    int32_t firstRow;
    int32_t count;
};

class SkillLineTable {
public:
    //                  interface
    void Initialize();
    const SkillLineAbilityRec* Lookup(uint32_t race, uint32_t classId, uint32_t spell) const;

private:
    void AddAbility(uint32_t race, uint32_t classId, std::vector<const SkillLineAbilityRec*>& abilities,
                    const SkillLineAbilityRec* ability);
    // One more than the highest ID, so that the ID itself can serve as index; a table without IDs
    // still gives 1.
    uint32_t m_races = 0;
    uint32_t m_classes = 0;
    // One list per race and class at race * m_classes + classId, indexed by spell ID: with
    // m_classes 12, race 3 and class 4 use list 40. Lists of pairs without a base-info row stay
    // empty. The records belong to the database tables.
    std::vector<std::vector<const SkillLineAbilityRec*>> m_abilities;
};

SkillLineTable* s_skillLineTable = nullptr;
std::unordered_map<int32_t, RUN> s_raceClassInfo;
std::unordered_map<int32_t, RUN> s_skillCosts;

// Needs s_raceClassInfo filled, as AddAbility asks SpellTableLookupInfo about each ability; with
// an empty map the lists would hold nothing but nulls.
void SkillLineTable::Initialize() {
    m_races = uint32_t(g_chrRacesDB.GetMaxID() > 0 ? g_chrRacesDB.GetMaxID() : 0) + 1;
    m_classes = uint32_t(g_chrClassesDB.GetMaxID() > 0 ? g_chrClassesDB.GetMaxID() : 0) + 1;
    m_abilities.assign(size_t(m_races) * m_classes, {});
    const size_t spells = size_t(g_spellDB.GetMaxID() > 0 ? g_spellDB.GetMaxID() : 0) + 1;
    for (int32_t row = 0; row < g_charBaseInfoDB.GetNumRecords(); ++row) {
        const CharBaseInfoRec* info = g_charBaseInfoDB.GetRecordByIndex(row);
        if (info == nullptr) {
            continue;
        }
        const uint32_t race = info->m_RaceID, classId = info->m_ClassID;
        if (race >= m_races || classId >= m_classes || g_chrRacesDB.GetRecord(int32_t(race)) == nullptr) {
            continue;
        }
        std::vector<const SkillLineAbilityRec*>& abilities = m_abilities[size_t(race) * m_classes + classId];
        abilities.assign(spells, nullptr);
        for (int32_t a = 0; a < g_skillLineAbilityDB.GetNumRecords(); ++a) {
            if (const SkillLineAbilityRec* ability = g_skillLineAbilityDB.GetRecordByIndex(a)) {
                AddAbility(race, classId, abilities, ability);
            }
        }
    }
}

void SkillLineTable::AddAbility(uint32_t race, uint32_t classId, std::vector<const SkillLineAbilityRec*>& abilities,
                                const SkillLineAbilityRec* ability) {
    if (SpellTableLookupInfo(race, classId, ability->m_SkillLine) == nullptr) {
        return;
    }
    if (!SkillAbilityAdmits(*ability, int32_t(race), int32_t(classId))) {
        return;
    }
    // Spell IDs outside the list are dropped. When several admitted rows name the same spell for
    // this race and class, the last row read wins.
    if (ability->m_Spell >= 0 && size_t(ability->m_Spell) < abilities.size()) {
        abilities[size_t(ability->m_Spell)] = ability;
    }
}

// Race and class come from the server: out of the table they find nothing.
const SkillLineAbilityRec* SkillLineTable::Lookup(uint32_t race, uint32_t classId, uint32_t spell) const {
    if (race >= m_races || classId >= m_classes) {
        return nullptr;
    }
    const std::vector<const SkillLineAbilityRec*>& abilities = m_abilities[size_t(race) * m_classes + classId];
    return spell < abilities.size() ? abilities[spell] : nullptr;
}

template <class T, class KEY>
void BuildRuns(const ZynClientDB<T>& table, KEY key, std::unordered_map<int32_t, RUN>& runs) {
    int32_t previous = 0;
    // Needed because previous starts at 0, which may also be the first key.
    bool inRun = false;
    RUN* current = nullptr;  // null while counting a later run of a key seen before
    for (int32_t row = 0; row < table.GetNumRecords(); ++row) {
        const T* rec = table.GetRecordByIndex(row);
        if (rec == nullptr) {
            continue;
        }
        const int32_t k = key(rec);
        if (inRun && k == previous) {
            if (current != nullptr) {
                ++current->count;
            }
            continue;
        }
        previous = k;
        inRun = true;
        // Keys 5, 5, 7, 5 in rows 0 to 3 give 5 the run {0, 2} and 7 the run {2, 1}; row 3 finds
        // key 5 present, so current becomes null. The pointer stays good while the map grows, as
        // unordered_map does not move its elements.
        auto inserted = runs.emplace(k, RUN{row, 1});
        current = inserted.second ? &inserted.first->second : nullptr;
    }
}

}  // namespace

void SpellTableInitialize() {
    // The runs come first because Initialize reads them. Running this again on the same data adds
    // nothing: keys already present keep their runs and counts, and the existing table is kept.
    BuildRuns(
        g_skillRaceClassInfoDB, [](const SkillRaceClassInfoRec* r) { return r->m_SkillID; }, s_raceClassInfo);
    BuildRuns(
        g_skillCostsDataDB, [](const SkillCostsDataRec* r) { return r->m_SkillCostsID; }, s_skillCosts);
    QASSERT(!s_skillLineTable);
    if (s_skillLineTable != nullptr) {
        return;
    }
    s_skillLineTable = new SkillLineTable();
    s_skillLineTable->Initialize();
}

void SpellTableDestroy() {
    delete s_skillLineTable;
    s_skillLineTable = nullptr;
    s_raceClassInfo.clear();
    s_skillCosts.clear();
}

const SkillLineAbilityRec* SpellTableLookupAbility(uint32_t race, uint32_t classId, uint32_t spell) {
    return s_skillLineTable != nullptr ? s_skillLineTable->Lookup(race, classId, spell) : nullptr;
}

// Scans the ability rows directly and takes the first match without asking for race or class; the
// table pointer serves just as a sign that SpellTableInitialize has run.
const SkillLineAbilityRec* SpellTableLookupPetAbility(int32_t skillLine, uint32_t spell) {
    if (s_skillLineTable == nullptr) {
        return nullptr;
    }
    for (int32_t row = 0; row < g_skillLineAbilityDB.GetNumRecords(); ++row) {
        const SkillLineAbilityRec* a = g_skillLineAbilityDB.GetRecordByIndex(row);
        if (a != nullptr && a->m_SkillLine == skillLine && uint32_t(a->m_Spell) == spell) {
            return a;
        }
    }
    return nullptr;
}

// Returns the first row of the skill line's run whose race and class masks both admit, so an
// earlier row hides later ones. Before SpellTableInitialize and after SpellTableDestroy the map is
// empty and the answer null.
const SkillRaceClassInfoRec* SpellTableLookupInfo(uint32_t race, uint32_t classId, int32_t skillLine) {
    auto it = s_raceClassInfo.find(skillLine);
    if (it == s_raceClassInfo.end()) {
        return nullptr;
    }
    for (int32_t i = 0; i < it->second.count; ++i) {
        const SkillRaceClassInfoRec* info = g_skillRaceClassInfoDB.GetRecordByIndex(it->second.firstRow + i);
        if (info != nullptr && ClientDBMaskAdmits(info->m_RaceMask, int32_t(race)) &&
            ClientDBMaskAdmits(info->m_ClassMask, int32_t(classId))) {
            return info;
        }
    }
    return nullptr;
}

// Steps count from 0 to 15. A 0 can mean either no cost or no data, and the caller cannot tell
// them apart.
int32_t SpellTableGetSkillLineStepCost(const SkillRaceClassInfoRec* info, int32_t step) {
    if (info == nullptr || info->m_SkillTierID == 0 || step < 0 || step > 15) {
        return 0;
    }
    const SkillTiersRec* tier = g_skillTiersDB.GetRecord(info->m_SkillTierID);
    return tier != nullptr ? tier->m_Cost[step] : 0;
}

int32_t SpellTableGetSkillLineRankCost(const SkillRaceClassInfoRec* info, int32_t rank) {
    const SkillLineRec* line = info != nullptr ? g_skillLineDB.GetRecord(info->m_SkillID) : nullptr;
    if (line == nullptr || line->m_SkillCostsID == 0) {
        return 0;
    }
    auto it = s_skillCosts.find(line->m_SkillCostsID);
    if (it == s_skillCosts.end() || rank < 1 || rank > it->second.count || info->m_SkillCostIndex < 0 ||
        info->m_SkillCostIndex > 2) {
        return 0;
    }
    // Ranks count from 1: with a run starting at row 20, rank 3 reads row 22. The checks above
    // keep the rank within the run and the cost index within 0 to 2.
    const SkillCostsDataRec* row = g_skillCostsDataDB.GetRecordByIndex(it->second.firstRow + rank - 1);
    return row != nullptr ? row->m_Cost[info->m_SkillCostIndex] : 0;
}
