#ifndef BASE_CONTAINERS_CONTAINERS_H
#define BASE_CONTAINERS_CONTAINERS_H

// The container templates of the base library: intrusive lists, counted
// arrays, intrusive hash tables, priority queues and reference counts.
// None has a lock of its own, and none frees what it holds when destroyed.

#include "base/containers/List.h"
#include "base/containers/Array.h"
#include "base/containers/Hash.h"
#include "base/containers/PriorityQueue.h"
#include "base/containers/RefCount.h"

#endif
