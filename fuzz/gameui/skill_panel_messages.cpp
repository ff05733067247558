// Fuzzes the panels behind the trainer list, the reputation table, duels
// and the battlefield list: the input is a run of messages, each a row (one
// byte), a little-endian length (two bytes) and that many body bytes. A
// message row goes through its handler (the trainer list through the
// player's, whose answer opens and fills the trainer window); the other
// rows let the interface's scripts read every trainer, reputation and
// battlefield entry and filter, collapse, buy, select and join with numbers
// from the body.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../objects/FuzzWorld.h"
#include "archive/Archive.h"
#include "dbcache/DBCache.h"
#include "gameui/panels/PanelOrder.h"
#include "gameui/panels/character/Character.h"
#include "gameui/panels/skills/Skills.h"
#include "gameui/panels/groups/Groups.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

namespace {

constexpr uint64_t kTrainer = 0x22;

struct ROW {
    uint32_t id;
    MESSAGE_HANDLER handler;
};
const ROW kRows[] = {
    {431, OnTrainerEvent},
    {434, OnTrainerEvent},
    {288, CGReputationInfo::OnMessage},
    {289, CGReputationInfo::OnMessage},
    {290, CGReputationInfo::OnMessage},
    {357, CGDuelInfo::OnMessage},
    {358, CGDuelInfo::OnMessage},
    {359, CGDuelInfo::OnMessage},
    {360, CGDuelInfo::OnMessage},
    {361, CGDuelInfo::OnMessage},
    {571, CGBattlefieldInfo::OnMessage},
};
constexpr uint32_t kRowCount = sizeof kRows / sizeof kRows[0];

const char kReads[] =
    "local a, b = ... "
    "GetNumTrainerServices() GetTrainerGreetingText() GetTrainerSelectionIndex() GetTrainerSkillLines() "
    "IsTradeskillTrainer() IsTalentTrainer() GetTrainerSkillLineFilter(0) "
    "for i = 0, 40 do GetTrainerServiceInfo(i) GetTrainerServiceCost(i) GetTrainerServiceLevelReq(i) "
    "GetTrainerServiceSkillReq(i) GetTrainerServiceNumAbilityReq(i) GetTrainerServiceAbilityReq(i, a % 4) "
    "GetTrainerServiceStepReq(i) GetTrainerServiceIcon(i) GetTrainerServiceDescription(i) "
    "GetTrainerServiceStepIncrease(i) GetTrainerServiceSpellStats(i) GetTrainerServiceEffects(i) "
    "GetTrainerServiceItemStats(i) IsTrainerServiceSkillStep(i) IsTrainerServiceLearnSpell(i) "
    "IsTrainerServiceTradeSkill(i) GetTrainerServiceSkillLine(i) end "
    "GetNumFactions() for i = 0, 66 do GetFactionInfo(i) end "
    "GetNumBattlefields() GetSelectedBattlefield() for i = 0, 8 do GetBattlefieldInfo(i) end "
    "local pick = a % 12 "
    "if pick == 0 then BuyTrainerService(b) elseif pick == 1 then SetTrainerServiceTypeFilter('used', b, a % 2) "
    "elseif pick == 2 then SetTrainerSkillLineFilter(b, a % 2, 1) elseif pick == 3 then CollapseTrainerSkillLine(b) "
    "elseif pick == 4 then ExpandTrainerSkillLine(b) elseif pick == 5 then SelectTrainerService(b) "
    "elseif pick == 6 then FactionToggleAtWar(b) elseif pick == 7 then JoinBattlefield(b) "
    "elseif pick == 8 then SetSelectedBattlefield(b) elseif pick == 9 then AcceptDuel() CancelDuel() "
    "elseif pick == 10 then CloseBattlefield() else CloseTrainer() end";

void StartInterface() {
    FrameScript_Initialize();
    // Every slot named: the panels and what they call fire events of every
    // kind (the interface core's too).
    std::vector<const char*> names(458, "PANEL_EVENT");
    FrameScript_CreateEvents(names.data(), uint32_t(names.size()));
    FrameScript_Execute("function _ERRORMESSAGE(m) end", "fuzz");
    FrameScript_Execute("DUEL_WINNER_KNOCKOUT = '%s %n %d %s' DUEL_WINNER_RETREAT = '%2$s %1$s %s %x'", "fuzz");
    PanelsRegisterScriptFunctions();
    GAMEUIIMPORTS imports;
    PanelsFillImports(imports);
    GameUISetImports(&imports);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzobjects::World world;
    static bool once = [] {
        StartInterface();
        std::atexit([] {
            PanelsUnregisterScriptFunctions();
            GameUISetImports(nullptr);
            FrameScript_CreateEvents(nullptr, 0);
            FrameScript_Destroy();
            QFile::Destroy();
        });
        return true;
    }();
    (void)once;
    CGPlayer_C::Initialize();
    CGSkillInfo::InitializeGame();
    PanelsEnterWorld();
    CGPlayer_C::TalkToTrainer(kTrainer);
    size_t at = 0;
    while (at + 3 <= size) {
        const uint32_t pick = data[at];
        uint32_t length = uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at) {
            length = uint32_t(size - at);
        }
        if (pick % (kRowCount + 2) < kRowCount) {
            const ROW& row = kRows[pick % (kRowCount + 2)];
            CDataStore msg(data + at, length);
            row.handler(nullptr, row.id, 1000, &msg);
        } else if (length >= 2) {
            char script[sizeof kReads + 64];
            std::snprintf(script, sizeof script, "local f = function(...) %s end f(%d, %d)", kReads, int(data[at]),
                          int(int8_t(data[at + 1])));
            FrameScript_Execute(script, "fuzz");
        }
        at += length;
    }
    PanelsLeaveWorld();
    CGClassTrainer::ShutdownGame();
    CGSkillInfo::ShutdownGame();
    CGPlayer_C::Shutdown();
    CGUnit_C::ResetTracker();
    g_itemDBCache.Clear();
    return 0;
}
