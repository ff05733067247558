#ifndef OBJECTS_OBJECTS_H
#define OBJECTS_OBJECTS_H

// The object manager and the objects: field blocks, the update messages,
// lifetime, field-change handlers, the base object, units, players and the
// movement records. Code outside objects/ includes this header only.
//
// Inside objects/, a room (movement/, unit/, effects/, combat/, player/,
// items/, appearance/, gameobj/) includes another room's header only when it
// is one of the headers below or one of the named seams:
// - ObjMessages.h: the message ids and the {id, handler} rows of every table;
// - movement/MoveShared.h: the angle rules and message checks the unit's side
//   of movement and the melee share with movement;
// - effects/UnitEffectRecords.h: the effect records a unit holds, and the
//   effects' interface.
// Every other header of a room is that room's own. Two rooms are narrower:
// - movement/ includes no header of unit/: it reaches the unit only by the
//   by-GUID calls declared in movement/Movement.h;
// - unit/ includes no header of player/: the player's steps in the unit's
//   code are the unit's virtuals, which the player overrides.
// Neither includes this header, since it holds both. scripts/rooms checks
// all these rules.

#include "objects/ObjectFields.h"
#include "objects/movement/Movement.h"
#include "objects/Object_C.h"
#include "objects/unit/Unit_C.h"
#include "objects/effects/UnitSpellChecks.h"
#include "objects/player/Player_C.h"
#include "objects/items/Item_C.h"
#include "objects/items/Container_C.h"
#include "objects/appearance/Corpse_C.h"
#include "objects/gameobj/DynamicObject_C.h"
#include "objects/gameobj/GameObj.h"
#include "objects/gameobj/GameObjTransport.h"
#include "objects/ObjMgr.h"
#include "objects/appearance/CharComponent.h"
#include "objects/unit/PlayerNames.h"
#include "objects/GameUI.h"
#include "objects/GameErrors.h"
#include "objects/player/PlayerServices.h"
#include "objects/combat/CombatLog.h"
#include "objects/combat/SpellFeedback.h"

#endif
