// The active player's known spells: the login list, learned, superseded and
// unlearned spells, the pet's spells and the action bar the server sends;
// the player's trade-skill, craft and proficiency tables, the dual-wield and
// defense spells and the weapon-subclass skill spells.

#include <algorithm>

#include "db/ClientDB.h"
#include "db/DBSkill.h"
#include "net/NetClient.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/player/Player_C.h"
#include "objects/effects/UnitSpellChecks.h"
#include "objects/player/PlayerInternal.h"
#include "objects/player/PlayerServices.h"
#include "screen/Screen.h"

using playerinternal::ActivePlayer;

namespace {

// Spell attributes and effect kinds read here.
enum : uint32_t { SPELLATTR_TRADESKILL = 0x20, SPELLATTR_PASSIVE = 0x40, SPELLATTR_NO_UNLEARN_MESSAGE = 0x80 };
enum : int32_t {
    SPELLEFFECT_DEFENSE = 26,
    SPELLEFFECT_DUAL_WIELD = 40,
    SPELLEFFECT_CRAFT_ACTIVATOR = 47,
    SPELLEFFECT_PROFICIENCY = 60,
};
constexpr int32_t ITEMCLASS_WEAPON = 2;
constexpr uint32_t ERR_SPELL_UNLEARNED_S = 318;
constexpr uint32_t kPetActions = 10;

// The module's state: what the server sent before the active player exists,
// and the tables built at game start.
struct PlayerSpellState {
    // Login spells in message order, not yet applied. OnLearnedSpell and OnSupercededSpell also
    // edit this list while there is no active player, so ApplyInitialSpells sees their changes
    // too.
    std::vector<InitialSpellStruct> initialSpells;
    uint32_t actionButtons[NUM_ACTION_BUTTONS] = {};
    // Indexed by weapon subclass; 0 marks a subclass without a passive spell. It stays empty until
    // InitializeWeaponSubclassSpells has found a weapon row.
    std::vector<int32_t> weaponSubclassSpells;
    // Held for the module rather than per player object, which is why CanDualWield can be static;
    // 0 means no such spell is known.
    int32_t dualWieldSpell = 0;
    int32_t defenseSpell = 0;
};
PlayerSpellState s_spells;

/// The spell's record, or null with the warning a bad id gets.
const SpellRec* KnownSpellRecord(int32_t spell) {
    if (spell > g_spellDB.GetMaxID()) {
        SysMsgPrintf(SYSMSG_WARNING, SYSMSG_CAT_WORLD, "NOSPELLIDFOUND|%d", spell);
        return nullptr;
    }
    // An id within the range can still have no record, and that null comes without the warning, so
    // callers test the result either way.
    return g_spellDB.GetRecord(spell);
}

/// The craft window kind of a value, or -1 (with a message) beyond the kinds.
int32_t CraftKind(int32_t value) {
    // The result indexes m_craftSpells and m_craftActivators. The first is sized by
    // NUM_SPELL_CAST_UI_TYPES and the second by a literal 4, so the two sizes must change
    // together. Callers skip the spell on -1.
    if (value < 0 || uint32_t(value) >= NUM_SPELL_CAST_UI_TYPES) {
        SysMsgPrintf(SYSMSG_WARNING, SYSMSG_CAT_WORLD, "BADCRAFTTYPE|%d", value);
        return -1;
    }
    return value;
}

/// The first item subclass row whose class and single subclass bit match the
/// spell's equipment requirement.
const ItemSubClassRec* ProficiencyRow(const SpellRec& rec) {
    for (int32_t row = 0; row < g_itemSubClassDB.GetNumRecords(); ++row) {
        const ItemSubClassRec* sub = g_itemSubClassDB.GetRecordByIndex(row);
        // Rows of class 0 or below are passed over, so a spell whose required class is not
        // positive finds no row.
        if (sub == nullptr || sub->m_classID <= 0 || sub->m_classID != rec.m_EquippedItemClass) {
            continue;
        }
        // Shifting a 32-bit value by 32 or more is undefined, so such a subclass gets 0 instead;
        // the cast sends negative ones the same way. Subclass 7 gives 0x80, which matches a mask
        // of exactly 0x80 but not 0x81.
        uint32_t bit = uint32_t(sub->m_subClassID) < 32 ? 1u << sub->m_subClassID : 0u;
        if (bit == rec.m_EquippedItemSubclassMask) {
            return sub;
        }
    }
    return nullptr;
}

void RefreshTrainerAndTalents() {
    GameUIRefresh(GAMEUIREFRESH_CLASS_TRAINER);
    GameUIRefresh(GAMEUIREFRESH_TALENT_POINTS);
}

}  // namespace

