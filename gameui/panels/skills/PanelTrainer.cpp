// The trainer window: the services of a trainer's list grouped under one
// header row per skill line, their statuses worked out again from the
// player's state, the status and skill-line filters, collapsing, and the
// buy requests.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "db/ClientDB.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/skills/PanelSkillsInternal.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/skills/Skills.h"
#include "net/ClientServices.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

using namespace panelskills;
using panelinternal::CheckIndex;
using panelinternal::Signal;
using Service = CGClassTrainer::TrainerServiceInfo;

namespace {

// The type picks three things: how AddServices groups rows, which status filter a new list starts
// with, and which comparison FilterAndSortServices sorts by. A value outside these three is
// handled like TRAINER_CLASS.
enum TRAINER_TYPE : int32_t { TRAINER_CLASS = 0, TRAINER_TALENT = 1, TRAINER_TRADESKILL = 2 };
enum : uint32_t { CMSG_TRAINER_BUY_SPELL = 432 };
// Codes compared with SpellRec::m_Effect. 36 and 57 teach the spell in m_EffectTriggerSpell to the
// player or the pet; 44 raises the skill line in m_EffectMiscValue by a step.
enum : int32_t { EFFECT_LEARN_SPELL = 36, EFFECT_SKILL_STEP = 44, EFFECT_LEARN_PET_SPELL = 57 };
// Size of the per-group counters, so a status used as an index must be below 6. Here 0 is
// available, 1 unavailable and 2 used; ComputeStatus also gives 3 to talent ranks that are to stay
// out of the window.
constexpr uint32_t kStatuses = 6;
constexpr uint32_t kGreetingSize = 512;

// One group of the list, which is also the source of one header row. Its position in m_skillLines
// matters as much as its id, because the filter masks and the sort order go by position.
struct TrainerSkillLineInfo {
    // A skill line id, or a marker: -1 for the known talents of a talent trainer, and 1 (skill
    // steps) or 2 (other services) for a trade skill trainer.
    int32_t id;
    // Number of services in the group per status, headers not included. FilterAndSortServices
    // reads it to decide whether the group has anything to show under the status filter.
    uint32_t counts[kStatuses];
    int32_t shown;
    int32_t collapsed;
    // Starts at 1 when the group's first service costs points and falls to 0 at the first one that
    // does not. QSortSkillLines puts groups that still hold 1 after the others.
    int32_t allCostPoints;
};

struct TrainerState {
    // GUID of the open trainer; 0 means that no trainer is open, and RefreshList and the buy
    // function then do nothing.
    uint64_t m_trainer = 0;
    int32_t m_trainerType = 0;
    char m_greetingText[kGreetingSize] = {};
    std::vector<Service*> m_services;  // grows only; records are reused
    // Rows in use, headers included once AddServices is done. The vector may hold more records
    // than this, so loops must stop here and not at its size.
    uint32_t m_numServices = 0;
    // Number of visible rows. Since sorting puts visible rows first, rows 0 to m_filteredServices
    // - 1 are exactly those the window lists.
    uint32_t m_filteredServices = 0;
    std::vector<TrainerSkillLineInfo*> m_skillLines;
    uint32_t m_numSkillLines = 0;
    // One bit per status: 3 shows available and unavailable, 5 shows available and used, 7 shows
    // these three. No code here sets a bit above 2, so rows of status 3 or more stay hidden under
    // each filter.
    int32_t m_serviceTypeFilter = 3;
    // One bit per group position, set when the group may be shown. The bits lose their meaning if
    // m_skillLines is reordered, so AddServices resets both masks for a new list.
    uint32_t m_skillLineFilter = 0xFFFFFFFFu;
    // One bit per group position with the sense turned round: a set bit means expanded, a clear
    // one collapsed.
    uint32_t m_collapseFilter = 0xFFFFFFFFu;
    // Spell id of the selected row and not its position, so a selection survives sorting. 0 stands
    // for no selection and -1 for a header.
    int32_t m_currentSelection = 0;
};
TrainerState s_t;

// A null spell has no effects and gives false, so callers can pass the result of RowSpell
// unchecked.
bool HasEffect(const SpellRec* spell, int32_t code) {
    for (uint32_t e = 0; spell != nullptr && e < 3; ++e) {
        if (spell->m_Effect[e] == code) {
            return true;
        }
    }
    return false;
}

// The group of a skill line (first match), its position or -1.
int32_t GroupPosition(int32_t skillLine, bool last) {
    // With `last` set the scan runs on to the final match, as the sorts ask; GroupOf and
    // collapsing take the first. AddServices looks for a group before it adds one, so ids are
    // unique and both ways agree.
    int32_t found = -1;
    for (uint32_t i = 0; i < s_t.m_numSkillLines; ++i) {
        if (s_t.m_skillLines[i]->id == skillLine) {
            found = int32_t(i);
            if (!last) {
                break;
            }
        }
    }
    return found;
}

const char* SkillLineName(int32_t id) {
    const SkillLineRec* rec = g_skillLineDB.GetRecord(id);
    return rec != nullptr ? rec->m_DisplayName.Get() : nullptr;
}

// A spell replaced by a higher rank counts as known, otherwise a lower rank would be offered again
// to a unit that has moved past it. A null unit knows nothing.
bool KnowsOrSupersedes(const CGUnit_C* unit, int32_t spell) {
    return unit != nullptr && (unit->IsSpellKnown(spell) || unit->IsSpellSuperceded(spell));
}

CGUnit_C* Pet(const CGPlayer_C* player) {
    return player != nullptr ? UnitOf(player->GetUnitGUID(UNIT_FIELD_SUMMON)) : nullptr;
}

// ---------------------------------------------------------------------------
// Orders

int QSortSkillLines(const void* pa, const void* pb) {
    // qsort passes the address of an array element, and the elements are themselves pointers,
    // hence the double indirection in each of these comparisons.
    const TrainerSkillLineInfo* a = *static_cast<TrainerSkillLineInfo* const*>(pa);
    const TrainerSkillLineInfo* b = *static_cast<TrainerSkillLineInfo* const*>(pb);
    if (a->id == b->id) {
        return 0;
    }
    // The known talents group goes ahead of the other groups, whatever their cost or name.
    if (a->id == -1 || b->id == -1) {
        return a->id == -1 ? -1 : 1;
    }
    if ((a->allCostPoints != 0) != (b->allCostPoints != 0)) {
        return a->allCostPoints != 0 ? 1 : -1;
    }
    const char* na = SkillLineName(a->id);
    const char* nb = SkillLineName(b->id);
    // A missing name makes the two groups equal, and qsort promises no order between equal
    // elements.
    return na != nullptr && nb != nullptr ? QStrCmpI(na, nb) : 0;
}

int QSortTradeSkillTypes(const void* pa, const void* pb) {
    const TrainerSkillLineInfo* a = *static_cast<TrainerSkillLineInfo* const*>(pa);
    const TrainerSkillLineInfo* b = *static_cast<TrainerSkillLineInfo* const*>(pb);
    // The ids are 1 and 2 here, so the skill steps come before the other services.
    return a->id < b->id ? -1 : (a->id > b->id ? 1 : 0);
}

// Visible first, then by group; within a group the header first. Returns
// true with the answer when these decide.
bool CompareCommon(const Service* a, const Service* b, bool byGroupPosition, int* result) {
    // Hidden rows go to the end, which makes m_filteredServices a valid bound for the visible
    // part. Two hidden rows compare equal, so their order among themselves is unspecified.
    if (a->visible == 0 || b->visible == 0) {
        *result = a->visible == b->visible ? 0 : (a->visible != 0 ? -1 : 1);
        return true;
    }
    // Class and talent lists order by the group's position, already sorted by cost and name. A
    // trade skill list can use the value 1 or 2 directly, because its groups are sorted by id.
    const int32_t ga = byGroupPosition ? GroupPosition(a->skillLine, true) : a->skillLine;
    const int32_t gb = byGroupPosition ? GroupPosition(b->skillLine, true) : b->skillLine;
    // A row without a group is treated as belonging to position 0, the same fallback that
    // FilterAndSortServices uses for its visibility.
    const int32_t pa = ga < 0 ? 0 : ga, pb = gb < 0 ? 0 : gb;
    if (pa != pb) {
        *result = pa < pb ? -1 : 1;
        return true;
    }
    // The header carries spell -1 and leads its group. Two headers of one group are equal; two
    // services are left for the caller to order.
    if ((a->spell == -1) != (b->spell == -1)) {
        *result = a->spell == -1 ? -1 : 1;
        return true;
    }
    if (a->spell == -1) {
        *result = 0;
        return true;
    }
    return false;
}

// Compares instead of subtracting, because an unsigned difference such as 1 - 2 wraps to a large
// value and would give the wrong sign.
int Cmp(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

int QSortServices_General(const void* pa, const void* pb) {
    const Service* a = *static_cast<Service* const*>(pa);
    const Service* b = *static_cast<Service* const*>(pb);
    int r = 0;
    if (CompareCommon(a, b, true, &r)) {
        return r;
    }
    const SpellRec* sa = RowSpell(a->spell);
    const SpellRec* sb = RowSpell(b->spell);
    if (sa == nullptr || sb == nullptr) {
        return 0;
    }
    // Level decides first, then skill rank, then name, then subtext. A level 10 service therefore
    // comes before a level 12 one, even if its name is later in the alphabet.
    if (a->requiredLevel != b->requiredLevel) {
        return a->requiredLevel < b->requiredLevel ? -1 : 1;
    }
    if (a->requiredSkillRank != b->requiredSkillRank) {
        return Cmp(a->requiredSkillRank, b->requiredSkillRank);
    }
    if (int c = QStrCmp(sa->m_Name.Get(), sb->m_Name.Get())) {
        return c;
    }
    return QStrCmp(sa->m_NameSubtext.Get(), sb->m_NameSubtext.Get());
}

int QSortServices_Talent(const void* pa, const void* pb) {
    const Service* a = *static_cast<Service* const*>(pa);
    const Service* b = *static_cast<Service* const*>(pb);
    int r = 0;
    if (CompareCommon(a, b, true, &r)) {
        return r;
    }
    // Within a group the lower status comes first, so available talents (0) lead, and names decide
    // only between rows of equal status.
    if (a->status != b->status) {
        return a->status < b->status ? -1 : 1;
    }
    const SpellRec* sa = RowSpell(a->spell);
    const SpellRec* sb = RowSpell(b->spell);
    return sa != nullptr && sb != nullptr ? QStrCmp(sa->m_Name.Get(), sb->m_Name.Get()) : 0;
}

int QSortServices_Tradeskill(const void* pa, const void* pb) {
    const Service* a = *static_cast<Service* const*>(pa);
    const Service* b = *static_cast<Service* const*>(pb);
    int r = 0;
    if (CompareCommon(a, b, false, &r)) {
        return r;
    }
    const SpellRec* sa = RowSpell(a->spell);
    const SpellRec* sb = RowSpell(b->spell);
    if (sa == nullptr || sb == nullptr) {
        return 0;
    }
    // The level is not looked at for trade skills: a service asking for rank 50 comes before one
    // asking for 75, and equal ranks go by name.
    if (a->requiredSkillRank != b->requiredSkillRank) {
        return Cmp(a->requiredSkillRank, b->requiredSkillRank);
    }
    return QStrCmp(sa->m_Name.Get(), sb->m_Name.Get());
}

// ---------------------------------------------------------------------------
// Status

// The first effect 44 of a spell, or -1.
int32_t StepEffect(const SpellRec* spell, int32_t skillLine = 0) {
    // A skillLine of 0 accepts a step effect for any line; otherwise the effect must name that
    // line in m_EffectMiscValue. A null spell gives -1, so callers test for e >= 0 before using it
    // as an index.
    for (uint32_t e = 0; spell != nullptr && e < 3; ++e) {
        if (spell->m_Effect[e] == EFFECT_SKILL_STEP && (skillLine == 0 || spell->m_EffectMiscValue[e] == skillLine)) {
            return int32_t(e);
        }
    }
    return -1;
}

// Keeps the upper bound of the effect's points, which for effect 44 is compared with a skill's
// step or, times 5, with its maximum.
int32_t MaxPoints(const SpellRec* spell, uint32_t effect) {
    int32_t lo = 0, hi = 0;
    Spell_C_GetMinMaxPoints(spell, effect, lo, hi, 0, 0, 0);
    return hi;
}

// Works in two stages. The effects are scanned first to see whether the service is already used or
// cannot apply to the pet; only if that leaves status 0 are the skill, step, ability and level
// requirements tested. The caller must pass a player that is not null.
void ComputeStatus(Service& row, const CGPlayer_C* player) {
    const SpellRec* spell = RowSpell(row.spell);
    // Without a spell record nothing can be worked out, so the row keeps the status it had, which
    // is at first the one given to AddServices.
    if (spell == nullptr) {
        return;
    }
    uint8_t status = 0;
    uint32_t learns = 0, learned = 0;
    bool sawLearn36 = false;
    const CGUnit_C* pet = nullptr;
    bool petScan = false;
    for (uint32_t e = 0; e < 3 && !(status == 1 && petScan); ++e) {
        const int32_t code = spell->m_Effect[e];
        const int32_t taught = spell->m_EffectTriggerSpell[e];
        if (code == EFFECT_LEARN_SPELL) {
            ++learns;
            sawLearn36 = true;
            // At a talent trainer a rank that the player has already replaced gets 3 instead of
            // counting as learned. No filter bit exists for 3, so the list shows the current rank
            // and not the ones below it.
            if (s_t.m_trainerType == TRAINER_TALENT && player->IsSpellSuperceded(taught)) {
                status = 3;
            } else if (KnowsOrSupersedes(player, taught)) {
                ++learned;
            }
        } else if (code == EFFECT_SKILL_STEP) {
            SkillEntry skill;
            // The service is used up when the player's step already reaches the one the spell
            // grants: step 2 against 2 points gives status 2, while step 2 against 3 points leaves
            // it open.
            if (PlayerSkill(player, spell->m_EffectMiscValue[e], &skill) && skill.step >= MaxPoints(spell, e)) {
                status = 2;
            }
        } else if (code == EFFECT_LEARN_PET_SPELL) {
            ++learns;
            petScan = true;
            pet = Pet(player);
            // A pet spell cannot be bought without a pet. Leaving the loop here also ensures that
            // `pet` is not null when the ability check below uses it.
            if (pet == nullptr) {
                status = 1;
                break;
            }
            if (KnowsOrSupersedes(pet, taught)) {
                // The level is compared with the pet's own level, and just for a spell the pet
                // does not know yet. A required level of 0 or 1 is no requirement.
                ++learned;
            } else if (row.requiredLevel > 1 && int32_t(pet->GetUnitField(UNIT_FIELD_LEVEL)) < row.requiredLevel) {
                status = 1;
                break;
            }
        }
    }
    // Each taught spell must be known: with two learning effects and one known spell, learns is 2
    // and learned 1, so the service stays open. The test for learns > 0 keeps a spell that teaches
    // nothing from counting as used.
    if (status == 0 && learns > 0 && learned == learns) {
        status = 2;
    }
    if (status == 0) {
        bool failed = false;
        int32_t skillMax = 0;
        if (row.requiredSkillLine != 0) {
            SkillEntry skill;
            if (PlayerSkill(player, int32_t(row.requiredSkillLine), &skill)) {
                skillMax = skill.Maximum();
                if (skill.Current() < int32_t(row.requiredSkillRank)) {
                    failed = true;
                }
            }
            const SpellRec* step = RowSpell(row.requiredStep);
            const int32_t e = StepEffect(step, int32_t(row.requiredSkillLine));
            // One step is worth 5 skill points of maximum: a step spell of 30 points needs a skill
            // maximum of at least 150. A step spell without an effect for this line (e is -1) asks
            // for nothing.
            if (!failed && e >= 0 && skillMax < 5 * MaxPoints(step, uint32_t(e))) {
                failed = true;
            }
        }
        // Stops at the first ability that is missing, and the status follows from that one. Slots
        // holding 0 are empty and are skipped.
        for (uint32_t k = 0; k < 3 && !failed; ++k) {
            const int32_t ability = row.requiredAbilities[k];
            if (ability == 0) {
                continue;
            }
            // For a service with a pet effect the pet must know the required abilities, not the
            // player.
            const CGUnit_C* asked = petScan ? pet : player;
            if (KnowsOrSupersedes(asked, ability)) {
                continue;
            }
            failed = true;
            const SkillLineAbilityRec* rec =
                SpellTableLookupAbility(PlayerRace(player), PlayerClass(player), uint32_t(ability));
            bool hidden = false;
            // At a talent trainer, looks whether the missing ability is the rank just below the
            // one taught. If its record says it is superseded by spell 200 and this service
            // teaches 200, the status is 3, so a higher rank stays out of the window until the
            // lower one is known.
            for (uint32_t e = 0; s_t.m_trainerType == TRAINER_TALENT && sawLearn36 && rec != nullptr && e < 3; ++e) {
                hidden = hidden || (spell->m_Effect[e] == EFFECT_LEARN_SPELL &&
                                    rec->m_SupercededBySpell == spell->m_EffectTriggerSpell[e]);
            }
            status = hidden ? 3 : 1;
        }
        // This test uses the player's level even for pet services; the pet's level was dealt with
        // in the effect scan.
        if (!failed && row.requiredLevel > 1 && int32_t(player->GetUnitField(UNIT_FIELD_LEVEL)) < row.requiredLevel) {
            failed = true;
            status = 1;
        }
        // Gives the skill and step failures their status; the ability and level failures have set
        // theirs already, and a 3 must not be overwritten by 1.
        if (failed && status == 0) {
            status = 1;
        }
    }
    row.status = status;
}

void Close() {
    // The event goes out while the trainer and the list are still set; the counts are cleared
    // afterwards. The records themselves are kept for the next trainer.
    Signal(EVENT_TRAINER_CLOSED);
    // The GUID is saved because m_trainer is zeroed before the interaction with that target is
    // ended.
    const uint64_t old = s_t.m_trainer;
    s_t.m_trainer = 0;
    s_t.m_numSkillLines = 0;
    s_t.m_numServices = 0;
    PanelsClearInteractTarget(old);
}

// The row of a 1-based index argument, or null.
Service* Row(lua_State* L, const char* usage) {
    // Accepts indexes up to m_numServices, so hidden rows behind the visible ones can be reached
    // as well. An index of 0 or one past the end gives null, which each script function has to
    // handle.
    const uint32_t index = CheckIndex(L, 1, usage);
    return index >= 1 && index <= s_t.m_numServices ? s_t.m_services[index - 1] : nullptr;
}

TrainerSkillLineInfo* GroupOf(const Service& row) {
    const int32_t p = GroupPosition(row.skillLine, false);
    return p >= 0 ? s_t.m_skillLines[uint32_t(p)] : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The life cycle

void CGClassTrainer::EnterWorld() {
    // Resets the state directly, without the close event and without touching an interaction
    // target, unlike LeaveWorld, which goes through Close.
    s_t.m_trainer = 0;
    s_t.m_currentSelection = 0;
    s_t.m_numServices = 0;
    s_t.m_greetingText[0] = '\0';
}

void CGClassTrainer::LeaveWorld() { SetTrainer(0, 0); }

void CGClassTrainer::ShutdownGame() {
    // The counts must go to 0 together with the records, since Row, GetService and the loops trust
    // them as bounds for the vectors.
    FreeRecords(s_t.m_services);
    FreeRecords(s_t.m_skillLines);
    s_t.m_numServices = 0;
    s_t.m_numSkillLines = 0;
    s_t.m_filteredServices = 0;
}

uint64_t CGClassTrainer::Trainer() { return s_t.m_trainer; }
int32_t CGClassTrainer::TrainerType() { return s_t.m_trainerType; }
uint32_t CGClassTrainer::NumServices() { return s_t.m_numServices; }

const CGClassTrainer::TrainerServiceInfo* CGClassTrainer::GetService(uint32_t index) {
    return index < s_t.m_numServices ? s_t.m_services[index] : nullptr;
}

/// A trainer for the player himself opens without an interaction target.
void CGClassTrainer::SetTrainer(uint64_t trainer, int32_t type) {
    // A zero GUID means close, and the type is then ignored, so m_trainerType keeps its last
    // value.
    if (trainer == 0) {
        Close();
        return;
    }
    const bool self = trainer == ClntObjMgrGetActivePlayer();
    GameUIFlagTutorial(self ? 12 : 13);
    if (!self) {
        PanelsSetInteractTarget(trainer, PANEL_INTERACT_DIST_SQ);
    }
    s_t.m_trainer = trainer;
    // AddServices reads the type to choose grouping, filter and order, so SetTrainer has to run
    // before it. The show event is not sent here but at the end of AddServices.
    s_t.m_trainerType = type;
}

/// Entries whose skill line cannot be found are left out; the groups are
/// made from the entries kept.
void CGClassTrainer::AddServices(uint32_t count, const int32_t* spells, const uint32_t* moneyCosts,
                                 const int32_t* pointCosts1, const int32_t* pointCosts2, const uint8_t* levels,
                                 const uint32_t* skillLines, const uint32_t* skillRanks, const uint32_t* steps,
                                 const int32_t* abilities1, const int32_t* abilities2, const int32_t* abilities3,
                                 const uint8_t* statuses, const char* greeting) {
    // Makes room for the services alone; the header records are added further down, once the
    // number of groups is known.
    EnsureRecords(s_t.m_services, count);
    s_t.m_serviceTypeFilter = s_t.m_trainerType == TRAINER_TALENT ? 5 : 3;
    s_t.m_skillLineFilter = 0xFFFFFFFFu;
    s_t.m_collapseFilter = 0xFFFFFFFFu;
    s_t.m_numSkillLines = 0;
    // The known talents group is made up front, even with no known talent in the list, because
    // RefreshList may move a row into it after a purchase.
    if (s_t.m_trainerType == TRAINER_TALENT) {
        EnsureRecords(s_t.m_skillLines, 1);
        *s_t.m_skillLines[0] = TrainerSkillLineInfo{-1, {}, 0, 0, 1};
        s_t.m_numSkillLines = 1;
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Writes to slot `kept`, not `i`: a rejected entry does not advance `kept`, so the next
        // entry overwrites its record and the list has no gaps. With entries A, B, C and B
        // rejected, A is in slot 0 and C in slot 1.
        Service& row = *s_t.m_services[kept];
        row.spell = spells[i];
        row.moneyCost = moneyCosts[i];
        row.pointCost1 = pointCosts1[i];
        row.pointCost2 = pointCosts2[i];
        row.requiredLevel = levels[i];
        row.requiredSkillLine = skillLines[i];
        row.requiredSkillRank = skillRanks[i];
        row.requiredStep = int32_t(steps[i]);
        row.requiredAbilities[0] = abilities1[i];
        row.requiredAbilities[1] = abilities2[i];
        row.requiredAbilities[2] = abilities3[i];
        // An unknown status becomes unavailable, which also keeps the index into counts within
        // bounds.
        row.status = statuses[i] < kStatuses ? statuses[i] : 1;
        row.visible = 1;
        // Trade skill services are split by kind and not by skill line: 1 for those with a step
        // effect, 2 for the rest. Such an entry can never be 0 and so is never left out.
        if (s_t.m_trainerType == TRAINER_TRADESKILL) {
            row.skillLine = HasEffect(RowSpell(row.spell), EFFECT_SKILL_STEP) ? 1 : 2;
        } else if (s_t.m_trainerType == TRAINER_TALENT && row.status == 2) {
            row.skillLine = -1;
        } else {
            row.skillLine = GetSkillLineFromService(row.spell);
        }
        if (row.skillLine == 0) {
            continue;
        }
        ++kept;
        const bool points = row.pointCost1 != 0 || row.pointCost2 != 0;
        if (TrainerSkillLineInfo* g = GroupOf(row)) {
            ++g->counts[row.status];
            // Can only change from 1 to 0: once a service without a point cost has been seen,
            // later ones cannot set it again.
            if (g->allCostPoints != 0) {
                g->allCostPoints = points ? 1 : 0;
            }
            continue;
        }
        // Grows the pointer vector before the new group is taken. The count is raised in the same
        // statement that picks the slot, so GroupOf finds the group from the next entry on.
        EnsureRecords(s_t.m_skillLines, s_t.m_numSkillLines + 1);
        TrainerSkillLineInfo& g = *s_t.m_skillLines[s_t.m_numSkillLines++];
        g = TrainerSkillLineInfo{row.skillLine, {}, 0, 0, points ? 1 : 0};
        g.counts[row.status] = 1;
    }
    s_t.m_numServices = kept;
    // The groups must reach their final order before the filters and the rows are worked out,
    // because masks and row sorting both use group positions.
    if (s_t.m_numSkillLines > 1) {
        std::qsort(s_t.m_skillLines.data(), s_t.m_numSkillLines, sizeof(TrainerSkillLineInfo*),
               s_t.m_trainerType == TRAINER_TRADESKILL ? QSortTradeSkillTypes : QSortSkillLines);
    }
    EnsureRecords(s_t.m_services, s_t.m_numServices + s_t.m_numSkillLines);
    for (uint32_t i = 0; i < s_t.m_numSkillLines; ++i) {
        // Headers are appended behind the services and moved to the top of their groups by
        // FilterAndSortServices. Ten services in three groups give 13 rows, with the headers
        // written to slots 10 to 12.
        Service& header = *s_t.m_services[s_t.m_numServices + i];
        header.spell = -1;
        header.skillLine = s_t.m_skillLines[i]->id;
    }
    s_t.m_numServices += s_t.m_numSkillLines;
    FilterAndSortServices();
    // Selects whatever sorted first. With groups present and visible this is a header, so the
    // selection becomes -1.
    s_t.m_currentSelection = s_t.m_numServices > 0 ? s_t.m_services[0]->spell : 0;
    QStrCopy(s_t.m_greetingText, greeting != nullptr ? greeting : "", sizeof s_t.m_greetingText);
    Signal(EVENT_TRAINER_SHOW);
}

void CGClassTrainer::RefreshList() {
    // Runs again when the player's state or item data may have changed: statuses first, then the
    // group counts built from them, then filter and sort, and the event last, so that listeners
    // read a finished list.
    const CGPlayer_C* player = ActivePlayer();
    if (s_t.m_trainer == 0 || player == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < s_t.m_numServices; ++i) {
        if (s_t.m_services[i]->spell != -1) {
            ComputeStatus(*s_t.m_services[i], player);
        }
    }
    for (uint32_t i = 0; i < s_t.m_numSkillLines; ++i) {
        TrainerSkillLineInfo& g = *s_t.m_skillLines[i];
        // The counts are rebuilt from nothing, since a status change moves a service from one
        // counter to another.
        std::memset(g.counts, 0, sizeof g.counts);
        g.allCostPoints = 1;
    }
    for (uint32_t i = 0; i < s_t.m_numServices; ++i) {
        Service& row = *s_t.m_services[i];
        if (row.spell == -1) {
            continue;
        }
        // A talent that has just been learned moves to the known talents group. The row must
        // change group before it is counted, or its old group would be credited with it.
        if (s_t.m_trainerType == TRAINER_TALENT && row.status == 2) {
            row.skillLine = -1;
        }
        if (TrainerSkillLineInfo* g = GroupOf(row)) {
            ++g->counts[row.status];
        }
    }
    FilterAndSortServices();
    Signal(EVENT_TRAINER_UPDATE);
}

void CGClassTrainer::FilterAndSortServices() {
    // Starts from the full number of rows and takes one off for each hidden row.
    s_t.m_filteredServices = s_t.m_numServices;
    for (uint32_t i = 0; i < s_t.m_numSkillLines; ++i) {
        TrainerSkillLineInfo& g = *s_t.m_skillLines[i];
        bool any = false;
        for (uint32_t s = 0; s < kStatuses; ++s) {
            // A group counts as filled when a status passing the filter has services. With filter
            // 3 and four services that are all used, counts[2] is 4 but bit 2 is clear, so the
            // group and its header disappear.
            any = any || (((s_t.m_serviceTypeFilter >> s) & 1) != 0 && g.counts[s] != 0);
        }
        g.shown = any && MaskBit(s_t.m_skillLineFilter, i) ? 1 : 0;
        g.collapsed = MaskBit(s_t.m_collapseFilter, i) ? 0 : 1;
    }
    for (uint32_t i = 0; i < s_t.m_numServices; ++i) {
        Service& row = *s_t.m_services[i];
        bool visible = true;
        // Headers skip the status test because they have no status of their own. The limit of 32
        // keeps the shift within the width of the filter.
        if (row.spell != -1 && row.status < 32 && ((s_t.m_serviceTypeFilter >> row.status) & 1) == 0) {
            visible = false;
        } else if (s_t.m_numSkillLines > 0) {
            TrainerSkillLineInfo* g = GroupOf(row);
            if (g == nullptr) {
                g = s_t.m_skillLines[0];
            }
            // A header follows its group alone, so a collapsed group can still be opened again. A
            // shown group with four services that is collapsed adds one visible row instead of up
            // to five.
            visible = g->shown != 0 && (row.spell == -1 || g->collapsed == 0);
        }
        row.visible = visible ? 1 : 0;
        if (!visible) {
            --s_t.m_filteredServices;
        }
    }
    // The comparisons read `visible` and the group positions, so sorting has to come after the
    // loops above.
    int (*order)(const void*, const void*) = s_t.m_trainerType == TRAINER_TALENT       ? QSortServices_Talent
                                             : s_t.m_trainerType == TRAINER_TRADESKILL ? QSortServices_Tradeskill
                                                                              : QSortServices_General;
    if (s_t.m_numServices > 1) {
        std::qsort(s_t.m_services.data(), s_t.m_numServices, sizeof(Service*), order);
    }
}

/// The learned spell's line for the player (or the pet, for a pet spell).
int32_t CGClassTrainer::GetSkillLineFromService(int32_t spellId) {
    const SpellRec* spell = RowSpell(spellId);
    if (spell == nullptr) {
        return 0;
    }
    // A service usually points to another spell through a learning effect, and that spell's line
    // is the one wanted; the first such effect decides. Without one, the service's own spell is
    // looked up.
    int32_t taught = spellId;
    bool pet = false;
    for (uint32_t e = 0; e < 3; ++e) {
        if (spell->m_Effect[e] == EFFECT_LEARN_SPELL || spell->m_Effect[e] == EFFECT_LEARN_PET_SPELL) {
            taught = spell->m_EffectTriggerSpell[e];
            pet = spell->m_Effect[e] == EFFECT_LEARN_PET_SPELL;
            break;
        }
    }
    const CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return 0;
    }
    const CGUnit_C* unit = player;
    if (pet) {
        // A charmed unit is preferred to the summoned pet. Without either the result is 0, and
        // AddServices then leaves the service out.
        const uint64_t charm = player->GetUnitGUID(UNIT_FIELD_CHARM);
        unit = UnitOf(charm != 0 ? charm : player->GetUnitGUID(UNIT_FIELD_SUMMON));
        if (unit == nullptr) {
            return 0;
        }
    }
    return unit->GetSpellSkillLine(taught);
}

void CGClassTrainer::TrainerItemCallback(int32_t, const uint64_t&, void*, bool found) {
    // Item data that was not found changes nothing in the list, so the refresh and its event are
    // skipped.
    if (found) {
        RefreshList();
    }
}

void CGClassTrainer::TradeSkillItemCallback(int32_t, const uint64_t&, void*, bool found) {
    if (found) {
        RefreshList();
    }
}

// ---------------------------------------------------------------------------
// Script functions

namespace {

int Script_OpenTrainer(lua_State*) {
    if (ActivePlayer() != nullptr) {
        // The player's own GUID is passed as the trainer, the case SetTrainer recognises and opens
        // without an interaction target.
        CGPlayer_C::TalkToTrainer(ClntObjMgrGetActivePlayer());
    }
    return 0;
}

int Script_CloseTrainer(lua_State*) {
    CGClassTrainer::SetTrainer(0, 0);
    return 0;
}

int Script_GetNumTrainerServices(lua_State* L) {
    // Gives the visible rows, headers included, so a script counting from 1 to this number walks
    // exactly the displayed list.
    lua_pushnumber(L, s_t.m_filteredServices);
    return 1;
}

// Returns name, subtext, kind and an expanded flag. A service or an invalid index has 1 as its
// flag; just a header can report a collapsed state.
int Script_GetTrainerServiceInfo(lua_State* L) {
    const Service* row = Row(L, "Usage: GetTrainerServiceInfo(index)");
    if (row == nullptr) {
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnumber(L, 1);
        return 4;
    }
    if (row->spell == -1) {
        const char* name = nullptr;
        // The marker ids are not skill lines, so their header texts come from string keys; other
        // headers take the name of the skill line.
        if (s_t.m_trainerType == TRAINER_TRADESKILL && (row->skillLine == 1 || row->skillLine == 2)) {
            name = KeyText(row->skillLine == 1 ? "TRADESKILL_SERVICE_STEP" : "TRADESKILL_SERVICE_LEARN");
        } else if (s_t.m_trainerType == TRAINER_TALENT && row->skillLine == -1) {
            name = KeyText("KNOWN_TALENTS_HEADER");
        } else {
            name = SkillLineName(row->skillLine);
        }
        PushStringOrNil(L, name);
        lua_pushstring(L, "");
        lua_pushstring(L, "header");
        const TrainerSkillLineInfo* g = GroupOf(*row);
        FrameScript_PushFlag(L, g == nullptr || g->collapsed == 0);
        return 4;
    }
    const SpellRec* spell = RowSpell(row->spell);
    PushStringOrNil(L, spell != nullptr ? spell->m_Name.Get() : nullptr);
    PushStringOrNil(L, spell != nullptr ? spell->m_NameSubtext.Get() : nullptr);
    // The statuses above 2 are reported as unavailable too.
    lua_pushstring(L, row->status == 0 ? "available" : (row->status == 2 ? "used" : "unavailable"));
    lua_pushnumber(L, 1);
    return 4;
}

int Script_SelectTrainerService(lua_State* L) {
    const Service* row = Row(L, "Usage: SelectTrainerService(index)");
    // An invalid index clears the selection.
    s_t.m_currentSelection = row != nullptr ? row->spell : 0;
    return 0;
}

int Script_IsTradeskillTrainer(lua_State* L) { return FrameScript_PushFlag(L, s_t.m_trainerType == TRAINER_TRADESKILL); }

// Also true while no trainer is open, whatever type the last one had.
int Script_IsTalentTrainer(lua_State* L) { return FrameScript_PushFlag(L, s_t.m_trainer == 0 || s_t.m_trainerType == TRAINER_TALENT); }

int Script_GetTrainerSelectionIndex(lua_State* L) {
    uint32_t found = 0;
    // Searches for the first row with the selected spell, as its position changes with each sort.
    // 0 means no selection or no such row.
    for (uint32_t i = 0; s_t.m_currentSelection != 0 && i < s_t.m_numServices && found == 0; ++i) {
        if (s_t.m_services[i]->spell == s_t.m_currentSelection) {
            found = i + 1;
        }
    }
    lua_pushnumber(L, found);
    return 1;
}

int Script_GetTrainerGreetingText(lua_State* L) {
    lua_pushstring(L, s_t.m_greetingText);
    return 1;
}

int Script_GetTrainerServiceSkillLine(lua_State* L) {
    const Service* row = Row(L, "Usage: GetTrainerServiceSkillLine(index)");
    const CGPlayer_C* player = ActivePlayer();
    const SpellRec* spell = row != nullptr ? RowSpell(row->spell) : nullptr;
    if (spell == nullptr || player == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    // Looks the taught spell up in the ability table for the player's race and class instead of
    // using row->skillLine, which can be a marker such as -1 or 1 and would name no line.
    int32_t taught = spell->m_ID;
    for (uint32_t e = 0; e < 3; ++e) {
        if (spell->m_Effect[e] == EFFECT_LEARN_SPELL || spell->m_Effect[e] == EFFECT_LEARN_PET_SPELL) {
            taught = spell->m_EffectTriggerSpell[e];
            break;
        }
    }
    const SkillLineAbilityRec* ability =
        SpellTableLookupAbility(PlayerRace(player), PlayerClass(player), uint32_t(taught));
    PushStringOrNil(L, ability != nullptr ? SkillLineName(ability->m_SkillLine) : nullptr);
    return 1;
}

int Script_GetTrainerServiceCost(lua_State* L) {
    const Service* row = Row(L, "Usage: GetTrainerServiceCost(index)");
    lua_pushnumber(L, row != nullptr ? row->moneyCost : 0);
    lua_pushnumber(L, row != nullptr ? row->pointCost1 : 0);
    lua_pushnumber(L, row != nullptr ? row->pointCost2 : 0);
    return 3;
}

int Script_GetTrainerServiceLevelReq(lua_State* L) {
    const Service* row = Row(L, "Usage: GetTrainerServiceLevelReq(index)");
    lua_pushnumber(L, row != nullptr ? row->requiredLevel : 0);
    return 1;
}

int Script_GetTrainerServiceSkillReq(lua_State* L) {
    const Service* row = Row(L, "Usage: GetTrainerServiceSkillReq(index)");
    // Both a line and a rank are needed for a requirement. Without them the script gets nil, 0 and
    // 1, which reads as a requirement that is met.
    const SkillLineRec* line = row != nullptr && row->requiredSkillLine != 0 && row->requiredSkillRank != 0
                                   ? g_skillLineDB.GetRecord(int32_t(row->requiredSkillLine))
                                   : nullptr;
    if (line == nullptr) {
        lua_pushnil(L);
        lua_pushnumber(L, 0);
        lua_pushnumber(L, 1);
        return 3;
    }
    const char* name = line->m_DisplayName.Get();
    SkillEntry skill;
    const bool met = PlayerSkill(ActivePlayer(), line->m_ID, &skill) && skill.Current() >= int32_t(row->requiredSkillRank);
    if (name == nullptr || name[0] == '\0') {
        lua_pushnil(L);
        lua_pushnumber(L, 0);
    } else {
        lua_pushstring(L, name);
        lua_pushnumber(L, row->requiredSkillRank);
    }
    FrameScript_PushFlag(L, met);
    return 3;
}

int Script_GetTrainerServiceNumAbilityReq(lua_State* L) {
    const Service* row = Row(L, "Usage: GetTrainerServiceAbilityReq(index)");
    uint32_t n = 0;
    for (uint32_t k = 0; row != nullptr && k < 3; ++k) {
        n += row->requiredAbilities[k] > 0 ? 1 : 0;
    }
    lua_pushnumber(L, n);
    return 1;
}

int Script_GetTrainerServiceAbilityReq(lua_State* L) {
    if (!lua_isnumber(L, 1) || !lua_isnumber(L, 2)) {
        FrameScript_DisplayError(L, "Usage: GetTrainerServiceAbilityReq(index)");
    }
    const Service* row = Row(L, "Usage: GetTrainerServiceAbilityReq(index)");
    const uint32_t n = CheckIndex(L, 2, "Usage: GetTrainerServiceAbilityReq(index)");
    // n is the slot number, 1 to 3, and is checked before it indexes the array. An empty slot or a
    // bad index ends in nil and a met flag.
    const SpellRec* ability = row != nullptr && n >= 1 && n <= 3 ? RowSpell(row->requiredAbilities[n - 1]) : nullptr;
    if (ability == nullptr) {
        lua_pushnil(L);
        lua_pushnumber(L, 1);
        return 2;
    }
    char text[256];
    const char* rank = ability->m_NameSubtext.Get();
    if (rank != nullptr && rank[0] != '\0') {
        QStrFormat(text, sizeof text, "%s (%s)", ability->m_Name.Get(), rank);
    } else {
        QStrCopy(text, ability->m_Name.Get(), sizeof text);
    }
    const CGPlayer_C* player = ActivePlayer();
    // The pet is asked for pet services, as in ComputeStatus. Without a pet the requirement is
    // shown as met; the row itself is unavailable then.
    const CGUnit_C* asked = HasEffect(RowSpell(row->spell), EFFECT_LEARN_PET_SPELL) ? Pet(player) : player;
    lua_pushstring(L, text);
    FrameScript_PushFlag(L, asked == nullptr || KnowsOrSupersedes(asked, ability->m_ID));
    return 2;
}

int Script_GetTrainerServiceStepReq(lua_State* L) {
    const Service* row = Row(L, "Usage: GetTrainerServiceStepReq(index)");
    const SpellRec* step = row != nullptr ? RowSpell(row->requiredStep) : nullptr;
    if (step == nullptr) {
        lua_pushnil(L);
        lua_pushnumber(L, 1);
        return 2;
    }
    const int32_t e = StepEffect(step);
    SkillEntry skill;
    // The same rule as in ComputeStatus, though any skill line is accepted here: a step spell of
    // 15 points is met from a skill maximum of 75.
    const bool met = e >= 0 && PlayerSkill(ActivePlayer(), step->m_EffectMiscValue[e], &skill) &&
                     skill.Maximum() >= 5 * MaxPoints(step, uint32_t(e));
    lua_pushstring(L, step->m_Name.Get());
    FrameScript_PushFlag(L, met);
    return 2;
}

int Script_IsTrainerServiceSkillStep(lua_State* L) {
    const Service* row = Row(L, "Usage: IsTrainerServiceSkillStep(index)");
    return FrameScript_PushFlag(L, row != nullptr && HasEffect(RowSpell(row->spell), EFFECT_SKILL_STEP));
}

int Script_IsTrainerServiceLearnSpell(lua_State* L) {
    const Service* row = Row(L, "Usage: IsTrainerServiceLearnSpell(index)");
    const SpellRec* spell = row != nullptr ? RowSpell(row->spell) : nullptr;
    // Returns two flags, learns a spell and learns it for the pet. The first effect that qualifies
    // decides.
    for (uint32_t e = 0; spell != nullptr && e < 3; ++e) {
        if (spell->m_Effect[e] == EFFECT_LEARN_SPELL) {
            const SpellRec* taught = RowSpell(spell->m_EffectTriggerSpell[e]);
            // A taught spell with attribute bit 0x20 does not count here;
            // IsTrainerServiceTradeSkill reports it instead. A taught spell without a record does
            // count.
            if (taught == nullptr || (taught->m_Attributes & 0x20) == 0) {
                lua_pushnumber(L, 1);
                lua_pushnil(L);
                return 2;
            }
        } else if (spell->m_Effect[e] == EFFECT_LEARN_PET_SPELL) {
            lua_pushnumber(L, 1);
            lua_pushnumber(L, 1);
            return 2;
        }
    }
    lua_pushnil(L);
    lua_pushnil(L);
    return 2;
}

int Script_IsTrainerServiceTradeSkill(lua_State* L) {
    const Service* row = Row(L, "Usage: IsTrainerServiceTradeSkill(index)");
    const SpellRec* spell = row != nullptr ? RowSpell(row->spell) : nullptr;
    bool trade = false;
    for (uint32_t e = 0; spell != nullptr && e < 3; ++e) {
        const SpellRec* taught =
            spell->m_Effect[e] == EFFECT_LEARN_SPELL ? RowSpell(spell->m_EffectTriggerSpell[e]) : nullptr;
        trade = trade || (taught != nullptr && (taught->m_Attributes & 0x20) != 0);
    }
    return FrameScript_PushFlag(L, trade);
}

void SendBuy(int32_t spell) {
    CDataStore msg;
    // The order of the fields is the message layout: opcode, 64-bit trainer GUID, 32-bit spell id.
    msg.Put(uint32_t(CMSG_TRAINER_BUY_SPELL)).Put(s_t.m_trainer).Put(uint32_t(spell));
    msg.Finalize();
    ClientServices_Send(&msg);
}

/// The client checks neither money nor points: a refusal comes back from
/// the server.
int Script_BuyTrainerService(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: BuyTrainerService(index)");
    }
    const double index = lua_tonumber(L, 1);
    if (s_t.m_trainer == 0) {
        return 0;
    }
    // An index from 1 up buys a single row, and just if it is an available service; headers and
    // used or unavailable rows are passed over without an error.
    if (!(index < 1.0)) {
        uint32_t i = 0;
        const Service* row = FrameScript_ToIndex(index, s_t.m_numServices, &i) ? s_t.m_services[i - 1] : nullptr;
        if (row != nullptr && row->spell != -1 && row->status == 0) {
            SendBuy(row->spell);
        }
        return 0;
    }
    // An index below 1 buys each available service that is visible, one message per service. The
    // bound works because visible rows are sorted first, so services hidden by a filter or a
    // collapsed group are not bought.
    for (uint32_t i = 0; i < s_t.m_filteredServices && i < s_t.m_numServices; ++i) {
        const Service* row = s_t.m_services[i];
        if (row->spell != -1 && row->status == 0) {
            SendBuy(row->spell);
        }
    }
    return 0;
}

// The returned bit equals the status value, so it can shift the filter directly. An unknown word
// gives -1, which callers must turn away before shifting.
int32_t ServiceTypeBit(const char* type) {
    if (QStrCmpI(type, "available") == 0) {
        return 0;
    }
    if (QStrCmpI(type, "unavailable") == 0) {
        return 1;
    }
    return QStrCmpI(type, "used") == 0 ? 2 : -1;
}

// Each change to a filter or to collapsing ends here. Statuses and counts are not touched, as they
// do not depend on the filters.
void Updated() {
    CGClassTrainer::FilterAndSortServices();
    Signal(EVENT_TRAINER_UPDATE);
}

int Script_SetTrainerServiceTypeFilter(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: SetTrainerServiceTypeFilter(\"type\" [, on\\off, exclusive])");
    }
    const char* type = lua_tostring(L, 1);
    if (QStrCmpI(type, "all") == 0) {
        s_t.m_serviceTypeFilter = 7;
        Updated();
        return 0;
    }
    const int32_t bit = ServiceTypeBit(type);
    if (bit < 0) {
        FrameScript_DisplayError(L, "Bad service type in SetTrainerServiceTypeFilter");
    }
    if (!lua_isnumber(L, 2)) {
        FrameScript_DisplayError(L, "Missing on//off parameter in SetTrainerServiceTypeFilter");
    }
    // From filter 3, switching "available" off leaves 2, switching "used" on gives 7, and "used"
    // with the exclusive flag gives 4. The third argument has no effect when the second is 0.
    if (lua_tonumber(L, 2) == 0) {
        s_t.m_serviceTypeFilter &= ~(1 << bit);
    } else if (lua_isnumber(L, 3) && lua_tonumber(L, 3) != 0) {
        s_t.m_serviceTypeFilter = 1 << bit;
    } else {
        s_t.m_serviceTypeFilter |= 1 << bit;
    }
    Updated();
    return 0;
}

int Script_SetTrainerSkillLineFilter(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: SetTrainerSkillLineFilter(index [, on\\off, exclusive])");
    }
    const double index = lua_tonumber(L, 1);
    // An index below 1 shows each group again. Otherwise the index is a group number, 1 to
    // m_numSkillLines, and not a row of the list as for collapsing.
    if (index < 1.0) {
        s_t.m_skillLineFilter = 0xFFFFFFFFu;
        Updated();
        return 0;
    }
    uint32_t i = 0;
    if (!FrameScript_ToIndex(index, s_t.m_numSkillLines, &i)) {
        FrameScript_DisplayError(L, "Bad skill line in SetTrainerSkillLineFilter");
    }
    if (!lua_isnumber(L, 2)) {
        FrameScript_DisplayError(L, "Missing on//off parameter in SetTrainerSkillLineFilter");
    }
    if (lua_tonumber(L, 2) == 0) {
        // Scripts count groups from 1 and the mask from bit 0, hence i - 1.
        s_t.m_skillLineFilter = MaskSet(s_t.m_skillLineFilter, i - 1, false);
    } else if (lua_isnumber(L, 3) && lua_tonumber(L, 3) != 0) {
        s_t.m_skillLineFilter = MaskOnly(i - 1);
    } else {
        s_t.m_skillLineFilter = MaskSet(s_t.m_skillLineFilter, i - 1, true);
    }
    Updated();
    return 0;
}

int Script_GetTrainerServiceTypeFilter(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: GetTrainerServiceTypeFilter(\"type\")");
    }
    const int32_t bit = ServiceTypeBit(lua_tostring(L, 1));
    if (bit < 0) {
        FrameScript_DisplayError(L, "Bad service type in GetTrainerServiceTypeFilter");
    }
    return FrameScript_PushFlag(L, ((s_t.m_serviceTypeFilter >> bit) & 1) != 0);
}

