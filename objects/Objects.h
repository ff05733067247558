#ifndef OBJECTS_OBJECTS_H
#define OBJECTS_OBJECTS_H

// The object manager and the objects: field blocks, the update messages,
// lifetime, field-change handlers, the base object, units, players and the
// movement records. Code outside objects/ includes this header only.

#include "objects/ObjectFields.h"
#include "objects/Movement.h"
#include "objects/Object_C.h"
#include "objects/Unit_C.h"
#include "objects/Player_C.h"
#include "objects/GameObj.h"
#include "objects/GameObjTransport.h"
#include "objects/ObjMgr.h"
#include "objects/CharComponent.h"
#include "objects/PlayerNames.h"
#include "objects/GameUI.h"
#include "objects/GameErrors.h"
#include "objects/PlayerServices.h"
#include "objects/CombatLog.h"

#endif
