#ifndef APP_CLIENTINIT_H
#define APP_CLIENTINIT_H

// The client's own start-up and shutdown inside the event engine: the
// initialise handler of the client's interactive context starts the client
// subsystems in a fixed order on the first pass of the main loop, the destroy
// handler stops them when the context closes. Also the 250 ms cache-update
// timer and the client's thin timer wrappers.
//
// Every sequence of the process is an ordered table of named steps; a
// subsystem joins by adding its row at its place. With the preferences
// switch Internal / OutputDebugString on, each step is traced on standard
// output as "<sequence>: <step>".

#include <cstdint>

#include "events/Events.h"

struct NETIMPORTS;
struct GLUEIMPORTS;

// One step of a start-up or shutdown sequence.
struct CLIENTSTEP {
    const char* name;
    void (*run)();
};

using CLIENTGUIDHANDLER = EVENTGUIDHANDLER;

// The client's event context, created by InitializeGlobal.
extern HEVENTCONTEXT g_clientEventContext;

//                      interface
// Runs the steps in order, tracing each under the sequence's name.
void ClientRunSteps(const char* sequence, const CLIENTSTEP* steps, uint32_t count);
// Traces one step (when the debug switch is on).
void ClientTraceStep(const char* sequence, const char* step);

int InitializeHandlerPlayer(const void* data, void* param);
int DestroyHandlerPlayer(const void* data, void* param);
void ZynClientInit();
void ZynClientDestroy();
// Runs the step of that name of the client subsystems' start (or stop) as
// ZynClientInit (ZynClientDestroy) runs it; false when there is none.
bool ZynClientRunStep(const char* name, bool start);
int CacheUpdateHandler(const void* data, void* param);
// The pending cache-update timer (0 when none).
uint32_t ClientCacheUpdateTimer();

uint32_t ClientSetTimer(uint32_t ms, EVENTHANDLER handler, void* param);
uint32_t ClientSetTimer(uint32_t ms, CLIENTGUIDHANDLER handler, uint64_t value, void* param);
void ClientKillTimer(uint32_t timerId, EVENTHANDLER handler, const char* handlerName);
// What the client hands the network of its own services (installed with
// the client services): the character-name rules of the current language.
const NETIMPORTS& ClientNetImports();
// What the client hands the glue screens: entering and leaving the world.
const GLUEIMPORTS& ClientGlueImports();

#endif
