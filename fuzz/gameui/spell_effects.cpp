// Fuzzes the effect, aura, enchantment and target descriptions: the input
// fills the numeric columns of a spell row and an enchantment row (effect
// and aura kinds, misc values, triggered spells, periods, targets, radii,
// schools, flags, points) and each of the three effects is described at
// every detail level, with the interface texts asking for more and other
// values than they are given. Creature and game-object names go to the
// caches over the fuzz run's empty connection.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "archive/Archive.h"
#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "db/DBSpellVisual.h"
#include "dbcache/DBCache.h"
#include "fuzz/FuzzFolder.h"
#include "fuzz/net/FuzzClient.h"
#include "gameui/chat/Chat.h"
#include "gameui/tooltips/Tooltip.h"
#include "spells/Spells.h"
#include "tools/dbc/DBCImage.h"
#include "ui/FrameScript.h"

namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    int32_t Small() { return int32_t(Byte()) - 8; }
    int32_t Word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= uint32_t(Byte()) << (8 * i);
        }
        return int32_t(v);
    }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

DBLocString Loc(const char* text) {
    DBLocString s{};
    for (const char*& slot : s.m_text) {
        slot = text;
    }
    return s;
}

void Start() {
    QFile::SetBasePath(FuzzFolder().c_str());
    QFile::RebuildHash();
    FrameScript_Initialize();
    FrameScript_Execute(
        "function GetText(key, gender, ordinal) return '%s %d %s %f %n %s' end "
        "SPELL_EFFECT_HEAL = '%n%n' SPELL_AURA_PROC_TRIGGER_SPELL = '%s %s %s' PROC_EVENT512_DESC = '%s %n %s %%' "
        "SPELL_TARGET_TEMPLATE = '%s %d' SPELL_TARGET_MULTIPLE_TEMPLATE = '%d %s %s' SPELL_TARGET_TYPE3_DESC = '%n' "
        "SPELL_SCHOOL2_NAME = '%s'",
        "fuzz");
    SpellRec bolt{};
    bolt.m_ID = 2;
    bolt.m_Name = Loc("Bolt %s");
    DBCReloadTable(g_spellDB, {bolt});
    SpellRadiusRec radius{};
    radius.m_ID = 1;
    radius.m_Radius = -1e20f;
    DBCReloadTable(g_spellRadiusDB, {radius});
    // A row for every aura type, so that the client's start-up step builds
    // the aura-name table the descriptions read.
    std::vector<SpellAuraNamesRec> auras;
    for (int32_t type = 0; type < NUM_SPELL_AURA_TYPES; ++type) {
        SpellAuraNamesRec a{};
        a.m_EnumID = type;
        a.m_SpecialMiscValue = type == 13 ? 3 : 0;
        a.m_TextKey = "SPELL_AURA_%s";
        a.m_Name = Loc("%n");
        auras.push_back(a);
    }
    DBCReloadTable(g_spellAuraNamesDB, auras);
    SpellVisualsInitialize();
    std::atexit([] {
        SpellVisualsShutdown();
        FrameScript_Destroy();
        g_spellDB.Free();
        g_spellRadiusDB.Free();
        g_spellAuraNamesDB.Free();
        g_creatureDBCache.Clear();
        g_gameObjectDBCache.Clear();
        g_itemDBCache.Clear();
        QFile::Destroy();
        rmdir(FuzzFolder().c_str());
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (FuzzClientConnection(), Start(), true);
    (void)started;
    Reader in(data, size);
    SpellRec spell{};
    spell.m_ID = 7;
    spell.m_Name = spell.m_NameSubtext = spell.m_Description = spell.m_AuraDescription = Loc("%s");
    spell.m_School = in.Small();
    spell.m_Attributes = uint32_t(in.Word());
    spell.m_AuraInterruptFlags = in.Byte();
    spell.m_ProcFlags = uint32_t(in.Word());
    spell.m_PowerType = in.Small();
    spell.m_Targets = uint32_t(in.Word());
    spell.m_TargetCreatureType = uint32_t(in.Word());
    spell.m_RangeIndex = in.Small();
    for (uint32_t e = 0; e < 3; ++e) {
        spell.m_Effect[e] = in.Byte();
        spell.m_EffectAura[e] = int32_t(in.Byte()) - 2;
        spell.m_EffectMiscValue[e] = in.Word();
        spell.m_EffectTriggerSpell[e] = in.Small();
        spell.m_EffectAuraPeriod[e] = in.Word();
        spell.m_EffectItemType[e] = in.Small();
        spell.m_ImplicitTargetA[e] = in.Byte();
        spell.m_ImplicitTargetB[e] = in.Byte();
        spell.m_EffectRadiusIndex[e] = in.Small();
        spell.m_EffectChainTargets[e] = in.Small();
        spell.m_EffectBasePoints[e] = in.Word();
        spell.m_EffectBaseDice[e] = in.Small();
        spell.m_EffectDieSides[e] = in.Word();
    }
    SpellItemEnchantmentRec ench{};
    for (uint32_t i = 0; i < 3; ++i) {
        ench.m_Effect[i] = in.Small();
        ench.m_EffectPointsMin[i] = in.Word();
        ench.m_EffectPointsMax[i] = in.Word();
        ench.m_EffectArg[i] = in.Small();
    }
    char out[128];
    char tiny[5];
    for (uint32_t e = 0; e < 4; ++e) {
        for (int32_t detail = -1; detail <= 3; ++detail) {
            CGTooltip::GetSpellEffectString(out, sizeof out, &spell, e, 60, 0, TOOLTIP_DETAIL(detail));
            CGTooltip::GetAuraEffectString(tiny, sizeof tiny, &spell, e, 0, 1, TOOLTIP_DETAIL(detail));
            CGTooltip::GetItemEnchantString(out, sizeof out, &ench, e, TOOLTIP_DETAIL(detail));
        }
        CGTooltip::GetSpellTargetString(out, sizeof out, &spell, e);
        CGTooltip::GetSpellTargetString(tiny, sizeof tiny, &spell, e);
    }
    GetSpellAuraEffectToken(spell.m_EffectAura[0]);
    return 0;
}
