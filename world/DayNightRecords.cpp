// The records day and night shares between start-up and the frame: the
// ghost's constant light and the queue the area lights are blended from.

#include <cstring>

#include "world/World.h"

LightData DNDeathLight;

void InitDeathLight() {
    // One key per track at midnight, so every value holds all day. The two
    // river colours have no key: they keep what they were.
    static const int64_t kColors[DN_TRACKS] = {
        0x5E99C6, 0x1A3855, 0x000000, 0x00566B, 0x157D9D, 0x00799A, 0x046182, 0x00536F, 0x585858,
        0xE0F7FF, 0x22616D, 0x164466, 0x000000, 0x00303A, -1,       -1,       0x1E303E, 0x001317,
    };
    DNDeathLight = LightData();
    std::strncpy(DNDeathLight.name, "DeathLight", sizeof DNDeathLight.name - 1);
    for (LightDataItem& item : DNDeathLight.items) {
        item.skyDarkening = 0;
        item.reserved = 0;
        item.sunValues.assign(1, NVeltrax::C4Vector(1.0f, 0.5f, 0.95f, 1.0f));
        for (uint32_t t = 0; t < DN_TRACKS; ++t) {
            if (kColors[t] >= 0) {
                item.tracks[t].assign(1, LightKey{0, CImVector(0xFF000000u | uint32_t(kColors[t]))});
            }
        }
        // Already in world units: the ghost's light is never converted.
        item.fogValues.assign(1, C2Vector(180.556f, 0.1f));
    }
}

LightQueue::LightQueue() {
    m_heap.reserve(32);
    m_heap.push_back(LightQE{});  // the placeholder
}

void LightQueue::Enqueue(const LightQE& e) {
    m_heap.push_back(e);
    size_t pos = m_heap.size() - 1;
    while (pos > 1 && e.distance >= m_heap[pos / 2].distance) {
        m_heap[pos] = m_heap[pos / 2];
        pos /= 2;
    }
    m_heap[pos] = e;
}

LightQE LightQueue::Dequeue() {
    LightQE top = m_heap[1];
    LightQE last = m_heap.back();
    m_heap.pop_back();
    size_t size = m_heap.size();
    if (size > 1) {
        size_t pos = 1;
        for (;;) {
            size_t child = 2 * pos;
            if (child >= size) {
                break;
            }
            if (child + 1 < size && m_heap[child + 1].distance >= m_heap[child].distance) {
                ++child;
            }
            if (last.distance >= m_heap[child].distance) {
                break;
            }
            m_heap[pos] = m_heap[child];
            pos = child;
        }
        m_heap[pos] = last;
    }
    return top;
}
