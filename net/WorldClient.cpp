#include "net/WorldClient.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "events/Events.h"
#include "net/NetImports.h"

namespace {

NETIMPORTS s_imports = {};
NETCLOCK s_clock = nullptr;

struct NetTotals {
    uint32_t clientCount = 0;
    uint64_t bytesSent = 0;
    uint64_t bytesReceived = 0;
    uint32_t initTime = 0;
    HPROPCONTEXT mainContext = nullptr;
};
NetTotals s_totals;

constexpr uint32_t kDefaultWorldPort = 9090;
constexpr uint32_t kRedirectMax = 1024;

// Network threads work in the main thread's property context.
void SelectMainContext() {
    if (s_totals.mainContext && PropGetSelectedContext() != s_totals.mainContext) {
        PropSelectContext(s_totals.mainContext);
    }
}

// Splits "host:port" in place; false when the port is not a number from 1 to 65535.
bool SplitHostPort(char* text, uint16_t* port, uint32_t defaultPort) {
    char* colon = std::strchr(text, ':');
    if (!colon) {
        *port = uint16_t(defaultPort);
        return defaultPort != 0;
    }
    *colon = 0;
    char* end = nullptr;
    long value = std::strtol(colon + 1, &end, 10);
    if (end == colon + 1 || value < 1 || value > 65535) {
        return false;
    }
    *port = uint16_t(value);
    return true;
}

}  // namespace

void NetSetImports(const NETIMPORTS* imports) { s_imports = imports ? *imports : NETIMPORTS{}; }

const NETIMPORTS& NetImports() { return s_imports; }

void NetSetClock(NETCLOCK clock) { s_clock = clock; }

uint32_t NetGetTime() { return s_clock ? s_clock() : OsGetAsyncTimeMsPrecise(); }

bool NetRedirectAddress(char* text, uint16_t* port) {
    // The text may hold anything: no control characters in the host.
    bool ok = std::strchr(text, ':') != nullptr && SplitHostPort(text, port, 0) && text[0] != 0;
    for (const char* p = text; ok && *p; ++p) {
        ok = uint8_t(*p) > 0x20 && uint8_t(*p) < 0x7F;
    }
    return ok;
}

uint32_t NetClientCount() { return s_totals.clientCount; }

// --- the event queue --------------------------------------------------------

// Events in arrival order, packed into one growing block: each is a header
// and a copy of its bytes, or for frames left in a read buffer the queue
// kept, a header and where they are. The poll swaps the block for an empty
// one under the lock and dispatches outside it, so a worker that reports
// while the main thread dispatches never waits for the handlers.
//
// A read buffer the queue keeps is the connection's until the frames in it
// are queued; then the connection reads on into a spent buffer the poll gave
// back (or a new one), and the kept one is given back in its turn once the
// poll has dispatched its frames. A steady stream thus reads into the same
// few warm buffers and copies none of its frames.
class NETEVENTQUEUE {
public:
    explicit NETEVENTQUEUE(NetClient* owner) : m_owner(owner) {}
    ~NETEVENTQUEUE();
    void AddEvent(uint32_t event, const void* bytes, uint32_t count);
    // Queues the complete frames at the front of bytes but the pongs, which go
    // to the client at once; returns the bytes those frames span.
    uint32_t AddFrames(const uint8_t* frames, uint32_t bytes);
    // The same over a connection's read buffer (*buffer, *alloc bytes, held
    // of them read), which the queue may keep: it then leaves a buffer of its
    // own in its place, starting with the bytes past the frames taken.
    uint32_t TakeFrames(uint8_t** buffer, uint32_t* alloc, uint32_t held);
    void Poll();

private:
    // The size of the read buffers the queue keeps and gives back, and the
    // fewest read bytes worth keeping a buffer for rather than copying.
    static constexpr uint32_t kBufferSize = 65536;
    static constexpr uint32_t kKeepMin = 16384;
    struct Header {
        uint32_t event;
        uint32_t time;
        uint32_t count;   // of a spent buffer: its size
        uint32_t frames;  // of a run: its complete frames
    };
    static uint32_t Padded(uint32_t n) { return (n + 7u) & ~7u; }
    // Walks the complete frames at the front of bytes, measuring the pongs at
    // once and calling run(offset, bytes, frames) for each stretch of other
    // frames between them; returns the bytes the frames span.
    template <class RUN>
    uint32_t Walk(const uint8_t* frames, uint32_t bytes, RUN&& run);
    // Copies one run of complete frames in as an event, under the lock.
    void AddRun(uint32_t time, const uint8_t* frames, uint32_t bytes, uint32_t count);
    // Queues one run of frames in a kept buffer (none for count 0) and, when
    // spent is set, that buffer's release after it.
    void AddHeldRun(uint32_t time, const uint8_t* frames, uint32_t bytes, uint32_t count, uint8_t* spent,
                    uint32_t spentAlloc);
    // A buffer of at least `size` bytes for the connection to read on into:
    // a spent one the poll gave back when the standard size will do.
    uint8_t* NextBuffer(uint32_t size, uint32_t* alloc);
    // Frees a buffer no event refers to any more.
    static void FreeBuffer(uint8_t* buffer) { QFREE(buffer); }
    // A run of complete frames, headers included; each is one data event.
    static constexpr uint32_t kEventFrames = 0x10000u | NETEVENT_DATA;
    // The same, left in a kept read buffer: the header, then where they are.
    static constexpr uint32_t kEventHeldFrames = 0x20000u | NETEVENT_DATA;
    // A kept buffer whose frames were all dispatched before this event: the
    // header, then the buffer. It is no event of the client's.
    static constexpr uint32_t kEventSpent = 0x30000u;
    static constexpr uint32_t kSpareBuffers = 8;
    // The room an event gives a pointer, whatever the pointer's width.
    static constexpr uint32_t kPointerRoom = 8;
    static_assert(sizeof(void*) <= kPointerRoom);
    // The bytes an event takes after its header.
    static uint32_t BodyBytes(const Header& h) {
        return h.event == kEventHeldFrames || h.event == kEventSpent ? kPointerRoom : Padded(h.count);
    }

