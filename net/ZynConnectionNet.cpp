/*
 * Runs the poll thread, the workers and the resolver behind the connections. Each poll pass takes
 * a reference on the registered connections with something to wait for, polls without the registry
 * lock and hands those with events to free workers. A worker runs the handlers for the flags it
 * was given, frees its slot and wakes the poll thread. A connection being serviced is left out of
 * the poll, which keeps it with one worker at a time. Host lookups queue separately and end in
 * ResolveDone on the resolver thread. InitOsNet must run before ZynNetInstance has an instance to
 * return.
 */
#include "net/ZynConnectionNet.h"

#include <cstring>
#include <vector>

#include "events/Events.h"
#include "platform/Platform.h"

namespace {

ZynConnectionNet* s_network = nullptr;
bool s_destroyed = false;
bool s_osLayer = false;
ZYNVERIFYADDR s_verifyAddr = nullptr;  // kept, never consulted

// The longest an idle pass sleeps. Registry changes and finished services end it early through
// Wake, so they don't wait for it.
constexpr int kPollTimeoutMs = 30000;
constexpr uint32_t kMaxLookupAddrs = 32;

struct ResolveResult {
    uint32_t addrs[kMaxLookupAddrs];
    uint32_t count;
};

// Keeps at most kMaxLookupAddrs results: a host with 40 addresses yields its first 32 and count
// 32. The count is restarted on each call, so a second call would replace the first one's results.
void CollectAddrs(const NETADDR* addrs, uint32_t count, void* param) {
    ResolveResult* out = static_cast<ResolveResult*>(param);
    out->count = 0;
    for (uint32_t i = 0; i < count && i < kMaxLookupAddrs; ++i) {
        out->addrs[out->count++] = OsNetAddrGetAddress(&addrs[i], nullptr);
    }
}

}  // namespace

ZynConnectionNet* ZynNetInstance() { return s_network; }

// --- the layer's start and stop ---------------------------------------------

int ZynConnection::InitOsNet(ZYNVERIFYADDR verify, ZYNTHREADSTART threadStart, int workers, bool useOsLayer) {
    ZDataStore::StaticInitialize();
    s_verifyAddr = verify;
    s_destroyed = false;
    // The count is forced into 1..MAX_WORKERS, so 0 or a negative number still gives one worker
    // and m_workers is never indexed past its end.
    if (workers < 1) {
        workers = 1;
    }
    if (workers > ZynConnectionNet::MAX_WORKERS) {
        workers = ZynConnectionNet::MAX_WORKERS;
    }
    // Set before Start, so threads that Start creates already find the instance through
    // ZynNetInstance. If Start fails it is deleted and the pointer goes back to null.
    s_network = new (__FILE__, __LINE__) ZynConnectionNet(workers, threadStart);
    s_osLayer = useOsLayer;
    if (useOsLayer) {
        OsNetInitialize(0, 7);
    }
    if (!s_network->Start()) {
        delete s_network;
        s_network = nullptr;
        return 0;
    }
    return 1;
}

void ZynConnection::DestroyOsNet() {
    QASSERT(!s_destroyed);
    s_destroyed = true;
    if (!s_network) {
        return;
    }
    // The threads are stopped while s_network is still set, because handlers finishing on them may
    // yet ask for the instance. Only then is the pointer cleared and the object deleted.
    s_network->Stop();
    if (s_osLayer) {
        OsNetDestroy(7);
    }
    ZynConnectionNet* net = s_network;
    s_network = nullptr;
    delete net;
    ZDataStore::StaticDestroy();
}

bool ZynConnection::IsOsNetRunning() { return s_network != nullptr; }

// The semaphore counts idle workers. It starts at 0 and each worker adds itself once it runs, so
// nothing can be handed out before a worker is there to take it. The pipe ends start at -1, which
// makes Wake do nothing until Start has created them.
ZynConnectionNet::ZynConnectionNet(int workers, ZYNTHREADSTART threadStart)
    : m_stop(false),
      m_numWorkers(workers),
      m_head(nullptr),
      m_freeWorkers(new (__FILE__, __LINE__) QSemaphore(0, uint32_t(workers))),
      m_threadStart(threadStart),
      m_ready(0),
      m_pipe{-1, -1},
      m_resolverStop(false),
      m_lookupHead(nullptr),
      m_lookupTail(nullptr) {}