/// The automated client's hook; this client keeps no bot state.
void BotClientAddKnownSpell(CGPlayer_C*, int32_t) {}

bool FindFirstSetBit(uint32_t mask, int32_t* index) {
    // The count of trailing zeros is undefined for 0, so an empty mask has to leave here.
    if (mask == 0) {
        *index = -1;
        return false;
    }
    *index = __builtin_ctz(mask);
    // Subtracting 1 and masking clears the lowest set bit, so zero is left only when it was the
    // sole one. Mask 8 gives index 3 and true; mask 12 gives index 2 but 12 & 11 is 8, so false.
    return (mask & (mask - 1)) == 0;
}

/// The weapon-subclass table from the passive spells (the first such row in
/// table order wins) and the defense spell (the last row wins).
void InitializeWeaponSubclassSpells() {
    int32_t largest = -1;
    for (int32_t row = 0; row < g_itemSubClassDB.GetNumRecords(); ++row) {
        const ItemSubClassRec* sub = g_itemSubClassDB.GetRecordByIndex(row);
        if (sub != nullptr && sub->m_classID == ITEMCLASS_WEAPON) {
            largest = std::max(largest, sub->m_subClassID);
        }
    }
    // Without a weapon row there is nothing to size the table by; the table and the defense spell
    // keep their earlier values.
    if (largest < 0) {
        return;
    }
    // Sized to the highest subclass plus one, so a highest subclass of 20 makes 21 entries.
    // Assigning zeros also drops the results of an earlier call.
    s_spells.weaponSubclassSpells.assign(uint32_t(largest) + 1, 0);
    s_spells.defenseSpell = 0;
    // Walking from the last row to the first gives both tie rules: weapon entries are overwritten,
    // so the earliest row stays, while the defense spell is taken only while still 0, so the
    // latest row stays.
    for (int32_t row = g_spellDB.GetNumRecords() - 1; row >= 0; --row) {
        const SpellRec* rec = g_spellDB.GetRecordByIndex(row);
        if (rec == nullptr || !(rec->m_Attributes & SPELLATTR_PASSIVE)) {
            continue;
        }
        if (s_spells.defenseSpell == 0 && rec->m_Effect[0] == SPELLEFFECT_DEFENSE) {
            s_spells.defenseSpell = rec->m_ID;
        }
        int32_t index = -1;
        // A spell covering several subclasses makes FindFirstSetBit return false and is left out,
        // since it stands for no single weapon skill. The size test covers mask bits above the
        // highest subclass in the item table.
        if (rec->m_EquippedItemClass == ITEMCLASS_WEAPON && FindFirstSetBit(rec->m_EquippedItemSubclassMask, &index) &&
            uint32_t(index) < s_spells.weaponSubclassSpells.size()) {
            s_spells.weaponSubclassSpells[uint32_t(index)] = rec->m_ID;
        }
    }
}

/// Frees the login list and the weapon table; the next game starts empty.
void PlayerSpellsShutdown() { s_spells = PlayerSpellState{}; }

