#ifndef NET_ZYNCONNECTIONNET_H
#define NET_ZYNCONNECTIONNET_H

// The connection layer's threads, for net/ only: the registry of
// connections, the poll thread "Network" that waits on all their sockets and
// a wake-up pipe, the workers "Net Thread %d" that run each ready
// connection's I/O and callbacks, and the resolver "Net Resolver" that looks
// host names up so that neither the caller nor a worker blocks on DNS.
//
// Lock order: a connection's main lock, then the registry lock, then the
// connection's response lock. No connection lock is held during a callback.

#include <cstdint>

#include "base/Quarn.h"
#include "net/ZynConnection.h"

enum : uint32_t {
    ZYNFLAG_WRITE = 1,
    ZYNFLAG_READ = 2,
    ZYNFLAG_EXCEPTION = 4,
    ZYNFLAG_DISCONNECT = 8,
    ZYNFLAG_CANTCONNECT = 16,  // a connect that failed before reaching the socket
};

class ZynConnectionNet {
public:
    static constexpr int MAX_WORKERS = 8;

    ZynConnectionNet(int workers, ZYNTHREADSTART threadStart);
    ~ZynConnectionNet();

    bool Start();
    void Stop();

    void Add(ZynConnection* conn);
    void Remove(ZynConnection* conn);
    void Delete(ZynConnection* conn);
    void Wake();
    void Resolve(ZynConnection* conn, uint32_t generation, const char* host, uint16_t port);

    struct Worker {
        ZynConnectionNet* owner = nullptr;
        QThread thread;
        int id = 0;
        ZynConnection* serviceConn = nullptr;
        QEvent wake{0, 0};
        volatile bool stop = true;
        QCritSect lock;
    };

private:
    struct Lookup {
        Lookup* next;
        ZynConnection* conn;
        uint32_t generation;
        uint16_t port;
        char* host;
    };

    static uint32_t PollThreadProc(void* arg);
    static uint32_t WorkerThreadProc(void* arg);
    static uint32_t ResolverThreadProc(void* arg);
    void RunPoll();
    void RunWorker(int id);
    void RunResolver();
    Lookup* PopLookup();  // the oldest waiting lookup, or null
    void SignalWorker(ZynConnection* conn, uint32_t flags);

    QThread m_pollThread;
    QEvent m_pollExited{0, 0};
    volatile bool m_stop;
    int m_numWorkers;
    Worker m_workers[MAX_WORKERS];
    QCritSect m_registryLock;
    ZynConnection* m_head;
    QSemaphore* m_freeWorkers;
    ZYNTHREADSTART m_threadStart;
    volatile int32_t m_ready;
    QEvent m_readyEvent{1, 0};  // set with m_ready, for Start to wait on
    int m_pipe[2];

    QThread m_resolverThread;
    QEvent m_resolverWake{0, 0};
    volatile bool m_resolverStop;
    QCritSect m_lookupLock;
    Lookup* m_lookupHead;
    Lookup* m_lookupTail;
};

ZynConnectionNet* ZynNetInstance();

#endif
