// Fuzzes the guild roster message as the dispatch hands it to its handler,
// then has a script read, sort and edit whatever it made. The input is the
// message body after its id.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archive/Archive.h"
#include "base/Quarn.h"
#include "dbcache/DBCache.h"
#include "fuzz/FuzzFolder.h"
#include "fuzz/net/FuzzClient.h"
#include "gameui/chat/Chat.h"
#include "ui/FrameScript.h"

namespace {

constexpr uint16_t kRoster = 0x8A;

// The first loop reads one index below and one above the members counted. The count is fetched
// again for the second loop, because showing offline members and sorting come in between.
const char* const kReader =
    "local n = GetNumGuildMembers() "
    "for i = 0, n + 1 do GetGuildRosterInfo(i) GetGuildRosterLastOnline(i) end "
    "SetGuildRosterShowOffline(1) SortGuildRoster('online') SortGuildRoster('online') SortGuildRoster('zone') "
    "for i = 1, GetNumGuildMembers() do GetGuildRosterInfo(i) GuildRosterSetPublicNote(i, 'x') end "
    "for r = 0, 13 do GuildControlGetRankName(r) GuildControlSetRank(r) GuildControlGetRankFlags() "
    "GuildControlSetRankFlag(r, 1) GuildControlSaveRank('Rank') end "
    "CanGuildPromote() CanEditOfficerNote() SetGuildRosterShowOffline(0)";

// Runs once per process. The guild record cached here is kept from input to input and cleared only
// at exit, unlike the roster state, which each input starts and ends.
void Start() {
    QFile::SetBasePath(FuzzFolder().c_str());
    QFile::RebuildHash();
    FrameScript_Initialize();
    FrameScript_CreateEvents(ChatEventNames(), CHATEVENT_COUNT);
    CHATHOOKS hooks;
    hooks.activePlayer = [] { return uint64_t(0x11); };
    // The guild id has to stay equal to the key of the record cached below, 7, for the player's
    // guild to lead to that record.
    hooks.guildOf = [](int32_t* guild, uint32_t* rank) {
        *guild = 7;
        *rank = 1;
        return true;
    };
    ChatSetHooks(&hooks);
    GuildStats_C record{};
    record.m_guildId = 7;
    record.SetRankName(0, "Warden");
    record.SetRankName(9, "Last");
    g_guildInfoCache.AddItem(record, 7);
    GuildInfoRegisterScriptFunctions();
    // The event table is emptied while the script host still exists, and the folder goes last,
    // since rmdir removes only an empty directory.
    std::atexit([] {
        CGGuildInfo::ShutdownGame();
        FrameScript_CreateEvents(nullptr, 0);
        FrameScript_Destroy();
        g_guildInfoCache.Clear();
        QFile::Destroy();
        rmdir(FuzzFolder().c_str());
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The connection is made before Start, and both come before the size check, so even an
    // oversized first input sets them up.
    static ClientConnection* client = [] {
        ClientConnection* made = FuzzClientConnection();
        Start();
        return made;
    }();
    if (size > (1u << 16)) {
        return 0;
    }
    CGGuildInfo::InitializeGame();
    // The id goes in front of the body, low byte first, as 8A 00; an empty input still dispatches
    // these two bytes.
    std::vector<uint8_t> message = {uint8_t(kRoster), uint8_t(kRoster >> 8)};
    message.insert(message.end(), data, data + size);
    client->DispatchForTests(message.data(), uint32_t(message.size()));
    FrameScript_Execute(kReader, "fuzz");
    CGGuildInfo::ShutdownGame();
    return 0;
}
