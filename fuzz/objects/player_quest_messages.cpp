// Fuzzes the quest giver, quest update, trainer, taxi and other request
// answers of the player module: the input is a run of messages, each a row
// (one byte), a little-endian length (two bytes) and that many body bytes,
// handed to the row's handler with the active player, a creature, a game
// object and an item about. Quest, item and creature records are cached and
// the player's quest log names them, so the credit lines run; the party
// holds the creature, so its statistics are kept. Rows past the messages
// talk to the creature with NPC flags taken from the body.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dbcache/DBCache.h"
#include "dbcache/DBCacheRecord.h"
#include "objects/Objects.h"
#include "FuzzWorld.h"

namespace {

constexpr uint64_t kHero = 0x11;
constexpr uint64_t kCreature = 0xF130000000000022ull;

struct ROW {
    uint32_t id;
    MESSAGE_HANDLER handler;
};
const ROW kRows[] = {
    {385, OnQuestGiverEvent},  {387, OnQuestGiverEvent},      {390, OnQuestGiverEvent},  {393, OnQuestGiverEvent},
    {395, OnQuestGiverEvent},  {397, OnQuestGiverEvent},      {399, OnQuestGiverEvent},  {400, OnQuestGiverEvent},
    {403, OnQuestGiverEvent},  {404, OnQuestUpdate},          {405, OnQuestUpdate},      {406, OnQuestUpdate},
    {407, OnQuestUpdate},      {408, OnQuestUpdate},          {410, OnQuestConfirm},     {431, OnTrainerEvent},
    {434, OnTrainerEvent},     {423, OnPlayerEvent},          {429, OnPlayerEvent},      {544, OnPlayerEvent},
    {482, OnPlayerEvent},      {126, HandlePartyMemberStats}, {174, OnReadItemResult},   {175, OnReadItemResult},
    {257, OnPlayEmote},        {275, OnInspectNotify},        {293, OnProficiency},      {345, OnResurrectRequest},
    {471, OnMirrorTimerEvent}, {472, OnMirrorTimerEvent},     {473, OnMirrorTimerEvent},
};
constexpr uint32_t kRowCount = sizeof kRows / sizeof kRows[0];

const char* Text(const char* key) {
    if (std::strcmp(key, "GOLD") == 0) {
        return "%s %d %n";
    }
    if (std::strcmp(key, "BREATH_LABEL") == 0) {
        return "%s%s%s";
    }
    return nullptr;
}

void InstallInterface() {
    GAMEUIIMPORTS imports;
    imports.getText = Text;
    imports.getPartyMember = [](uint32_t i) { return i == 1 ? kCreature : i == 0 ? kHero : uint64_t(0); };
    imports.isPartyMember = [](uint64_t guid) { return guid == kCreature; };
    imports.pluralIndex = [](int32_t count) { return uint32_t(count) % 7; };
    imports.gossipNpc = [] { return kCreature; };
    imports.getGenderText = [](const char*, int gender) -> const char* { return gender == 0 ? "%s %d" : nullptr; };
    GameUISetImports(&imports);
}

void CacheRecords() {
    for (int32_t id = 1; id <= 4; ++id) {
        QuestCache q = {};
        q.m_questId = id;
        QStrCopy(q.m_title, "%s%n title", sizeof q.m_title);
        QStrCopy(q.m_eventText, id % 2 ? "done %d" : "", sizeof q.m_eventText);
        q.m_objectiveTargets[0] = int32_t(0x80000001u);
        q.m_requiredItems[id % 4] = 2;
        q.m_requiredItemCounts[id % 4] = id * 3;
        q.m_skipGiverRefresh = id % 2;
        g_questDBCache.AddItem(q, id);
    }
    ItemStats_C item;
    item.m_name[0] = DBCacheDupString("Reed %s");
    g_itemDBCache.AddItem(std::move(item), 2);
    CreatureStats_C creature;
    creature.m_name[0] = DBCacheDupString("Boar %d");
    creature.m_name[2] = DBCacheDupString("");
    g_creatureDBCache.AddItem(std::move(creature), 1);
    GameObjectStats_C object;
    object.m_name[1] = DBCacheDupString("Crates");
    g_gameObjectDBCache.AddItem(std::move(object), 1);
    NameCache name = {};
    QStrCopy(name.m_name, "Orlen", sizeof name.m_name);
    g_nameDBCache.AddItem(name, kCreature);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzobjects::World world;
    static bool once = [] {
        InstallInterface();
        CVar::Register("MasterSoundEffects", "", 0, "1", nullptr, 0, false, nullptr);
        CVar::Register("EnableGroupSpeech", "", 0, "1", nullptr, 0, false, nullptr);
        std::atexit([] { CVar::Destroy(); });
        return true;
    }();
    (void)once;
    CGPlayer_C::Initialize();
    CacheRecords();
    CGPlayer_C* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    CGUnit_C* creature = static_cast<CGUnit_C*>(OBJECT_PTR(kCreature));
    if (hero != nullptr) {
        for (uint32_t i = 0; i < 20; i += 3) {
            hero->m_playerData[PLAYER_QUEST_LOG_1_1 + 3 * i] = i / 3 + 1;
        }
        hero->m_playerData[PLAYER_BYTES_2] = size > 0 && (data[0] & 2) ? 0x10 : 0;
    }
    size_t at = 0;
    while (at + 3 <= size) {
        const uint32_t pick = data[at];
        uint32_t length = uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at) {
            length = uint32_t(size - at);
        }
        if (pick % (kRowCount + 2) < kRowCount) {
            const ROW& row = kRows[pick % (kRowCount + 2)];
            CDataStore msg(data + at, length);
            row.handler(nullptr, row.id, 1000, &msg);
        } else if (hero != nullptr && creature != nullptr && length >= 4) {
            uint32_t flags = 0;
            std::memcpy(&flags, data + at, 4);
            creature->m_unit[UNIT_NPC_FLAGS] = flags;
            creature->m_questGiverStatus = int32_t(flags >> 28);
            hero->HandleInteraction(creature, (flags & 0x8000) != 0);
            CGPlayer_C::GetQuestReward(kCreature, 1, int32_t(flags >> 24) - 3);
        }
        at += length;
    }
    CGPlayer_C::Shutdown();
    CGUnit_C::ResetTracker();
    g_nameDBCache.Clear();
    g_questDBCache.Clear();
    g_itemDBCache.Clear();
    g_creatureDBCache.Clear();
    g_gameObjectDBCache.Clear();
    return 0;
}