// Files a spell under the first kind that fits: trade skill, craft, craft activator or
// proficiency. The book, the refresh and the dual-wield note are handled apart from that choice,
// so they apply whichever kind it is.
void CGPlayer_C::AddKnownSpell(int32_t spell, int32_t slot, int refresh, int addToSpellBook) {
    if (spell > g_spellDB.GetMaxID()) {
        SysMsgPrintf(SYSMSG_WARNING, SYSMSG_CAT_WORLD, "NOSPELLIDFOUND|%d", spell);
        return;
    }
    // The hook does not replace the rest: a bot's spell still goes through the tables below.
    if (ClntObjMgrGetPlayerType() == PLAYER_BOT) {
        BotClientAddKnownSpell(this, spell);
    }
    if (addToSpellBook) {
        GameUISpellBookAddKnownSpell(spell, slot, refresh);
    }
    const SpellRec* rec = g_spellDB.GetRecord(spell);
    if (rec != nullptr) {
        if (rec->m_Attributes & SPELLATTR_TRADESKILL) {
            const SkillLineAbilityRec* ability = UnitAbilityOf(*this, spell);
            if (ability != nullptr && g_skillLineDB.GetRecord(ability->m_SkillLine) != nullptr) {
                auto line = std::find_if(m_tradeSkillLines.begin(), m_tradeSkillLines.end(),
                                         [&](const TRADESKILLLINE& l) { return l.skillLine == ability->m_SkillLine; });
                if (line == m_tradeSkillLines.end()) {
                    m_tradeSkillLines.push_back(TRADESKILLLINE{ability->m_SkillLine, {}});
                    // The push may have moved the vector's storage, which makes the old iterator
                    // invalid, so it is taken again from the end.
                    line = m_tradeSkillLines.end() - 1;
                }
                line->spells.push_back(spell);
            }
            GameUIRefresh(GAMEUIREFRESH_TRADE_SKILLS, 1);
        } else if (rec->m_CastUIType > 0) {
            int32_t kind = CraftKind(rec->m_CastUIType);
            if (kind >= 0) {
                std::vector<int32_t>& crafts = m_craftSpells[kind];
                // A craft spell is listed once even if it is added again, so DelKnownSpell needs
                // to erase just one entry.
                if (std::find(crafts.begin(), crafts.end(), spell) == crafts.end()) {
                    crafts.push_back(spell);
                }
                GameUIRefresh(GAMEUIREFRESH_CRAFTS);
            }
        } else if (rec->m_Effect[0] == SPELLEFFECT_CRAFT_ACTIVATOR) {
            int32_t kind = CraftKind(rec->m_EffectMiscValue[0]);
            if (kind >= 0) {
                m_craftActivators[kind] = spell;
            }
        } else if (std::find(rec->m_Effect, rec->m_Effect + 3, SPELLEFFECT_PROFICIENCY) != rec->m_Effect + 3) {
            // The effect may sit in any of the three effect slots; the tables above and the
            // dual-wield test look at the first slot alone.
            const ItemSubClassRec* sub = ProficiencyRow(*rec);
            if (sub != nullptr && sub->m_ProficiencySubClassID != 0) {
                const int32_t key = sub->m_ProficiencySubClassID;
                // One spell is kept per key: a later spell with the same key takes the place of
                // the earlier one, and GetProficiencySpell then returns the newer.
                auto found = std::find_if(m_proficiencySpells.begin(), m_proficiencySpells.end(),
                                          [&](const PROFICIENCYSPELL& p) { return p.key == key; });
                if (found == m_proficiencySpells.end()) {
                    m_proficiencySpells.push_back(PROFICIENCYSPELL{key, spell});
                } else {
                    found->spell = spell;
                }
            }
        }
    }
    // Callers adding many spells, or refreshing by themselves, pass 0: ApplyInitialSpells and
    // OnSupercededSpell each refresh once after their own work.
    if (refresh) {
        RefreshTrainerAndTalents();
    }
    if (rec != nullptr && rec->m_Effect[0] == SPELLEFFECT_DUAL_WIELD) {
        s_spells.dualWieldSpell = spell;
    }
}