ZynConnectionNet::~ZynConnectionNet() {
    {
        // Connections still registered are unlinked but not released, because Add takes no
        // reference for the registry. Queued lookups do own one, which is returned below.
        QCritSectLock locked(m_registryLock);
        while (m_head) {
            ZynConnection* c = m_head;
            m_head = c->m_regNext;
            c->m_regPrev = c->m_regNext = nullptr;
            c->m_registered = false;
        }
    }
    while (m_lookupHead) {
        Lookup* l = m_lookupHead;
        m_lookupHead = l->next;
        l->conn->Release();
        QFREE(l->host);
        QFREE(l);
    }
    PlatWakePipeClose(m_pipe);
    delete m_freeWorkers;
}

bool ZynConnectionNet::Start() {
    if (!PlatWakePipeCreate(m_pipe)) {
        return false;
    }
    for (int i = 0; i < MAX_WORKERS; ++i) {
        // A worker reads its owner and id as soon as it starts, so every slot is filled in before
        // the first thread is created. Slots past m_numWorkers get no thread and are marked
        // stopped.
        m_workers[i].owner = this;
        m_workers[i].serviceConn = nullptr;
        m_workers[i].id = i < m_numWorkers ? i : 0;
        m_workers[i].stop = i >= m_numWorkers;
    }
    for (int i = 0; i < m_numWorkers; ++i) {
        char name[32];
        QStrPrintf(name, sizeof name, "Net Thread %d", i);
        QThread::Create(WorkerThreadProc, &m_workers[i], &m_workers[i].thread, name);
    }
    m_resolverStop = false;
    QThread::Create(ResolverThreadProc, this, &m_resolverThread, "Net Resolver");
    m_ready = 0;
    // Cleared before the poll thread exists, so its Set cannot be lost. The loop below tests
    // m_ready; the event only shortens the wait.
    m_readyEvent.Reset();
    QThread::Create(PollThreadProc, this, &m_pollThread, "Network");
    // The poll thread is ready far sooner than a sleep's tick: its event
    // ends the wait the moment it is.
    while (!m_ready) {
        m_readyEvent.Wait(100);
    }
    return true;
}

void ZynConnectionNet::Stop() {
    // The flag goes up before Wake, so the poll thread sees it when the pipe ends its poll. It is
    // stopped first because it is the one that hands connections to workers; once it has gone, no
    // new work reaches them.
    m_stop = true;
    Wake();
    if (m_pollExited.Wait(10000) != QWAIT_OBJECT_0) {
        ConsolePrintf("Main network thread did not exit normally");
    } else {
        // The thread still signals its own thread object after its function
        // has returned; the registry (and that object in it) may be freed
        // only once that is done.
        m_pollThread.Wait(10000);
    }
    for (int i = 0; i < m_numWorkers; ++i) {
        // Set before the wake event, so a worker roused by it sees the stop and returns a pending
        // connection instead of servicing it.
        m_workers[i].stop = true;
        m_workers[i].wake.Set();
        if (m_workers[i].thread.Wait(10000) != QWAIT_OBJECT_0) {
            ConsolePrintf("Network thread %d did not exit normally", i);
        }
    }
    m_resolverStop = true;
    m_resolverWake.Set();
    m_resolverThread.Wait(10000);
}

// --- registry ---------------------------------------------------------------

void ZynConnectionNet::Add(ZynConnection* conn) {
    QCritSectLock locked(m_registryLock);
    // Adding a registered connection again changes nothing. A new one goes in at the head, so a
    // null m_regPrev marks the first entry, which Remove relies on.
    if (!conn->m_registered) {
        conn->m_registered = true;
        conn->m_regPrev = nullptr;
        conn->m_regNext = m_head;
        if (m_head) {
            m_head->m_regPrev = conn;
        }
        m_head = conn;
        if (conn->m_sock >= 0) {
            PlatSocketSetNoDelay(conn->m_sock);
        }
        // The poll in progress was built without this socket; waking it starts a pass that
        // includes it.
        Wake();
    }
}

