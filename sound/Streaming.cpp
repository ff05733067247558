#include "sound/Streaming.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "archive/Archive.h"
#include "base/Quarn.h"
#include "events/Events.h"
#include "sound/AudioGraph.h"
#include "sound/Players.h"

StreamingCache* g_streamingCache = nullptr;

std::vector<Player*> Recycler::s_stacks[3];

std::mutex LoaderThread::s_listLock;
StreamPlayer* LoaderThread::s_head = nullptr;
std::atomic<bool> LoaderThread::s_running{false};
QThread* LoaderThread::s_thread = nullptr;
QEvent* LoaderThread::s_wake = nullptr;

namespace {

constexpr uint32_t kLoaderPassMs = 100;
constexpr uint32_t kExpiryPeriodMs = 1000;

void Fatal(const char* message, int line) { QErrDisplayError(QERR_ASSERTION, "Streaming", line, message, false, 1); }

}  // namespace

// Checks a count out; it must stay above 0.
void SoundCheckOut(std::atomic<int32_t>& count) {
    if (count.fetch_add(1) + 1 <= 0) {
        Fatal("acquireCountForCheckOut > 0", __LINE__);
    }
}

// Checks a count in; it must not go negative.
void SoundCheckIn(std::atomic<int32_t>& count) {
    if (count.fetch_sub(1) - 1 < 0) {
        Fatal("acquireCountForCheckIn >= 0", __LINE__);
    }
}

bool SoundNameLess::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// ---------------------------------------------------------------------------
// StreamPlayer and the loader thread
// ---------------------------------------------------------------------------

StreamPlayer::StreamPlayer() { LoaderThread::Prepend(this); }

StreamPlayer::~StreamPlayer() {
    if (m_state.load() == e_active) {
        Fatal("m_state != e_active", __LINE__);
    }
}

// Stores the state; an active player wakes the loader thread.
void StreamPlayer::SetStreamState(StreamState state) {
    m_state.store(state);
    if (state == e_active) {
        LoaderThread::Wake();
    }
}

void LoaderThread::Prepend(StreamPlayer* player) {
    std::lock_guard<std::mutex> lock(s_listLock);
    player->m_next = s_head;
    s_head = player;
}

void LoaderThread::Wake() {
    if (s_wake != nullptr) {
        s_wake->Set();
    }
}

uint32_t LoaderThread::ListLength() {
    std::lock_guard<std::mutex> lock(s_listLock);
    uint32_t n = 0;
    for (StreamPlayer* p = s_head; p != nullptr; p = p->m_next) {
        ++n;
    }
    return n;
}

// Deletes dead players and lets each active one read ahead. The list lock
// is held only while links are read or changed, never around a read-ahead,
// so the main thread's prepend never waits for file reads; only this thread
// unlinks, so the player it holds stays on the list.
void LoaderThread::RunPass() {
    StreamPlayer* dead = nullptr;
    StreamPlayer* p;
    {
        std::lock_guard<std::mutex> lock(s_listLock);
        if (s_head != nullptr && s_head->GetStreamState() == StreamPlayer::e_dead) {
            dead = s_head;
            s_head = s_head->m_next;
        }
        p = s_head;
    }
    delete dead;
    while (p != nullptr) {
        if (p->GetStreamState() == StreamPlayer::e_active) {
            p->ReadAhead();
        }
        StreamPlayer* next;
        StreamPlayer* unlinked = nullptr;
        {
            std::lock_guard<std::mutex> lock(s_listLock);
            next = p->m_next;
            if (next != nullptr && next->GetStreamState() == StreamPlayer::e_dead) {
                unlinked = next;
                p->m_next = next->m_next;
                next = p->m_next;
            }
        }
        delete unlinked;
        p = next;
    }
}