    NetClient* m_owner;
    QCritSect m_lock;
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    uint32_t m_alloc = 0;
    uint8_t* m_spare = nullptr;
    uint32_t m_spareAlloc = 0;
    // Spent read buffers of kBufferSize bytes, for the connection to read on into.
    uint8_t* m_buffers[kSpareBuffers] = {};
    uint32_t m_bufferCount = 0;
    // Set under the lock whenever an event is added, cleared by the swap: a
    // poll that finds nothing queued leaves the lock to the reporting threads.
    std::atomic<bool> m_queued{false};

    void Reserve(uint32_t need) {
        if (m_size + need > m_alloc) {
            uint32_t grown = m_alloc ? m_alloc : 4096;
            while (grown < m_size + need) {
                grown *= 2;
            }
            m_data = static_cast<uint8_t*>(m_data ? QREALLOC(m_data, grown) : QALLOC(grown));
            m_alloc = grown;
        }
    }
};

// The kept buffers of events never polled are freed with the queue.
NETEVENTQUEUE::~NETEVENTQUEUE() {
    for (uint32_t pos = 0; pos < m_size;) {
        Header h;
        std::memcpy(&h, m_data + pos, sizeof h);
        if (h.event == kEventSpent) {
            uint8_t* spent = nullptr;
            std::memcpy(&spent, m_data + pos + sizeof h, sizeof spent);
            FreeBuffer(spent);
        }
        pos += uint32_t(sizeof h) + BodyBytes(h);
    }
    for (uint32_t i = 0; i < m_bufferCount; ++i) {
        FreeBuffer(m_buffers[i]);
    }
    if (m_data) {
        QFREE(m_data);
    }
    if (m_spare) {
        QFREE(m_spare);
    }
}

// The frames are walked here once, on the reading thread and outside the
// queue lock (the bytes are the connection's own until they are queued);
// each run between pongs is queued whole, with its frame count, so that the
// poll steps from frame to frame without checking them again.
template <class RUN>
uint32_t NETEVENTQUEUE::Walk(const uint8_t* frames, uint32_t bytes, RUN&& run) {
    // Each frame's start waits on the one before it: the walk steps a
    // pointer, so that only the header's load and length lie between one
    // frame and the next.
    const uint8_t* const end = frames + bytes;
    const uint8_t* at = frames;
    const uint8_t* runStart = frames;
    uint32_t runFrames = 0;
    uint64_t payloadBytes = 0;
    uint32_t headerLen = 0, count = 0;
    while (ZynFrameAt(at, uint32_t(end - at), &headerLen, &count) == ZYNFRAME_COMPLETE) {
        const uint8_t* payload = at + headerLen;
        const uint8_t* next = payload + count;
        payloadBytes += count;
        if (count >= 4 && QLoadU32(payload) == SMSG_PONG) [[unlikely]] {
            run(uint32_t(runStart - frames), uint32_t(at - runStart), runFrames);
            runStart = next;
            runFrames = 0;
            m_owner->HandlePong(payload, count);
        } else {
            ++runFrames;
        }
        at = next;
    }
    run(uint32_t(runStart - frames), uint32_t(at - runStart), runFrames);
    if (payloadBytes) {
        QInterlockedExchangeAdd(&m_owner->m_bytesReceived, int32_t(uint32_t(payloadBytes)));
    }
    return uint32_t(at - frames);
}

uint32_t NETEVENTQUEUE::AddFrames(const uint8_t* frames, uint32_t bytes) {
    const uint32_t now = NetGetTime();
    return Walk(frames, bytes, [&](uint32_t at, uint32_t runBytes, uint32_t runFrames) {
        AddRun(now, frames + at, runBytes, runFrames);
    });
}