// Unlinks the connection if it is registered and wakes the poll thread either way. A pass already
// under way may still hold a reference to it and hand it to a worker once more, so removal alone
// does not mean servicing has ended.
void ZynConnectionNet::Remove(ZynConnection* conn) {
    {
        QCritSectLock locked(m_registryLock);
        if (conn->m_registered) {
            if (conn->m_regPrev) {
                conn->m_regPrev->m_regNext = conn->m_regNext;
            } else {
                m_head = conn->m_regNext;
            }
            if (conn->m_regNext) {
                conn->m_regNext->m_regPrev = conn->m_regPrev;
            }
            conn->m_regPrev = conn->m_regNext = nullptr;
            conn->m_registered = false;
        }
    }
    Wake();
}

void ZynConnectionNet::Delete(ZynConnection* conn) {
    QCritSectLock locked(m_registryLock);
    // The count is read again under the registry lock, the same lock the poll pass holds while
    // adding references, so a connection that has gained one meanwhile is not deleted.
    if (conn->m_refCount == 0) {
        delete conn;
    }
}

void ZynConnectionNet::Wake() {
    if (m_pipe[1] >= 0) {
        PlatWakePipeSignal(m_pipe[1]);
    }
}

// --- poll thread ------------------------------------------------------------

uint32_t ZynConnectionNet::PollThreadProc(void* arg) {
    ZynConnectionNet* net = static_cast<ZynConnectionNet*>(arg);
    net->RunPoll();
    net->m_pollExited.Set();
    return 0;
}

void ZynConnectionNet::RunPoll() {
    std::vector<ZynConnection*> taken;
    std::vector<PLATPOLLFD> fds;
    m_ready = 1;
    m_readyEvent.Set();
    while (!m_stop) {
        taken.clear();
        fds.clear();
        // The wake pipe takes slot 0, so taken[i] belongs to fds[i + 1]. Each push to one list
        // below must be matched by a push to the other.
        fds.push_back({m_pipe[0], PLATPOLL_IN, 0});
        int timeout = kPollTimeoutMs;
        {
            QCritSectLock locked(m_registryLock);
            for (ZynConnection* c = m_head; c; c = c->m_regNext) {
                // A connection whose owner let go is never revived by the pass.
                if (c->m_serviceCount != 0 || c->m_refCount <= 0) {
                    continue;
                }
                uint32_t events = 0;
                switch (c->m_state) {
                    // While the host is still being looked up there is no socket; events stays 0
                    // and the test after the switch skips the connection. With a socket, becoming
                    // writable signals the end of the connect.
                    case ZYNC_CONNECTING: events = c->m_sock >= 0 ? uint32_t(PLATPOLL_OUT) : 0u; break;
                    case ZYNC_LISTENING: events = PLATPOLL_IN; break;
                    case ZYNC_CONNECTED:
                        events = PLATPOLL_IN;
                        // Writability is asked for only when someone waits for it. An idle socket
                        // is nearly always writable, and asking every time would make each poll
                        // return at once.
                        if (c->m_sendHead || c->m_writeReadyWanted) {
                            events |= PLATPOLL_OUT;
                        }
                        break;
                    case ZYNC_CLOSING: timeout = 0; break;
                    case ZYNC_CONNECT_FAILED:
                        // Once the failure has been reported the connection is skipped; otherwise
                        // its zero timeout would keep the poll thread spinning.
                        if (!c->m_reportCantConnect) {
                            continue;
                        }
                        timeout = 0;
                        break;
                    default: continue;
                }
                if (events == 0 && c->m_state != ZYNC_CLOSING && c->m_state != ZYNC_CONNECT_FAILED) {
                    continue;
                }
                // Holds the connection through the poll, which runs without the registry lock
                // while other threads may remove or release it.
                c->AddRef();
                taken.push_back(c);
                // Closing and failed connections have no event to wait for. They go in with fd -1
                // to keep the two lists in step, and the f.fd test below ignores socket results
                // for them.
                fds.push_back({events ? c->m_sock : -1, events, 0});
            }
        }

        int rc = PlatPoll(fds.data(), uint32_t(fds.size()), timeout);
        if (rc < 0) {
            // A failed poll says nothing about the sockets: skip the pass.
            for (ZynConnection* c : taken) {
                c->Release();
            }
            OsSleep(1);
            continue;
        }
        if (fds[0].revents & PLATPOLL_IN) {
            PlatWakePipeDrain(m_pipe[0]);
        }
        for (size_t i = 0; i < taken.size(); ++i) {
            ZynConnection* c = taken[i];
            const PLATPOLLFD& f = fds[i + 1];
            uint32_t flags = 0;
            // The state is read afresh, so a connection that began closing during the poll gets
            // its disconnect in this pass.
            if (c->m_state == ZYNC_CLOSING) {
                flags |= ZYNFLAG_DISCONNECT;
            } else if (c->m_state == ZYNC_CONNECT_FAILED) {
                flags |= ZYNFLAG_CANTCONNECT;
            }
            if (c->m_sock >= 0 && f.fd >= 0) {
                if (f.revents & PLATPOLL_OUT) {
                    flags |= ZYNFLAG_WRITE;
                }
                if (f.revents & PLATPOLL_IN) {
                    flags |= ZYNFLAG_READ;
                }
                if (f.revents & PLATPOLL_ERR) {
                    flags |= ZYNFLAG_EXCEPTION;
                }
            }
            if (flags) {
                SignalWorker(c, flags);
            }
            c->Release();
        }
    }
}