// Takes a spell out of the trade-skill or craft lists, then out of the book and the action bar. An
// id without a record changes nothing, not even the bar.
void CGPlayer_C::DelKnownSpell(int32_t spell, int silent) {
    const SpellRec* rec = KnownSpellRecord(spell);
    if (rec == nullptr) {
        return;
    }
    // Trade-skill and craft spells turn this off below, so they go without the unlearned message
    // even when silent is 0.
    bool show = silent == 0;
    if (rec->m_Attributes & SPELLATTR_TRADESKILL) {
        show = false;
        const SkillLineAbilityRec* ability = UnitAbilityOf(*this, spell);
        if (ability != nullptr) {
            auto line = std::find_if(m_tradeSkillLines.begin(), m_tradeSkillLines.end(),
                                     [&](const TRADESKILLLINE& l) { return l.skillLine == ability->m_SkillLine; });
            if (line != m_tradeSkillLines.end()) {
                // The search runs from the back, so among equal entries the one added last goes
                // and the others keep their order.
                auto last = std::find(line->spells.rbegin(), line->spells.rend(), spell);
                if (last != line->spells.rend()) {
                    // A reverse iterator's base lies one element past the one it names, so it is
                    // advanced first. In {5, 9, 5}, removing 5 finds the last element, and the
                    // advanced base is index 2, that same element.
                    line->spells.erase(std::next(last).base());
                    GameUIRefresh(GAMEUIREFRESH_TRADE_SKILLS, 1);
                }
            }
        }
    }
    if (rec->m_CastUIType > 0) {
        show = false;
        int32_t kind = CraftKind(rec->m_CastUIType);
        if (kind >= 0) {
            std::vector<int32_t>& crafts = m_craftSpells[kind];
            auto first = std::find(crafts.begin(), crafts.end(), spell);
            if (first != crafts.end()) {
                crafts.erase(first);
                GameUIRefresh(GAMEUIREFRESH_CRAFTS);
            }
        }
    }
    if (show && !(rec->m_Attributes & SPELLATTR_NO_UNLEARN_MESSAGE)) {
        GameUIDisplayError(ERR_SPELL_UNLEARNED_S, "%s", rec->m_Name.Get());
    }
    GameUISpellBookDelKnownSpell(spell);
    GameUIActionBarRemoveSpell(spell);
    RefreshTrainerAndTalents();
    // Compared by id, so removing any other spell leaves the dual-wield ability in place.
    if (spell == s_spells.dualWieldSpell) {
        s_spells.dualWieldSpell = 0;
    }
}

// The pointer leads into an element of m_tradeSkillLines, and AddKnownSpell may move those
// elements when it adds a line, so don't keep it across that call. A line whose spells were all
// removed stays and gives an empty list, not null.
const std::vector<int32_t>* CGPlayer_C::GetTradeSkills(int32_t skillLine) const {
    for (const TRADESKILLLINE& line : m_tradeSkillLines) {
        if (line.skillLine == skillLine) {
            return &line.spells;
        }
    }
    return nullptr;
}

const std::vector<int32_t>* CGPlayer_C::GetCraftSkills(uint32_t kind) const {
    // Kind 0 is refused because AddKnownSpell files craft spells only for a kind above 0. The
    // activator lookup below does accept 0, as CraftKind lets it through there.
    return kind >= 1 && kind < NUM_SPELL_CAST_UI_TYPES ? &m_craftSpells[kind] : nullptr;
}

int32_t CGPlayer_C::GetCraftSkillActivator(uint32_t kind) const {
    return kind < NUM_SPELL_CAST_UI_TYPES ? m_craftActivators[kind] : 0;
}

int32_t CGPlayer_C::GetProficiencySpell(int32_t key) const {
    for (const PROFICIENCYSPELL& p : m_proficiencySpells) {
        if (p.key == key) {
            return p.spell;
        }
    }
    return 0;
}

bool CGPlayer_C::CanDualWield() { return s_spells.dualWieldSpell != 0; }

int32_t CGPlayer_C::GetDefenseSpell() { return s_spells.defenseSpell; }

int32_t CGPlayer_C::GetWeaponSubclassSpell(uint32_t subclass) {
    return subclass < s_spells.weaponSubclassSpells.size() ? s_spells.weaponSubclassSpells[subclass] : 0;
}

/// Unarmed without an item in the hand; a hand holding no weapon has none.
int32_t CGPlayer_C::GetWeaponSpell(uint32_t hand) const {
    if (hand > 1 || s_spells.weaponSubclassSpells.empty()) {
        return 0;
    }
    // The first word holds the class in its low byte and the subclass in the next: 0x0702 is class
    // 2, a weapon, of subclass 7.
    const uint32_t* item = GetVirtualItem(hand, false);
    int32_t subclass = 0;
    if (item == nullptr) {
        subclass = ClientDBGetUnarmedWeapon();
    } else if ((item[0] & 0xFF) == uint32_t(ITEMCLASS_WEAPON)) {
        subclass = int32_t((item[0] >> 8) & 0xFF);
    } else {
        return 0;
    }
    return subclass < 0 ? 0 : GetWeaponSubclassSpell(uint32_t(subclass));
}

const InitialSpellStruct* CGPlayer_C::InitialSpells(uint32_t* count) {
    *count = uint32_t(s_spells.initialSpells.size());
    // Valid only until the login list next changes, as a push may move its storage. For an empty
    // list the pointer may be null, so go by the count.
    return s_spells.initialSpells.data();
}

