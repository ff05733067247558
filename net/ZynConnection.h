#ifndef NET_ZYNCONNECTION_H
#define NET_ZYNCONNECTION_H

// One TCP connection over a non-blocking socket, served by the connection
// layer's poll thread ("Network") and its worker ("Net Thread 0"). The owner
// implements ZynConnectionResponse and hears every event there, always on
// the worker thread and never with a connection lock held, so a callback may
// send, disconnect or swap the response of its own connection.
//
// Type message connections carry world-server frames: a 2-byte big-endian
// payload length (bit 15 clear, up to 0x7FFF) or a 3-byte one (bit 23 set,
// up to 0x7FFFFF), then the payload. Type stream connections carry raw bytes.
//
// Only the host lookup (run on the layer's resolver thread, never on the
// caller's or the worker's) and SetResponse's wait for a running callback
// take time; everything else returns at once.

#include <cstdint>

#include "base/Quarn.h"
#include "net/CDataStore.h"
#include "net/NetAddr.h"

enum ZYN_CONN_STATE : int32_t {
    ZYNC_UNINITIALIZED = 0,
    ZYNC_INITIALIZED = 1,
    ZYNC_CONNECTING = 2,
    ZYNC_LISTENING = 3,
    ZYNC_CONNECTED = 5,
    ZYNC_CLOSED = 6,
    ZYNC_CLOSING = 7,
    ZYNC_CONNECT_FAILED = 8,
};

enum ZYNC_TYPE : int32_t {
    ZYNC_TYPE_MESSAGE = 0,
    ZYNC_TYPE_STREAM = 1,
};

class ZynConnection;

class ZynConnectionResponse {
public:
    virtual ~ZynConnectionResponse() = default;
    // A complete frame (type message); the store is a read-only view valid
    // only during the call.
    virtual void WCMessageReady(ZynConnection* conn, uint32_t time, CDataStore* msg) = 0;
    virtual void WCConnected(ZynConnection* conn, ZynConnection* accepted, uint32_t time, const NETCONNADDR* addr) = 0;
    virtual void WCCantConnect(ZynConnection* conn, uint32_t time, const NETCONNADDR* addr) = 0;
    virtual void WCDisconnected(ZynConnection* conn, uint32_t time, const NETCONNADDR* addr) = 0;
    virtual void WCGlobalLock() {}
    virtual void WCGlobalUnlock() {}
    // Raw bytes (type stream).
    virtual void WCDataReady(ZynConnection* conn, uint32_t time, const uint8_t* bytes, uint32_t count);
    virtual void WCWriteReady(ZynConnection* conn);
    // The bytes held after a read, starting at a frame header (type
    // message): the response takes the complete frames at the front, in
    // order, and returns the bytes they span (a partial frame at the end
    // stays for the next read). The default hands each frame to
    // WCMessageReady; an owner that queues frames may take them all at once,
    // finding the frames in the same walk that queues them.
    virtual uint32_t WCMessagesReady(ZynConnection* conn, uint32_t time, const uint8_t* frames, uint32_t bytes);
    // The same over the read buffer itself (*buffer, *alloc bytes, the first
    // `held` of them read), for an owner that may keep the buffer whole
    // instead of copying the frames out of it. An owner that keeps it puts a
    // block of its own in its place (from QALLOC, its size in *alloc) that
    // starts with the bytes held past the frames taken, and the connection
    // reads on into that. The default keeps nothing and calls WCMessagesReady.
    virtual uint32_t WCMessagesReadyInBuffer(ZynConnection* conn, uint32_t time, uint8_t** buffer, uint32_t* alloc,
                                             uint32_t held);
};

enum ZYNFRAME : int32_t { ZYNFRAME_PARTIAL = 0, ZYNFRAME_COMPLETE = 1 };

// What became of a send.
enum ZYNSEND : int {
    ZYNSEND_WRITTEN = 0,  // the socket took all of it
    ZYNSEND_QUEUED = 1,   // the rest waits in the send queue
    ZYNSEND_FAILED = 2,   // not connected, or the connection is now closing
};
// Reads the frame header at bytes (held bytes there): its length and the
// payload's, and whether the whole frame is held.
inline ZYNFRAME ZynFrameAt(const uint8_t* bytes, uint32_t held, uint32_t* headerLen, uint32_t* payload) {
    if (held < 2) {
        return ZYNFRAME_PARTIAL;
    }
    uint32_t h = (bytes[0] & 0x80) ? 3 : 2;
    if (held < h) {
        return ZYNFRAME_PARTIAL;
    }
    uint32_t n = h == 3 ? (uint32_t(bytes[0] & 0x7F) << 16 | uint32_t(bytes[1]) << 8 | bytes[2])
                        : (uint32_t(bytes[0] & 0x7F) << 8 | bytes[1]);
    *headerLen = h;
    *payload = n;
    return held - h >= n ? ZYNFRAME_COMPLETE : ZYNFRAME_PARTIAL;
}

using ZYNVERIFYADDR = bool (*)(const NETADDR* addr);
using ZYNTHREADSTART = void (*)();

struct ZynSendBuffer;
class ZynConnectionNet;

class ZynConnection {
public:
    static constexpr uint32_t MAX_PAYLOAD = 0x7FFFFF;
    static constexpr int32_t SEND_QUEUE_LIMIT = 100000;

    //                  interface
    // A new connection with one reference (the caller's).
    static ZynConnection* Create(ZynConnectionResponse* response, const char* file, int line);

