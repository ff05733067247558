// The combat messages of the world server, field by field as the protocol
// lays them out.

#include "tools/objwrite/CombatWriter.h"

#include <cstring>

namespace objwrite {

// Builds message bodies by appending fields to a Wire, whose calls chain because they return the
// writer itself, and copying the bytes out with Take. U32 and U64 shift the low byte out first, so
// the result doesn't depend on the host's byte order, and I32 and F32 go through U32. The order of
// the calls is the layout: counts stand before their entries, and optional fields appear only when
// a flag asks for them.
Wire& Wire::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        m_bytes.push_back(uint8_t(v >> (8 * i)));
    }
    return *this;
}

Wire& Wire::U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        m_bytes.push_back(uint8_t(v >> (8 * i)));
    }
    return *this;
}

Wire& Wire::F32(float v) {
    uint32_t bits;
    // Copies the bit pattern rather than converting the number, so 1.0f goes out as the bytes 00
    // 00 80 3F.
    std::memcpy(&bits, &v, 4);
    return U32(bits);
}

Bytes AttackRoundBytes(const AttackRound& r) {
    Wire w;
    w.U32(r.hitInfo).U64(r.attacker).U64(r.victim).I32(r.totalDamage);
    // An override of 0 or more replaces only the announced count; the loop below still writes the
    // real parts. The count is a single byte.
    w.U8(uint8_t(r.countOverride >= 0 ? r.countOverride : int32_t(r.parts.size())));
    for (const RoundPart& p : r.parts) {
        w.I32(p.school).F32(p.damage).I32(p.whole).I32(p.absorbed);
    }
    w.U32(r.victimState).U32(r.stateValues[0]).U32(r.stateValues[1]).U32(r.stateValues[2]).I32(r.blocked);
    // The extension adds 84 bytes: one word, eight floats, ten floats, the multiplier and the
    // round number.
    if (r.hitInfo & 0x2000) {
        w.U32(r.extension);
        for (float v : r.outcome) {
            w.F32(v);
        }
        for (float v : r.minMax) {
            w.F32(v);
        }
        w.F32(r.multiplier).U32(r.roundNumber);
    }
    return w.Take();
}

Bytes AttackPairBytes(uint64_t attacker, uint64_t victim) { return Wire().U64(attacker).U64(victim).Take(); }

Bytes AttackStopBytes(uint64_t attacker, uint64_t victim, uint32_t turn) {
    return Wire().U64(attacker).U64(victim).U32(turn).Take();
}

Bytes EnvironmentalDamageBytes(uint64_t victim, uint8_t type, int32_t damage) {
    return Wire().U64(victim).U8(type).I32(damage).Take();
}

Bytes SpellMissLogBytes(int32_t spell, uint64_t caster, bool onSwing, bool debug,
                        const std::vector<MissEntry>& targets) {
    Wire w;
    w.I32(spell).U64(caster).U8(onSwing ? 1 : 0).U8(debug ? 1 : 0).U32(uint32_t(targets.size()));
    for (const MissEntry& t : targets) {
        w.U64(t.target).U8(t.reason).I32(t.delay);
        // With debug set, an entry grows from 13 to 21 bytes; the debug byte in the header is what
        // tells a reader which size to step by.
        if (debug) {
            w.F32(0.25f).F32(0.5f);
        }
    }
    return w.Take();
}

Bytes SpellDamageBytes(const SpellDamage& d) {
    Wire w;
    w.U64(d.target).U64(d.caster).I32(d.spell).I32(d.damage).U8(d.school).I32(d.absorbed);
    w.U8(d.periodic ? 1 : 0).U8(d.onSwing ? 1 : 0).I32(d.blocked).I32(d.flags).U8(d.debug ? 1 : 0);
    // Each pair needs both the debug byte and its own flag bit. With debug on, flags 0x5 writes
    // all four floats, and 0x4 only the second pair.
    if (d.debug && (d.flags & 0x1)) {
        w.F32(0.1f).F32(0.2f);
    }
    if (d.debug && (d.flags & 0x4)) {
        w.F32(0.3f).F32(0.4f);
    }
    return w.Take();
}

Bytes SpellExecuteLogBytes(uint64_t caster, int32_t spell, const std::vector<ExecuteEffect>& effects) {
    Wire w;
    w.U64(caster).I32(spell).I32(int32_t(effects.size()));
    // Take hands back a copy, so from here the effect blocks are appended to out and no longer to
    // w.
    Bytes out = w.Take();
    for (const ExecuteEffect& e : effects) {
        // The target count is written as given, not derived from the entries, whose raw bytes
        // follow unchanged.
        Bytes head = Wire().I32(e.effect).I32(e.targetCount).Take();
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), e.entries.begin(), e.entries.end());
    }
    return out;
}

Bytes DamageShieldBytes(uint64_t owner, uint64_t damaged, int32_t damage, int32_t school) {
    return Wire().U64(owner).U64(damaged).I32(damage).I32(school).Take();
}

Bytes DamageImmunityBytes(uint64_t caster, uint64_t target, int32_t spell, bool periodic) {
    return Wire().U64(caster).U64(target).I32(spell).U8(periodic ? 1 : 0).Take();
}

Bytes DispelLogBytes(uint64_t unit, const std::vector<int32_t>& spells) {
    Wire w;
    w.U64(unit).I32(int32_t(spells.size()));
    for (int32_t s : spells) {
        w.I32(s);
    }
    return w.Take();
}

Bytes AuraProcBytes(uint64_t caster, uint64_t target, uint32_t kind, int32_t aura, int32_t rolled, int32_t needed,
                    bool hit) {
    return Wire().U64(caster).U64(target).U32(kind).I32(aura).I32(rolled).I32(needed).U8(hit ? 1 : 0).Take();
}

}  // namespace objwrite