uint32_t LoaderThread::WorkThread(void* /*arg*/) {
    while (s_running.load()) {
        const uint32_t t0 = OsGetAsyncTimeMsPrecise();
        RunPass();
        const uint32_t t1 = OsGetAsyncTimeMsPrecise();
        const int32_t wait = static_cast<int32_t>(t0 + kLoaderPassMs - t1);
        if (wait >= 0 && s_running.load()) {
            s_wake->Wait(static_cast<uint32_t>(wait));
        }
    }
    return 0;
}

// Starts the thread; a failed start is fatal.
void LoaderThread::Initialize() {
    if (s_running.load()) {
        return;
    }
    s_wake = new QEvent(0, 0);
    s_thread = new QThread();
    s_running.store(true);
    if (!QThread::Create(WorkThread, nullptr, s_thread, "SoundLoader")) {
        Fatal("success", __LINE__);
    }
}

// Stops the thread (the wake event cuts its wait short) and deletes the
// players that died meanwhile.
void LoaderThread::CleanUp() {
    if (s_thread != nullptr) {
        s_running.store(false);
        s_wake->Set();
        s_thread->Wait(0xFFFFFFFFu);
        delete s_thread;
        s_thread = nullptr;
        delete s_wake;
        s_wake = nullptr;
    }
    DeleteDead();
}

void LoaderThread::DeleteDead() {
    std::vector<StreamPlayer*> dead;
    {
        std::lock_guard<std::mutex> lock(s_listLock);
        StreamPlayer** link = &s_head;
        while (*link != nullptr) {
            if ((*link)->GetStreamState() == StreamPlayer::e_dead) {
                dead.push_back(*link);
                *link = (*link)->m_next;
            } else {
                link = &(*link)->m_next;
            }
        }
    }
    for (StreamPlayer* p : dead) {
        delete p;
    }
}

// ---------------------------------------------------------------------------
// Recycler
// ---------------------------------------------------------------------------

// Pops the last stopped player of the kind, or makes a new one.
Player* Recycler::New(Player::PlayerType type) {
    if (type != Player::PLAYER_WAV && type != Player::PLAYER_MP3) {
        return nullptr;
    }
    std::vector<Player*>& stack = s_stacks[type];
    if (!stack.empty()) {
        Player* p = stack.back();
        stack.pop_back();
        return p;
    }
    if (type == Player::PLAYER_WAV) {
        return new WAVPlayer();
    }
    return new MP3Player();
}

// Resets the player and keeps it (4 WAV, 1 MP3) or marks it dead for the
// loader thread to delete.
void Recycler::Delete(Player* player) {
    if (player == nullptr) {
        return;
    }
    const Player::PlayerType type = player->Identify();
    StreamPlayer* stream = static_cast<StreamPlayer*>(player);
    switch (type) {
        case Player::PLAYER_WAV:
        case Player::PLAYER_MP3: {
            player->Reset();
            std::vector<Player*>& stack = s_stacks[type];
            const size_t keep = type == Player::PLAYER_WAV ? 4u : 1u;
            if (stack.size() < keep) {
                stack.push_back(player);
            } else {
                stream->SetStreamState(StreamPlayer::e_dead);
            }
            break;
        }
        case Player::PLAYER_MIDI:
            player->Reset();
            stream->SetStreamState(StreamPlayer::e_dead);
            break;
        default: {
            char text[64];
            std::snprintf(text, sizeof text, "unknown Player type %d", static_cast<int>(type));
            Fatal(text, __LINE__);
        }
    }
}

uint32_t Recycler::Kept(Player::PlayerType type) {
    return type >= 0 && type < 3 ? static_cast<uint32_t>(s_stacks[type].size()) : 0u;
}

void Recycler::Clear() {
    for (std::vector<Player*>& stack : s_stacks) {
        for (Player* p : stack) {
            static_cast<StreamPlayer*>(p)->SetStreamState(StreamPlayer::e_dead);
        }
        stack.clear();
    }
}

// ---------------------------------------------------------------------------
// StreamingCache
// ---------------------------------------------------------------------------

StreamingCache::StreamingCache() = default;