// A buffer with few bytes read is copied from as before: keeping it would
// hold a whole buffer for a few frames. The last run and the buffer's
// release are queued together, after the bytes past the frames have been
// copied into the next buffer: until then the buffer is the reader's.
uint32_t NETEVENTQUEUE::TakeFrames(uint8_t** buffer, uint32_t* alloc, uint32_t held) {
    if (held < kKeepMin) {
        return AddFrames(*buffer, held);
    }
    const uint32_t now = NetGetTime();
    const uint8_t* frames = *buffer;
    uint32_t lastAt = 0, lastBytes = 0, lastFrames = 0;
    bool queued = false;
    const uint32_t taken = Walk(frames, held, [&](uint32_t at, uint32_t runBytes, uint32_t runFrames) {
        // Each run is queued once the next is found, so that the last one
        // goes with the buffer's release.
        if (lastFrames) {
            AddHeldRun(now, frames + lastAt, lastBytes, lastFrames, nullptr, 0);
            queued = true;
        }
        lastAt = at;
        lastBytes = runBytes;
        lastFrames = runFrames;
    });
    if (!queued && lastFrames == 0) {
        return taken;  // only pongs: nothing refers to the buffer
    }
    const uint32_t rest = held - taken;
    uint32_t nextAlloc = 0;
    uint8_t* next = NextBuffer(rest + 1, &nextAlloc);
    if (rest) {
        std::memcpy(next, frames + taken, rest);
    }
    AddHeldRun(now, frames + lastAt, lastBytes, lastFrames, *buffer, *alloc);
    *buffer = next;
    *alloc = nextAlloc;
    return taken;
}

uint8_t* NETEVENTQUEUE::NextBuffer(uint32_t size, uint32_t* alloc) {
    if (size <= kBufferSize) {
        size = kBufferSize;
        QCritSectLock locked(m_lock);
        if (m_bufferCount) {
            *alloc = size;
            return m_buffers[--m_bufferCount];
        }
    }
    *alloc = size;
    return static_cast<uint8_t*>(QALLOC(size));
}

void NETEVENTQUEUE::AddHeldRun(uint32_t time, const uint8_t* frames, uint32_t bytes, uint32_t count, uint8_t* spent,
                               uint32_t spentAlloc) {
    const uint32_t one = uint32_t(sizeof(Header)) + kPointerRoom;
    const uint32_t need = (count ? one : 0) + (spent ? one : 0);
    {
        QCritSectLock locked(m_lock);
        Reserve(need);
        uint8_t* at = m_data + m_size;
        if (count) {
            const Header h = {kEventHeldFrames, time, bytes, count};
            std::memcpy(at, &h, sizeof h);
            std::memcpy(at + sizeof h, &frames, sizeof frames);
            at += one;
            // Each frame is one event, released by the poll.
            QInterlockedExchangeAdd(&m_owner->m_refCount, int32_t(count));
        }
        if (spent) {
            const Header h = {kEventSpent, time, spentAlloc, 0};
            std::memcpy(at, &h, sizeof h);
            std::memcpy(at + sizeof h, &spent, sizeof spent);
        }
        m_size += need;
        m_queued.store(true, std::memory_order_relaxed);
    }
    NetSignalEventsQueued();
}

void NETEVENTQUEUE::AddRun(uint32_t time, const uint8_t* frames, uint32_t bytes, uint32_t count) {
    if (count == 0) {
        return;
    }
    const uint32_t need = uint32_t(sizeof(Header)) + Padded(bytes);
    const Header h = {kEventFrames, time, bytes, count};
    {
        QCritSectLock locked(m_lock);
        Reserve(need);
        uint8_t* at = m_data + m_size;
        std::memcpy(at, &h, sizeof h);
        std::memcpy(at + sizeof h, frames, bytes);
        m_size += need;
        m_queued.store(true, std::memory_order_relaxed);
        // Each frame is one event, released by the poll.
        QInterlockedExchangeAdd(&m_owner->m_refCount, int32_t(count));
    }
    NetSignalEventsQueued();
}

void NETEVENTQUEUE::AddEvent(uint32_t event, const void* bytes, uint32_t count) {
    uint32_t need = uint32_t(sizeof(Header)) + Padded(count);
    {
        QCritSectLock locked(m_lock);
        Reserve(need);
        Header h = {event, NetGetTime(), count, 0};
        std::memcpy(m_data + m_size, &h, sizeof h);
        if (count) {
            std::memcpy(m_data + m_size + sizeof h, bytes, count);
        }
        m_size += need;
        m_queued.store(true, std::memory_order_relaxed);
        m_owner->AddRef();
    }
    NetSignalEventsQueued();
}

// Makes the client's object manager current around a link event and puts
// the previous one back; a manager the event tore down (the game left) is
// not put back.
NetClient::ObjMgrScope::ObjMgrScope(NetClient* client) : m_client(client), m_bound(client->m_objMgr), m_saved(nullptr) {
    const NETIMPORTS& imp = s_imports;
    if (m_bound == nullptr || !imp.objMgrGetCurrent || !imp.objMgrSetCurrent) {
        m_bound = nullptr;
        return;
    }
    m_saved = imp.objMgrGetCurrent();
    imp.objMgrSetCurrent(m_bound);
}

