// Fuzzes the world server's combat messages: the melee messages (321 to
// 328, 506) and the spell log (585 to 590, 592, 609, 633), on a manager
// that holds the active player, a creature, a game object and an item. A
// run of messages (each led by its id byte and a 16-bit length) goes
// through one after another; held feedback is shown by the player's swing
// and the timed misses by the frame between them.

#include <cstdint>
#include <cstdlib>

#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "FuzzWorld.h"

namespace {

constexpr uint64_t kPlayer = 0x11;

struct Handler {
    uint16_t id;
    MESSAGE_HANDLER handler;
};
const Handler kHandlers[] = {
    {321, OnUnitCombatEvent},   {322, OnUnitCombatEvent},        {323, OnUnitCombatEvent}, {324, OnUnitCombatEvent},
    {325, OnUnitCombatEvent},   {326, OnUnitCombatEvent},        {327, OnUnitCombatEvent}, {328, OnUnitCombatEvent},
    {506, OnUnitCombatEvent},   {585, OnSpellMissLog},           {586, OnSpellExecuteLog}, {587, OnDebugAuraProcMsg},
    {589, OnSpellDamageShield}, {590, OnSpellNonMeleeDamageLog}, {592, OnResurrectFailed}, {609, OnDamageImmunity},
    {633, OnSpellDispelLog},
};
constexpr size_t kHandlerCount = sizeof kHandlers / sizeof kHandlers[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzobjects::World world;
    static bool once = [] {
        // The combat log writes its lines: the periodic ticks and the ranges
        // on, every text its key.
        CVar::Register("CombatLogPeriodicSpells", "", 0, "1", nullptr, 4, false, nullptr);
        CVar::Register("CombatLogRangeCreature", "", 0, "30", nullptr, 4, false, nullptr);
        CVar::Register("CombatLogRangeHostilePlayers", "", 0, "50", nullptr, 4, false, nullptr);
        GAMEUIIMPORTS imports;
        imports.getText = [](const char* key) { return key; };
        GameUISetImports(&imports);
        std::atexit([] { CVar::Destroy(); });
        return true;
    }();
    (void)once;
    CGUnit_C::m_activeMover = kPlayer;
    SpellFeedbackInitialize();
    uint32_t now = 1000;
    size_t at = 0;
    for (int message = 0; message < 32 && at + 3 <= size; ++message) {
        const Handler& h = kHandlers[data[at] % kHandlerCount];
        size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at) {
            length = size - at;
        }
        CDataStore msg(data + at, uint32_t(length));
        h.handler(nullptr, h.id, now, &msg);
        at += length;
        now += 100;
        if (CGObject_C* player = OBJECT_PTR(kPlayer)) {
            if (player->IsA(TYPE_PLAYER)) {
                static_cast<CGPlayer_C*>(player)->ProcessDeferredSpellFeedback();
            }
        }
        ProcessDeferredSpellMissList();
    }
    SpellFeedbackShutdown();
    CGUnit_C::m_activeMover = 0;
    return 0;
}
