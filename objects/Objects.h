#ifndef OBJECTS_OBJECTS_H
#define OBJECTS_OBJECTS_H

// The object manager and the objects: field blocks, the update messages,
// lifetime, field-change handlers, the base object, units, players and the
// movement records. Code outside objects/ includes this header only.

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