int Script_GetTrainerSkillLineFilter(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: GetTrainerSkillLineFilter(index)");
    }
    const double index = lua_tonumber(L, 1);
    // An index below 1 asks whether no group is switched off. With no groups the answer is true.
    if (index < 1.0) {
        bool all = true;
        for (uint32_t i = 0; i < s_t.m_numSkillLines; ++i) {
            all = all && MaskBit(s_t.m_skillLineFilter, i);
        }
        return FrameScript_PushFlag(L, all);
    }
    uint32_t i = 0;
    if (!FrameScript_ToIndex(index, s_t.m_numSkillLines, &i)) {
        FrameScript_DisplayError(L, "Bad skill line in GetTrainerSkillLineFilter");
    }
    return FrameScript_PushFlag(L, MaskBit(s_t.m_skillLineFilter, i - 1));
}

int Script_GetTrainerSkillLines(lua_State* L) {
    for (uint32_t i = 0; i < s_t.m_numSkillLines; ++i) {
        PushStringOrNil(L, SkillLineName(s_t.m_skillLines[i]->id));
    }
    // One value is returned per group, in group order, so a name's place in the result is the
    // index the skill line filter functions take.
    return int(s_t.m_numSkillLines);
}

int CollapseOrExpand(lua_State* L, bool collapse) {
    const char* usage = collapse ? "Usage: CollapseTrainerSkillLine(index)" : "Usage: ExpandTrainerSkillLine(index)";
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "%s", usage);
    }
    const double index = lua_tonumber(L, 1);
    if (index < 1.0) {
        // A clear bit means collapsed, so 0 collapses each group and a full mask expands them.
        s_t.m_collapseFilter = collapse ? 0 : 0xFFFFFFFFu;
    } else {
        uint32_t i = 0;
        const Service* row = FrameScript_ToIndex(index, s_t.m_numServices, &i) ? s_t.m_services[i - 1] : nullptr;
        // The index is a row of the list here, and that row must be a header. Its group is looked
        // up to get the position of the mask bit, because headers and services are mixed in the
        // row numbering.
        const int32_t position = row != nullptr && row->spell == -1 ? GroupPosition(row->skillLine, false) : -1;
        if (position < 0) {
            FrameScript_DisplayError(L, "%s", collapse ? "Bad skill line in CollapseTrainerSkillLine"
                                                       : "Bad skill line in ExpandTrainerSkillLine");
        }
        // `collapse` is inverted because a set bit stands for expanded.
        s_t.m_collapseFilter = MaskSet(s_t.m_collapseFilter, uint32_t(position), !collapse);
    }
    Updated();
    return 0;
}

