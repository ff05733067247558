// The client services as the glue manager reaches them: the network's own
// functions, unless a test has put its own table in their place.

#include "glue/GlueMgr.h"

namespace {

const GLUESERVICES kNetwork = {
    ClientServices_Logon,
    ClientServices_Logoff,
    ClientServices_Connect,
    ClientServices_AccountLogin,
    ClientServices_IsConnected,
    ClientServices_Disconnect,
    ClientServices_GetCharacterList,
    ClientServices_EnumerateCharacters,
    ClientServices_CharacterCreate,
    ClientServices_CharacterDelete,
    ClientServices_CharacterLogin,
    ClientServices_PollStatus,
    ClientServices_GetErrorToken,
    ClientServices_Cancel,
    ClientServices_Cleanup,
    ClientServices_ValidDisconnect,
    ClientServices_Disconnected,
    ClientServices_GetAccountName,
    ClientServices_GetRealmList,
    ClientServices_GetRealmListCount,
    ClientServices_GetRealmInfoByIndex,
    ClientServices_SelectRealm,
};

GLUESERVICES s_services = kNetwork;

}  // namespace

void GlueSetServices(const GLUESERVICES* services) { s_services = services != nullptr ? *services : kNetwork; }

const GLUESERVICES& GlueServices() { return s_services; }