NetClient::ObjMgrScope::~ObjMgrScope() {
    const NETIMPORTS& imp = s_imports;
    if (m_bound == nullptr || !imp.objMgrSetCurrent) {
        return;
    }
    bool gone = m_client->m_objMgr != m_bound;
    imp.objMgrSetCurrent(gone && m_saved == m_bound ? nullptr : m_saved);
}

// Binds the client's object manager as the current one for a dispatch,
// keeping the one it replaces; false when there is none to bind.
inline bool NetClient::BindObjMgr() {
    const NETIMPORTS& imp = s_imports;
    if (!m_objMgr || !imp.objMgrGetCurrent || !imp.objMgrSetCurrent) {
        return false;
    }
    QASSERT(!m_saveObjMgr);
    m_saveObjMgr = imp.objMgrGetCurrent();
    m_boundObjMgr = m_objMgr;
    imp.objMgrSetCurrent(m_objMgr);
    return true;
}

// A handler that replaced the bound manager freed it: it is not made current
// again. The connection's manager is current instead: the one a new world
// made, or none when the game was left.
inline void NetClient::UnbindObjMgr() {
    bool replaced = m_objMgr != m_boundObjMgr && m_saveObjMgr == m_boundObjMgr;
    s_imports.objMgrSetCurrent(replaced ? m_objMgr : m_saveObjMgr);
    m_saveObjMgr = nullptr;
    m_boundObjMgr = nullptr;
}

// One message to its handler, while connected: the work of each message of
// a run; the binding and the totals are the run's.
inline void NetClient::DispatchBody(uint32_t time, const uint8_t* bytes, uint32_t count) {
    if (m_netState != NS_CONNECTED) {
        return;
    }
    if (count < 2) {
        ConsolePrintf("Message of %u bytes has no id; dropped", count);
        return;
    }
    const uint16_t id = QLoadU16(bytes);
    if (id >= NUM_MSG_TYPES) {
        char chars[3] = {0, 0, 0};
        bool printable = (id & 0xFF) >= 0x20 && (id & 0xFF) < 0x7F && (id >> 8) >= 0x20 && (id >> 8) < 0x7F;
        if (printable) {
            chars[0] = char(id & 0xFF);
            chars[1] = char(id >> 8);
        }
        ConsolePrintf("id < NUM_MSG_TYPES: message id %u (0x%04X) %s dropped", id, id, printable ? chars : "");
        return;
    }
    MESSAGE_HANDLER handler = m_handlers[id];
    if (handler == nullptr) {
        return;
    }
    CDataStore msg(bytes, count);
    uint16_t skipped = 0;
    msg.Get(skipped);  // the id, read above
    handler(m_handlerParams[id], id, time, &msg);
    if (!msg.IsRead()) {
        ConsolePrintf("Message ID %d %s read", int(id), msg.IsOverrun() ? "over" : "under");
    }
}

// The body of HandleData: one message with its own binding and totals.
inline int NetClient::DispatchMessage(uint32_t time, const uint8_t* bytes, uint32_t count) {
    bool bound = BindObjMgr();
    s_totals.bytesReceived += uint64_t(count) + 2;
    DispatchBody(time, bytes, count);
    if (bound) {
        UnbindObjMgr();
    }
    return 1;
}

