// The world link's connect and disconnect events run with the client's
// object manager current and put the previous one back afterwards; a
// manager that the disconnect tore down is not made current again.

#include "NetFixture.h"
#include "NetTestServers.h"

using namespace nettest;

namespace {

int s_token = 0;            // stands for the game's object manager
void* s_current = nullptr;  // the current manager as the imports keep it
std::vector<void*> s_sets;  // every switch the network asked for
void* s_atConnect = nullptr;
void* s_atDisconnect = nullptr;
bool s_disconnected = false;

class ObjMgrSwitch : public NetFixture {};

TEST_F(ObjMgrSwitch, LinkEventsRunWithTheBoundManager) {
    s_current = nullptr;
    s_sets.clear();
    s_atConnect = nullptr;
    s_atDisconnect = nullptr;
    s_disconnected = false;
    WorldServer theWorld(WorldServerConfig{});
    RedirectServer theRedirect("127.0.0.1:" + std::to_string(theWorld.Port()));
    ClientConnection* c = ClientServices_GetCurrent();
    c->SetObjMgr(&s_token);
    NETIMPORTS imports = NetImports();
    imports.objMgrGetCurrent = [] { return s_current; };
    imports.objMgrSetCurrent = [](void* mgr) {
        s_sets.push_back(mgr);
        s_current = mgr;
        if (mgr == &s_token && !s_atConnect) {
            s_atConnect = mgr;
        }
    };
    imports.netDisconnectHandler = [](ClientConnection* client) {
        s_atDisconnect = s_current;
        s_disconnected = true;
        client->SetObjMgr(nullptr);  // the game was left: its manager is gone
    };
    NetSetImports(&imports);

    c->NetClient::Connect(("127.0.0.1:" + std::to_string(theRedirect.Port())).c_str());
    ASSERT_TRUE(Pump([&] { return c->GetNetState() == NS_CONNECTED; }));
    EXPECT_EQ(s_atConnect, &s_token);
    EXPECT_EQ(s_current, nullptr);  // the previous one is back

    // The game made its manager current; the link goes down.
    s_current = &s_token;
    s_sets.clear();
    c->Disconnect();
    ASSERT_TRUE(Pump([] { return s_disconnected; }));
    EXPECT_EQ(s_atDisconnect, &s_token);
    EXPECT_EQ(s_current, nullptr);  // not the torn-down manager
    c->SetObjMgr(nullptr);
}

}  // namespace
