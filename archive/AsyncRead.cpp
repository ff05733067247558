// Asynchronous reads of the file layer: one reader thread, started by the
// first queued read, serves requests in order and signals their records.
// Also the base layer's file cache tables.

#include <cstring>

#include "archive/FileLayer.h"

struct ASYNCREAD : TQLinkedNode<ASYNCREAD> {
    QFile* fileptr = nullptr;
    void* buffer = nullptr;
    uint32_t bytes = 0;
    QOVERLAPPED* overlapped = nullptr;
};

namespace {

struct ReaderState {
    TQList<ASYNCREAD> queue;
    QCritSect lock;
    QEvent wake{0, 0};
    QThread thread;
    bool started = false;
    bool stop = false;
};

ReaderState& Reader() {
    static ReaderState* state = QNEW ReaderState();
    return *state;
}

// The file cache: prefetched buffers and names that may not be cached.
struct PrefetchNode : TQHashObject<PrefetchNode, HASHKEY_STRI> {
    void* buffer = nullptr;
    int32_t refCount = 0;
    QOVERLAPPED overlapped = {};
    ~PrefetchNode() {
        QASSERT(refCount == 0);
        if (buffer != nullptr) {
            QFile::WaitOverlapped(&overlapped);
            QMemFree(buffer, "FileCache", __LINE__, 0);
        }
        QFile::DestroyOverlapped(&overlapped);
    }
};

struct UncachableNode : TQHashObject<UncachableNode, HASHKEY_STRI> {};

struct FileCache {
    TQHashTable<PrefetchNode, HASHKEY_STRI> prefetch;
    TQHashTable<UncachableNode, HASHKEY_STRI> uncachable;
    QCritSect lock;
};

FileCache& Cache() {
    static FileCache* cache = QNEW FileCache();
    return *cache;
}

}  // namespace

/// Creates the record's event (manual reset, clear).
int QFile::CreateOverlapped(QOVERLAPPED* overlapped) {
    QASSERT(overlapped != nullptr);
    overlapped->event = QNEW QEvent(1, 0);
    return 1;
}

/// Waits without limit for the read of the record to finish; 0 when it has.
uint32_t QFile::WaitOverlapped(QOVERLAPPED* overlapped) {
    QASSERT(overlapped != nullptr);
    if (overlapped->event == nullptr) {
        return 0;
    }
    return overlapped->event->Wait(QINFINITE);
}

/// Destroys the record's event.
int QFile::DestroyOverlapped(QOVERLAPPED* overlapped) {
    QASSERT(overlapped != nullptr);
    if (overlapped->event != nullptr) {
        delete overlapped->event;
        overlapped->event = nullptr;
    }
    return 1;
}

/// Queues one read for the reader thread, starting it if needed.
int QFile::QueueReadRequest(QFile* file, void* buffer, uint32_t bytes, QOVERLAPPED* overlapped) {
    QASSERT(overlapped != nullptr);
    QASSERT(!file->m_asyncCount);
    file->m_asyncCount = 1;
    // A record used again must not report the earlier read as this one.
    if (overlapped->event != nullptr) {
        overlapped->event->Reset();
    }
    ReaderState& r = Reader();
    r.lock.Enter();
    if (!r.started) {
        r.stop = false;
        r.started = QThread::Create(ReadProc, nullptr, &r.thread, nullptr);
    }
    ASYNCREAD* request = QNEW ASYNCREAD();
    request->fileptr = file;
    request->buffer = buffer;
    request->bytes = bytes;
    request->overlapped = overlapped;
    r.queue.LinkNode(request, LINK_BEFORE, nullptr);
    r.wake.Set();
    r.lock.Leave();
    return 1;
}