void NETEVENTQUEUE::Poll() {
    m_owner->AddRef();
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t alloc = 0;
    bool swapped = m_queued.load(std::memory_order_acquire);
    if (swapped) {
        QCritSectLock locked(m_lock);
        data = m_data;
        size = m_size;
        alloc = m_alloc;
        m_data = m_spare;
        m_alloc = m_spareAlloc;
        m_size = 0;
        m_spare = nullptr;
        m_spareAlloc = 0;
        m_queued.store(false, std::memory_order_relaxed);
    }

    bool deleteSeen = false;
    uint32_t events = 0;
    // Kept buffers whose frames are dispatched, linked through their first bytes.
    uint8_t* spent = nullptr;
    for (uint32_t pos = 0; pos < size;) {
        Header h;
        std::memcpy(&h, data + pos, sizeof h);
        const uint8_t* bytes = data + pos + sizeof h;
        pos += uint32_t(sizeof h) + BodyBytes(h);
        if (h.event == kEventSpent) {
            uint8_t* buffer = nullptr;
            std::memcpy(&buffer, bytes, sizeof buffer);
            std::memcpy(buffer, &spent, sizeof spent);
            std::memcpy(buffer + sizeof spent, &h.count, sizeof h.count);
            spent = buffer;
            continue;
        }
        if (h.event == kEventHeldFrames) {
            const uint8_t* kept = nullptr;
            std::memcpy(&kept, bytes, sizeof kept);
            bytes = kept;
            h.event = kEventFrames;
        }
        if (h.event == kEventFrames) {
            // Each frame of the run is one event, counted when it was queued.
            events += h.frames;
            // Only the delete event sets m_deleted, so it holds for the run.
            if (m_owner->m_deleted) {
                continue;
            }
            // The frames were found complete when the run was queued: the
            // walk only steps over each header. The binding, the totals and
            // the time are the run's; the position and counts stay in locals
            // whose addresses never escape, so that the handler calls do not
            // force them through memory on every frame.
            NetClient* owner = m_owner;
            const uint32_t time = h.time;
            const uint8_t* at = bytes;
            const bool bound = owner->BindObjMgr();
            uint64_t payloads = 0;
            for (uint32_t left = h.frames; left != 0; --left) {
                // The run was written on the worker's core; ask for the lines
                // ahead, since each frame's start waits on the one before it.
                __builtin_prefetch(at + 512);
                uint32_t headerLen = (at[0] & 0x80) ? 3 : 2;
                uint32_t payload = headerLen == 3 ? (uint32_t(at[0] & 0x7F) << 16 | uint32_t(at[1]) << 8 | at[2])
                                                  : (uint32_t(at[0] & 0x7F) << 8 | at[1]);
                const uint8_t* message = at + headerLen;
                at = message + payload;
                payloads += payload;
                owner->DispatchBody(time, message, payload);
            }
            s_totals.bytesReceived += payloads + uint64_t(h.frames) * 2;
            if (bound) {
                owner->UnbindObjMgr();
            }
            continue;
        }
        ++events;
        if (m_owner->m_deleted) {
            continue;
        }
        switch (h.event) {
            case NETEVENT_DATA: m_owner->HandleData(h.time, bytes, h.count); break;
            case NETEVENT_CONNECT: {
                NetClient::ObjMgrScope scope(m_owner);
                m_owner->HandleConnect();
                break;
            }
            case NETEVENT_DISCONNECT: {
                NetClient::ObjMgrScope scope(m_owner);
                m_owner->HandleDisconnect();
                break;
            }
            case NETEVENT_CANTCONNECT: {
                NetClient::ObjMgrScope scope(m_owner);
                m_owner->HandleCantConnect();
                break;
            }
            case NETEVENT_PRIVATE: m_owner->HandlePrivate(bytes, h.count); break;
            case NETEVENT_DELETE:
                m_owner->m_deleted = true;
                deleteSeen = true;
                break;
            default: break;
        }
    }
    if (!deleteSeen && !m_owner->m_deleted) {
        m_owner->HandleIdle();
    }
    // Keep the larger block for the next swap, so that a steady stream
    // reuses warm memory instead of growing new blocks.
    if (swapped) {
        QCritSectLock locked(m_lock);
        if (!m_spare || m_spareAlloc < alloc) {
            std::swap(m_spare, data);
            std::swap(m_spareAlloc, alloc);
        }
    }
    if (data) {
        QFREE(data);
    }
    // The spent buffers of the standard size wait for the reader; the rest
    // (and those past the spares kept) go back to the heap.
    while (spent) {
        uint8_t* buffer = spent;
        uint32_t bufferAlloc = 0;
        std::memcpy(&spent, buffer, sizeof spent);
        std::memcpy(&bufferAlloc, buffer + sizeof spent, sizeof bufferAlloc);
        if (bufferAlloc == kBufferSize) {
            QCritSectLock locked(m_lock);
            if (m_bufferCount < kSpareBuffers) {
                m_buffers[m_bufferCount++] = buffer;
                buffer = nullptr;
            }
        }
        if (buffer) {
            FreeBuffer(buffer);
        }
    }
    NetClient* owner = m_owner;
    if (events) {
        QInterlockedExchangeAdd(&owner->m_refCount, -int32_t(events));
    }
    owner->DelRef();  // may delete the client (and this queue) last of all
}

// --- the redirect link ------------------------------------------------------

class NetClientRedirect : public ZynConnectionResponse {
public:
    explicit NetClientRedirect(NetClient* owner) : m_owner(owner), m_conn(nullptr) {}
    ~NetClientRedirect() override { Drop(); }

    void Start(const char* host, uint16_t port) {
        Drop();
        m_conn = ZynConnection::Create(this, __FILE__, __LINE__);
        m_conn->SetType(ZYNC_TYPE_STREAM);
        m_conn->Connect(host, port, -1);
    }
    void Drop() {
        if (m_conn) {
            m_conn->SetResponse(nullptr);
            m_conn->Release();
            m_conn = nullptr;
        }
    }

