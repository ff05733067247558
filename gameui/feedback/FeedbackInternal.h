#ifndef GAMEUI_FEEDBACK_FEEDBACKINTERNAL_H
#define GAMEUI_FEEDBACK_FEEDBACKINTERNAL_H

// The feedback room's shared state, for the files of gameui/feedback/ alone.

#include <cstdint>

#include "gameui/feedback/Feedback.h"

namespace gameui {

struct FEEDBACKSTATE {
    // the release countdown's end on the interface's clock (0: none)
    int32_t m_repopTime = 0;
    int32_t m_inCinematic = 0;
    // the corpse as the server placed it (map -1: unknown), the end of its
    // reclaim delay (0: none) and whether the player stands near it
    int32_t m_corpseMapID = -1;
    float m_corpsePos[3] = {0.0f, 0.0f, 0.0f};
    uint32_t m_corpseReclaimDelay = 0;
    int32_t m_corpseInRange = 0;
};

FEEDBACKSTATE& FeedbackState();

}  // namespace gameui

#endif