void ZynConnectionNet::SignalWorker(ZynConnection* conn, uint32_t flags) {
    // When no worker comes free within half a second the flags are dropped. Nothing on the
    // connection has changed yet, so the next pass polls it again and finds the same condition.
    if (m_freeWorkers->Wait(500) != QWAIT_OBJECT_0) {
        return;
    }
    // This reference travels with the handoff and is released by the worker; the poll pass drops
    // its own separately.
    conn->AddRef();
    conn->m_pendingFlags = flags;
    QASSERT(conn->m_serviceCount == 0);
    QInterlockedIncrement(&conn->m_serviceCount);
    int i = 0;
    // The semaphore was taken, and a worker empties its slot before signalling it, so at least one
    // of the slots is free. With workers 0 and 1 busy and 2 idle, the scan ends at 2.
    for (; i < m_numWorkers; ++i) {
        Worker& w = m_workers[i];
        bool handed = false;
        {
            QCritSectLock locked(w.lock);
            QASSERT(w.serviceConn != conn);
            if (!w.serviceConn) {
                w.serviceConn = conn;
                handed = true;
            }
        }
        if (handed) {
            w.wake.Set();
            break;
        }
    }
    QASSERT(i < m_numWorkers);
}

// --- workers ----------------------------------------------------------------

uint32_t ZynConnectionNet::WorkerThreadProc(void* arg) {
    Worker* w = static_cast<Worker*>(arg);
    w->owner->RunWorker(w->id);
    return 0;
}

