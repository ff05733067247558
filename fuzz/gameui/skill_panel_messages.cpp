// Fuzzes the panels behind the trainer list, the reputation table, duels
// and the battlefield list with its win and lose messages: the input is a
// run of messages, each a row (one byte), a little-endian length (two bytes)
// and that many body bytes, in the game interface the client's game start
// builds (see ServicePanels.h). A message row goes through its handler (the
// trainer list through the player's, whose answer opens and fills the
// trainer window); the other two rows let the interface's scripts read every
// trainer, reputation and battlefield entry and filter, collapse, buy,
// select and join with numbers from the body.

#include <cstdint>

#include "ServicePanels.h"

namespace {

constexpr uint64_t kTrainer = 0x22;

const fuzzpanels::ROW kRows[] = {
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
    {573, CGBattlefieldInfo::OnMessage},
    {574, CGBattlefieldInfo::OnMessage},
};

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

const char kTexts[] = "DUEL_WINNER_KNOCKOUT = \"%s %n %d %s\"\nDUEL_WINNER_RETREAT = \"%2$s %1$s %s %x\"\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzpanels::Game game(kTexts);
    fuzzpanels::Game::EnterWorld();
    CGPlayer_C::TalkToTrainer(kTrainer);
    fuzzpanels::RunSteps(data, size, kRows, 2, kReads);
    return 0;
}
