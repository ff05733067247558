#ifndef GAMEUI_FEEDBACK_FEEDBACK_H
#define GAMEUI_FEEDBACK_FEEDBACK_H

// What the interface shows of the world: cinematics and the fading screen
// their scenes change behind, combat feedback and the zone texts, death,
// the corpse and resurrection, and the item push. The entries the objects
// call (StartCinematic, ShowCombatFeedback, NewZoneFeedback, the corpse's,
// OnItemPush) belong to CGGameUI; these are what the core's life cycle and
// the other rooms reach besides. The room's state stays in
// FeedbackInternal.h, which no other room includes.

#include <cstdint>

class CDataStore;
struct RECTF;
namespace NVeltrax {
class C3Vector;
}

//                      interface: the fading screen
void EnableFadingScreen(float duration, void (*callback)(void*), void* param);
void DisableFadingScreen(float duration, void (*callback)(void*), void* param);
void FadingScreenPaint(void* param, const RECTF* rect, const RECTF* visible, float elapsed);
bool FadingScreenActive();
void FadingScreenReset();

//                      interface: cinematics
// A game starts with no cinematic playing.
void CinematicsInitializeGame();
void CinematicsReset();
void CinematicsEnterWorld();
// A cinematic plays (from its start until its end is told to the server).
bool CinematicPlaying();
bool GetCinematicStartingCameraPosition(const char* modelPath, const NVeltrax::C3Vector& origin, float facing,
                                        NVeltrax::C3Vector& position);

//                      interface: death and the corpse
// A fresh interface has no release countdown.
void CorpseInitialize();
// The corpse's place is forgotten; a ghost near it hears it left range.
void CorpseForget();
// The server's answers to the corpse query and to a reclaim request.
void CorpseOnQueryResponse(CDataStore* msg);
void CorpseOnReclaimDelay(CDataStore* msg);

//                      interface: item pushes waiting for their records
void ItemPushReset();
uint32_t ItemPushPending();

namespace gameui {
// The zone texts, which the life cycle resets; the current zone's text
// ("" before the first zone report).
void ZoneTextReset();
const char* ZoneText();
}  // namespace gameui

#endif