int Script_CollapseTrainerSkillLine(lua_State* L) { return CollapseOrExpand(L, true); }
int Script_ExpandTrainerSkillLine(lua_State* L) { return CollapseOrExpand(L, false); }

// Script names and their functions. Registering and unregistering both use this table, so an entry
// added here is covered by both.
const FrameScript_Method kTrainerFunctions[] = {
    {"OpenTrainer", Script_OpenTrainer},
    {"CloseTrainer", Script_CloseTrainer},
    {"GetNumTrainerServices", Script_GetNumTrainerServices},
    {"GetTrainerServiceInfo", Script_GetTrainerServiceInfo},
    {"SelectTrainerService", Script_SelectTrainerService},
    {"IsTradeskillTrainer", Script_IsTradeskillTrainer},
    {"IsTalentTrainer", Script_IsTalentTrainer},
    {"GetTrainerSelectionIndex", Script_GetTrainerSelectionIndex},
    {"GetTrainerGreetingText", Script_GetTrainerGreetingText},
    {"GetTrainerServiceIcon", TrainerScript_GetTrainerServiceIcon},
    {"GetTrainerServiceSkillLine", Script_GetTrainerServiceSkillLine},
    {"GetTrainerServiceCost", Script_GetTrainerServiceCost},
    {"GetTrainerServiceLevelReq", Script_GetTrainerServiceLevelReq},
    {"GetTrainerServiceSkillReq", Script_GetTrainerServiceSkillReq},
    {"GetTrainerServiceNumAbilityReq", Script_GetTrainerServiceNumAbilityReq},
    {"GetTrainerServiceAbilityReq", Script_GetTrainerServiceAbilityReq},
    {"GetTrainerServiceStepReq", Script_GetTrainerServiceStepReq},
    {"GetTrainerServiceDescription", TrainerScript_GetTrainerServiceDescription},
    {"IsTrainerServiceSkillStep", Script_IsTrainerServiceSkillStep},
    {"IsTrainerServiceLearnSpell", Script_IsTrainerServiceLearnSpell},
    {"IsTrainerServiceTradeSkill", Script_IsTrainerServiceTradeSkill},
    {"GetTrainerServiceStepIncrease", TrainerScript_GetTrainerServiceStepIncrease},
    {"GetTrainerServiceSpellStats", TrainerScript_GetTrainerServiceSpellStats},
    {"GetTrainerServiceEffects", TrainerScript_GetTrainerServiceEffects},
    {"GetTrainerServiceItemStats", TrainerScript_GetTrainerServiceItemStats},
    {"BuyTrainerService", Script_BuyTrainerService},
    {"SetTrainerServiceTypeFilter", Script_SetTrainerServiceTypeFilter},
    {"SetTrainerSkillLineFilter", Script_SetTrainerSkillLineFilter},
    {"GetTrainerServiceTypeFilter", Script_GetTrainerServiceTypeFilter},
    {"GetTrainerSkillLineFilter", Script_GetTrainerSkillLineFilter},
    {"GetTrainerSkillLines", Script_GetTrainerSkillLines},
    {"CollapseTrainerSkillLine", Script_CollapseTrainerSkillLine},
    {"ExpandTrainerSkillLine", Script_ExpandTrainerSkillLine},
};

}  // namespace

void CGClassTrainer::RegisterScriptFunctions() { FrameScript_RegisterFunctions(kTrainerFunctions); }

void CGClassTrainer::UnregisterScriptFunctions() { FrameScript_UnregisterFunctions(kTrainerFunctions); }
