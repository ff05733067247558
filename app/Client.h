#ifndef APP_CLIENT_H
#define APP_CLIENT_H

// The application shell, top of the client: program entry, the process's
// start-up and shutdown, the client context's start-up and shutdown, what
// the client adds to error reports, and the game clock. Code outside app/
// includes this header only.

#include "app/Shell.h"
#include "app/ClientInit.h"
#include "app/ErrorReport.h"
#include "app/GameTime.h"

#endif