// Frees every chunk and every node.
StreamingCache::~StreamingCache() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_nextExpiry = 0;
    ExpireLocked(0, true);
    for (auto& entry : m_table) {
        FreeNode(entry.second);
    }
    m_table.clear();
    for (const SPARE& spare : m_spare) {
        delete[] spare.data;
    }
    m_spare.clear();
}

// A kept buffer of at least `bytes` (and not twice as big), or a new one.
uint8_t* StreamingCache::TakeBuffer(uint32_t bytes, uint32_t* capacity) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (size_t i = 0; i < m_spare.size(); ++i) {
            if (m_spare[i].capacity >= bytes && m_spare[i].capacity / 2 < bytes) {
                uint8_t* data = m_spare[i].data;
                *capacity = m_spare[i].capacity;
                m_spareBytes -= m_spare[i].capacity;
                m_spare[i] = m_spare.back();
                m_spare.pop_back();
                return data;
            }
        }
    }
    *capacity = bytes;
    return new uint8_t[bytes];
}

// Keeps a buffer for reuse while the kept ones stay within a quarter of
// the budget, more than one expiry frees (called with the lock held).
void StreamingCache::GiveBuffer(uint8_t* data, uint32_t capacity) {
    if (m_spareBytes + capacity <= kLimit / 4) {
        m_spare.push_back({data, capacity});
        m_spareBytes += capacity;
        return;
    }
    delete[] data;
}

// Closes a node's file and frees it with its header and chunk table (its
// chunk data is already freed).
void StreamingCache::FreeNode(CacheData* node) {
    if (node->file != nullptr) {
        QFile::Close(node->file);
    }
    delete[] node->header;
    delete[] node->chunks;
    delete node;
}

// Opens a file once for every holder, reading its first headerBytes bytes.
CacheData* StreamingCache::Acquire(const char* name, uint32_t* fileSize, const uint8_t** header, uint32_t headerBytes,
                                   uint32_t* headerGot) {
    std::lock_guard<std::mutex> lock(m_lock);
    *fileSize = 0;
    if (headerGot != nullptr) {
        *headerGot = 0;
    }
    if (header != nullptr) {
        *header = nullptr;
    }
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    CacheData* node;
    auto it = m_table.find(name);
    if (it != m_table.end()) {
        node = it->second;
    } else {
        QFile* file = nullptr;
        if (!QFile::Open(name, &file) || file == nullptr) {
            return nullptr;
        }
        node = new CacheData();
        node->key = name;
        node->file = file;
        node->fileSize = QFile::GetFileSize(file, nullptr);
        if (node->fileSize < headerBytes) {
            FreeNode(node);
            return nullptr;
        }
        if (headerBytes >= 1) {
            node->header = new uint8_t[headerBytes];
            uint32_t got = 0;
            if (!QFile::Read(file, node->header, headerBytes, &got, nullptr, nullptr) || got != headerBytes) {
                FreeNode(node);
                return nullptr;
            }
            node->filePosition = headerBytes;
        }
        node->headerBytes = headerBytes;
        m_table[node->key] = node;
    }
    SoundCheckOut(node->acquireCount);
    *fileSize = node->fileSize;
    if (header != nullptr) {
        *header = node->header;
    }
    if (headerGot != nullptr) {
        *headerGot = node->headerBytes;
    }
    return node;
}

void StreamingCache::Release(CacheData* item) {
    if (item == nullptr) {
        Fatal("cacheItem != 0", __LINE__);
        return;
    }
    SoundCheckIn(item->acquireCount);
}

