#pragma once
// The harness of the panel targets. Each input is one game: the game
// interface starts as the client's game start starts it
// (CGGameUI::InitializeGame: the interface core's handlers, every module's
// game start, the script functions of LoadScriptFunctions under the game's
// event names, the client's own import tables) over a small interface of
// the harness's own, written once into the target's folder (the two frames
// the interface core looks for, and the target's texts as its global
// strings); a world of the input's own is entered and left as the client's
// interface enters and leaves it (CGGameUI::EnterWorld and LeaveWorld); the
// game starts once for every input and ends at exit, as the client's ends. Between entry and leaving runs a run
// of steps, each a row (one byte), a little-endian length (two bytes) and
// that many body bytes: a message row goes to its handler, the other rows
// run the target's reads with two numbers from the body.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../FuzzFolder.h"
#include "../ScriptCalls.h"
#include "archive/Archive.h"
#include "dbcache/DBCache.h"
#include "dbcache/DBCacheRecord.h"
#include "events/Events.h"
#include "gameui/GameUI.h"
#include "gameui/feedback/Feedback.h"
#include "gameui/models/Models.h"
#include "gameui/panels/PanelOrder.h"
#include "gameui/panels/character/Character.h"
#include "gameui/panels/commerce/Commerce.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/groups/Groups.h"
#include "gameui/panels/quests/Quests.h"
#include "gameui/panels/skills/Skills.h"
#include "gameui/requests/Requests.h"
#include "net/ClientServices.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

namespace fuzzpanels {

struct ROW {
    uint32_t id;
    int (*handler)(void*, uint32_t, uint32_t, CDataStore*);
};

inline void WriteInterfaceFile(const char* name, const std::string& text) {
    const std::string path = FuzzFolder() + "Interface/FrameXML/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The target's start, once: the interface's files and the script host.
inline void StartHost(const char* texts) {
    static bool once = [texts] {
        WriteInterfaceFile("FrameXML.toc", "## Interface: 26\nHarness.xml\n");
        WriteInterfaceFile("Harness.xml",
                           "<Ui>\n"
                           "  <Frame name=\"UIParent\">\n"
                           "    <Size><AbsDimension x=\"1024\" y=\"768\"/></Size>\n"
                           "    <Anchors><Anchor point=\"TOPLEFT\"/></Anchors>\n"
                           "  </Frame>\n"
                           "  <GameTooltip name=\"GameTooltip\" parent=\"UIParent\"/>\n"
                           "</Ui>\n");
        WriteInterfaceFile("GlobalStrings.lua", texts);
        // The interface load's log goes to the target's folder too.
        OsSetExePath(FuzzFolder().c_str());
        fuzzscript::StartHost();
        QFile::RebuildHash();
        CGGameUI::RegisterFrameFactories();
        std::atexit([] {
            fuzzscript::StopHost();
            OsSetExePath(nullptr);
        });
        return true;
    }();
    (void)once;
}

// One input's game: the game interface the client's game start starts
// (once, see StartGameOnce), then the money table and the player classes,
// over a world of its own; its end leaves the world in the client's order
// and forgets what the caches were given.
class Game {
public:
    explicit Game(const char* texts) {
        StartHost(texts);
        ClientServices_SetCurrent(fuzzscript::HostConnection());
        StartGameOnce();
        LootInitialize();
        // Script errors are the input's; they stay quiet.
        FrameScript_Execute("function _ERRORMESSAGE(m) end", "fuzz");
        m_world = fuzzscript::NewWorld();
        ClntObjMgrSetNet(fuzzscript::HostConnection());
        CGPlayer_C::Initialize();
    }
    // The interface enters the world of the game.
    static void EnterWorld() { CGGameUI::EnterWorld(); }
    ~Game() {
        CGGameUI::LeaveWorld();
        LootDestroy();
        CGPlayer_C::Shutdown();
        CGUnit_C::ResetTracker();
        delete m_world;
        // The portraits queued as the world's units arrived go with it.
        PortraitShutdown();
        PortraitInitialize();
        ItemPushReset();
        ItemCastsReset();
        g_questDBCache.Clear();
        g_itemDBCache.Clear();
        g_creatureDBCache.Clear();
        g_gameObjectDBCache.Clear();
        g_npcTextDBCache.Clear();
        g_nameDBCache.Clear();
        g_itemTextDBCache.Clear();
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

private:
    // The game interface starts once, for every input: its start loads and
    // runs the interface's files, which cost an input many times what its
    // steps do. Each input still enters and leaves a world of its own, and
    // leaving closes every window, as the client's interface does between
    // two characters; the game ends at exit.
    static void StartGameOnce() {
        static bool once = [] {
            CGGameUI::InitializeGame();
            if (!CGGameUI::IsInitialized()) {
                std::abort();  // no interface: nothing the panels show could be fuzzed
            }
            std::atexit([] {
                ClientServices_SetCurrent(fuzzscript::HostConnection());
                CGGameUI::ShutdownGame();
            });
            return true;
        }();
        (void)once;
    }
    fuzzobjects::World* m_world = nullptr;
};

// The steps of one input. A row below N is a message of `rows`; the `spare`
// rows after them run `reads` (script text called with the body's first
// byte and its second as a signed byte) and then `afterReads` with those
// two bytes.
template <size_t N>
void RunSteps(const uint8_t* data, size_t size, const ROW (&rows)[N], uint32_t spare, const char* reads,
              void (*afterReads)(uint8_t a, uint8_t b) = nullptr) {
    size_t at = 0;
    while (at + 3 <= size) {
        const uint32_t pick = data[at] % (N + spare);
        uint32_t length = uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at) {
            length = uint32_t(size - at);
        }
        if (pick < N) {
            CDataStore msg(data + at, length);
            rows[pick].handler(nullptr, rows[pick].id, 1000, &msg);
        } else if (length >= 2) {
            std::string script = "local f = function(...) " + std::string(reads) + " end f(" +
                                 std::to_string(int(data[at])) + ", " + std::to_string(int(int8_t(data[at + 1]))) +
                                 ")";
            FrameScript_Execute(script.c_str(), "fuzz");
            if (afterReads != nullptr) {
                afterReads(data[at], data[at + 1]);
            }
        }
        at += length;
    }
}

// The service windows' targets (the auction house, the mailbox and the
// stable): texts with conversions their arguments do not fill, three
// cached items (one named with conversions) and, as the player's ignore
// list would have them, every sender of an odd GUID ignored.
inline void CacheServiceItems() {
    for (int32_t id = 1; id <= 3; ++id) {
        ItemStats_C item;
        item.m_name[0] = DBCacheDupString(id == 2 ? "%s%n" : "Reed");
        item.m_quality = id;
        item.m_requiredLevel = id - 2;
        item.m_inventoryType = id - 1;
        g_itemDBCache.AddItem(std::move(item), id);
    }
}

template <size_t N>
int RunService(const uint8_t* data, size_t size, const ROW (&rows)[N], const char* reads, void (*open)()) {
    Game game("COD_PAYMENT = \"COD %s %d %n\"\nAUCTION_WON_MAIL_SUBJECT = \"Won %s %s %n\"\n");
    GAMEUIIMPORTS imports = GameUIImports();
    imports.isIgnored = [](uint64_t guid) { return (guid & 1) != 0; };
    GameUISetImports(&imports);
    CacheServiceItems();
    Game::EnterWorld();
    open();
    RunSteps(data, size, rows, 1, reads);
    return 0;
}

}  // namespace fuzzpanels
