#ifndef BASE_QUARN_H
#define BASE_QUARN_H

// The base library: the toolkit every subsystem of the client is written on.
// Code outside base/ includes this header only.

#include "base/Bytes.h"
#include "base/Library.h"
#include "base/Error.h"
#include "base/Memory.h"
#include "base/containers/Containers.h"
#include "base/String.h"
#include "base/Unicode.h"
#include "base/RCString.h"
#include "base/Profile.h"
#include "base/Thread.h"
#include "base/os/Time.h"
#include "base/DataAllocator.h"
#include "base/InstanceId.h"
#include "base/Handle.h"
#include "base/HandleExport.h"
#include "base/ObjectHeap.h"
#include "base/Region.h"
#include "base/IOUnit.h"
#include "base/os/File.h"
#include "base/os/System.h"
#include "base/Registry.h"
#include "base/CmdLine.h"
#include "base/Log.h"
#include "base/Status.h"
#include "base/ConsoleOutput.h"

#endif