// Sets the chunking of a file once; later holders must agree.
void StreamingCache::SetCacheParameters(CacheData* item, uint32_t base, uint32_t size, uint32_t chunk) {
    if (item == nullptr) {
        Fatal("cacheItem != 0", __LINE__);
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    if (item->chunkCount.load() != 0) {
        if (item->chunkSize != chunk) {
            Fatal("cacheItem->chunkSize == chunksize", __LINE__);
        }
        if (item->streamBase != base) {
            Fatal("cacheItem->streamBase == streambase", __LINE__);
        }
        if (size != 0 && item->streamSize != size) {
            Fatal("cacheItem->streamSize == streamsize", __LINE__);
        }
        return;
    }
    if (chunk == 0) {
        Fatal("chunksize != 0", __LINE__);
        return;
    }
    if (base == 0 && size == 0) {
        size = item->fileSize;
    }
    item->streamBase = base;
    item->streamSize = size;
    item->chunkSize = chunk;
    const uint32_t count = static_cast<uint32_t>((static_cast<uint64_t>(size) + chunk - 1) / chunk);
    item->chunks = new CACHECHUNK[count == 0 ? 1 : count];
    item->chunkCount.store(count);
}

uint32_t StreamingCache::GetTotalChunks(CacheData* item) {
    if (item == nullptr) {
        Fatal("cacheItem != 0", __LINE__);
        return 0;
    }
    return item->chunkCount.load();
}

// Loader thread: makes sure a chunk is loaded and, with ref, holds it.
bool StreamingCache::Load(CacheData* item, uint32_t index, std::atomic<int32_t>** ref) {
    if (item == nullptr) {
        Fatal("cacheItem != 0", __LINE__);
        return false;
    }
    if (index >= item->chunkCount.load()) {
        Fatal("chunkIndex < cacheItem->chunkCount", __LINE__);
        return false;
    }
    CACHECHUNK& chunk = item->chunks[index];
    if (chunk.data.load() != nullptr) {
        if (ref != nullptr) {
            *ref = &chunk.acquireCount;
            SoundCheckOut(chunk.acquireCount);
        }
        chunk.lastUse.store(OsGetAsyncTimeMsPrecise());
        return true;
    }
    const uint32_t offset = index * item->chunkSize + item->streamBase;
    if (offset != item->filePosition) {
        QFile::SetFilePointer(item->file, static_cast<int32_t>(offset), nullptr, 0);
    }
    const uint32_t len = std::min(item->chunkSize, item->streamSize - index * item->chunkSize);
    uint32_t capacity = 0;
    uint8_t* data = TakeBuffer(len, &capacity);
    uint32_t got = 0;
    const int ok = QFile::Read(item->file, data, len, &got, nullptr, nullptr);
    if (!ok || got != len) {
        // A file that shrank or a failed archive read: the rest of the chunk
        // plays as silence rather than ending the program.
        std::memset(data + (ok ? got : 0), 0, len - (ok ? got : 0));
        std::printf("StreamingCache::Load: short read of [%s] at %u\n", item->key.c_str(), offset);
    }
    item->filePosition = offset + len;
    m_totalBytes.fetch_add(len);
    if (ref != nullptr) {
        *ref = &chunk.acquireCount;
        SoundCheckOut(chunk.acquireCount);
    }
    std::lock_guard<std::mutex> lock(m_lock);
    ExpireLocked(kLimit);
    chunk.size.store(len);
    chunk.capacity = capacity;
    chunk.lastUse.store(OsGetAsyncTimeMsPrecise());
    chunk.data.store(data, std::memory_order_release);
    return true;
}

// Render thread: holds a loaded chunk and hands out its bytes.
bool StreamingCache::Stream(CacheData* item, uint32_t index, const uint8_t** data, uint32_t* size,
                            std::atomic<int32_t>** ref) {
    return Stream(item, index, data, size, ref, OsGetAsyncTimeMsPrecise());
}

bool StreamingCache::Stream(CacheData* item, uint32_t index, const uint8_t** data, uint32_t* size,
                            std::atomic<int32_t>** ref, uint32_t now) {
    if (item == nullptr || index >= item->chunkCount.load(std::memory_order_acquire)) {
        return false;
    }
    CACHECHUNK& chunk = item->chunks[index];
    if (chunk.data.load(std::memory_order_acquire) == nullptr) {
        return false;
    }
    SoundCheckOut(chunk.acquireCount);
    uint8_t* bytes = chunk.data.load(std::memory_order_acquire);
    if (bytes == nullptr) {
        SoundCheckIn(chunk.acquireCount);
        return false;
    }
    chunk.lastUse.store(now, std::memory_order_relaxed);
    *data = bytes;
    *size = chunk.size.load(std::memory_order_relaxed);
    *ref = &chunk.acquireCount;
    return true;
}

void StreamingCache::Expire(uint32_t limit) {
    std::lock_guard<std::mutex> lock(m_lock);
    ExpireLocked(limit);
}

// Frees the least recently used chunks that nobody holds until at most
// `limit` bytes stay loaded, and the nodes that nothing holds or loads. The
// list of candidates grows as needed. Freed data and nodes are unlinked
// first and released only after the render pass running at that moment
// has ended, so a chunk the render thread checked out just before it was
// unlinked is never freed under it.
void StreamingCache::Purge() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_nextExpiry = 0;
    ExpireLocked(0, true);
}

