// Fuzzes the combat log: the input chooses a combat-log message (462, 468,
// 469, 499, 588, 606, 608), a melee round, environmental damage, a spell
// log producer or the item cache's answer, what the player's classes read
// the affiliations of the world's objects from (the party's members, the
// creature's owner and flags) and the text every key looks up (any format an
// add-on could set), then gives the rest as the message body or the
// producer's values.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/NetClient.h"
#include "FuzzWorld.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "dbcache/DBCacheRecord.h"
#include "tools/dbc/DBCImage.h"

namespace {

// The same GUIDs, in the same order, that World's constructor creates: player, creature, game
// object, item. Relate relies on index 0 being the player and index 1 the creature, and s_party
// runs parallel to this array, so a change here has to match World and both users.
const uint64_t kGuids[4] = {0x11, 0xF130000000000022ull, 0xF110000000000033ull, 0x4000000000000044ull};

// Every read takes from the front and yields 0 once the bytes run out, so a short input still
// gives every later choice a defined value. The driver also moves p and n itself when it skips the
// text; the two must change together.
struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t U8() {
        if (n == 0) {
            return 0;
        }
        --n;
        return *p++;
    }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= uint32_t(U8()) << (8 * i);
        }
        return v;
    }
    // One of the world's GUIDs (or an absent one) by a byte.
    uint64_t Guid() {
        uint8_t b = U8();
        // The values 0 to 239 fall evenly on the four objects, 60 each, and 240 to 255 give a GUID
        // that World never creates. Byte 5 gives index 1, the creature; byte 250 gives the absent
        // one. An exhausted input reads 0 and so names the player.
        return b < 4 * 60 ? kGuids[b % 4] : 0xF1300000000000FFull;
    }
};

ClientConnection* s_connection = nullptr;
// The party flags and the text are file statics because the callbacks given to the game UI receive
// only a GUID or a key. Each input overwrites them before a handler or producer runs, so nothing
// carries over from the previous one.
bool s_party[4];
std::string s_text;
bool s_textMissing = false;

bool IsPartyMember(uint64_t guid) {
    for (int i = 0; i < 4; ++i) {
        if (guid == kGuids[i]) {
            return s_party[i];
        }
    }
    return false;
}

// One byte a world object: bit 0 puts it in the party; for the creature,
// bit 1 makes the player its owner, bit 2 its charmer, bit 3 sets the flag
// of a player-controlled unit.
void Relate(Input& in) {
    // All four bytes are consumed before the early return below, so the input's layout does not
    // depend on the creature being found. A second byte of 0x0B puts the creature in the party,
    // makes the player its creator, clears the charmer and sets the flag.
    uint8_t bits[4];
    for (int i = 0; i < 4; ++i) {
        bits[i] = in.U8();
        s_party[i] = bits[i] & 1;
    }
    CGObject_C* object = ClntObjMgrObjectPtr(kGuids[1], __FILE__, __LINE__);
    if (object == nullptr || !object->IsA(TYPE_UNIT)) {
        return;
    }
    CGUnit_C* creature = static_cast<CGUnit_C*>(object);
    const uint64_t player = kGuids[0];
    const struct {
        uint32_t field;
        bool set;
    } owners[] = {{UNIT_FIELD_CREATEDBY, (bits[1] & 2) != 0}, {UNIT_FIELD_CHARMEDBY, (bits[1] & 4) != 0}};
    for (const auto& o : owners) {
        // A GUID fills two consecutive words, low half first: 0x11 is stored as 0x11 and 0. Both
        // words are cleared when the bit is off.
        creature->m_unit[o.field] = o.set ? uint32_t(player) : 0;
        creature->m_unit[o.field + 1] = o.set ? uint32_t(player >> 32) : 0;
    }
    creature->m_unit[UNIT_FIELD_FLAGS] = (bits[1] & 8) ? 0x8u : 0u;
}

// The key is ignored. The pointer leads into s_text and holds only until the next input reassigns
// it.
const char* Text(const char*) { return s_textMissing ? nullptr : s_text.c_str(); }