    void WCMessageReady(ZynConnection*, uint32_t, CDataStore*) override {}
    void WCConnected(ZynConnection*, ZynConnection*, uint32_t, const NETCONNADDR*) override {}
    void WCCantConnect(ZynConnection*, uint32_t, const NETCONNADDR*) override {
        m_owner->m_netState = NS_CONNECTING;
        m_owner->AddEvent(NETEVENT_CANTCONNECT, nullptr, 0);
    }
    void WCDataReady(ZynConnection* conn, uint32_t, const uint8_t* bytes, uint32_t count) override {
        if (m_owner->m_redirectLen + count <= kRedirectMax) {
            std::memcpy(m_owner->m_redirectText + m_owner->m_redirectLen, bytes, count);
            m_owner->m_redirectLen += count;
        } else {
            conn->Disconnect();
        }
    }
    // The server closes the link once it has sent the world server's address.
    void WCDisconnected(ZynConnection*, uint32_t, const NETCONNADDR*) override {
        NetClient* c = m_owner;
        c->m_redirectText[c->m_redirectLen] = 0;
        uint16_t port = 0;
        bool ok = NetRedirectAddress(c->m_redirectText, &port);
        if (ok && c->m_netState == NS_REDIRECTING) {
            c->m_netState = NS_CONNECTING;
            c->m_serverConnection->Connect(c->m_redirectText, port, -1);
        } else if (c->m_netState == NS_REDIRECTING) {
            c->m_netState = NS_CONNECTING;
            c->AddEvent(NETEVENT_CANTCONNECT, nullptr, 0);
        }
    }

private:
    NetClient* m_owner;
    ZynConnection* m_conn;
};

// --- NetClient --------------------------------------------------------------

NetClient::NetClient()
    : m_redirectLen(0),
      m_netState(NS_UNINITIALIZED),
      m_netEventQueue(nullptr),
      m_serverConnection(nullptr),
      m_refCount(0),
      m_deleted(false),
      m_pingTime(0),
      m_pingSequence(0),
      m_latencyOldest(0),
      m_latencyNext(0),
      m_bytesSent(0),
      m_bytesReceived(0),
      m_connectTime(0),
      m_objMgr(nullptr),
      m_saveObjMgr(nullptr),
      m_boundObjMgr(nullptr),
      m_redirect(nullptr) {
    m_redirectText[0] = 0;
    std::memset(m_handlers, 0, sizeof m_handlers);
    std::memset(m_handlerParams, 0, sizeof m_handlerParams);
    std::memset(m_latency, 0, sizeof m_latency);
}

NetClient::~NetClient() { NetClient::Destroy(); }

int NetClient::Initialize() {
    QASSERT(m_netState == NS_UNINITIALIZED);
    if (s_totals.clientCount == 0 && !ZynConnection::IsOsNetRunning()) {
        s_totals.mainContext = PropGetSelectedContext();
        if (!ZynConnection::InitOsNet(nullptr, SelectMainContext, 1, true)) {
            return 0;
        }
    }
    ++s_totals.clientCount;
    m_netEventQueue = new (__FILE__, __LINE__) NETEVENTQUEUE(this);
    std::memset(m_handlers, 0, sizeof m_handlers);
    std::memset(m_handlerParams, 0, sizeof m_handlerParams);
    m_serverConnection = ZynConnection::Create(this, __FILE__, __LINE__);
    m_netState = NS_INITIALIZED;
    s_totals.initTime = NetGetTime();
    return 1;
}

void NetClient::Destroy() {
    if (m_netState == NS_UNINITIALIZED) {
        return;
    }
    if (m_netState == NS_REDIRECTING) {
        m_netState = NS_INITIALIZED;
    }
    if (m_netState == NS_CONNECTED) {
        m_netState = NS_DISCONNECTING;
        m_serverConnection->Disconnect();
    }
    // No callback reaches this client once both links let go of it.
    if (m_redirect) {
        m_redirect->Drop();
    }
    m_serverConnection->SetResponse(nullptr);
    m_serverConnection->Release();
    m_serverConnection = nullptr;
    std::memset(m_handlers, 0, sizeof m_handlers);
    std::memset(m_handlerParams, 0, sizeof m_handlerParams);
    delete m_netEventQueue;
    m_netEventQueue = nullptr;
    delete m_redirect;
    m_redirect = nullptr;
    m_netState = NS_UNINITIALIZED;
    if (--s_totals.clientCount == 0) {
        OsSleep(1);
        ZynConnection::DestroyOsNet();
        ConsolePrintf("Client net stats: %llu bytes sent, %llu bytes received, %llu msec elapsed",
                      static_cast<unsigned long long>(s_totals.bytesSent),
                      static_cast<unsigned long long>(s_totals.bytesReceived),
                      static_cast<unsigned long long>(NetGetTime() - s_totals.initTime));
    }
}

int NetClient::DelayedDelete() {
    if (m_netState == NS_UNINITIALIZED) {
        return 0;
    }
    if (m_netState == NS_REDIRECTING) {
        m_netState = NS_INITIALIZED;
    }
    Disconnect();
    AddEvent(NETEVENT_DELETE, nullptr, 0);
    return 1;
}

