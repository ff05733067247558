// Blood: the spurt a wounded unit shows on the side its attacker strikes
// from, at the strength the violence level allows, the splats it queues,
// and the pace of the blood pool of a badly wounded unit.

#include <cmath>

#include "db/ClientDB.h"
#include "events/Events.h"
#include "math/CMath.h"
#include "math/Random.h"
#include "objects/ObjMgr.h"
#include "objects/unit/Unit_C.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kSplatDelayMs = 500;
constexpr float kSplatScatter = 1.0f / 6.0f;
constexpr float kSplatSide = 2.0f / 3.0f;
constexpr uint32_t kPoolPauseMs = 2000;
constexpr uint32_t kPoolSpreadMs = 3000;

// Splats given back by their units, for the next ones.
BLOODSPLATLIST s_freeSplats;

BLOODSPLATNODE* NewBloodSplatNode() {
    if (BLOODSPLATNODE* node = s_freeSplats.Head()) {
        s_freeSplats.UnlinkNode(node);
        return node;
    }
    return new BLOODSPLATNODE();
}

}  // namespace

/// Every free splat is deleted (the units gave theirs back before).
void UnitBloodShutdown() {
    while (BLOODSPLATNODE* node = s_freeSplats.Head()) {
        s_freeSplats.UnlinkNode(node);
        delete node;
    }
}

void UnitBloodRelease(BLOODSPLATLIST& splats) {
    while (BLOODSPLATNODE* node = splats.Head()) {
        splats.UnlinkNode(node);
        s_freeSplats.LinkNode(node, LINK_BEFORE, nullptr);
    }
}

/// The blood record the unit's blood levels name for the violence level.
const UnitBloodRec* CGUnit_C::GetBloodRecord() const {
    const auto* levels = static_cast<const UnitBloodLevelsRec*>(m_bloodRec);
    if (levels == nullptr) {
        return nullptr;
    }
    const int32_t level = ViolenceGetLevel();
    return g_unitBloodDB.GetRecord(levels->m_UnitBloodID[level < 0 ? 0 : (level > 2 ? 2 : level)]);
}

/// The spurt of the side the attacker stands on (behind: against the
/// unit's facing), then its splat.
void CGUnit_C::ShowBloodSpurt(CGUnit_C* attacker, int heavier) {
    const UnitBloodRec* blood = GetBloodRecord();
    if (blood == nullptr || attacker == nullptr) {
        return;
    }
    C3Vector direction = attacker->GetPosition() - GetPosition();
    direction.z = 0.0f;
    const float facing = GetDisplayFacing();
    const bool behind = direction.x * std::cos(facing) + direction.y * std::sin(facing) < 0.0f;
    const int32_t which = heavier != 0 ? 1 : 0;
    const int32_t effect = behind ? blood->m_CombatBloodSpurtBack[which] : blood->m_CombatBloodSpurtFront[which];
    UnitEffectOneShotByID(effect, GetGUID(), nullptr, 0.0f, 1.0f, false);
    QueueBloodSplat(behind ? BLOODSPURT_BEHIND : BLOODSPURT_FRONT);
}

/// A splat 500 ms from now, scattered around a point two thirds of a yard
/// to the side of the unit the blood came from.
void CGUnit_C::QueueBloodSplat(BLOODSPURTLOCATION location) {
    uint32_t waiting = 0;
    for (BLOODSPLATNODE* n = m_bloodSplats.Head(); n != nullptr; n = m_bloodSplats.Next(n)) {
        ++waiting;
    }
    if (waiting >= UNIT_MAX_BLOOD_SPLATS) {
        return;
    }
    BLOODSPLATNODE* node = NewBloodSplatNode();
    node->due = EventGetTime() + kSplatDelayMs;
    const float first = CRandom::floatm11_(g_rndSeed);
    const float second = CRandom::floatm11_(g_rndSeed);
    const C3Vector offset(second * kSplatScatter, first * kSplatScatter, 0.0f);
    const float side = location == BLOODSPURT_BEHIND ? -kSplatSide : kSplatSide;
    const float facing = GetDisplayFacing();
    // The side point turned by minus the facing about the vertical.
    const C3Vector turned(side * std::cos(facing), -side * std::sin(facing), 0.0f);
    node->position = GetPosition() + offset + turned;
    m_bloodSplats.LinkNode(node, LINK_BEFORE, nullptr);
    m_frameWork |= UNITFRAME_BLOOD_SPLATS;
}

/// The splats whose time has come go back to the free list (the list is
/// in time order).
void CGUnit_C::ExpireBloodSplats(uint32_t now) {
    while (BLOODSPLATNODE* node = m_bloodSplats.Head()) {
        if (int32_t(now - node->due) < 0) {
            return;
        }
        m_bloodSplats.UnlinkNode(node);
        s_freeSplats.LinkNode(node, LINK_BEFORE, nullptr);
    }
}

/// The next pool check comes 2 to 5 seconds after this one.
void CGUnit_C::HandleBloodPool(uint32_t now) {
    if (GetBloodRecord() == nullptr || (m_bloodPool != 0 && int32_t(now - m_bloodPool) < 0)) {
        return;
    }
    m_bloodPool = now + kPoolPauseMs + CMath::mulhwu_(kPoolSpreadMs, CRandom::uint32_(g_rndSeed));
    if (m_bloodPool == 0) {
        m_bloodPool = 1;
    }
}
