#ifndef BASE_QUARN_H
#define BASE_QUARN_H

// The base library: the toolkit every subsystem of the client is written on.
// Code outside base/ includes this header only.

#include "base/Bytes.h"
#include "base/Error.h"
#include "base/Memory.h"

#endif
