// A manager of the test's own objects on a clock the test moves, for the
// spell visual tests: the monotonic clock set just below a wrap, a bot
// manager made current with its movement log, one update message applied
// through the client's handler, and the spell visuals started over it; all
// ended again in the reverse order.
#pragma once

#include <cstdint>
#include <vector>

#include "base/os/Time.h"
#include "net/CDataStore.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "tools/objwrite/ObjWriter.h"
#include "world/World.h"

namespace visualstest {

// The monotonic clock the test moves, in microseconds.
inline uint64_t s_micros = 0;
inline uint64_t Clock() { return s_micros; }

class VisualsWorld {
public:
    // The clock at START milliseconds, and a manager with its movement log.
    void Start(uint32_t start, const char* moveLog) {
        OsTimeSetMonotonicSource(Clock);
        s_micros = uint64_t(start) * 1000;
        m_t0 = OsGetAsyncTimeMsPrecise();
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize(moveLog);
    }
    // The writer's objects applied as one update message, then the spell
    // visuals started.
    static void Land(const objwrite::UpdateWriter& w) {
        objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
        SpellVisualsInitialize();
    }
    // The active player of GUID alone at the origin, landed as above.
    static void LandHero(uint64_t guid) {
        objwrite::UpdateWriter w;
        std::vector<objwrite::Field> hero = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
        hero.push_back({"OBJECT_FIELD_TYPE", 25});
        hero.push_back({"UNIT_FIELD_HEALTH", 100});
        w.Create(4, guid, objwrite::Movement{}, hero, 1);
        Land(w);
    }
    void Stop() {
        SpellVisualsShutdown();
        LightningShutdown();
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
        OsTimeSetMonotonicSource(nullptr);
    }
    // The clock at MS after the start, and the spells' tick there.
    void Tick(uint32_t ms) const {
        s_micros = uint64_t(m_t0 + ms) * 1000;
        SpellVisualsTick();
    }
    // The start, in the client's milliseconds.
    uint32_t T0() const { return m_t0; }

private:
    ClntObjMgr* m_mgr = nullptr;
    uint32_t m_t0 = 0;
};

}  // namespace visualstest
