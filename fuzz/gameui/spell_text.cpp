// Fuzzes the text parsers: the input is a spell's description and aura
// description (split at the first zero byte) expanded by the spell text
// parser with its values from our own table rows, and the same bytes as a
// quest text, a chat line the player sends and drunken speech. The
// interface texts ask for more values than they are given.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "archive/Archive.h"
#include "base/Quarn.h"
#include "fuzz/FuzzFolder.h"
#include "db/ClientDB.h"
#include "gameui/chat/Chat.h"
#include "tools/dbc/DBCImage.h"
#include "ui/FrameScript.h"

namespace {

std::string s_description, s_aura;

SpellRec Row(int32_t id) {
    SpellRec s{};
    s.m_ID = id;
    s.m_RangeIndex = 3;
    s.m_DurationIndex = 1;
    s.m_EffectRadiusIndex[0] = 1;
    s.m_EffectBasePoints[0] = 9;
    s.m_EffectDieSides[0] = 11;
    s.m_EffectBasePoints[1] = -2147483647;
    s.m_EffectAuraPeriod[1] = 1;
    s.m_EffectAuraPeriod[2] = -3000;
    s.m_EffectTextValueE[0] = 1e30f;
    s.m_TextValueH = 2147483647;
    s.m_ProcFlags = id == 2 ? 0x8 : 0;
    return s;
}

void Start() {
    // The file layer over an empty folder of the run's own.
    QFile::SetBasePath(FuzzFolder().c_str());
    QFile::RebuildHash();
    FrameScript_Initialize();
    FrameScript_Execute(
        "SPELL_POINTS_SPREAD_TEMPLATE = '%s to %d %n' SPELL_DURATION_SEC = '%.2f %s sec' "
        "SPELL_DURATION_MIN = '%d min' SPELL_DURATION_UNTIL_CANCELLED = 'until cancelled %s' HOME_INN = 'the inn' "
        "TARGET_TOKEN_NOT_FOUND = '%s'",
        "fuzz");
    std::vector<SpellRec> spells = {Row(1), Row(2), Row(40000)};
    DBCReloadTable(g_spellDB, spells);
    SpellRadiusRec radius{};
    radius.m_ID = 1;
    radius.m_Radius = 3e9f;
    DBCReloadTable(g_spellRadiusDB, {radius});
    SpellRangeRec range{};
    range.m_ID = 3;
    range.m_RangeMax = -5.5f;
    DBCReloadTable(g_spellRangeDB, {range});
    SpellDurationRec duration{};
    duration.m_ID = 1;
    duration.m_Duration = 2147483647;
    duration.m_MaxDuration = 2147483647;
    DBCReloadTable(g_spellDurationDB, {duration});
    std::atexit([] {
        FrameScript_Destroy();
        g_spellDB.Free();
        g_spellRadiusDB.Free();
        g_spellRangeDB.Free();
        g_spellDurationDB.Free();
        QFile::Destroy();
        rmdir(FuzzFolder().c_str());
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (Start(), true);
    (void)started;
    if (size > 8192) {
        return 0;
    }
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    s_description = input.substr(0, split);
    s_aura = split != std::string::npos ? input.substr(split + 1) : "";
    SpellRec spell = Row(1);
    for (const char*& text : spell.m_Description.m_text) {
        text = s_description.c_str();
    }
    for (const char*& text : spell.m_AuraDescription.m_text) {
        text = s_aura.c_str();
    }
    static char out[1024];
    static char small[7];
    SpellParserParseText(&spell, out, sizeof out, false, 0, false, 1, false);
    SpellParserParseText(&spell, out, sizeof out, true, 60, true, 255, true);
    SpellParserParseText(&spell, small, sizeof small, false, 0, false, -3, false);
    const char* text = s_description.c_str();
    QuestParserParseText(text, out, sizeof out, 0);
    ChatParserParseText(text, small, sizeof small);
    InebriatedParseText(text, out, sizeof out, 1.0f);
    InebriatedParseText(text, small, sizeof small, 0.5f);
    return 0;
}
