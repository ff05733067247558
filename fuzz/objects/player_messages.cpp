// Fuzzes the player module's answers: the input is a run of messages, each
// a table row (one byte), a length (one byte) and that many body bytes,
// handed to the row's handler (or the catch-all, for ids it does not
// serve) with the active player, a creature, a game object and an item
// about; the interface answers with a party, names and script templates
// that ask for more values than they are given.

#include <cstdint>
#include <cstring>
#include <vector>

#include "dbcache/DBCache.h"
#include "objects/Objects.h"
#include "FuzzWorld.h"

namespace {

uint64_t s_party[5] = {0x11, 0x12, 0, 0x14, 0};
uint32_t s_partyCount = 3;

const char* Text(const char* key) {
    if (std::strcmp(key, "RANDOM_ROLL_RESULT") == 0) {
        return "%s rolled %d (%d-%d) %s %d";
    }
    if (std::strcmp(key, "LOOT_MONEY_SPLIT") == 0) {
        return "%s %s %d";
    }
    if (std::strcmp(key, "GUILD_INFO_TEMPLATE") == 0) {
        return "%d %d %d %d %d %d %s %n";
    }
    if (std::strcmp(key, "GUILD_NAME_TEMPLATE") == 0) {
        return "%s %s";
    }
    return nullptr;
}

void InstallInterface() {
    GAMEUIIMPORTS imports;
    imports.getText = Text;
    imports.getPartyMember = [](uint32_t i) { return i < 5 ? s_party[i] : uint64_t(0); };
    imports.numPartyMembers = [] { return s_partyCount; };
    imports.removeAllPartyMembers = [] { s_partyCount = 0; };
    imports.addPartyMember = [](uint64_t, int) { ++s_partyCount; };
    imports.setMerchant = [](uint64_t, const VendorItem* items, uint32_t count) {
        volatile uint32_t sum = 0;
        for (uint32_t i = 0; i < count; ++i) {
            sum = sum + items[i].slot;
        }
    };
    imports.setSignatures = [](uint32_t count, const uint64_t* signers, const int32_t* values) {
        volatile uint64_t sum = 0;
        for (uint32_t i = 0; i < count; ++i) {
            sum = sum + signers[i] + uint64_t(values[i]);
        }
    };
    GameUISetImports(&imports);
}

void CacheName(uint64_t guid, const char* name) {
    NameCache record = {};
    std::strncpy(record.m_name, name, sizeof record.m_name - 1);
    record.m_guid = guid;
    g_nameDBCache.AddItem(record, guid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzobjects::World world;
    static bool once = [] {
        InstallInterface();
        return true;
    }();
    (void)once;
    s_partyCount = 3;
    CacheName(0x11, "Tamsin");
    CacheName(0x12, "Orlen");
    g_guildInfoCache.AddItem(GuildStats_C{}, 0);
    CGPlayer_C::Initialize();
    uint32_t rows = 0;
    const OBJMESSAGEROW* table = PlayerMessageTable(&rows);
    if (CGObject_C* hero = OBJECT_PTR(0x11)) {
        auto* player = static_cast<CGPlayer_C*>(hero);
        player->m_lootSource = size > 0 && (data[0] & 1) ? 0xF130000000000022ull : 0;
    }
    size_t at = 0;
    while (at + 2 <= size) {
        const OBJMESSAGEROW& row = table[data[at] % rows];
        uint32_t length = data[at + 1];
        at += 2;
        if (length > size - at) {
            length = uint32_t(size - at);
        }
        CDataStore msg(data + at, length);
        MESSAGE_HANDLER handler = row.handler != nullptr ? row.handler : OnPlayerEvent;
        handler(nullptr, row.id, 1000, &msg);
        at += length;
    }
    CGPlayer_C::Shutdown();
    g_nameDBCache.Clear();
    g_guildInfoCache.Clear();
    g_petitionCache.Clear();
    g_itemDBCache.Clear();
    return 0;
}