void StreamingCache::ExpireLocked(uint32_t limit, bool always) {
    const uint32_t now = OsGetAsyncTimeMsPrecise();
    if (m_totalBytes.load() <= limit && !always) {
        return;
    }
    // At most one expiry a second, unless the loaded bytes run an eighth
    // past the limit (a stream read faster than it plays, many files at
    // once): the budget holds whatever the pace of the reads.
    const bool overCeiling = m_totalBytes.load() > limit && m_totalBytes.load() - limit > limit / 8;
    if (!always && m_nextExpiry != 0 && static_cast<int32_t>(now - m_nextExpiry) < 0 && !overCeiling) {
        return;
    }
    m_nextExpiry = now + kExpiryPeriodMs;
    if (m_nextExpiry == 0) {
        m_nextExpiry = 1;
    }
    struct EXPIREDATA {
        CacheData* node;
        uint32_t index;
        uint32_t lastUse;
    };
    std::vector<EXPIREDATA> candidates;
    std::vector<CacheData*> deadNodes;
    for (auto it = m_table.begin(); it != m_table.end();) {
        CacheData* node = it->second;
        bool anyLoaded = false;
        const uint32_t count = node->chunkCount.load();
        for (uint32_t i = 0; i < count; ++i) {
            CACHECHUNK& c = node->chunks[i];
            if (c.data.load() != nullptr) {
                anyLoaded = true;
                if (c.acquireCount.load() == 0) {
                    candidates.push_back({node, i, c.lastUse.load()});
                }
            }
        }
        if (!anyLoaded && node->acquireCount.load() == 0) {
            deadNodes.push_back(node);
            it = m_table.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const EXPIREDATA& a, const EXPIREDATA& b) { return static_cast<int32_t>(a.lastUse - b.lastUse) < 0; });
    std::vector<SPARE> freed;
    for (const EXPIREDATA& e : candidates) {
        if (m_totalBytes.load() <= limit && !always) {
            break;
        }
        CACHECHUNK& c = e.node->chunks[e.index];
        uint8_t* data = c.data.exchange(nullptr);
        m_totalBytes.fetch_sub(c.size.exchange(0));
        freed.push_back({data, c.capacity});
    }
    if (!freed.empty() || !deadNodes.empty()) {
        GlobalAUGraph::UpdateStable();
    }
    for (const SPARE& f : freed) {
        GiveBuffer(f.data, f.capacity);
    }
    for (CacheData* node : deadNodes) {
        FreeNode(node);
    }
}

uint32_t StreamingCache::NodeCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<uint32_t>(m_table.size());
}

bool StreamingCache::ChunkLoaded(const char* name, uint32_t index) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_table.find(name);
    if (it == m_table.end() || index >= it->second->chunkCount.load()) {
        return false;
    }
    return it->second->chunks[index].data.load() != nullptr;
}
