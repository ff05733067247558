// Fuzzes the two spell modifier messages: each input is a run of messages
// (a byte choosing flat or percentage, then the bit, the kind and the
// 32-bit value, however short the rest is), after which every kind is
// applied to a spell of each bit and of all bits at once. A bit or kind
// outside the tables must change nothing.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/ObjectHeap.h"
#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "net/CDataStore.h"
#include "spells/Spells.h"
#include "tools/dbc/DBCImage.h"

namespace {

void LoadTables() {
    std::vector<SpellRec> spells;
    for (int32_t id = 1; id <= 33; ++id) {
        SpellRec s{};
        s.m_ID = id;
        s.m_ModifierMask = id == 33 ? 0xFFFFFFFFu : 1u << (id - 1);
        spells.push_back(s);
    }
    std::string error;
    DBCReloadTable(g_spellDB, spells, &error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool loaded = [] {
        ObjectAllocInitialize();
        LoadTables();
        return true;
    }();
    (void)loaded;
    size_t at = 0;
    while (at < size) {
        const uint32_t id = (data[at] & 1) ? SMSG_SET_PCT_SPELL_MODIFIER : SMSG_SET_FLAT_SPELL_MODIFIER;
        ++at;
        const size_t length = size - at < 6 ? size - at : 6;
        CDataStore msg(data + at, uint32_t(length));
        Spell_C_HandleMessage(id, 0, &msg);
        at += length;
    }
    for (int32_t spell = 1; spell <= 33; ++spell) {
        const SpellRec* rec = g_spellDB.GetRecord(spell);
        for (uint32_t kind = 0; kind < 20; ++kind) {
            int32_t value = 12345;
            float range = 30.0f;
            Spell_C_ModifySpellValue(rec, value, kind);
            Spell_C_ModifySpellValue(rec, range, kind);
        }
    }
    Spell_C_ClearSpellModifiers();
    return 0;
}
