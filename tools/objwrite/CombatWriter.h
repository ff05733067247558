#ifndef TOOLS_OBJWRITE_COMBATWRITER_H
#define TOOLS_OBJWRITE_COMBATWRITER_H

// Writes the world server's combat messages (melee rounds, attack start and
// stop, refusals, environmental damage and the spell log), each as the body
// that follows its message id, from the wire layouts of the protocol.

#include <cstdint>
#include <vector>

namespace objwrite {

using Bytes = std::vector<uint8_t>;

// A little-endian byte writer.
class Wire {
public:
    Wire& U8(uint8_t v) {
        m_bytes.push_back(v);
        return *this;
    }
    Wire& U32(uint32_t v);
    Wire& I32(int32_t v) { return U32(uint32_t(v)); }
    Wire& U64(uint64_t v);
    Wire& F32(float v);
    Bytes Take() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// One damage part of a round.
struct RoundPart {
    int32_t school = 0;
    float damage = 0.0f;
    int32_t whole = 0;
    int32_t absorbed = 0;
};
// A melee round (328). The part count written is the parts' own unless
// countOverride is set; the extension block follows with hit info 0x2000.
struct AttackRound {
    uint32_t hitInfo = 0;
    uint64_t attacker = 0;
    uint64_t victim = 0;
    int32_t totalDamage = 0;
    std::vector<RoundPart> parts;
    int32_t countOverride = -1;
    uint32_t victimState = 0;
    uint32_t stateValues[3] = {};
    int32_t blocked = 0;
    uint32_t extension = 0;
    float outcome[8] = {};
    float minMax[10] = {};
    float multiplier = 0.0f;
    uint32_t roundNumber = 0;
};
Bytes AttackRoundBytes(const AttackRound& round);
// 321, 323 to 327: two GUIDs; 322 adds the turn flag.
Bytes AttackPairBytes(uint64_t attacker, uint64_t victim);
Bytes AttackStopBytes(uint64_t attacker, uint64_t victim, uint32_t turn);
// 506.
Bytes EnvironmentalDamageBytes(uint64_t victim, uint8_t type, int32_t damage);

// 585: one target entry.
struct MissEntry {
    uint64_t target = 0;
    uint8_t reason = 0;
    int32_t delay = 0;
};
Bytes SpellMissLogBytes(int32_t spell, uint64_t caster, bool onSwing, bool debug,
                        const std::vector<MissEntry>& targets);
// 590.
struct SpellDamage {
    uint64_t target = 0;
    uint64_t caster = 0;
    int32_t spell = 0;
    int32_t damage = 0;
    uint8_t school = 0;
    int32_t absorbed = 0;
    bool periodic = false;
    bool onSwing = false;
    int32_t blocked = 0;
    int32_t flags = 0;
    bool debug = false;
};
Bytes SpellDamageBytes(const SpellDamage& d);
// 586: effect blocks of raw target entries (the bytes each kind carries).
struct ExecuteEffect {
    int32_t effect = 0;
    int32_t targetCount = 0;
    Bytes entries;
};
Bytes SpellExecuteLogBytes(uint64_t caster, int32_t spell, const std::vector<ExecuteEffect>& effects);
// 589, 609, 633, 587.
Bytes DamageShieldBytes(uint64_t owner, uint64_t damaged, int32_t damage, int32_t school);
Bytes DamageImmunityBytes(uint64_t caster, uint64_t target, int32_t spell, bool periodic);
Bytes DispelLogBytes(uint64_t unit, const std::vector<int32_t>& spells);
Bytes AuraProcBytes(uint64_t caster, uint64_t target, uint32_t kind, int32_t aura, int32_t rolled, int32_t needed,
                    bool hit);

}  // namespace objwrite

#endif
