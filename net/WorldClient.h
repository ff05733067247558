#ifndef NET_WORLDCLIENT_H
#define NET_WORLDCLIENT_H

// NetClient: the client end of the world-server link. It reaches the world
// server through a short redirect link (the realm's address answers with the
// world server's "host:port" and closes), then keeps one framed connection.
// Everything the network threads see is queued in the network event queue
// and handed, on the main thread (PollEventQueue), to the one handler
// registered for each message id. It also sends the keep-alive ping every
// 30 s, measures round trips from the pongs and counts traffic.
//
// A server message starts with its id as 16 bits, a client message with its
// id as 32 bits; a handler gets a read-only store positioned after the id and
// should read it exactly to its end.

#include <atomic>
#include <cstdint>

#include "base/Quarn.h"
#include "net/CDataStore.h"
#include "net/ZynConnection.h"

constexpr uint32_t NUM_MSG_TYPES = 634;
constexpr uint32_t CMSG_PING = 474;
constexpr uint32_t SMSG_PONG = 475;
constexpr uint32_t NET_PING_PERIOD_MS = 30000;
constexpr uint32_t NET_LATENCY_SLOTS = 16;

enum NETSTATE : int32_t {
    NS_UNINITIALIZED = 0,
    NS_INITIALIZED = 2,
    NS_REDIRECTING = 3,
    NS_CONNECTING = 5,
    NS_CONNECTED = 6,
    NS_DISCONNECTING = 7,
};

enum NETEVENT : uint32_t {
    NETEVENT_DATA = 18,
    NETEVENT_CONNECT = 19,
    NETEVENT_DISCONNECT = 20,
    NETEVENT_CANTCONNECT = 21,
    NETEVENT_DELETE = 22,
    NETEVENT_PRIVATE = 23,  // a derived client's own event
};

// handler(param, id, time, message); its result is not used.
using MESSAGE_HANDLER = int (*)(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);

// The network's millisecond clock; tests install their own.
using NETCLOCK = uint32_t (*)();
void NetSetClock(NETCLOCK clock);  // null restores the system clock
uint32_t NetGetTime();
// The world server's address in a redirect link's text: one "host:port"
// of printable characters with a port from 1 to 65535. Cuts the text at the
// colon, leaving the host; false for anything else.
bool NetRedirectAddress(char* text, uint16_t* port);
// The wake of the main thread's waits for network events: set by a network
// thread as it queues a link event or a log-on report; a wait takes it.
void NetSignalEventsQueued();
bool NetWaitEventsQueued(uint32_t timeoutMs);

class NETEVENTQUEUE;
class NetClientRedirect;

class NetClient : public ZynConnectionResponse {
public:
    NetClient();
    ~NetClient() override;

    //                  interface
    virtual int Initialize();
    virtual void Destroy();
    virtual int DelayedDelete();
    // host, or "host:port" (port 9090 when none is given): the redirect link.
    int Connect(const char* hostName);
    void Send(CDataStore* msg);
    void Disconnect();
    void SetMessageHandler(uint32_t msgId, MESSAGE_HANDLER handler, void* param);
    void ClearMessageHandler(uint32_t msgId);
    bool HasMessageHandler(uint32_t msgId) const;
    void SetObjMgr(void* objMgr) { m_objMgr = objMgr; }
    void GetNetStats(float& inKBps, float& outKBps, uint32_t& latencyMs);
    void PollEventQueue();
    NETSTATE GetNetState() const { return m_netState.load(); }
    uint32_t GetLatencySampleCount();
    uint32_t GetPingSequence() const { return m_pingSequence; }
    uint32_t GetBytesReceived() const { return uint32_t(m_bytesReceived); }
    uint32_t GetBytesSent() const { return m_bytesSent; }

    void AddRef();
    void DelRef();

    // The object manager bound to the client, current for one event.
    class ObjMgrScope {
    public:
        explicit ObjMgrScope(NetClient* client);
        ~ObjMgrScope();
        ObjMgrScope(const ObjMgrScope&) = delete;
        ObjMgrScope& operator=(const ObjMgrScope&) = delete;

    private:
        NetClient* m_client;
        void* m_bound;
        void* m_saved;
    };
    // Dispatches one received message as the poll does, on a connected client
    // (tests and the fuzz target).
    int DispatchForTests(const uint8_t* bytes, uint32_t count);
    void ForceStateForTests(NETSTATE state) { m_netState = state; }

    // Connection-layer callbacks (worker thread).
    void WCMessageReady(ZynConnection* conn, uint32_t time, CDataStore* msg) override;
    uint32_t WCMessagesReady(ZynConnection* conn, uint32_t time, const uint8_t* frames, uint32_t bytes) override;
    uint32_t WCMessagesReadyInBuffer(ZynConnection* conn, uint32_t time, uint8_t** buffer, uint32_t* alloc,
                                     uint32_t held) override;
    void WCConnected(ZynConnection* conn, ZynConnection* accepted, uint32_t time, const NETCONNADDR* addr) override;
    void WCCantConnect(ZynConnection* conn, uint32_t time, const NETCONNADDR* addr) override;
    void WCDisconnected(ZynConnection* conn, uint32_t time, const NETCONNADDR* addr) override;

protected:
    friend class NetClientRedirect;
    friend class NETEVENTQUEUE;

    // Main thread, from PollEventQueue. HandleData is final so that the
    // poll's per-message call is a direct one.
    virtual int HandleData(uint32_t time, const uint8_t* bytes, uint32_t count) final;
    virtual int HandleConnect();
    virtual int HandleDisconnect();
    virtual int HandleCantConnect();
    virtual int HandlePrivate(const uint8_t* bytes, uint32_t count);
    void HandleIdle();
    int DispatchMessage(uint32_t time, const uint8_t* bytes, uint32_t count);
    // The parts of a dispatch: the object manager bound around a run of
    // messages, and one message's handler call within it.
    bool BindObjMgr();
    void UnbindObjMgr();
    void DispatchBody(uint32_t time, const uint8_t* bytes, uint32_t count);
    void HandlePong(const uint8_t* bytes, uint32_t size);
    void AddEvent(uint32_t event, const void* bytes, uint32_t count);

    uint32_t m_redirectLen;
    char m_redirectText[1025];
    std::atomic<NETSTATE> m_netState;
    MESSAGE_HANDLER m_handlers[NUM_MSG_TYPES];
    void* m_handlerParams[NUM_MSG_TYPES];
    NETEVENTQUEUE* m_netEventQueue;
    ZynConnection* m_serverConnection;
    volatile int32_t m_refCount;
    bool m_deleted;
    uint32_t m_pingTime;
    uint32_t m_pingSequence;
    uint32_t m_latency[NET_LATENCY_SLOTS];
    uint32_t m_latencyOldest;
    uint32_t m_latencyNext;
    uint32_t m_bytesSent;
    volatile int32_t m_bytesReceived;
    uint32_t m_connectTime;
    QCritSect m_lock;
    void* m_objMgr;
    void* m_saveObjMgr;
    void* m_boundObjMgr;
    NetClientRedirect* m_redirect;
};

// Polls the current connection's event queue; the poll-event handler.
int PollNet(const void* data, void* param);
// How many clients are between Initialize and Destroy.
uint32_t NetClientCount();

#endif