    // The connection layer's start and stop (one poll thread, workers, the
    // resolver); InitOsNet returns 1.
    static int InitOsNet(ZYNVERIFYADDR verify, ZYNTHREADSTART threadStart, int workers, bool useOsLayer);
    static void DestroyOsNet();
    static bool IsOsNetRunning();

    int32_t AddRef();
    int32_t Release();
    void SetType(ZYNC_TYPE type);
    // Looks the host up off the caller's thread and connects to one of its
    // addresses (port in host order); an unknown host is reported through
    // WCCantConnect. Returns 1.
    int Connect(const char* host, uint16_t port, int timeoutMs);
    // How a connect by name picks among the host's addresses: the index the
    // function gives for the count (taken modulo it); null, the first.
    using AddressChoice = uint32_t (*)(uint32_t count);
    void SetAddressChoice(AddressChoice choose) { m_chooseAddress = choose; }
    int Connect(uint32_t addrNet, uint16_t port, int timeoutMs);
    // Listens for connections on the address (network order; 0 for any)
    // and port (host order; 0 for any free one): each one accepted becomes
    // a new connected link of this one's type and response, reported by
    // WCConnected(listener, accepted, ...), whose one reference is then the
    // owner's (a listener without a response closes it). Returns 1, or 0
    // when the port cannot be taken.
    int Listen(uint32_t addrNet, uint16_t port);
    // The port a listening connection took (host order), 0 otherwise.
    uint16_t ListenPort() const;
    ZYNSEND Send(CDataStore* msg, uint32_t headerSpace);
    ZYNSEND SendRaw(const void* bytes, uint32_t count);
    void Disconnect();
    // Waits while another thread is inside a callback of this connection.
    void SetResponse(ZynConnectionResponse* response);

    ZYN_CONN_STATE GetState() const { return m_state; }
    ZYNC_TYPE GetType() const { return m_type; }
    const NETCONNADDR& GetAddress() const { return m_addr; }
    int32_t ReadBufferSize() const { return m_readBufferSize; }
    int32_t ReadBytes() const { return m_readBytes; }
    int32_t SendDepth() const { return m_sendDepth; }
    bool HasSocket() const { return m_sock >= 0; }
    // For tests and fuzzing: a connected link of `type` over the socket `fd`
    // (non-blocking, now the link's), outside the connection layer's
    // threads; ReadForTests runs one read pass as a worker would.
    static ZynConnection* CreateOnSocketForTests(ZynConnectionResponse* response, ZYNC_TYPE type, int fd);
    void ReadForTests() { DoReads(); }
    // For tests: a connect by name as if the lookup had answered `addrs`.
    void ConnectResolvedForTests(const uint32_t* addrs, uint32_t count, uint16_t port);

    ZynConnection(const ZynConnection&) = delete;
    ZynConnection& operator=(const ZynConnection&) = delete;

private:
    friend class ZynConnectionNet;

    explicit ZynConnection(ZynConnectionResponse* response);
    ~ZynConnection();

    void Init(ZynConnectionResponse* response);
    void SetState(ZYN_CONN_STATE state);
    void StartConnect(uint32_t generation);
    void ResolveDone(uint32_t generation, const uint32_t* addrs, uint32_t count);
    void FailConnect();
    void CloseSocketLocked();
    void ClearBuffersLocked();
    ZYNSEND QueueFrameLocked(const uint8_t* header, uint32_t headerLen, const uint8_t* payload, uint32_t payloadLen,
                             uint32_t written);

    void DoWrites();
    void DoReads();
    void DoExceptions();
    void DoDisconnect();
    void DoReportCantConnect();
    void DoMessageReads();
    void DoStreamReads();
    void CheckConnect();
    void CheckAccept();
    void EndOnReadError();

    ZynConnectionResponse* TakeResponse();
    void GiveResponse();
    // Main lock held: runs `report` on a response taken with TakeResponse,
    // with the main lock left for the call, then gives the response back.
    template <class REPORT>
    void ReportUnlocked(ZynConnectionResponse* response, REPORT&& report) {
        {
            QCritSectUnlock unlocked(m_lock);
            if (response) {
                report(response);
            }
        }
        GiveResponse();
    }
    void FreeSendList();

    volatile int32_t m_refCount;
    int m_sock;
    ZYN_CONN_STATE m_state;
    ZynConnectionResponse* m_response;
    uint8_t* m_readBuffer;
    int32_t m_readBufferSize;
    int32_t m_readBytes;
    uint32_t m_remoteAddr;  // network order
    AddressChoice m_chooseAddress = nullptr;
    uint16_t m_remotePort;  // host order
    NETCONNADDR m_addr;
    QCritSect m_responseLock;
    int32_t m_responseRef;
    uint32_t m_responseTaker;
    ZynConnection* m_regPrev;  // registry links; registered when m_registered
    ZynConnection* m_regNext;
    bool m_registered;
    ZynSendBuffer* m_sendHead;
    ZynSendBuffer* m_sendTail;
    int32_t m_sendDepth;
    int32_t m_sendDepthBytes;
    uint32_t m_pendingFlags;
    QCritSect m_lock;
    volatile int32_t m_serviceCount;
    ZYNC_TYPE m_type;
    bool m_writeReadyWanted;
    bool m_reportCantConnect;      // a failed start still owes WCCantConnect
    uint32_t m_connectGeneration;  // tells a stale lookup from the current one
    char* m_host;                  // host text of a pending lookup
};

#endif
