/*
 * Drives one TCP socket through resolving, connecting, listening, framed or raw traffic and
 * closing, and reports what happens to its response object. An outgoing link goes from Connect
 * through ResolveDone or straight to StartConnect, and CheckConnect settles it once a worker finds
 * the socket ready. Outgoing bytes go directly to the socket while nothing is queued; the rest
 * waits in a list that DoWrites drains, and DoReads turns incoming bytes into frames or raw runs.
 * The main lock covers the socket, the buffers and the state changes, and is let go around
 * callbacks, so the state has to be checked again after each one. TakeResponse and GiveResponse
 * bracket a callback, which lets SetResponse wait until the old response is no longer in use.
 * State changes wake the poll thread, whose workers enter through the Do functions.
 */
#include "net/ZynConnection.h"

#include <cstring>

#include "net/ZynConnectionNet.h"
#include "platform/Platform.h"

// One queued frame (or raw run) in a pooled buffer: this header, then the bytes.
struct ZynSendBuffer {
    ZynSendBuffer* next;
    // Header and payload together; the queue's byte count adds and subtracts this whole length,
    // whatever part was already sent.
    uint32_t frameLen;
    // How many bytes from the front the socket has already taken; DoWrites continues from here.
    uint32_t written;
    // Includes this struct as well as the frame, because FreeBuffer is given the same size that
    // AllocBuffer was.
    uint32_t allocSize;
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

namespace {

constexpr int32_t kReadBufferInitial = 65536;
constexpr int32_t kReadBufferStep = 1024;
// The most DoWrites hands to the socket in one call; the direct write in Send is not split.
constexpr uint32_t kWriteChunk = 1024;
// A response swap waits for another thread's callback by polling, not on an event.
constexpr uint32_t kResponsePollMs = 50;

// Writes the payload length, high byte first and without the header's own bytes, and returns the
// header's length. The top bit of the first byte marks the three-byte form: 300 (0x012C) gives 01
// 2C, while 40000 (0x9C40) gives 80 9C 40. Only seven bits remain for the top byte, so the size
// has to fit in 23 bits.
uint32_t FrameHeader(uint32_t size, uint8_t* header) {
    if (size <= 0x7FFF) {
        header[0] = uint8_t(size >> 8);
        header[1] = uint8_t(size);
        return 2;
    }
    header[0] = uint8_t(0x80 | (size >> 16));
    header[1] = uint8_t(size >> 8);
    header[2] = uint8_t(size);
    return 3;
}

// Either end stays all zero when the socket cannot name it.
void FillAddr(int sock, NETCONNADDR* addr) {
    uint32_t a = 0;
    uint16_t p = 0;
    std::memset(addr, 0, sizeof *addr);
    if (PlatSocketPeerAddr(sock, &a, &p)) {
        OsNetAddrMake(a, p, &addr->peer);
    }
    if (PlatSocketLocalAddr(sock, &a, &p)) {
        OsNetAddrMake(a, p, &addr->self);
    }
}

}  // namespace

void ZynConnectionResponse::WCDataReady(ZynConnection*, uint32_t, const uint8_t*, uint32_t) {}
void ZynConnectionResponse::WCWriteReady(ZynConnection*) {}

// Splits the run into frames and makes one WCMessageReady call per complete frame. Returns the
// bytes used up, so a partial frame at the end is left for the caller to keep.
uint32_t ZynConnectionResponse::WCMessagesReady(ZynConnection* conn, uint32_t time, const uint8_t* frames,
                                                uint32_t bytes) {
    uint32_t pos = 0;
    while (pos < bytes) {
        uint32_t headerLen = 0, payload = 0;
        if (ZynFrameAt(frames + pos, bytes - pos, &headerLen, &payload) != ZYNFRAME_COMPLETE) {
            break;
        }
        CDataStore view;
        view.Wrap(frames + pos + headerLen, payload);
        WCMessageReady(conn, time, &view);
        pos += headerLen + payload;
    }
    return pos;
}

// Leaves the buffer pointer alone, which tells DoMessageReads that it still owns its buffer and
// has to move the unused rest itself.
uint32_t ZynConnectionResponse::WCMessagesReadyInBuffer(ZynConnection* conn, uint32_t time, uint8_t** buffer, uint32_t*,
                                                        uint32_t held) {
    return WCMessagesReady(conn, time, *buffer, held);
}

// --- life -------------------------------------------------------------------

ZynConnection* ZynConnection::Create(ZynConnectionResponse* response, const char* file, int line) {
    return new (file, line) ZynConnection(response);
}

// The connection is not added to the network's poll set here, and no WCConnected is reported for
// it.
ZynConnection* ZynConnection::CreateOnSocketForTests(ZynConnectionResponse* response, ZYNC_TYPE type, int fd) {
    ZynConnection* conn = Create(response, __FILE__, __LINE__);
    conn->m_type = type;
    conn->m_sock = fd;
    conn->SetState(ZYNC_CONNECTED);
    return conn;
}

ZynConnection::ZynConnection(ZynConnectionResponse* response)
    : m_refCount(0),
      m_sock(-1),
      m_state(ZYNC_UNINITIALIZED),
      m_response(nullptr),
      m_readBuffer(nullptr),
      m_readBufferSize(0),
      m_readBytes(0),
      m_remoteAddr(0),
      m_remotePort(0),
      m_responseRef(0),
      m_responseTaker(0),
      m_regPrev(nullptr),
      m_regNext(nullptr),
      m_registered(false),
      m_sendHead(nullptr),
      m_sendTail(nullptr),
      m_sendDepth(0),
      m_sendDepthBytes(0),
      m_pendingFlags(0),
      m_serviceCount(0),
      m_type(ZYNC_TYPE_MESSAGE),
      m_writeReadyWanted(false),
      m_reportCantConnect(false),
      m_connectGeneration(0),
      m_host(nullptr) {
    std::memset(&m_addr, 0, sizeof m_addr);
    Init(response);
    m_sock = -1;
}

void ZynConnection::Init(ZynConnectionResponse* response) {
    m_refCount = 1;
    m_responseRef = 0;
    m_sendDepth = 0;
    m_sendDepthBytes = 0;
    m_writeReadyWanted = false;
    SetState(ZYNC_UNINITIALIZED);
    SetState(ZYNC_INITIALIZED);
    m_readBuffer = nullptr;
    m_readBufferSize = 0;
    m_readBytes = 0;
    m_remoteAddr = 0;
    m_remotePort = 0;
    std::memset(&m_addr, 0, sizeof m_addr);
    m_pendingFlags = 0;
    m_serviceCount = 0;
    m_type = ZYNC_TYPE_MESSAGE;
    m_response = response;
}

ZynConnection::~ZynConnection() {
    QASSERT(m_refCount == 0);
    if (ZynConnectionNet* net = ZynNetInstance()) {
        net->Remove(this);
    }
    PlatSocketClose(m_sock);
    m_sock = -1;
    if (m_readBuffer) {
        QFREE(m_readBuffer);
    }
    FreeSendList();
    if (m_host) {
        QFREE(m_host);
    }
}

int32_t ZynConnection::AddRef() { return QInterlockedIncrement(&m_refCount); }

// The last reference hands the object to the network layer when there is one, and otherwise frees
// it here. The result comes from a local, since the object may already be gone.
int32_t ZynConnection::Release() {
    int32_t left = QInterlockedDecrement(&m_refCount);
    if (left <= 0) {
        if (ZynConnectionNet* net = ZynNetInstance()) {
            net->Delete(this);
        } else {
            delete this;
        }
    }
    return left;
}

void ZynConnection::SetType(ZYNC_TYPE type) {
    QCritSectLock locked(m_lock);
    m_type = type;
}

// Wakes the poll thread even when the state does not change; callers use SetState(m_state) to make
// it look again at what this connection waits for.
void ZynConnection::SetState(ZYN_CONN_STATE state) {
    m_state = state;
    if (ZynConnectionNet* net = ZynNetInstance()) {
        net->Wake();
    }
}

// Once this returns, no other thread is still inside a callback on the old response. A callback
// may swap its own response, because waiting for itself would never end. The caller must not hold
// the main lock: a reporting thread takes that lock back before it calls GiveResponse.
void ZynConnection::SetResponse(ZynConnectionResponse* response) {
    for (;;) {
        {
            QCritSectLock locked(m_responseLock);
            if (m_responseRef == 0 || m_responseTaker == QGetCurrentThreadId()) {
                m_response = response;
                return;
            }
        }
        // Sleeps with the response lock released, otherwise GiveResponse could not bring the count
        // down.
        OsSleep(kResponsePollMs);
    }
}

// Counts the use even when the response is null, so each call needs its GiveResponse. Outside the
// listening state only one callback may be under way at a time.
ZynConnectionResponse* ZynConnection::TakeResponse() {
    QCritSectLock locked(m_responseLock);
    QASSERT(m_responseRef == 0 || GetState() == ZYNC_LISTENING);
    ++m_responseRef;
    m_responseTaker = QGetCurrentThreadId();
    return m_response;
}

void ZynConnection::GiveResponse() {
    QCritSectLock locked(m_responseLock);
    QASSERT(m_responseRef > 0);
    --m_responseRef;
}

// --- connecting -------------------------------------------------------------

int ZynConnection::Connect(const char* host, uint16_t port, int) {
    QCritSectLock locked(m_lock);
    uint32_t generation = ++m_connectGeneration;
    CloseSocketLocked();
    ClearBuffersLocked();
    m_remoteAddr = 0;
    m_remotePort = port;
    m_reportCantConnect = false;
    ZynConnectionNet* net = ZynNetInstance();
    if (!net || !host) {
        FailConnect();
        return 1;
    }
    SetState(ZYNC_CONNECTING);
    net->Resolve(this, generation, host, port);
    return 1;
}

// The address is in network byte order, the port in host order; StartConnect swaps the port.
int ZynConnection::Connect(uint32_t addrNet, uint16_t port, int) {
    QCritSectLock locked(m_lock);
    uint32_t generation = ++m_connectGeneration;
    m_remoteAddr = addrNet;
    m_remotePort = port;
    StartConnect(generation);
    return 1;
}

// Unlike Connect, a failure shows at once as a result of 0 and is not reported through a callback.
int ZynConnection::Listen(uint32_t addrNet, uint16_t port) {
    QCritSectLock locked(m_lock);
    ++m_connectGeneration;
    CloseSocketLocked();
    ClearBuffersLocked();
    m_reportCantConnect = false;
    std::memset(&m_addr, 0, sizeof m_addr);
    int sock = PlatSocketListenTcp(addrNet, OsNetPortToNet(port), 16);
    if (sock < 0) {
        SetState(ZYNC_CLOSED);
        return 0;
    }
    m_sock = sock;
    FillAddr(m_sock, &m_addr);
    SetState(ZYNC_LISTENING);
    if (ZynConnectionNet* net = ZynNetInstance()) {
        net->Add(this);
    }
    return 1;
}

// Asks the socket for its port, so the answer is the one really bound. Gives 0 when not listening.
uint16_t ZynConnection::ListenPort() const {
    uint32_t addr = 0;
    uint16_t port = 0;
    if (m_state != ZYNC_LISTENING || m_sock < 0 || !PlatSocketLocalAddr(m_sock, &addr, &port)) {
        return 0;
    }
    return OsNetPortToNet(port);  // the swap is its own inverse
}

void ZynConnection::ConnectResolvedForTests(const uint32_t* addrs, uint32_t count, uint16_t port) {
    uint32_t generation;
    {
        QCritSectLock locked(m_lock);
        generation = ++m_connectGeneration;
        CloseSocketLocked();
        m_remotePort = port;
        SetState(ZYNC_CONNECTING);
    }
    // Called after the lock scope has ended, since ResolveDone takes the lock itself and compares
    // the generation just drawn.
    ResolveDone(generation, addrs, count);
}

// The resolver's answer for a Connect by name; stale answers are ignored.
void ZynConnection::ResolveDone(uint32_t generation, const uint32_t* addrs, uint32_t count) {
    QCritSectLock locked(m_lock);
    // A later Connect or Listen raises the generation, so a slow lookup cannot take over a
    // connection that has moved on.
    if (generation == m_connectGeneration && m_state == ZYNC_CONNECTING && m_sock < 0) {
        if (count == 0) {
            FailConnect();
        } else {
            // The remainder keeps any chooser's result inside the list: 7 with 3 addresses picks
            // index 1. Without a chooser the first address is used. The zero count was handled
            // above, so there is no division by zero.
            m_remoteAddr = addrs[m_chooseAddress != nullptr ? m_chooseAddress(count) % count : 0];
            StartConnect(generation);
        }
    }
}

// Main lock held. Every outcome reaches the owner: a socket that cannot be
// made and a connect refused at once are reported as cannot-connect, and a
// connect that completes at once is finished by the worker as usual.
void ZynConnection::StartConnect(uint32_t) {
    CloseSocketLocked();
    ClearBuffersLocked();
    // Filled again only once the link is up, so a failure of this attempt is reported with empty
    // addresses and not with those of the previous link.
    std::memset(&m_addr, 0, sizeof m_addr);
    m_reportCantConnect = false;
    if (m_remoteAddr == 0) {
        FailConnect();
        return;
    }
    int sock = PlatSocketCreateTcp();
    if (sock < 0) {
        FailConnect();
        return;
    }
    m_sock = sock;
    ZynConnectionNet* net = ZynNetInstance();
    if (net) {
        net->Add(this);
    }
    SetState(ZYNC_CONNECTING);
    if (PlatSocketConnect(sock, m_remoteAddr, OsNetPortToNet(m_remotePort)) < 0) {
        FailConnect();
    }
}

// Main lock held: no socket, state ZYNC_CONNECT_FAILED, and the poll thread
// hands the connection to a worker to report WCCantConnect.
void ZynConnection::FailConnect() {
    CloseSocketLocked();
    m_reportCantConnect = true;
    ZynConnectionNet* net = ZynNetInstance();
    if (net) {
        // Closing the socket has just taken the connection out of the poll set; it goes back in
        // without a socket so that the poll thread can find the failure to report.
        net->Add(this);
    }
    SetState(ZYNC_CONNECT_FAILED);
}

void ZynConnection::CloseSocketLocked() {
    if (ZynConnectionNet* net = ZynNetInstance()) {
        // Removed before the close, since the system may give the same descriptor number to
        // another socket straight away.
        net->Remove(this);
    }
    if (m_sock >= 0) {
        PlatSocketClose(m_sock);
        m_sock = -1;
    }
}

// A new link starts with nothing of the old one buffered.
void ZynConnection::ClearBuffersLocked() {
    m_readBytes = 0;
    FreeSendList();
}

void ZynConnection::FreeSendList() {
    while (m_sendHead) {
        ZynSendBuffer* next = m_sendHead->next;
        ZDataStore::FreeBuffer(m_sendHead, m_sendHead->allocSize);
        m_sendHead = next;
    }
    m_sendTail = nullptr;
    m_sendDepth = 0;
    m_sendDepthBytes = 0;
}

// Only marks a connected link as closing; the socket is closed and the owner told later, in
// DoDisconnect on a worker. In other states nothing changes.
void ZynConnection::Disconnect() {
    QCritSectLock locked(m_lock);
    if (m_sock >= 0 && m_state == ZYNC_CONNECTED) {
        SetState(ZYNC_CLOSING);
    }
}

// --- sending ----------------------------------------------------------------

// Main lock held: appends the unwritten rest of a frame to the queue; queued,
// or failed once the queue limit is reached.
ZYNSEND ZynConnection::QueueFrameLocked(const uint8_t* header, uint32_t headerLen, const uint8_t* payload,
                                        uint32_t payloadLen, uint32_t written) {
    uint32_t frameLen = headerLen + payloadLen;
    uint32_t allocSize = uint32_t(sizeof(ZynSendBuffer)) + frameLen;
    ZynSendBuffer* buf = static_cast<ZynSendBuffer*>(ZDataStore::AllocBuffer(allocSize));
    if (!buf) {
        // Part of the frame may already be on the wire, and without its rest the peer could not
        // find where the next frame starts, so the link is ended.
        SetState(ZYNC_CLOSING);
        return ZYNSEND_FAILED;
    }
    buf->next = nullptr;
    buf->frameLen = frameLen;
    buf->written = written;
    buf->allocSize = allocSize;
    if (headerLen) {
        std::memcpy(buf->Bytes(), header, headerLen);
    }
    if (payloadLen) {
        std::memcpy(buf->Bytes() + headerLen, payload, payloadLen);
    }
    if (m_sendTail) {
        m_sendTail->next = buf;
    } else {
        m_sendHead = buf;
    }
    m_sendTail = buf;
    ++m_sendDepth;
    m_sendDepthBytes += int32_t(frameLen);
    // Counts frames, not bytes. A peer that stops reading therefore costs the link and not
    // unbounded memory.
    if (m_sendDepth >= SEND_QUEUE_LIMIT) {
        SetState(ZYNC_CLOSING);
        return ZYNSEND_FAILED;
    }
    SetState(m_state);  // wakes the poll thread to watch for writability
    return ZYNSEND_QUEUED;
}

// Sends the unread rest of the message as one frame. A payload that is too large or missing fails
// without touching the link, while a socket failure also starts closing it.
ZYNSEND ZynConnection::Send(CDataStore* msg, uint32_t) {
    uint32_t size = msg->Remaining();
    const void* in = nullptr;
    msg->GetDataInSitu(in, size);
    const uint8_t* payload = static_cast<const uint8_t*>(in);
    if (size > MAX_PAYLOAD || (size && !payload)) {
        return ZYNSEND_FAILED;
    }
    QCritSectLock locked(m_lock);
    if (m_state != ZYNC_CONNECTED) {
        return ZYNSEND_FAILED;
    }
    QASSERT(m_sock >= 0);
    uint8_t header[3];
    uint32_t headerLen = FrameHeader(size, header);
    // While older bytes wait, a direct write would overtake them or land inside a half-sent frame.
    if (m_sendHead) {
        return QueueFrameLocked(header, headerLen, payload, size, 0);
    }
    // The whole frame in one write, the payload straight from the message;
    // only what the socket did not take is copied (queued).
    uint32_t frameLen = headerLen + size;
    long w = PlatSocketSendPair(m_sock, header, headerLen, payload, size);
    if (w == long(frameLen)) {
        return ZYNSEND_WRITTEN;
    }
    if (w == PLATSOCK_FAILED) {
        SetState(ZYNC_CLOSING);
        return ZYNSEND_FAILED;
    }
    // A socket that would block gives a negative count here, stored as nothing written. With a
    // payload of 300 and 120 bytes taken, 182 of the 302 are still to go.
    return QueueFrameLocked(header, headerLen, payload, size, w > 0 ? uint32_t(w) : 0);
}

// Adds no header and follows the same order rule as Send. With an empty queue, a count of 0
// succeeds without a socket call.
ZYNSEND ZynConnection::SendRaw(const void* bytes, uint32_t count) {
    QCritSectLock locked(m_lock);
    if (m_state != ZYNC_CONNECTED) {
        return ZYNSEND_FAILED;
    }
    QASSERT(m_sock >= 0);
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    if (m_sendHead) {
        return QueueFrameLocked(nullptr, 0, data, count, 0);
    }
    long w = count ? PlatSocketSend(m_sock, bytes, count) : 0;
    if (w == long(count)) {
        return ZYNSEND_WRITTEN;
    }
    if (w == PLATSOCK_FAILED) {
        SetState(ZYNC_CLOSING);
        return ZYNSEND_FAILED;
    }
    return QueueFrameLocked(nullptr, 0, data, count, w > 0 ? uint32_t(w) : 0);
}

// --- worker entry points -----------------------------------------------------

void ZynConnection::DoWrites() {
    // The callbacks may drop the owner's last reference. This one keeps the object alive until the
    // inner scope has released m_lock, which is part of the object; the other worker entry points
    // do the same.
    AddRef();
    {
        QCritSectLock locked(m_lock);
        if (m_state == ZYNC_CONNECTING) {
            // A connecting socket becomes writable when its attempt is decided, so this is where a
            // connect normally completes.
            CheckConnect();
        } else if (!m_sendHead) {
            SetState(m_state);
        } else if (m_sock >= 0) {
            bool failed = false;
            // Writes until the queue is empty or the socket takes less than offered. A 2500-byte
            // frame goes out as 1024, 1024 and 452 bytes.
            while (m_sendHead) {
                ZynSendBuffer* head = m_sendHead;
                uint32_t left = head->frameLen - head->written;
                uint32_t writeLen = left < kWriteChunk ? left : kWriteChunk;
                QASSERT(writeLen > 0);
                long w = PlatSocketSend(m_sock, head->Bytes() + head->written, writeLen);
                if (w == long(writeLen)) {
                    head->written += writeLen;
                    if (head->written == head->frameLen) {
                        m_sendHead = head->next;
                        if (!m_sendHead) {
                            m_sendTail = nullptr;
                        }
                        --m_sendDepth;
                        m_sendDepthBytes -= int32_t(head->frameLen);
                        QASSERT(m_sendDepthBytes >= 0);
                        QASSERT(m_sendDepth >= 0);
                        ZDataStore::FreeBuffer(head, head->allocSize);
                    }
                    continue;
                }
                // A short write means the socket is full for now; the frame stays at the head with
                // its new offset.
                if (w > 0) {
                    head->written += uint32_t(w);
                    break;
                }
                failed = w == PLATSOCK_FAILED;
                break;
            }
            if (failed) {
                ZynConnectionResponse* response = TakeResponse();
                CloseSocketLocked();
                SetState(ZYNC_CLOSED);
                ReportUnlocked(response, [&](ZynConnectionResponse* r) {
                    r->WCDisconnected(this, OsGetAsyncTimeMsPrecise(), &m_addr);
                });
            } else if (m_writeReadyWanted && !m_sendHead) {
                // Cleared before the report, so a new request made from inside the callback is not
                // lost.
                m_writeReadyWanted = false;
                ReportUnlocked(TakeResponse(), [&](ZynConnectionResponse* r) { r->WCWriteReady(this); });
            } else {
                SetState(m_state);
            }
        }
    }
    Release();
}

void ZynConnection::DoReads() {
    AddRef();
    {
        QCritSectLock locked(m_lock);
        if (m_state == ZYNC_LISTENING && m_sock >= 0) {
            CheckAccept();
        } else if (m_state == ZYNC_CONNECTED && m_sock >= 0) {
            if (m_type == ZYNC_TYPE_MESSAGE) {
                DoMessageReads();
            } else if (m_type == ZYNC_TYPE_STREAM) {
                DoStreamReads();
            }
        }
    }
    Release();
}

// Some platforms signal a failed connect as an exception and not as writability, so both ways lead
// to CheckConnect.
void ZynConnection::DoExceptions() {
    AddRef();
    {
        QCritSectLock locked(m_lock);
        if (m_state == ZYNC_CONNECTING) {
            CheckConnect();
        }
    }
    Release();
}

void ZynConnection::DoDisconnect() {
    AddRef();
    {
        QCritSectLock locked(m_lock);
        // Noted before the close: a link that was already closed has had its report, and the owner
        // must not hear of the same end twice.
        bool hadSocket = m_sock >= 0;
        CloseSocketLocked();
        SetState(ZYNC_CLOSED);
        ReportUnlocked(TakeResponse(), [&](ZynConnectionResponse* r) {
            if (hadSocket) {
                r->WCDisconnected(this, OsGetAsyncTimeMsPrecise(), &m_addr);
            }
        });
    }
    Release();
}

void ZynConnection::DoReportCantConnect() {
    AddRef();
    {
        QCritSectLock locked(m_lock);
        // A new Connect since the failure has changed the state or cleared the flag, and then the
        // old failure is not reported.
        if (m_state == ZYNC_CONNECT_FAILED && m_reportCantConnect) {
            m_reportCantConnect = false;
            if (ZynConnectionNet* net = ZynNetInstance()) {
                // Taken out before the callback, because the owner may call Connect from inside
                // it, and a later removal would undo that new registration.
                net->Remove(this);
            }
            ReportUnlocked(TakeResponse(), [&](ZynConnectionResponse* r) {
                r->WCCantConnect(this, OsGetAsyncTimeMsPrecise(), &m_addr);
            });
        }
    }
    Release();
}

// Main lock held; leaves it around the callback.
void ZynConnection::CheckConnect() {
    int error = 0;
    if (!PlatSocketPendingError(m_sock, &error)) {
        return;
    }
    AddRef();
    if (error != 0) {
        CloseSocketLocked();
        // Closed and not ZYNC_CONNECT_FAILED, since the report is made right here and
        // DoReportCantConnect must not repeat it.
        SetState(ZYNC_CLOSED);
        ReportUnlocked(TakeResponse(),
                       [&](ZynConnectionResponse* r) { r->WCCantConnect(this, OsGetAsyncTimeMsPrecise(), &m_addr); });
    } else {
        // Set before the report, so that a Send from inside WCConnected is accepted.
        SetState(ZYNC_CONNECTED);
        ZynConnectionResponse* response = TakeResponse();
        FillAddr(m_sock, &m_addr);
        ReportUnlocked(response, [&](ZynConnectionResponse* r) {
            r->WCConnected(this, nullptr, OsGetAsyncTimeMsPrecise(), &m_addr);
        });
    }
    Release();
}

// Main lock held; leaves it around each callback. Takes up to 1000 pending
// connections, stopping at the first that cannot be accepted.
void ZynConnection::CheckAccept() {
    AddRef();
    // The state is checked on each turn because the callback runs without the lock and may stop
    // the listening.
    for (int i = 0; i < 1000 && m_state == ZYNC_LISTENING && m_sock >= 0; ++i) {
        int fd = PlatSocketAccept(m_sock);
        if (fd < 0) {
            break;
        }
        ZynConnectionResponse* response = TakeResponse();
        // The accepted connection starts with the listener's response and type. Its first
        // reference passes to the owner in WCConnected; the extra one taken below is dropped after
        // registration. Without a response that drop takes the count from 1 to 0, and the
        // connection goes away.
        ZynConnection* accepted = Create(response, __FILE__, __LINE__);
        accepted->m_type = m_type;
        accepted->m_sock = fd;
        accepted->SetState(ZYNC_CONNECTED);
        FillAddr(fd, &accepted->m_addr);
        {
            QCritSectUnlock unlocked(m_lock);
            if (response) {
                // Held across the report, so an owner that lets go of it at
                // once does not free it under the registration.
                accepted->AddRef();
                response->WCConnected(this, accepted, OsGetAsyncTimeMsPrecise(), &accepted->m_addr);
                if (ZynConnectionNet* net = ZynNetInstance()) {
                    // Registered only after WCConnected has returned, so that the owner knows the
                    // connection before the poll thread can start reads on it.
                    net->Add(accepted);
                }
            }
            accepted->Release();
        }
        GiveResponse();
    }
    Release();
}

// Main lock held: the peer closed or a read failed.
void ZynConnection::EndOnReadError() {
    ZynConnectionResponse* response = TakeResponse();
    bool hadSocket = m_sock >= 0;
    CloseSocketLocked();
    // Already closed when the callback runs, so the owner can start a new Connect from there; the
    // read loops return without using the socket again.
    SetState(ZYNC_CLOSED);
    {
        QCritSectUnlock unlocked(m_lock);
        if (response && hadSocket) {
            response->WCDisconnected(this, OsGetAsyncTimeMsPrecise(), &m_addr);
        }
    }
    m_readBytes = 0;
    GiveResponse();
}

// Main lock held. Reads as much as the buffer takes and delivers every
// complete frame in it; a partial frame stays at the front for the next read.
void ZynConnection::DoMessageReads() {
    if (!m_readBuffer) {
        m_readBuffer = static_cast<uint8_t*>(QALLOC(uint32_t(kReadBufferInitial)));
        m_readBufferSize = kReadBufferInitial;
        m_readBytes = 0;
    }
    for (;;) {
        // Deliver the complete frames held, all in one callback, which finds
        // them itself: the bytes are walked once. Without a response they are
        // walked here and dropped.
        uint32_t start = 0;
        // Remembers which link these bytes belong to, since a callback may replace it by calling
        // Connect.
        uint32_t generation = m_connectGeneration;
        uint32_t held = uint32_t(m_readBytes);
        uint32_t headerLen = 0, payload = 0;
        if (ZynFrameAt(m_readBuffer, held, &headerLen, &payload) == ZYNFRAME_COMPLETE) {
            ZynConnectionResponse* response = TakeResponse();
            uint8_t* buffer = m_readBuffer;
            uint32_t alloc = uint32_t(m_readBufferSize);
            {
                QCritSectUnlock unlocked(m_lock);
                if (response) {
                    start = response->WCMessagesReadyInBuffer(this, OsGetAsyncTimeMsPrecise(), &buffer, &alloc, held);
                } else {
                    while (ZynFrameAt(buffer + start, held - start, &headerLen, &payload) == ZYNFRAME_COMPLETE) {
                        start += headerLen + payload;
                    }
                }
            }
            GiveResponse();
            // A response never takes more than it was given.
            start = start < held ? start : held;
            if (buffer != m_readBuffer) {
                // The response kept the buffer: the rest is already at the
                // front of the one it gave in exchange.
                m_readBuffer = buffer;
                m_readBufferSize = int32_t(alloc);
                // A new link started in the callback has set the byte count to 0; putting the old
                // rest back would feed the old link's bytes into it.
                if (generation == m_connectGeneration) {
                    m_readBytes = int32_t(held - start);
                }
                start = 0;
            }
        }
        // Has to come before the move below: after a reconnect the byte count is 0, and
        // subtracting start from it would wrap around.
        if (m_state != ZYNC_CONNECTED || m_sock < 0 || generation != m_connectGeneration) {
            return;
        }
        if (start > 0) {
            std::memmove(m_readBuffer, m_readBuffer + start, size_t(uint32_t(m_readBytes) - start));
            m_readBytes -= int32_t(start);
        }
        // Room for the whole of the frame at the front, in 1024-byte steps.
        int32_t want = m_readBytes + 1;
        // Three bytes are enough to read the length in either header form. With fewer, one more
        // byte is all that is asked for, which the initial buffer already holds.
        if (m_readBytes >= 3) {
            const uint8_t* p = m_readBuffer;
            want = (p[0] & 0x80) ? ((p[0] & 0x7F) << 16 | p[1] << 8 | p[2]) + 3 : ((p[0] & 0x7F) << 8 | p[1]) + 2;
        }
        if (want > m_readBufferSize) {
            // Rounds up to the next step: header bytes 81 00 00 announce 65536 bytes of payload,
            // so want is 65539 and the buffer grows to 66560. The 23-bit length keeps the largest
            // buffer just above 8 MB.
            int32_t grown = (want + kReadBufferStep - 1) / kReadBufferStep * kReadBufferStep;
            m_readBuffer = static_cast<uint8_t*>(QREALLOC(m_readBuffer, uint32_t(grown)));
            m_readBufferSize = grown;
        }
        int32_t room = m_readBufferSize - m_readBytes;
        QASSERT(room > 0);
        long n = PlatSocketRecv(m_sock, m_readBuffer + m_readBytes, size_t(room));
        // The normal way out. The top of the loop has already offered the complete frames to the
        // response, and a partial one waits in the buffer for the next call.
        if (n == PLATSOCK_WOULDBLOCK) {
            return;
        }

        // Zero is the peer's orderly close, a negative count a failure. Complete frames that came
        // before it were delivered on an earlier turn of the loop.
        if (n <= 0) {
            EndOnReadError();
            return;
        }
        m_readBytes += int32_t(n);
    }
}

// Main lock held.
void ZynConnection::DoStreamReads() {
    // The bytes live on this stack and are overwritten by the next read, so a response that needs
    // them later has to copy them.
    uint8_t buffer[4096];
    for (;;) {
        long n = PlatSocketRecv(m_sock, buffer, sizeof buffer);
        if (n == PLATSOCK_WOULDBLOCK) {
            return;
        }
        if (n <= 0) {
            EndOnReadError();
            return;
        }
        ReportUnlocked(TakeResponse(), [&](ZynConnectionResponse* r) {
            r->WCDataReady(this, OsGetAsyncTimeMsPrecise(), buffer, uint32_t(n));
        });
        // The callback ran without the lock and may have closed the link or begun another one,
        // which is then not yet connected.
        if (m_state != ZYNC_CONNECTED || m_sock < 0) {
            return;
        }
    }
}
