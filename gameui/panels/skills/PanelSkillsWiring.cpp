// Where the objects reach the trainer, skill, trade-skill and craft
// windows: the trainer list the player's handler keeps, and the refreshes
// of the player's state changes. Entries the interface core or another
// panel set before are kept and still called.

#include "gameui/panels/skills/PanelSkillsInternal.h"
#include "gameui/panels/skills/Skills.h"
#include "objects/Objects.h"

namespace {

// Both hold the entries that PanelsChainRefresh found in the import table. They are null until
// then, and also when the table had no entry, so each call through them is guarded.
void (*s_previousRefresh)(uint32_t what, int32_t arg) = nullptr;
void (*s_previousItemPanel)(uint32_t panel, uint64_t guid, int32_t entry) = nullptr;

// Updates the window concerned first and then passes the same arguments on, for unknown values of
// what as well, so earlier handlers see each refresh. Only the trade-skill list takes the
// argument: 1 rebuilds its groups, 0 keeps them.
void Refresh(uint32_t what, int32_t arg) {
    switch (what) {
        case GAMEUIREFRESH_TRADE_SKILLS: CGTradeSkillInfo::RefreshList(arg); break;
        case GAMEUIREFRESH_CRAFTS: CGCraftInfo::RefreshList(); break;
        case GAMEUIREFRESH_CLASS_TRAINER: CGClassTrainer::RefreshList(); break;
        case GAMEUIREFRESH_SKILL_LINES: CGSkillInfo::UpdateAllSkillLines(); break;
        default: break;
    }
    if (s_previousRefresh != nullptr) {
        s_previousRefresh(what, arg);
    }
}

void RefreshItemPanel(uint32_t panel, uint64_t guid, int32_t entry) {
    if (panel == ITEMPANEL_TRADESKILL_LIST) {
        CGTradeSkillInfo::RefreshList(0);
    } else if (panel == ITEMPANEL_CRAFT_LIST) {
        CGCraftInfo::RefreshList();
    }
    if (s_previousItemPanel != nullptr) {
        s_previousItemPanel(panel, guid, entry);
    }
}

}  // namespace

/// The list the player's handler accepted becomes the window's rows.
void PanelsSetTrainer(uint64_t trainer, int32_t type) {
    // The trainer is set before the rows are added, and a guid of 0 stops after this call, so no
    // rows are copied for a window without a trainer.
    CGClassTrainer::SetTrainer(trainer, type);
    if (trainer == 0) {
        return;
    }
    const TRAINERLIST& list = PlayerTrainerServices();
    // The copy is bounded by the size of the arrays below, so services beyond MAX_TRAINER_SERVICES
    // are not shown.
    const uint32_t n = list.count < MAX_TRAINER_SERVICES ? list.count : MAX_TRAINER_SERVICES;
    // AddServices takes one array per column, so the records are split into columns here. The
    // arrays are static, which keeps them off the stack but means that calls share them. Entries
    // from n on may be left from an earlier trainer, so n has to be passed along.
    static int32_t spells[MAX_TRAINER_SERVICES], cost1[MAX_TRAINER_SERVICES], cost2[MAX_TRAINER_SERVICES];
    static int32_t ab1[MAX_TRAINER_SERVICES], ab2[MAX_TRAINER_SERVICES], ab3[MAX_TRAINER_SERVICES];
    static uint32_t money[MAX_TRAINER_SERVICES], lines[MAX_TRAINER_SERVICES], ranks[MAX_TRAINER_SERVICES];
    static uint32_t steps[MAX_TRAINER_SERVICES];
    static uint8_t levels[MAX_TRAINER_SERVICES], statuses[MAX_TRAINER_SERVICES];
    for (uint32_t i = 0; i < n; ++i) {
        const TRAINERSERVICE& s = list.services[i];
        spells[i] = s.spell;
        money[i] = s.cost;
        cost1[i] = s.cost2;
        cost2[i] = s.cost3;
        levels[i] = s.level;
        lines[i] = s.skillLine;
        ranks[i] = s.skillRank;
        steps[i] = 0;
        ab1[i] = s.abilities[0];
        ab2[i] = s.abilities[1];
        ab3[i] = s.abilities[2];
        statuses[i] = s.state;
    }
    CGClassTrainer::AddServices(n, spells, money, cost1, cost2, levels, lines, ranks, steps, ab1, ab2, ab3, statuses,
                                list.greeting);
}

void PanelsChainRefresh(GAMEUIIMPORTS& imports) {
    // The comparison makes a second call harmless while the entry is still ours. Without it
    // Refresh would be stored as its own predecessor and would call itself without end. The item
    // panel entry below follows the same rule.
    if (imports.refresh != Refresh) {
        s_previousRefresh = imports.refresh;
        imports.refresh = Refresh;
    }
    if (imports.refreshItemPanel != RefreshItemPanel) {
        s_previousItemPanel = imports.refreshItemPanel;
        imports.refreshItemPanel = RefreshItemPanel;
    }
}
