#ifndef SOUND_STREAMING_H
#define SOUND_STREAMING_H

// The players of the sound engine, the loader thread that reads ahead for
// them, the recycler of stopped players and the streaming cache of sound
// file chunks. Not for other folders.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/Thread.h"

class QFile;

// One playing source: a streamed WAV file, an MP3 file or (never loaded)
// a MIDI sequence.
class Player {
public:
    enum PlayerType : int32_t { PLAYER_WAV = 0, PLAYER_MP3 = 1, PLAYER_MIDI = 2 };

    virtual ~Player() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Reset() = 0;
    virtual void SetVolume(float volume) = 0;
    virtual bool IsPlaying() = 0;
    virtual PlayerType Identify() const = 0;
    virtual const char* GetSource() const = 0;
    virtual void SetLoopCount(uint32_t /*count*/) {}
    virtual void Set3DPositionSpherical(float /*distance*/, float /*azimuth*/, float /*polar*/) {}
    // Loader thread: the player's work while it is active.
    virtual void ReadAhead() = 0;
};

// A player on the loader thread's list.
class StreamPlayer : public Player {
public:
    enum StreamState : int32_t { e_idle = 0, e_active = 1, e_dead = 2 };

    StreamPlayer();
    ~StreamPlayer() override;
    void SetStreamState(StreamState state);
    StreamState GetStreamState() const { return static_cast<StreamState>(m_state.load()); }

private:
    friend class LoaderThread;
    StreamPlayer* m_next = nullptr;  // guarded by the loader list lock
    std::atomic<int32_t> m_state{e_idle};
};

// Stopped players kept for reuse: at most 4 WAV players and 1 MP3 player.
class Recycler {
public:
    static Player* New(Player::PlayerType type);
    static void Delete(Player* player);
    // Number of players kept of a kind.
    static uint32_t Kept(Player::PlayerType type);
    // Marks every kept player dead (the sound shutdown, before the loader stops).
    static void Clear();

private:
    static std::vector<Player*> s_stacks[3];
};

// The thread that lets active players read ahead and deletes dead ones.
class LoaderThread {
public:
    static void Initialize();
    static void CleanUp();
    static bool Running() { return s_running.load(); }
    // One pass over the player list (the thread's loop body; tests without
    // the thread call it themselves).
    static void RunPass();
    static void Wake();
    // Number of players on the list.
    static uint32_t ListLength();

private:
    friend class StreamPlayer;
    static uint32_t WorkThread(void* arg);
    static void Prepend(StreamPlayer* player);
    // Frees every dead player (the last pass at shutdown).
    static void DeleteDead();

    static std::mutex s_listLock;
    static StreamPlayer* s_head;
    static std::atomic<bool> s_running;
    static QThread* s_thread;
    static QEvent* s_wake;
};

// One chunk of a cached file.
struct CACHECHUNK {
    std::atomic<uint8_t*> data{nullptr};
    uint32_t capacity = 0;  // bytes allocated for data
    std::atomic<uint32_t> size{0};
    std::atomic<uint32_t> lastUse{0};
    std::atomic<int32_t> acquireCount{0};
};

// One open sound file of the cache.
struct CacheData {
    std::string key;  // the name as first opened
    QFile* file = nullptr;
    CACHECHUNK* chunks = nullptr;
    uint32_t filePosition = 0;
    uint32_t streamBase = 0;
    uint32_t streamSize = 0;
    uint32_t fileSize = 0;
    std::atomic<uint32_t> chunkCount{0};
    uint32_t chunkSize = 0;
    std::atomic<int32_t> acquireCount{0};
    uint8_t* header = nullptr;
    uint32_t headerBytes = 0;
};

// Case-insensitive order of file names.
struct SoundNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

class StreamingCache {
public:
    static constexpr uint32_t kLimit = 0x200000;  // 2 MiB of loaded chunks

    StreamingCache();
    ~StreamingCache();
    // A file shorter than headerBytes is refused (null); *headerGot says how
    // much header the holder has (less than asked when another holder opened
    // the file with a shorter one).
    CacheData* Acquire(const char* name, uint32_t* fileSize, const uint8_t** header, uint32_t headerBytes,
                       uint32_t* headerGot = nullptr);
    void Release(CacheData* item);
    void SetCacheParameters(CacheData* item, uint32_t base, uint32_t size, uint32_t chunk);
    uint32_t GetTotalChunks(CacheData* item);
    bool Load(CacheData* item, uint32_t index, std::atomic<int32_t>** ref);
    // Render thread: never blocks; false when the chunk is not loaded.
    bool Stream(CacheData* item, uint32_t index, const uint8_t** data, uint32_t* size, std::atomic<int32_t>** ref);
    // The same with the time of use given (a render pass reads the clock once).
    bool Stream(CacheData* item, uint32_t index, const uint8_t** data, uint32_t* size, std::atomic<int32_t>** ref,
                uint32_t now);
    // Frees the oldest unheld chunks above `limit` (at most once a second);
    // takes the cache lock itself.
    void Expire(uint32_t limit);
    uint32_t TotalBytes() const { return m_totalBytes.load(); }
    uint32_t NodeCount();
    // Whether a chunk of a file (by name) is loaded.
    bool ChunkLoaded(const char* name, uint32_t index);
    // Lets the next expiry run at once (tests).
    void AllowExpiry() { m_nextExpiry = 0; }
    // Frees every chunk and file that nothing holds, whatever the budget.
    void Purge();

private:
    // `always`: whatever the budget and the time of the last expiry.
    void ExpireLocked(uint32_t limit, bool always = false);
    void FreeNode(CacheData* node);
    // Chunk buffers: expired ones are kept for the next loads, up to a
    // quarter of the budget, so streaming does not allocate (and fill) a new
    // block for every chunk.
    uint8_t* TakeBuffer(uint32_t bytes, uint32_t* capacity);
    void GiveBuffer(uint8_t* data, uint32_t capacity);

    struct SPARE {
        uint8_t* data;
        uint32_t capacity;
    };
    std::vector<SPARE> m_spare;  // guarded by m_lock
    uint32_t m_spareBytes = 0;

    std::mutex m_lock;
    std::map<std::string, CacheData*, SoundNameLess> m_table;
    std::atomic<uint32_t> m_totalBytes{0};
    uint32_t m_nextExpiry = 0;
};

extern StreamingCache* g_streamingCache;

// The counting protocol of chunks and files.
void SoundCheckOut(std::atomic<int32_t>& count);
void SoundCheckIn(std::atomic<int32_t>& count);

#endif
