// The fights of the road tests at our world server: the world of one
// character and one creature, and the blows the server sends between them.
#pragma once

#include <cstdint>
#include <vector>

#include "WorldRoad.h"

#include "tools/objwrite/CombatWriter.h"
#include "tools/objwrite/ObjWriter.h"

// A unit's create fields: of 200 health, with its unit flags.
inline std::vector<objwrite::Field> RoadUnit(uint64_t guid, uint32_t typeMask, uint32_t flags) {
    return objwrite::Base(guid, typeMask,
                          {{"UNIT_FIELD_HEALTH", 200}, {"UNIT_FIELD_MAXHEALTH", 200}, {"UNIT_FIELD_FLAGS", flags}});
}

// A fight's world: one character, who logs in to find itself (in combat
// trim, flags 0x8) at the origin and the creature FOE three yards along x.
inline nettest::WorldServerConfig FightWorld(uint64_t hero, const char* name, uint8_t level, uint64_t foe) {
    nettest::WorldServerConfig wc;
    wc.characters = {{hero, name, level}};
    objwrite::Movement foeAt;
    foeAt.x = 3.0f;
    objwrite::UpdateWriter w;
    w.Create(4, hero, objwrite::Movement{}, RoadUnit(hero, 25, 0x8), 1);
    w.Create(3, foe, foeAt, RoadUnit(foe, 9, 0));
    wc.replies[61] = {nettest::ServerMsg(169, w.Update())};
    return wc;
}

// The game interface's texts shown as their keys: each combat-log line
// reads as its key.
inline void RoadTextsAsKeys() {
    GAMEUIIMPORTS imports = GameUIImports();
    imports.getText = [](const char* key) { return key; };
    GameUISetImports(&imports);
}

// A melee round of ATTACKER on VICTIM: one hit of DAMAGE in the physical
// school, the victim struck.
inline objwrite::AttackRound RoadRound(uint64_t attacker, uint64_t victim, int32_t damage) {
    objwrite::AttackRound round;
    round.hitInfo = 0x2;
    round.attacker = attacker;
    round.victim = victim;
    round.totalDamage = damage;
    round.parts = {{0, float(damage), damage, 0}};
    round.victimState = 1;
    return round;
}

// A spell's damage of CASTER on TARGET in a SCHOOL.
inline objwrite::SpellDamage RoadSpellDamage(uint64_t caster, uint64_t target, int32_t spell, int32_t damage,
                                             uint8_t school) {
    objwrite::SpellDamage hit;
    hit.caster = caster;
    hit.target = target;
    hit.spell = spell;
    hit.damage = damage;
    hit.school = school;
    return hit;
}