int NetClient::Connect(const char* hostName) {
    QASSERT(hostName);
    if (m_netState == NS_REDIRECTING) {
        m_netState = NS_INITIALIZED;
    }
    QASSERT(m_netState == NS_INITIALIZED);
    m_redirectLen = 0;
    m_redirectText[0] = 0;
    char host[1024];
    QStrCopy(host, hostName, sizeof host);
    uint16_t port = 0;
    m_netState = NS_REDIRECTING;
    if (!m_redirect) {
        m_redirect = new (__FILE__, __LINE__) NetClientRedirect(this);
    }
    if (!SplitHostPort(host, &port, kDefaultWorldPort) || !host[0]) {
        // Reported like a refused connect, from the event queue.
        m_netState = NS_CONNECTING;
        AddEvent(NETEVENT_CANTCONNECT, nullptr, 0);
        return 1;
    }
    m_redirect->Start(host, port);
    return 1;
}

void NetClient::Send(CDataStore* msg) {
    if (m_netState != NS_CONNECTED) {
        return;
    }
    QASSERT(msg->IsFinal());
    uint32_t count = msg->Remaining();
    if (count) {
        m_serverConnection->Send(msg, 0);
        m_bytesSent += count;
        s_totals.bytesSent += count;
    }
}

void NetClient::Disconnect() {
    NETSTATE state = m_netState;
    if (state == NS_REDIRECTING) {
        m_netState = NS_INITIALIZED;
    } else if (state == NS_CONNECTED) {
        m_netState = NS_DISCONNECTING;
        m_serverConnection->Disconnect();
    }
}

void NetClient::SetMessageHandler(uint32_t msgId, MESSAGE_HANDLER handler, void* param) {
    QASSERT(msgId < NUM_MSG_TYPES);
    QASSERT(handler);
    QASSERT(m_handlers[msgId] == nullptr);
    m_handlers[msgId] = handler;
    m_handlerParams[msgId] = param;
}

void NetClient::ClearMessageHandler(uint32_t msgId) {
    QASSERT(msgId < NUM_MSG_TYPES);
    m_handlers[msgId] = nullptr;
    m_handlerParams[msgId] = nullptr;
}

bool NetClient::HasMessageHandler(uint32_t msgId) const {
    return msgId < NUM_MSG_TYPES && m_handlers[msgId] != nullptr;
}

void NetClient::GetNetStats(float& inKBps, float& outKBps, uint32_t& latencyMs) {
    QCritSectLock locked(m_lock);
    float seconds = float(NetGetTime() - m_connectTime) / 1000.0f;
    if (seconds <= 0.0f) {
        seconds = 0.001f;
    }
    inKBps = float(uint32_t(m_bytesReceived)) / 1024.0f / seconds;
    outKBps = float(m_bytesSent) / 1024.0f / seconds;
    uint64_t sum = 0;
    uint32_t n = 0;
    for (uint32_t i = m_latencyOldest; i != m_latencyNext; i = (i + 1) % NET_LATENCY_SLOTS) {
        sum += m_latency[i];
        ++n;
    }
    latencyMs = n ? uint32_t(sum / n) : 0;
}

uint32_t NetClient::GetLatencySampleCount() {
    QCritSectLock locked(m_lock);
    uint32_t n = (m_latencyNext + NET_LATENCY_SLOTS - m_latencyOldest) % NET_LATENCY_SLOTS;
    return n;
}

void NetClient::PollEventQueue() {
    if (m_netEventQueue) {
        m_netEventQueue->Poll();
    }
}

void NetClient::AddRef() {
    int32_t v = QInterlockedIncrement(&m_refCount);
    QASSERT(v > 0);
}

void NetClient::DelRef() {
    int32_t v = QInterlockedDecrement(&m_refCount);
    QASSERT(v >= 0);
    if (v == 0 && m_deleted) {
        delete this;
    }
}

void NetClient::AddEvent(uint32_t event, const void* bytes, uint32_t count) {
    if (m_netEventQueue) {
        m_netEventQueue->AddEvent(event, bytes, count);
    }
}

// --- callbacks (worker thread) ---------------------------------------------

void NetClient::WCConnected(ZynConnection*, ZynConnection*, uint32_t time, const NETCONNADDR*) {
    {
        QCritSectLock locked(m_lock);
        m_connectTime = time;
        m_bytesReceived = 0;
        m_bytesSent = 0;
        m_latencyOldest = m_latencyNext = 0;
        m_pingTime = NetGetTime();
    }
    AddEvent(NETEVENT_CONNECT, nullptr, 0);
}

void NetClient::WCCantConnect(ZynConnection*, uint32_t, const NETCONNADDR*) {
    AddEvent(NETEVENT_CANTCONNECT, nullptr, 0);
}

void NetClient::WCDisconnected(ZynConnection*, uint32_t, const NETCONNADDR*) {
    AddEvent(NETEVENT_DISCONNECT, nullptr, 0);
}