uint32_t CGPlayer_C::ActionButton(uint32_t slot) {
    return slot < NUM_ACTION_BUTTONS ? s_spells.actionButtons[slot] : 0;
}

/// The login spells in order, then the action buttons whose spell is one of
/// them (a value with a top bit set is never a spell and always placed).
void CGPlayer_C::ApplyInitialSpells() {
    // The book is emptied first so that it holds just this login's spells.
    GameUISpellBookClearSpells();
    for (const InitialSpellStruct& entry : s_spells.initialSpells) {
        // Refresh is 0 here so the windows are not renewed once per spell; the talent refresh
        // after the loop covers them all.
        AddKnownSpell(entry.spell, entry.slot, 0, 1);
    }
    GameUIRefresh(GAMEUIREFRESH_TALENT_POINTS);
    if (ClntObjMgrGetPlayerType() != PLAYER_NORMAL) {
        return;
    }
    // A spell's button stays only when the book took the spell: a login
    // spell the book refused (no spell record) gets none.
    for (uint32_t slot = 0; slot < NUM_ACTION_BUTTONS; ++slot) {
        const uint32_t value = s_spells.actionButtons[slot];
        // Values below 0x10000000 are spell ids: 133 is placed only if that spell is known, while
        // 0x80000001 skips the test. This has to run after the loop above, which makes the spells
        // known.
        if (value < 0x10000000u && !IsSpellKnown(int32_t(value))) {
            continue;
        }
        GameUIActionBarSetAction(slot, value);
    }
}

// ---------------------------------------------------------------------------
// Messages. Counts come from the server: a list is read only as far as the
// message holds it, and a message cut short keeps what came whole.

/// 120 buttons; a short message leaves the list as it was.
int CGPlayer_C::OnActionButtons(void*, uint32_t, uint32_t, CDataStore* msg) {
    // Read into a local array because an overrun shows only after the reads; the stored buttons
    // are then replaced whole or not at all. They reach the bar later, through ApplyInitialSpells.
    uint32_t buttons[NUM_ACTION_BUTTONS];
    for (uint32_t& value : buttons) {
        msg->Get(value);
    }
    if (!msg->IsOverrun()) {
        std::copy(buttons, buttons + NUM_ACTION_BUTTONS, s_spells.actionButtons);
    }
    return 1;
}

int CGPlayer_C::OnInitialSpells(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint8_t unused = 0;
    uint16_t count = 0;
    msg->Get(unused).Get(count);
    // Each entry is four bytes: more than the message holds is cut there.
    const uint32_t fits = std::min<uint32_t>(count, msg->Remaining() / 4);
    s_spells.initialSpells.clear();
    s_spells.initialSpells.reserve(fits);
    for (uint32_t i = 0; i < fits; ++i) {
        InitialSpellStruct entry{};
        msg->Get(entry.spell).Get(entry.slot);
        s_spells.initialSpells.push_back(entry);
    }
    uint16_t cooldowns = 0;
    msg->Get(cooldowns);
    for (uint32_t i = 0; i < cooldowns && !msg->IsOverrun(); ++i) {
        uint16_t spell = 0, item = 0, category = 0;
        int32_t left = 0;
        uint32_t categoryLeft = 0;
        msg->Get(spell).Get(item).Get(category).Get(left).Get(categoryLeft);
        // Checked again after the reads, so an entry that was cut off partway is not passed on as
        // a cooldown.
        if (msg->IsOverrun()) {
            break;
        }
        // The top bit of the category time is a separate flag and the low 31 bits are the time:
        // 0x80000BB8 is passed as 3000 with the flag 1.
        GameUISetCooldownLeft(spell, item, category, left, int32_t(categoryLeft & 0x7FFFFFFFu), int(categoryLeft >> 31),
                              0);
    }
    return 1;
}

int CGPlayer_C::OnLearnedSpell(void*, uint32_t, uint32_t, CDataStore* msg) {
    InitialSpellStruct entry{};
    msg->Get(entry.spell).Get(entry.slot);
    if (msg->IsOverrun()) {
        return 1;
    }
    if (CGPlayer_C* player = ActivePlayer()) {
        player->AddKnownSpell(entry.spell, entry.slot, 1, 1);
    } else {
        // Kept for ApplyInitialSpells, which hands it to AddKnownSpell together with the login
        // spells once the player is set up.
        s_spells.initialSpells.push_back(entry);
    }
    return 1;
}

