#ifndef NET_NETCLIENT_H
#define NET_NETCLIENT_H

// The network and login subsystem's front door: the message buffers, the
// connection layer, the world-server client with its message dispatch, the
// client connection (realm, authentication, characters, logout), the login
// link with SRP6, the patch download and the client services that the rest
// of the client calls.

#include "net/CDataStore.h"
#include "net/NetAddr.h"
#include "net/NetImports.h"
#include "net/ZynConnection.h"
#include "net/WorldClient.h"
#include "net/LoginTypes.h"
#include "net/ClientConnection.h"
#include "net/ClientServices.h"
#include "net/AccountData.h"
#include "net/FileDownload.h"

#endif
