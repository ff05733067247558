#ifndef OBJECTS_OBJMGR_H
#define OBJECTS_OBJMGR_H

// The object manager: the client's registry of every object the world
// server made known, by GUID; objects out of range are remembered so they
// come back without being rebuilt. One manager per world-server connection;
// the free functions act on the current one. The rest of the client keeps
// GUIDs and looks objects up each time through ClntObjMgrObjectPtr.

#include <cstdint>

#include "objects/ObjMessages.h"
#include "objects/Object_C.h"

class ClientConnection;
class CDataStore;
struct ClntObjMgr;

enum PLAYER_TYPE : int32_t { PLAYER_NORMAL = 0, PLAYER_BOT = 1 };

// The largest inflated body of a compressed update, and its largest ratio
// to the compressed bytes (zlib's own limit is about 1032).
constexpr uint32_t OBJ_UPDATE_MAX_INFLATED = 4u << 20;
constexpr uint32_t OBJ_UPDATE_MAX_RATIO = 1032;

//                      interface: shared state and managers
void ClntObjMgrInitializeShared();
void ClntObjMgrDestroyShared();
ClntObjMgr* ClntObjMgrCreate(PLAYER_TYPE playerType, void* userData);
void ClntObjMgrSetCurrent(ClntObjMgr* mgr);
ClntObjMgr* ClntObjMgrGetCurrent();
void ClntObjMgrSetNet(ClientConnection* connection);
void ClntObjMgrInitialize();
void ClntObjMgrDestroy();
void ClntObjMgrDestruct(ClntObjMgr* mgr);

//                      interface: the current manager
// The active object of a GUID, or null. A lookup the running update does
// not allow (another ordinary object while one is applied) logs once and
// gives null.
CGObject_C* ClntObjMgrObjectPtr(uint64_t guid, const char* file, int line);
// Asks early for what a lookup of the GUID will read: for passes that
// know the next objects they look up.
void ClntObjMgrPrefetch(uint64_t guid);
// Asks for the cache line of an address ahead of its use; never faults.
// Written out: g++ 12 at -O3 drops a __builtin_prefetch under some guards.
inline void ObjPrefetch(const void* address) {
#if defined(__x86_64__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#elif defined(__aarch64__)
    asm volatile("prfm pldl1keep, %0" : : "Q"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address);
#endif
}
uint64_t ClntObjMgrGetActivePlayer();
PLAYER_TYPE ClntObjMgrGetPlayerType();
uint32_t ClntObjMgrGetMapID();
void ClntObjMgrSetMapID(uint32_t mapId);
void* ClntObjMgrGetMovementGlobals();
void ClntObjMgrSetMovementGlobals(void* globals);
using OBJECTENUMPROC = int (*)(uint64_t guid, void* param);
int ClntObjMgrEnumVisibleObjects(OBJECTENUMPROC proc, void* param);
// The same walk handing each object itself, for per-frame passes over every
// shown object: no lookup by GUID while the callbacks leave the list be.
using OBJECTPTRENUMPROC = int (*)(CGObject_C* object, void* param);
int ClntObjMgrEnumVisibleObjectPtrs(OBJECTPTRENUMPROC proc, void* param);
void ClntObjMgrShowObject(uint64_t guid);
void ClntObjMgrHideObject(uint64_t guid);
void ClntObjMgrLockObject(uint64_t guid);
void ClntObjMgrUnlockObject(uint64_t guid);
bool ClntObjMgrIsValid(int unused);
void ClntObjMgrPrepareForCrashLog();
void ClntObjMgrObjectOutOfRange(uint64_t guid);
void ClntObjMgrObjectInRange(uint64_t guid);
// Counts for "ObjUsage" and the tests.
uint32_t ClntObjMgrActiveCount();
uint32_t ClntObjMgrVisibleCount();
uint32_t ClntObjMgrWaitingCount();
// Whether a GUID is remembered out of range.
bool ClntObjMgrIsWaiting(uint64_t guid);
// True for GUIDs applied before all others (kind nibble 6 or 8).
bool ClntObjMgrIsFirstPass(uint64_t guid);

//                      interface: messages
int ObjectUpdateHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int ObjectCompressedUpdateHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnObjectDestroy(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
// How many update messages were refused as malformed (one console line each).
uint32_t ClntObjMgrRefusedMessages();

//                      interface: field-change handlers
void ClntObjMgrSetTypeMirrorHandler(uint32_t typeId, uint32_t offset, uint32_t length, MIRRORHANDLER handler,
                                    void* param, HANDLER_PRIORITY priority);
void ClntObjMgrUnsetTypeMirrorHandler(uint32_t typeId, uint32_t offset, MIRRORHANDLER handler, void* param);
void ClntObjMgrSetObjMirrorHandler(uint64_t guid, uint32_t typeId, uint32_t offset, uint32_t length,
                                   MIRRORHANDLER handler, void* param, HANDLER_PRIORITY priority);
void ClntObjMgrUnsetObjMirrorHandler(uint64_t guid, uint32_t typeId, uint32_t offset, MIRRORHANDLER handler,
                                     void* param);
void ClearObjectMirrorHandlers(CGObject_C* object);

#define OBJECT_PTR(guid) ClntObjMgrObjectPtr((guid), __FILE__, __LINE__)

#endif
