#pragma once
// The harness of the service panel targets: the script host with the panels'
// functions, a world made fresh for each input, and a run of messages, each
// a row (one byte), a little-endian length (two bytes) and that many body
// bytes. A message row goes to its panel's handler; the other rows run the
// target's reads with two numbers from the body.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../objects/FuzzWorld.h"
#include "archive/Archive.h"
#include "dbcache/DBCache.h"
#include "dbcache/DBCacheRecord.h"
#include "events/Events.h"
#include "net/ClientServices.h"
#include "gameui/panels/PanelOrder.h"
#include "gameui/panels/character/Character.h"
#include "gameui/panels/commerce/Commerce.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

namespace fuzzpanels {

struct ROW {
    uint32_t id;
    int (*handler)(void*, uint32_t, uint32_t, CDataStore*);
};

inline ClientConnection*& Connection() {
    static ClientConnection* s_connection = nullptr;
    return s_connection;
}

inline void StartOnce() {
    static bool once = [] {
        // An unconnected connection: the panels register their handlers on
        // it, and what they send goes nowhere.
        ClientServices_Initialize(nullptr);
        Connection() = ClientServices_GetCurrent();
        FrameScript_Initialize();
        std::vector<const char*> names(458, nullptr);
        for (uint32_t slot = 0; slot < 458; ++slot) {
            names[slot] = "PANEL_EVENT";
        }
        FrameScript_CreateEvents(names.data(), uint32_t(names.size()));
        FrameScript_Execute("function _ERRORMESSAGE(m) end", "fuzz");
        FrameScript_Execute("COD_PAYMENT = 'COD %s %d %n' AUCTION_WON_MAIL_SUBJECT = 'Won %s %s %n'", "fuzz");
        PanelsRegisterScriptFunctions();
        GAMEUIIMPORTS imports;
        PanelsFillImports(imports);
        imports.isIgnored = [](uint64_t guid) { return (guid & 1) != 0; };
        GameUISetImports(&imports);
        std::atexit([] {
            PanelsUnregisterScriptFunctions();
            GameUISetImports(nullptr);
            FrameScript_CreateEvents(nullptr, 0);
            FrameScript_Destroy();
            QFile::Destroy();
            ClientServices_SetCurrent(Connection());
            ClientServices_Destroy();
            CVar::Destroy();
        });
        return true;
    }();
    (void)once;
}

inline void CacheItems() {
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
int Run(const uint8_t* data, size_t size, const ROW (&rows)[N], const char* reads, void (*open)()) {
    fuzzobjects::World world;
    StartOnce();
    ClientServices_SetCurrent(Connection());
    ClntObjMgrSetNet(Connection());
    CGPlayer_C::Initialize();
    CacheItems();
    PanelsInitializeGame();
    PanelsEnterWorld();
    open();
    size_t at = 0;
    while (at + 3 <= size) {
        const uint32_t pick = data[at];
        uint32_t length = uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at) {
            length = uint32_t(size - at);
        }
        if (pick % (N + 1) < N) {
            const ROW& row = rows[pick % (N + 1)];
            CDataStore msg(data + at, length);
            row.handler(nullptr, row.id, 1000, &msg);
        } else if (length >= 2) {
            char script[4096];
            std::snprintf(script, sizeof script, "local f = function(...) %s end f(%d, %d)", reads, int(data[at]),
                          int(int8_t(data[at + 1])));
            FrameScript_Execute(script, "fuzz");
        }
        at += length;
    }
    PanelsLeaveWorld();
    PanelsShutdownGame();
    CGPlayer_C::Shutdown();
    CGUnit_C::ResetTracker();
    g_itemDBCache.Clear();
    g_nameDBCache.Clear();
    g_itemTextDBCache.Clear();
    return 0;
}

}  // namespace fuzzpanels
