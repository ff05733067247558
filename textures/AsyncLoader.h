#ifndef TEXTURES_ASYNCLOADER_H
#define TEXTURES_ASYNCLOADER_H

// The asynchronous file loader: one background thread, "AsyncFileLoader",
// reads whole files or byte ranges into buffers their owners supply, one read
// at a time in queue order, and hands every finished read back on the main
// thread from the poll event, running its owner's post-load callback within
// about 20 ms of callbacks per poll. Owners also register poll handlers (run
// after every poll) and status handlers (each reports how many loads of its
// subsystem are still pending) for the progress of AsyncFileReadWaitAll.
//
// One critical section guards the three lists (queue, finished, free), the
// current object and the awaited object; it is held only for list moves.
// Every public function runs on the main thread.

#include <cstddef>
#include <cstdint>

#include "base/Quarn.h"

class QFile;

using ASYNCCALLBACK = void (*)(void* userArg);
using ASYNCPOLLHANDLER = void (*)();
using ASYNCSTATUSHANDLER = int (*)();
using ASYNCPROGRESSCALLBACK = void (*)(float fraction, void* param);

// One read request. The owner fills file, offset, buffer, size, userArg and
// the callbacks between AsyncFileReadCreateObject and AsyncFileReadObject;
// the loader owns `link` (the object is on at most one list at a time: the
// queue, the finished list, the free list, or an owner's list that uses the
// same link with isQueueable 0).
struct CAsyncObject {
    QFile* file;
    int32_t offset;
    void* buffer;
    uint32_t size;
    void* userArg;
    ASYNCCALLBACK userPostloadCallback;
    ASYNCCALLBACK userCancelCallback;  // only for finished reads dropped at shutdown
    QCritSect* lock;                   // held by the loader around seek and read
    uint8_t isLoaded;
    uint8_t isQueueable;
    TQLink<CAsyncObject> link;
    uint32_t bytesRead;  // what the read delivered, for short-read checks
};

using ASYNCOBJECTLIST = TQExplicitList<CAsyncObject, offsetof(CAsyncObject, link)>;

//                      interface
void AsyncFileReadInitialize();
void AsyncFileReadDestroy();
CAsyncObject* AsyncFileReadCreateObject();
void AsyncFileReadDestroyObject(CAsyncObject* object);
void AsyncFileReadObject(CAsyncObject* object);
void AsyncFileReadWait(CAsyncObject* object);
void AsyncFileReadWaitAll();
int AsyncFileReadIsReading();
void AsyncFileReadProgressCallback(ASYNCPROGRESSCALLBACK callback, void* param);
void AsyncFileReadAddPollHandler(ASYNCPOLLHANDLER handler);
void AsyncFileReadAddStatusHandler(ASYNCSTATUSHANDLER handler);
int AsyncFileReadPollHandler(const void* data, void* param);
uint32_t AsyncFileReadThread(void* arg);

// Test hooks: with the loader thread held, queued reads are taken only by
// AsyncFileReadStepForTest, one at a time on the calling thread, so a test
// decides the order in which reads finish. Returns 0 when nothing was queued.
void AsyncFileReadHoldThreadForTest(int hold);
int AsyncFileReadStepForTest();
CAsyncObject* AsyncFileReadWaitObjectForTest();

#endif
