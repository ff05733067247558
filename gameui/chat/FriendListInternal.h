#ifndef GAMEUI_CHAT_FRIENDLISTINTERNAL_H
#define GAMEUI_CHAT_FRIENDLISTINTERNAL_H

// The friend, ignore and who lists' shared state; for gameui/chat/ alone.

#include <cstdint>
#include <string>

struct lua_State;
class CDataStore;

constexpr uint32_t kMaxFriends = 50;
constexpr uint32_t kMaxIgnores = 25;
constexpr uint32_t kMaxWho = 50;
// The number of game error types: as a callback argument, no error to show.
constexpr uint32_t kNoGameError = 372;

// The friend and ignore game errors.
enum : uint32_t {
    kErrFriendDbError = 249,
    kErrFriendListFull = 250,
    kErrFriendAdded = 251,
    kErrFriendOnline = 252,
    kErrFriendOffline = 253,
    kErrFriendNotFound = 254,
    kErrFriendWrongFaction = 255,
    kErrFriendRemoved = 256,
    kErrFriendError = 257,
    kErrFriendAlready = 258,
    kErrFriendSelf = 259,
    kErrIgnoreFull = 260,
    kErrIgnoreSelf = 261,
    kErrIgnoreNotFound = 262,
    kErrIgnoreAlready = 263,
    kErrIgnoreAdded = 264,
    kErrIgnoreRemoved = 265,
};

struct FRIENDENTRY {
    uint8_t online = 0;
    std::string name;  // empty until the name cache answers
    uint64_t guid = 0;
    int32_t level = 0;
    int32_t cls = 0;
    int32_t area = 0;
};

struct FRIENDLISTSTATE {
    FRIENDENTRY friends[kMaxFriends];
    uint32_t friendNamesPending = 0;
    uint64_t selectedFriend = 0;
    uint64_t ignores[kMaxIgnores] = {};
    uint32_t ignoresEnd = 0;  // one past the last slot that may hold a player
    uint32_t ignoreNamesPending = 0;
    uint64_t selectedIgnore = 0;
};

FRIENDLISTSTATE* FriendListState();

// The who list (WhoList.cpp).
void WhoResetSortCriteria();
int OnWhoList(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int WhoisResponseHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int ReverseWhoisResponseHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int ConsoleCommand_Whois(const char* command, const char* arguments);
int Script_SendWho(lua_State* L);
int Script_GetNumWhoResults(lua_State* L);
int Script_GetWhoInfo(lua_State* L);
int Script_SetWhoToUI(lua_State* L);
int Script_SortWho(lua_State* L);

#endif