/// The reader thread: serves the queue in batches until told to stop.
uint32_t QFile::ReadProc(void*) {
    ReaderState& r = Reader();
    for (;;) {
        while (r.wake.Wait(QINFINITE) != QWAIT_OBJECT_0) {
        }
        r.lock.Enter();
        if (r.stop) {
            r.stop = false;
            r.lock.Leave();
            return 0;
        }
        while (ASYNCREAD* request = r.queue.Head()) {
            r.queue.UnlinkNode(request);
            r.lock.Leave();
            DoAsyncRead(request);
            delete request;
            r.lock.Enter();
        }
        r.lock.Leave();
    }
}

/// Serves one request at its offset, keeping the file's position.
void QFile::DoAsyncRead(ASYNCREAD* request) {
    QFile* file = request->fileptr;
    QOVERLAPPED* overlapped = request->overlapped;
    uint32_t offset = overlapped->offset;
    file->m_lock.Enter();
    QASSERT(file->m_asyncCount == 1);
    bool closeWhenDone = file->m_closeWhenDone != 0;
    uint32_t got = 0;
    switch (file->m_type) {
        case QFILE_TYPE_COMPRESSED: {
            uint32_t saved = file->m_bzPosition;
            if (offset != 0) {
                SetFilePointer(file, static_cast<int32_t>(offset), nullptr, 0);
            }
            DoZRead(file, request->buffer, request->bytes, &got);
            SetFilePointer(file, static_cast<int32_t>(saved), nullptr, 0);
            break;
        }
        case QFILE_TYPE_ZIP: {
            uint32_t saved = ZipFileGetFilePointer(file->m_zipFile);
            if (offset != 0) {
                ZipFileSetFilePointer(file->m_zipFile, static_cast<int32_t>(offset), 0);
            }
            ZipFileReadFile(file->m_zipFile, request->buffer, request->bytes, &got);
            ZipFileSetFilePointer(file->m_zipFile, static_cast<int32_t>(saved), 0);
            break;
        }
        case QFILE_TYPE_ONEFILE_KAF:
        case QFILE_TYPE_ARCHIVE: {
            uint32_t saved = QFileSetFilePointer(file->m_archiveFile, 0, nullptr, QFILE_CURRENT);
            if (offset != 0) {
                QFileSetFilePointer(file->m_archiveFile, static_cast<int32_t>(offset), nullptr, QFILE_BEGIN);
            }
            QFileReadFileEx2(file->m_archiveFile, request->buffer, request->bytes, &got, nullptr, 0, 0);
            QFileSetFilePointer(file->m_archiveFile, static_cast<int32_t>(saved), nullptr, QFILE_BEGIN);
            break;
        }
        default: {
            off_t saved = ftello(file->m_stdioFile);
            fseeko(file->m_stdioFile, offset, SEEK_SET);
            got = static_cast<uint32_t>(std::fread(request->buffer, 1, request->bytes, file->m_stdioFile));
            fseeko(file->m_stdioFile, saved, SEEK_SET);
            break;
        }
    }
    QASSERT(file->m_asyncCount == 1);
    file->m_asyncCount = 0;
    file->m_lock.Leave();
    if (overlapped->event != nullptr) {
        overlapped->event->Set();
    }
    if (closeWhenDone) {
        Close(file);
    }
}

/// Tells the reader thread to stop and waits for it (5 s at most).
void QFileStopReadThread() {
    ReaderState& r = Reader();
    r.lock.Enter();
    bool started = r.started;
    r.stop = true;
    r.wake.Set();
    r.lock.Leave();
    if (!started) {
        r.stop = false;
        return;
    }
    if (r.thread.Wait(5000) != QWAIT_OBJECT_0) {
        QOutputDebugString("QFile read thread did not exit");
        return;
    }
    r.lock.Enter();
    r.started = false;
    r.lock.Leave();
}

/// Empties the file cache's tables.
void BaseFileDestroy() {
    FileCache& c = Cache();
    c.lock.Enter();
    c.prefetch.Clear();
    c.uncachable.Clear();
    c.lock.Leave();
}
