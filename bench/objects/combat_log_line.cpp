// The combat-log line of a melee round (the player hits a creature, part of
// the blow absorbed): the whole road of the combat log (the range rule, the
// key's form, the routing, the text lookup, the checked formatter and the
// chat sink) against snprintf of the same text with the same values into
// the same sink.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "BenchObjects.h"
#include "BenchRatio.h"
#include "dbcache/DBCache.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "tools/objwrite/ObjWriter.h"

namespace {

constexpr uint64_t kHero = 0x10;
constexpr uint64_t kBoar = 0xF130000000000101ull;
const char kText[] = "You hit %s for %d. (%d absorbed)";

char s_sink[512];
uint32_t s_lines = 0;

void Sink(const char* text, uint32_t, uint64_t, uint32_t, const char*) {
    std::strcpy(s_sink, text);
    ++s_lines;
}

const char* Text(const char* key) { return std::strcmp(key, "COMBATHITABSORBSELFOTHER") == 0 ? kText : nullptr; }

std::vector<objwrite::Field> Unit(uint64_t guid, uint32_t mask) {
    std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
    f.push_back({"OBJECT_FIELD_TYPE", mask});
    f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
    f.push_back({"UNIT_FIELD_HEALTH", 100});
    return f;
}

void LineOurs(benchmark::State& state) {
    BenchObjectManager manager("bench_combatlog_move.txt");
    objwrite::UpdateWriter w;
    objwrite::Movement near;
    near.x = 12.0f;
    w.Create(ID_PLAYER, kHero, objwrite::Movement{}, Unit(kHero, 0x19), 1);
    w.Create(ID_UNIT, kBoar, near, Unit(kBoar, 0x9));
    manager.Apply(w.Update());
    CreatureStats_C stats;
    CDataStore record;
    record.PutString("Gravel Boar").PutString("").PutString("").PutString("").PutString("");
    record.Put(uint32_t(0)).Put(int32_t(7)).Put(int32_t(3)).Put(int32_t(0)).Put(int32_t(0)).Put(int32_t(0));
    record.Finalize();
    stats.Unpack(record);
    CGUnit_C* boar = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(kBoar, __FILE__, __LINE__));
    boar->m_creatureStats = &stats;
    CGUnit_C::m_activeMover = kHero;
    GAMEUIIMPORTS imports;
    imports.getText = Text;
    imports.addChatMessage = Sink;
    GameUISetImports(&imports);
    COMBATLOGROUND round;
    round.attacker = kHero;
    round.victim = kBoar;
    round.newVictimState = 1;
    round.parts[0] = {0, 20};
    for (auto _ : state) {
        round.totalDamage = 100 + int32_t(s_lines & 7);
        UnitCombatLog(round);
        benchmark::DoNotOptimize(s_sink);
    }
    if (std::strncmp(s_sink, "You hit Gravel Boar for 10", 26) != 0) {
        state.SkipWithError(("the line is " + std::string(s_sink)).c_str());
    }
    boar->m_creatureStats = nullptr;
    GameUISetImports(nullptr);
    CGUnit_C::m_activeMover = 0;
}

void LineReference(benchmark::State& state) {
    const char* name = "Gravel Boar";
    for (auto _ : state) {
        char line[512];
        std::snprintf(line, sizeof line, kText, name, 100 + int32_t(s_lines & 7), 20);
        Sink(line, 28, 0, 0, nullptr);
        benchmark::DoNotOptimize(s_sink);
    }
}

CLIENT_BENCH_PAIR_MEDIAN("objects/combat_log_melee_line", 2.0, 5, LineOurs, LineReference);

}  // namespace