// The pong (id 475 as a 32-bit value, then the 32-bit sequence) is measured
// here, so its round trip does not wait for the main loop; everything else is
// queued.
void NetClient::WCMessageReady(ZynConnection* conn, uint32_t time, CDataStore* msg) {
    uint32_t size = msg->Remaining();
    const void* whole = nullptr;
    msg->GetDataInSitu(whole, size);
    uint8_t header[3];
    uint32_t headerLen = size <= 0x7FFF ? 2 : 3;
    if (headerLen == 2) {
        header[0] = uint8_t(size >> 8);
        header[1] = uint8_t(size);
    } else {
        header[0] = uint8_t(0x80 | (size >> 16));
        header[1] = uint8_t(size >> 8);
        header[2] = uint8_t(size);
    }
    uint8_t* frame = static_cast<uint8_t*>(QALLOC(size + headerLen));
    std::memcpy(frame, header, headerLen);
    std::memcpy(frame + headerLen, whole, size);
    WCMessagesReady(conn, time, frame, size + headerLen);
    QFREE(frame);
}

uint32_t NetClient::WCMessagesReady(ZynConnection*, uint32_t, const uint8_t* frames, uint32_t bytes) {
    if (m_netEventQueue) {
        return m_netEventQueue->AddFrames(frames, bytes);
    }
    // No queue to take them: the frames are walked and dropped.
    uint32_t pos = 0, headerLen = 0, payload = 0;
    while (ZynFrameAt(frames + pos, bytes - pos, &headerLen, &payload) == ZYNFRAME_COMPLETE) {
        pos += headerLen + payload;
    }
    return pos;
}

uint32_t NetClient::WCMessagesReadyInBuffer(ZynConnection* conn, uint32_t time, uint8_t** buffer, uint32_t* alloc,
                                            uint32_t held) {
    if (m_netEventQueue) {
        return m_netEventQueue->TakeFrames(buffer, alloc, held);
    }
    return WCMessagesReady(conn, time, *buffer, held);
}

void NetClient::HandlePong(const uint8_t* bytes, uint32_t size) {
    if (size != 8) {
        ConsolePrintf("Message ID %d %s read", int(SMSG_PONG), size < 8 ? "over" : "under");
        return;
    }
    uint32_t sequence = QLoadU32(bytes + 4);
    {
        QCritSectLock locked(m_lock);
        if (sequence == m_pingSequence) {
            m_latency[m_latencyNext] = NetGetTime() - m_pingTime;
            m_latencyNext = (m_latencyNext + 1) % NET_LATENCY_SLOTS;
            if (m_latencyNext == m_latencyOldest) {
                m_latencyOldest = (m_latencyOldest + 1) % NET_LATENCY_SLOTS;
            }
            return;
        }
    }
    ConsolePrintf("Received pong with old sequence");
}

// --- main thread ------------------------------------------------------------

int NetClient::HandleData(uint32_t time, const uint8_t* bytes, uint32_t count) {
    return DispatchMessage(time, bytes, count);
}

int NetClient::HandleConnect() {
    if (m_netState == NS_CONNECTING) {
        m_netState = NS_CONNECTED;
    }
    return 1;
}

int NetClient::HandleDisconnect() {
    NETSTATE state = m_netState;
    if (state == NS_CONNECTED || state == NS_DISCONNECTING) {
        m_netState = NS_INITIALIZED;
    }
    return 1;
}

int NetClient::HandleCantConnect() {
    if (m_netState == NS_CONNECTING) {
        m_netState = NS_INITIALIZED;
    }
    return 1;
}

int NetClient::DispatchForTests(const uint8_t* bytes, uint32_t count) {
    NETSTATE saved = m_netState;
    m_netState = NS_CONNECTED;
    int r = HandleData(NetGetTime(), bytes, count);
    if (m_netState == NS_CONNECTED) {
        m_netState = saved;
    }
    return r;
}

int NetClient::HandlePrivate(const uint8_t*, uint32_t) { return 1; }

void NetClient::HandleIdle() {
    uint32_t now = NetGetTime();
    CDataStoreCache<16> ping;
    {
        QCritSectLock locked(m_lock);
        if (int32_t(now - m_pingTime) < int32_t(NET_PING_PERIOD_MS)) {
            return;
        }
        m_pingTime = now;
        ++m_pingSequence;
        ping.Put(uint32_t(CMSG_PING)).Put(m_pingSequence);
        ping.Finalize();
    }
    Send(&ping);
}

namespace {

// Automatic reset: one wait takes each wake.
QEvent& EventsQueued() {
    static QEvent* event = new QEvent(0, 0);
    return *event;
}

}  // namespace

/// Wakes the main thread's wait for network events.
void NetSignalEventsQueued() { EventsQueued().Set(); }

/// True when events were queued since the last wait, within the time.
bool NetWaitEventsQueued(uint32_t timeoutMs) { return EventsQueued().Wait(timeoutMs) == QWAIT_OBJECT_0; }
