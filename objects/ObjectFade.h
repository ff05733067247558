#ifndef OBJECTS_OBJECTFADE_H
#define OBJECTS_OBJECTFADE_H

// Internal to objects/: the base object's step of every frame before its
// model animates (the fade, the scale ease), inline for the base object and
// the unit, whose frames run it for every object drawn.

#include <cstdint>

#include "gx/Gx.h"
#include "objects/Object_C.h"

/// The fade's clock, read once a frame: every object drawn in one presented
/// frame at one event time shares the first one's reading, so the pass over
/// many units reads the clock once, not once per unit.
inline uint32_t CGObject_C::FadeClock(uint32_t eventNow) {
    const uint32_t frame = g_theGxDevicePtr != nullptr ? g_theGxDevicePtr->PerfCounter(GxPerf_FrameNumber) : 0;
    const FadeClockState& clock = s_fadeClock;
    if (eventNow != clock.event || frame != clock.frame || !clock.have) [[unlikely]] {
        return FadeClockRefresh(eventNow, frame);
    }
    return clock.now;
}

/// Only a running fade or scale ease reads the clock; most objects have
/// neither. A fade of no length is over at once, so the object settles.
inline void CGObject_C::PreAnimateAt(uint32_t eventNow, bool lockedTarget, bool activePlayer) {
    if (lockedTarget || activePlayer) [[unlikely]] {
        PreAnimateMarked(lockedTarget, activePlayer);
    }
    const bool fading = m_fadeStartTime != 0 && m_fadeDuration != 0;
    const uint32_t now = (fading || m_scaleChangeTime != 0) ? FadeClock(eventNow) : 0;
    uint8_t value = m_fadeTargetAlpha;
    if (fading) {
        const int32_t elapsed = int32_t(now - m_fadeStartTime);
        if (elapsed > int32_t(m_fadeDuration)) {
            m_fadeStartTime = 0;
        } else {
            // Between the two alphas, so within a byte.
            const float t = float(elapsed < 0 ? 0 : elapsed) / float(m_fadeDuration);
            value = uint8_t(float(m_fadeStartAlpha) + t * (float(m_fadeTargetAlpha) - float(m_fadeStartAlpha)));
        }
    } else {
        m_fadeStartTime = 0;
    }
    const uint8_t alpha = value < m_maxAlpha ? value : m_maxAlpha;
    if (alpha != m_alpha) {
        SetFadeAlpha(alpha);
    }
    if (m_scaleChangeTime != 0 && int32_t(now - m_scaleChangeTime) >= 0) [[unlikely]] {
        StepScaleEase(now);
    }
}

#endif
