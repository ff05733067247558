#pragma once
// A manager holding the active player, a creature, a game object and an
// item, made fresh for each input and destroyed after it.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Quarn.h"
#include "events/Events.h"
#include "objects/Objects.h"

namespace fuzzobjects {

// The input read a byte or a little-endian word at a time; 0 past its end.
struct Reader {
    const uint8_t* p;
    size_t n;
    bool Empty() const { return n == 0; }
    uint8_t U8() {
        if (n == 0) {
            return 0;
        }
        --n;
        return *p++;
    }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= uint32_t(U8()) << (8 * i);
        }
        return v;
    }
};

inline void PutU32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(uint8_t(v >> (8 * i)));
    }
}

inline void Create(std::vector<uint8_t>& b, uint64_t guid, uint8_t type, uint32_t flags) {
    b.push_back(2);
    for (int i = 0; i < 8; ++i) {
        b.push_back(uint8_t(guid >> (8 * i)));
    }
    b.push_back(type);
    PutU32(b, 0);
    PutU32(b, 0);
    for (int i = 0; i < 4; ++i) {
        PutU32(b, 0);
    }
    for (int i = 0; i < 6; ++i) {
        PutU32(b, 0x40000000);
    }
    PutU32(b, flags);
    PutU32(b, 0);
    PutU32(b, 0);
    for (int i = 0; i < 8; ++i) {
        b.push_back(0);
    }
    b.push_back(1);
    PutU32(b, 0x7);  // GUID and type words
    PutU32(b, uint32_t(guid));
    PutU32(b, uint32_t(guid >> 32));
    PutU32(b, ObjectTypeMask(type));
}

struct World {
    ClntObjMgr* mgr;
    World() {
        static bool once = [] {
            ObjectAllocInitialize();
            ConsoleCommandInitialize();
            ClntObjMgrInitializeShared();
            // Everything the harness made goes at exit, so only real leaks show.
            std::atexit([] {
                ClntObjMgrDestroyShared();
                ConsoleCommandDestroy();
                ObjectAllocDestroy();
                QRegDestroy();
            });
            return true;
        }();
        (void)once;
        mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
        ClntObjMgrSetCurrent(mgr);
        MovementInitialize("fuzz_move.txt");
        std::vector<uint8_t> m;
        PutU32(m, 4);
        m.push_back(0);
        Create(m, 0x11, ID_PLAYER, 1);
        Create(m, 0xF130000000000022ull, ID_UNIT, 0);
        Create(m, 0xF110000000000033ull, ID_GAMEOBJECT, 0);
        Create(m, 0x4000000000000044ull, ID_ITEM, 0);
        CDataStore msg(m.data(), uint32_t(m.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &msg);
    }
    ~World() {
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(mgr);
    }
};

}  // namespace fuzzobjects