int CGPlayer_C::OnSupercededSpell(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint16_t oldSpell = 0, newSpell = 0;
    msg->Get(oldSpell).Get(newSpell);
    if (msg->IsOverrun()) {
        return 1;
    }
    // The bar and the book swap the spells before DelKnownSpell runs, because that call removes
    // the old spell from both; the other way round, there would be no old button left to turn into
    // the new spell's.
    GameUIActionBarReplaceSpell(oldSpell, newSpell);
    GameUISpellBookReplaceSpell(oldSpell, newSpell);
    if (CGPlayer_C* player = ActivePlayer()) {
        // Silent, since an upgrade is not a loss to report. The add that follows leaves the book
        // alone, where the new spell already stands, and leaves the refresh to the end of this
        // handler.
        player->DelKnownSpell(oldSpell, 1);
        player->AddKnownSpell(newSpell, 0, 0, 0);
    } else {
        auto found = std::find_if(s_spells.initialSpells.begin(), s_spells.initialSpells.end(),
                                  [&](const InitialSpellStruct& e) { return e.spell == oldSpell; });
        if (found != s_spells.initialSpells.end()) {
            // Only the id changes, so the new spell takes over the old one's place in the list and
            // its book slot.
            found->spell = newSpell;
        } else {
            s_spells.initialSpells.push_back(InitialSpellStruct{newSpell, 0});
        }
    }
    RefreshTrainerAndTalents();
    return 1;
}

int CGPlayer_C::OnPetSpells(void*, uint32_t, uint32_t, CDataStore* msg) {
    // The old pet's actions go before anything is read, so a message without a pet, or one cut
    // short, leaves none of them behind.
    GameUIPetClearActions();
    uint64_t pet = 0;
    msg->Get(pet);
    uint32_t petValue = 0;
    if (pet != 0 && !msg->IsOverrun()) {
        uint32_t modeAndOrders = 0;
        msg->Get(petValue).Get(modeAndOrders);
        if (!msg->IsOverrun()) {
            GameUIPetSetModeAndOrders(modeAndOrders);
        }
        for (uint32_t i = 0; i < kPetActions; ++i) {
            uint32_t action = 0;
            // Stops at the first action that is not whole; those already set stay, and the loops
            // below end on the same overrun.
            if (!ObjMessageRead(msg, action)) {
                break;
            }
            GameUIPetSetAction(i, action);
        }
        GameUISpellBookClearPetSpells();
        uint8_t spells = 0;
        msg->Get(spells);
        for (uint32_t i = 0; i < spells && !msg->IsOverrun(); ++i) {
            uint16_t spell = 0;
            if (ObjMessageRead(msg, spell)) {
                GameUISpellBookAddPetSpell(spell);
            }
        }
        uint8_t cooldowns = 0;
        msg->Get(cooldowns);
        for (uint32_t i = 0; i < cooldowns && !msg->IsOverrun(); ++i) {
            uint16_t spell = 0, category = 0;
            int32_t left = 0;
            uint32_t categoryLeft = 0;
            msg->Get(spell).Get(category).Get(left).Get(categoryLeft);
            if (!msg->IsOverrun()) {
                // Pet entries carry no item id, so 0 is passed for it. The last argument is 1 here
                // and 0 for the player's own cooldowns in OnInitialSpells.
                GameUISetCooldownLeft(spell, 0, category, left, int32_t(categoryLeft & 0x7FFFFFFFu),
                                      int(categoryLeft >> 31), 1);
            }
        }
        GameUISpellBookSetKnowsPetSpells(1);
    } else {
        // Reached also when the GUID itself was cut short; zeroing it keeps a partial value from
        // being set as the pet below.
        pet = 0;
        GameUISpellBookClearPetSpells();
    }
    GameUIRefresh(GAMEUIREFRESH_SPELLBOOK);
    // Set after the actions, spells and cooldowns, on both paths; a GUID of 0 here means there is
    // no pet.
    GameUIPetSetPet(pet, petValue);
    GameUIRefresh(GAMEUIREFRESH_CLASS_TRAINER);
    return 1;
}