SpellRec Spell(int32_t id, uint32_t attributes, uint32_t targets, int32_t implicit, int32_t effect) {
    SpellRec s{};
    s.m_ID = id;
    s.m_Attributes = attributes;
    s.m_Targets = targets;
    s.m_ImplicitTargetA[0] = implicit;
    s.m_Effect[0] = effect;
    s.m_Name.m_text[CURRENT_LANGUAGE & 7u] = "Fuzz Spark";
    return s;
}

void SetUpOnce() {
    static bool once = [] {
        ClientServices_Initialize(nullptr);
        s_connection = ClientServices_GetCurrent();
        // Before the world's own end: the connection and the variables go first.
        std::atexit([] {
            ClientServices_SetCurrent(s_connection);
            ClientServices_Destroy();
            CVar::Destroy();
        });
        // Only spells 1 to 4 exist. The producers below pick 0 to 5, so they also meet IDs with no
        // row.
        DBCReloadTable(g_spellDB, {Spell(1, 0, 0, 6, 0), Spell(2, 0x10, 0x100, 0, 6), Spell(3, 0x20, 0, 1, 0),
                                   Spell(4, 0x100, 0, 0, 36)});
        ResistancesRec school{};
        school.m_ID = 2;
        school.m_Name.m_text[CURRENT_LANGUAGE & 7u] = "Fire";
        DBCReloadTable(g_resistancesDB, {school});
        FactionRec faction{};
        faction.m_ID = 5;
        faction.m_Name.m_text[CURRENT_LANGUAGE & 7u] = "Fuzzers";
        DBCReloadTable(g_factionDB, {faction});
        SpellItemEnchantmentRec enchantment{};
        enchantment.m_ID = 7;
        enchantment.m_Name.m_text[CURRENT_LANGUAGE & 7u] = "Edge";
        DBCReloadTable(g_spellItemEnchantmentDB, {enchantment});
        GAMEUIIMPORTS imports;
        imports.getText = Text;
        imports.isPartyMember = IsPartyMember;
        GameUISetImports(&imports);
        return true;
    }();
    (void)once;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzobjects::World world;
    // Has to come after World's constructor: exit handlers run in reverse order of registration,
    // so the connection and variables go before the shared manager and console commands that
    // World's handler ends. It also fills s_connection, which the next line uses.
    SetUpOnce();
    ClntObjMgrSetNet(s_connection);
    CGUnit_C::m_activeMover = 0x11;
    UnitCombatLogInitialize();
    CVar::Lookup("CombatLogPeriodicSpells")->Set("1", true, false, false);
    Input in{data, size};
    uint8_t selector = in.U8();
    Relate(in);
    uint8_t textLength = in.U8();
    s_textMissing = textLength == 0xFF;
    s_text.assign(reinterpret_cast<const char*>(in.p), textLength < in.n && !s_textMissing ? textLength : 0);
    s_text = s_text.c_str();  // up to its first zero
    if (!s_textMissing) {
        // With 0xFF nothing is skipped, and the bytes after the length all go to the message or
        // producer. Otherwise the text is stepped over: length 3 with ten bytes left leaves seven.
        size_t used = textLength < in.n ? textLength : in.n;
        in.p += used;
        in.n -= used;
    }
    // Indexed directly by the case number, so the order must agree with cases 0 to 6 below.
    static const MESSAGE_HANDLER kHandlers[7] = {XPGainLogHandler,    ResistLogHandler,       EnchantmentLogHandler,
                                                 PartyKillLogHandler, PeriodicAuraLogHandler, ProcResistHandler,
                                                 DispelFailedHandler};
    // Selector 26 gives 2, the enchantment handler. Remainders 10 and 11 both reach the default
    // branch.
    switch (selector % 12) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6: {
            // The body is whatever is left, so a handler may find it ending in the middle of any
            // field.
            CDataStore msg(in.p, uint32_t(in.n));
            kHandlers[selector % 12](nullptr, 0, 1000, &msg);
            break;
        }
        case 7: {
            COMBATLOGROUND round;
            round.hitInfo = in.U32();
            round.attacker = in.Guid();
            round.victim = in.Guid();
            round.totalDamage = int32_t(in.U32());
            for (COMBATLOGROUND::PART& part : round.parts) {
                part.school = int32_t(in.U32());
                part.value = int32_t(in.U32());
            }
            round.newVictimState = in.U8();
            round.state2 = in.U8() & 1;
            round.state3 = in.U8() & 1;
            round.blocked = int32_t(in.U32());
            UnitCombatLog(round);
            break;
        }
        case 8:
            UnitCombatLog(in.Guid(), in.U8() % 8, int32_t(in.U32()));
            UnitCombatLogFactionChanged(int32_t(in.U8() % 8), int32_t(in.U32()));
            break;
        case 9: {
            // These reads take seven bytes (1, 1, 1 and 4), so the eighth picks the producer,
            // whichever one it turns out to be.
            uint64_t a = in.Guid(), b = in.Guid();
            int32_t spell = int32_t(in.U8() % 6);
            int32_t v = int32_t(in.U32());
            switch (in.U8() % 12) {
                case 0: UnitCombatLogSpellCastSimple(a, spell); break;
                case 1: UnitCombatLogSpellCastSimple(a, b, spell); break;
                case 2: UnitCombatLogHeal(a, b, spell, v); break;
                // The power type runs from -1 to 5, so it includes a value below zero.
                case 3: UnitCombatLogGenericPowerGain(a, v, int32_t(in.U8() % 7) - 1); break;
                case 4: UnitCombatLogInterrupt(a, b, spell); break;
                case 5: UnitCombatLogCastGo(a, in.U8() & 1 ? b : 0, spell); break;
                case 6: UnitCombatLogSpellMissed(in.U8() % 12, spell, a, b); break;
                case 7: UnitCombatLogDamageShield(a, b, v, int32_t(in.U8() % 4)); break;
                case 8:
                    UnitCombatLogSpellDamage(b, a, spell, v, int32_t(in.U8() % 4), int32_t(in.U32()), int32_t(in.U32()),
                                             in.U8());
                    break;
                case 9: UnitCombatLogDispelled(a, spell); break;
                case 10: UnitCombatLogSpellImmune(a, b, spell, in.U8() & 1); break;
                default: UnitCombatLogCastStart(spell, a); break;
            }
            break;
        }
        default: {
            // Enchantment lines waiting for items, then the cache's answers.
            for (int i = 0; i < 4 && in.n > 0; ++i) {
                // Each body is 25 bytes: two GUIDs of 8, low byte first, the item (100 to 102),
                // enchantment 7, which matches the row loaded in SetUpOnce, and one free byte.
                std::vector<uint8_t> body;
                uint64_t owner = in.Guid(), caster = in.U8() & 1 ? in.Guid() : 0;
                for (int k = 0; k < 8; ++k) {
                    body.push_back(uint8_t(owner >> (8 * k)));
                }
                for (int k = 0; k < 8; ++k) {
                    body.push_back(uint8_t(caster >> (8 * k)));
                }
                fuzzobjects::PutU32(body, 100 + in.U8() % 3);
                fuzzobjects::PutU32(body, 7);
                body.push_back(in.U8());
                CDataStore msg(body.data(), uint32_t(body.size()));
                EnchantmentLogHandler(nullptr, 469, 1000, &msg);
            }
            for (int32_t item = 100; item < 103; ++item) {
                // An item whose bit is clear gets no answer, so its lines are still waiting at
                // shutdown. An exhausted input reads 0 and answers none.
                if (in.U8() & 1) {
                    ItemStats_C record{};
                    record.m_name[0] = DBCacheDupString("Fuzz Blade");
                    g_itemDBCache.AddItem(std::move(record), item);
                }
            }
            break;
        }
    }
    // The log and cache outlive an input, so they are emptied here; an item left cached would
    // already be known to the next input's enchantment lines. World is destroyed only on return,
    // so the manager still exists during this shutdown.
    UnitCombatLogShutdown();
    g_itemDBCache.Clear();
    CGUnit_C::m_activeMover = 0;
    return 0;
}
