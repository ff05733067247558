// The base of every map record: what a record without lights of its own
// does when asked to choose them, and its destruction.

#include "map/MapBase.h"

CMapBaseObj::~CMapBaseObj() {}

/// Records without lights of their own keep the device lights as they are.
void CMapBaseObj::SelectLights(int) {}