void ZynConnectionNet::RunWorker(int id) {
    if (m_threadStart) {
        m_threadStart();
    }
    Worker& w = m_workers[id];
    m_freeWorkers->Signal(1);
    // A connection handed over just before the stop is not serviced, but the
    // reference the poll thread gave with it is returned.
    auto dropPending = [&w] {
        ZynConnection* pending;
        {
            QCritSectLock locked(w.lock);
            pending = w.serviceConn;
            w.serviceConn = nullptr;
            if (pending) {
                pending->m_pendingFlags = 0;
                QInterlockedDecrement(&pending->m_serviceCount);
            }
        }
        if (pending) {
            pending->Release();
        }
    };
    for (;;) {
        while (w.wake.Wait(1000) != QWAIT_OBJECT_0) {
            if (w.stop) {
                dropPending();
                return;
            }
        }
        if (w.stop) {
            dropPending();
            return;
        }
        ZynConnection* conn = w.serviceConn;
        QASSERT(conn);
        uint32_t flags = conn->m_pendingFlags;
        conn->m_pendingFlags = 0;
        // Flags found on the connection after a round of handlers start another round, so they are
        // dealt with before the slot is given up.
        while (flags) {
            if (flags & ZYNFLAG_WRITE) {
                conn->DoWrites();
            }
            if (flags & ZYNFLAG_READ) {
                conn->DoReads();
            }
            if (flags & ZYNFLAG_EXCEPTION) {
                conn->DoExceptions();
            }
            if (flags & ZYNFLAG_DISCONNECT) {
                conn->DoDisconnect();
            }
            if (flags & ZYNFLAG_CANTCONNECT) {
                conn->DoReportCantConnect();
            }
            QCritSectLock locked(m_registryLock);
            flags = conn->m_pendingFlags;
            conn->m_pendingFlags = 0;
        }
        QASSERT(conn->m_serviceCount == 1);
        {
            QCritSectLock locked(w.lock);
            // The count and the slot change together under the slot's lock. Once the count is 0
            // the poll thread may hand this connection out again, and its scan must not find it
            // still in the old slot.
            QInterlockedDecrement(&conn->m_serviceCount);
            w.serviceConn = nullptr;
        }
        conn->Release();
        m_freeWorkers->Signal(1);
        // The poll thread left this connection out while it was being serviced; waking it gets the
        // socket watched again without waiting for the timeout.
        Wake();
    }
}

// --- resolver ---------------------------------------------------------------

void ZynConnectionNet::Resolve(ZynConnection* conn, uint32_t generation, const char* host, uint16_t port) {
    Lookup* l = static_cast<Lookup*>(QALLOC(sizeof(Lookup)));
    size_t len = std::strlen(host);
    l->next = nullptr;
    l->conn = conn;
    l->generation = generation;
    l->port = port;
    // The lookup keeps its own copy of the name, terminator included, since the caller's text may
    // be gone by the time the resolver reads it.
    l->host = static_cast<char*>(QALLOC(uint32_t(len + 1)));
    std::memcpy(l->host, host, len + 1);
    // Taken before the lookup is queued: the resolver may pop it and release the connection as
    // soon as the lock is free.
    conn->AddRef();
    {
        QCritSectLock locked(m_lookupLock);
        if (m_lookupTail) {
            m_lookupTail->next = l;
        } else {
            m_lookupHead = l;
        }
        m_lookupTail = l;
    }
    m_resolverWake.Set();
}

uint32_t ZynConnectionNet::ResolverThreadProc(void* arg) {
    static_cast<ZynConnectionNet*>(arg)->RunResolver();
    return 0;
}

ZynConnectionNet::Lookup* ZynConnectionNet::PopLookup() {
    QCritSectLock locked(m_lookupLock);
    Lookup* l = m_lookupHead;
    if (l) {
        m_lookupHead = l->next;
        if (!m_lookupHead) {
            // Emptying the queue must clear the tail too, or the next Resolve would link its
            // lookup to a freed one.
            m_lookupTail = nullptr;
        }
    }
    return l;
}

void ZynConnectionNet::RunResolver() {
    if (m_threadStart) {
        m_threadStart();
    }
    for (;;) {
        m_resolverWake.Wait(1000);
        // Several lookups may be queued behind one wake, so the queue is drained each time rather
        // than served one per wait.
        for (;;) {
            Lookup* l = PopLookup();
            if (!l) {
                break;
            }
            ResolveResult result;
            result.count = 0;
            // After a stop the remaining lookups are not looked up but still finish with count 0,
            // so each connection gets its ResolveDone and its reference back. The thread returns
            // only once the queue is empty.
            if (!m_resolverStop) {
                OsNetGetHostAddrs(l->host, l->port, CollectAddrs, &result);
            }
            l->conn->ResolveDone(l->generation, result.addrs, result.count);
            l->conn->Release();
            QFREE(l->host);
            QFREE(l);
        }
        if (m_resolverStop) {
            return;
        }
    }
}
