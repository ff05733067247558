/*
 * Plays WAV sounds from streamed file chunks: it finds the format and data in a file's header,
 * loads chunks through the cache and feeds their samples to the audio graph. The main thread
 * records source, start and stop requests and marks the player active; ReadAhead on the loader
 * thread carries them out. The render thread pulls through FormatConverterNode, which tries Peek
 * for bytes in place and falls back on Callback for a copy. Both move m_currentChunk, and that
 * change tells ReadAhead which chunks to load next. A source must be set before Start, since a
 * start request without a ready source is dropped.
 */
#include <samplerate.h>

#include <bit>
#include <cstdio>
#include <cstring>

#include "base/Quarn.h"
#include "sound/Players.h"

// Load16 and Load32 copy file bytes without swapping them, and the converter reads 16-bit samples
// straight out of the file's bytes.
static_assert(std::endian::native == std::endian::little, "16-bit samples are read in place");

namespace {

// Acquire refuses a file shorter than this, and the walk to the data chunk's header must succeed
// within these bytes.
constexpr uint32_t kHeaderBytes = 1024;

const char* const kPlay = "PLAY";
const char* const kStopState = "STOP";
const char* const kLoad = "LOAD";
const char* const kOver = "OVER";
const char* const kLoop = "LOOP";

// Copied with memcpy because a chunk header can start at any address, aligned or not.
uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

}  // namespace

bool operator==(const tWAVEFORMATEX& a, const tWAVEFORMATEX& b) {
    // StartImmediate keeps the existing converter when this holds, so every field that shapes the
    // converter has to be compared.
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
           a.nAvgBytesPerSec == b.nAvgBytesPerSec && a.nBlockAlign == b.nBlockAlign &&
           a.wBitsPerSample == b.wBitsPerSample && a.cbSize == b.cbSize;
}

// ---------------------------------------------------------------------------
// The WAV file reader
// ---------------------------------------------------------------------------

// Walks the chunks from p: each chunk header must lie inside the remaining
// bytes; a chunk that runs past them ends the walk.
const uint8_t* WAV::find_chunk(const uint8_t* p, uint32_t* remaining, const char* id, uint32_t* length) {
    for (;;) {
        // On a match, *remaining counts the bytes after the chunk's header but still includes its
        // body, so the caller subtracts the length before walking on. With a 1024-byte image the
        // walk starts at 1012; a "fmt " header leaves 1004, its 16-byte body 988, and the "data"
        // header 980.
        if (*remaining < 8) {
            return nullptr;
        }
        *remaining -= 8;
        const uint32_t len = Load32(p + 4);
        if (std::memcmp(p, id, 4) == 0) {
            *length = len;
            // The length is handed back unchecked, because the data chunk normally runs far past
            // the header image; each caller applies its own limit.
            return p + 8;
        }
        if (*remaining < len) {
            return nullptr;
        }
        p += 8 + len;
        *remaining -= len;
    }
}

// The walk runs over the image only (the file's first bytes); the data
// chunk's length is checked against the file's size.
bool WAV::sfx_find_data(const uint8_t* image, uint32_t bytes, uint32_t* dataOffset, uint32_t* dataSize,
                        tWAVEFORMATEX* format) {
    // Passing the image size as the file size requires the whole data chunk to lie inside the
    // image.
    return sfx_find_data(image, bytes, bytes, dataOffset, dataSize, format);
}

bool WAV::sfx_find_data(const uint8_t* image, uint32_t bytes, uint32_t fileSize, uint32_t* dataOffset,
                        uint32_t* dataSize, tWAVEFORMATEX* format) {
    *format = {};
    if (image == nullptr || bytes < 12 || fileSize < bytes) {
        return false;
    }
    if (std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) {
        return false;
    }
    uint32_t remaining = bytes - 12;
    uint32_t length = 0;
    const uint8_t* fmt = find_chunk(image + 12, &remaining, "fmt ", &length);
    // The fields below read 16 bytes, so the body must be at least that long and lie wholly inside
    // the image.
    if (fmt == nullptr || length < 16 || length > remaining) {
        return false;
    }
    remaining -= length;
    format->wFormatTag = Load16(fmt);
    format->nChannels = Load16(fmt + 2);
    format->nSamplesPerSec = Load32(fmt + 4);
    format->nAvgBytesPerSec = Load32(fmt + 8);
    format->nBlockAlign = Load16(fmt + 12);
    format->wBitsPerSample = Load16(fmt + 14);
    // Stays 0 even when the chunk is longer than 16 bytes, so extra format bytes do not make two
    // formats differ.
    format->cbSize = 0;
    const uint8_t* data = find_chunk(fmt + length, &remaining, "data", &length);
    if (data == nullptr) {
        return false;
    }
    const uint32_t offset = static_cast<uint32_t>(data - image);
    // The offset is tested first so that the subtraction cannot wrap. In a 1044-byte file with
    // data at 44, a length of 1000 passes and 1001 fails.
    if (offset >= fileSize || length > fileSize - offset) {
        return false;
    }
    *dataOffset = offset;
    *dataSize = length;
    return true;
}

// ---------------------------------------------------------------------------
// FormatConverterNode
// ---------------------------------------------------------------------------

FormatConverterNode::FormatConverterNode(const tWAVEFORMATEX& format, SOUNDPCMCALLBACK callback, void* arg,
                                         SOUNDPCMPEEK peek)
    : m_callback(callback),
      m_arg(arg),
      m_peek(peek),
      m_channels(format.nChannels == 2 ? 2u : 1u),
      m_bytesPerSample(format.wBitsPerSample == 8 ? 1u : 2u),
      m_rate(format.nSamplesPerSec) {
    // A source at the graph's own rate needs no resampler and goes straight through Pull. Rate 0
    // is left out as well, because Render divides by the rate.
    if (m_rate != AUDIO_GRAPH_RATE && m_rate != 0) {
        int error = 0;
        m_resampler = src_callback_new(Supply, SRC_SINC_FASTEST, static_cast<int>(m_channels), &error, this);
    }
}

FormatConverterNode::~FormatConverterNode() {
    // A hold left checked out would keep its chunk's count above 0, and the cache would then not
    // expire that chunk.
    ReleasePcm16();
    if (m_resampler != nullptr) {
        src_delete(m_resampler);
    }
}

// Converts `frames` source frames (8-bit unsigned or 16-bit signed) to
// floats in `into`.
bool FormatConverterNode::Pull(uint32_t frames, float* into) {
    // Supply and Render both keep frames within AUDIO_RENDER_BLOCK before calling this, as the
    // bytes go through the node's own m_pcm buffer.
    const uint32_t samples = frames * m_channels;
    bool silent = false;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(m_pcm);
    m_callback(m_arg, bytes, samples * m_bytesPerSample, &silent);
    // The bytes must not be converted here: Callback fills a silent buffer with 0, which as 8-bit
    // unsigned audio would become -1.0 instead of silence.
    if (silent) {
        std::memset(into, 0, samples * sizeof(float));
        return false;
    }
    // Restricted views, so the conversion runs in vector registers.
    float* __restrict dst = into;
    if (m_bytesPerSample == 1) {
        const uint8_t* __restrict src = bytes;
        for (size_t i = 0; i < samples; ++i) {
            // The midpoint 128 becomes 0.0, 0 becomes -1.0 and 255 becomes 0.9921875.
            dst[i] = (static_cast<float>(src[i]) - 128.0f) * (1.0f / 128.0f);
        }
    } else {
        const int16_t* __restrict src = m_pcm;
        for (size_t i = 0; i < samples; ++i) {
            // -32768 becomes -1.0 and 32767 lands just below 1.0.
            dst[i] = static_cast<float>(src[i]) * (1.0f / 32768.0f);
        }
    }
    return true;
}

long FormatConverterNode::Supply(void* self, float** data) {
    FormatConverterNode* node = static_cast<FormatConverterNode*>(self);
    // The resampler asks for input through this as it needs it. The full count is returned even
    // for silence, since a count of 0 would tell libsamplerate that the input has ended.
    const uint32_t frames = AUDIO_RENDER_BLOCK / 2;
    node->Pull(frames, node->m_input);
    *data = node->m_input;
    return frames;
}

int FormatConverterNode::RenderPcm16(uint32_t frames, const int16_t** samples) {
    // Returns -1 when the samples cannot be given as plain 16-bit PCM (resampled, 8-bit or too
    // many frames), 0 for silence and 1 for samples. The pointer leads either into a cache chunk,
    // held until ReleasePcm16, or into m_pcm, which the next pull overwrites.
    if (m_resampler != nullptr || m_bytesPerSample != 2 || frames > AUDIO_RENDER_BLOCK) {
        return -1;
    }
    const uint32_t bytes = frames * m_channels * 2;
    const uint8_t* data = nullptr;
    // Peek is tried only with no hold outstanding: a second one would overwrite m_hold, and the
    // first chunk's count would never be checked in.
    if (m_hold == nullptr && m_peek != nullptr && m_peek(m_arg, bytes, &data, &m_hold)) {
        // In place: the source's bytes are 16-bit aligned little-endian samples.
        *samples = reinterpret_cast<const int16_t*>(data);
        return 1;
    }
    bool silent = false;
    m_callback(m_arg, reinterpret_cast<uint8_t*>(m_pcm), bytes, &silent);
    *samples = m_pcm;
    return silent ? 0 : 1;
}

void FormatConverterNode::ReleasePcm16() {
    if (m_hold != nullptr) {
        SoundCheckIn(*m_hold);
        // Cleared so that a second call does nothing; checking the same hold in twice could drive
        // the count negative, which is fatal.
        m_hold = nullptr;
    }
}

bool FormatConverterNode::Render(float* out, uint32_t frames) {
    if (frames > AUDIO_RENDER_BLOCK) {
        frames = AUDIO_RENDER_BLOCK;
    }
    if (m_resampler == nullptr) {
        // On this path false reports a silent buffer; the resampled path below returns true
        // whatever the source delivered.
        return Pull(frames, out);
    }
    // Output rate over input rate, as libsamplerate expects: a source at half the graph's rate
    // gives 2.0.
    const double ratio = static_cast<double>(AUDIO_GRAPH_RATE) / static_cast<double>(m_rate);
    const long got = src_callback_read(m_resampler, ratio, static_cast<long>(frames), out);
    // A short read is padded with silence, and a negative result counts as nothing read. With 100
    // of 256 stereo frames delivered, clearing starts at float 200 and covers 312 floats.
    if (got < static_cast<long>(frames)) {
        const long from = got < 0 ? 0 : got;
        std::memset(out + from * m_channels, 0, static_cast<size_t>(frames - from) * m_channels * sizeof(float));
    }
    return true;
}

// ---------------------------------------------------------------------------
// WAVPlayer: main thread
// ---------------------------------------------------------------------------

WAVPlayer::WAVPlayer() = default;

WAVPlayer::~WAVPlayer() {
    // Reset gives back the held chunks and the file and leaves the state idle, which the base
    // destructor needs because it treats an active player as fatal. The node is taken out of the
    // graph afterwards.
    Reset();
    DeleteFormatConverterNode();
}

void WAVPlayer::Label(const char* state) {
    // The name comes from the cache item, so a label has to be set while the player still holds
    // that item.
    if (m_wavPlayerNode != 0 && GlobalAUGraph::Exists()) {
        GlobalAUGraph::GetMixer().LabelNode(m_wavPlayerNode, GetSource(), state);
    }
}

// Records the name; the loader thread opens the file.
bool WAVPlayer::SetWAVSource(const char* name) {
    Reset();
    // Set before the file is opened so that IsPlaying is true while the loader still has to look
    // at the name. A failed open shows up later, when IsPlaying turns false, not in this method's
    // result.
    m_sourcePending.store(true);
    const size_t n = std::strlen(name != nullptr ? name : "");
    m_pendingName = new char[n + 1];
    std::memcpy(m_pendingName, name != nullptr ? name : "", n + 1);
    // The name must be in place before this: ReadAhead looks at m_pendingName once it finds the
    // player active.
    SetStreamState(e_active);
    if (m_connected && GlobalAUGraph::Exists()) {
        GlobalAUGraph::GetMixer().LabelNode(m_wavPlayerNode, m_pendingName, kLoad);
        GlobalAUGraph::GetMixer().Dump(0);
    }
    return true;
}

void WAVPlayer::Start() {
    // Start and Stop each withdraw the other's request, so the last call made before the loader's
    // next pass wins.
    m_stopRequested.store(false);
    m_startRequested.store(true);
    SetStreamState(e_active);
}

void WAVPlayer::Stop() {
    m_startRequested.store(false);
    m_stopRequested.store(true);
    SetStreamState(e_active);
}

void WAVPlayer::ReleaseHeld() {
    for (std::atomic<int32_t>*& ref : m_held) {
        if (ref != nullptr) {
            // Each slot stands for one check-out made by Load, and clearing it keeps a later call
            // from checking in twice.
            SoundCheckIn(*ref);
            ref = nullptr;
        }
    }
}

// Back to the empty state; the converter node and its input stay for reuse.
void WAVPlayer::Reset() {
    {
        // ReadAhead works under this lock and looks for e_active after taking it. Once this block
        // is left, no read-ahead is still running and a new one does nothing until the player is
        // made active again, so the fields below can be cleared without the lock.
        TQScopedLock<QCritSect> lock(m_lock);
        SetStreamState(e_idle);
    }
    if (m_wavPlayerNode != 0 && GlobalAUGraph::Exists()) {
        // Must come before the cache item is dropped below, or the label would carry an empty
        // name.
        Label(kStopState);
    }
    // Cleared before the chunks and the file are given up, because Peek and Callback test it
    // before they touch the cache.
    m_playing.store(false);
    m_currentChunk.store(-1);
    delete[] m_pendingName;
    m_pendingName = nullptr;
    m_startRequested.store(false);
    m_stopRequested.store(false);
    m_sourcePending.store(false);
    ReleaseHeld();
    // Releasing only lowers the file's count. Its chunks stay loaded until the cache expires them,
    // so playing the same file again soon may need no reads.
    CacheData* item = m_cacheItem.exchange(nullptr);
    if (item != nullptr && g_streamingCache != nullptr) {
        g_streamingCache->Release(item);
    }
    m_dataSize.store(0);
    m_fileSize = 0;
    m_chunkSize.store(0);
    m_totalChunks.store(0);
    // Matches the -1 in m_currentChunk, so ReadAhead sees no change until a new source sets chunk
    // 0.
    m_lastReadAheadChunk = -1;
    m_sourceReady.store(false);
    m_frequencySet = false;
    m_volume.store(1.0f);
    m_distance.store(1.0f);
    m_elevation.store(0.0f);
    m_azimuth.store(0.0f);
}

void WAVPlayer::SetVolume(float volume) {
    m_volume.store(volume);
    // Before playback the value is only stored; StartImmediate passes it to the mixer.
    if (m_playing.load() && GlobalAUGraph::Exists()) {
        GlobalAUGraph::GetMixer().SetMixVolume(m_wavPlayerNode, volume);
    }
}

// A rate asked before the file opens is kept over the file's own rate.
void WAVPlayer::SetFrequency(uint32_t hertz) {
    // SetWAVSource resets this choice, so call it after naming the source. The value is read
    // afresh for each buffer, so a change while playing shifts the pitch from the next one; 0
    // means the file's own rate.
    m_frequency.store(hertz);
    m_frequencySet = true;
}

// World units (yards) to metres; the polar angle from straight up becomes
// an elevation, and the azimuth turns clockwise.
void WAVPlayer::Set3DPositionSpherical(float distance, float azimuth, float polar) {
    // A distance of 10 with both angles at pi/2 gives 9.144 m, elevation 0 and azimuth about -90
    // degrees. Closer than 1 cm the direction is dropped and all three values become 0.
    const float metres = 0.9144f * distance;
    if (metres >= 0.01f) {
        m_distance.store(metres);
        m_elevation.store(90.0f - polar * 57.295776f);
        m_azimuth.store(-(azimuth * 57.295776f));
    } else {
        m_distance.store(0.0f);
        m_elevation.store(0.0f);
        m_azimuth.store(0.0f);
    }
    if (m_playing.load() && GlobalAUGraph::Exists()) {
        Mixer& mixer = GlobalAUGraph::GetMixer();
        mixer.Set3DDistance(m_wavPlayerNode, m_distance.load());
        mixer.Set3DAzimuth(m_wavPlayerNode, m_azimuth.load());
        mixer.Set3DElevation(m_wavPlayerNode, m_elevation.load());
    }
}

bool WAVPlayer::IsPlaying() {
    // A source that is loaded but not yet started counts as playing too, because m_sourcePending
    // stays set until StartImmediate. A loop count of 1 means the last pass and 0 means endless.
    return m_startRequested.load() || m_sourcePending.load() ||
           (m_playing.load() &&
            (m_currentChunk.load() < static_cast<int32_t>(m_totalChunks.load()) || m_loopCount.load() != 1));
}

const char* WAVPlayer::GetSource() const {
    // The pointer belongs to the cache's entry, so use it only while this player holds the file.
    // The name is the one the file was first opened under, which may differ in case from the one
    // given here.
    CacheData* item = m_cacheItem.load();
    return item != nullptr ? item->key.c_str() : "";
}

// ---------------------------------------------------------------------------
// WAVPlayer: loader thread
// ---------------------------------------------------------------------------

// Opens the file, loads the played chunk and the next three, and carries
// out start and stop requests. A busy lock (a reset running) waits for
// the next pass.
void WAVPlayer::ReadAhead() {
    if (!m_lock.TryEnter()) {
        return;
    }
    if (GetStreamState() == e_active) {
        // Opening comes first so that one pass can go all the way: the open sets chunk 0, the
        // block below loads it, and a waiting start then finds its data.
        if (m_pendingName != nullptr) {
            SetWAVSourceImmediate(m_pendingName);
            delete[] m_pendingName;
            m_pendingName = nullptr;
        }
        const int32_t current = m_currentChunk.load();
        CacheData* item = m_cacheItem.load();
        // Nothing is loaded until the played chunk changes. The old holds are then dropped and up
        // to four new ones taken.
        if (current != m_lastReadAheadChunk) {
            m_lastReadAheadChunk = current;
            ReleaseHeld();
            const uint32_t total = m_totalChunks.load();
            if (current != -1 && item != nullptr && total != 0) {
                for (uint32_t i = 0; i < 4; ++i) {
                    uint32_t c = static_cast<uint32_t>(current) + i;
                    // A looping sound reads ahead across its end: with 6 chunks and chunk 4
                    // playing, it loads 4, 5, 0 and 1. Without a loop only 4 and 5 are loaded, and
                    // the other slots stay null.
                    if (m_loopCount.load() != 1 && c >= total) {
                        c %= total;
                    }
                    if (c < total) {
                        g_streamingCache->Load(item, c, &m_held[i]);
                    }
                }
            }
        }
        if (m_startRequested.load()) {
            if (m_sourceReady.load()) {
                StartImmediate();
            }
            // Cleared after StartImmediate has set m_playing, so IsPlaying does not dip to false
            // in between.
            m_startRequested.store(false);
        }
        if (m_stopRequested.load()) {
            if (m_wavPlayerNode != 0 && GlobalAUGraph::Exists()) {
                Label(kStopState);
            }
            m_playing.store(false);
            // The next pass sees the change to -1 and drops the held chunks. The file itself stays
            // acquired and ready, so a later Start plays it again from the beginning.
            m_currentChunk.store(-1);
            m_stopRequested.store(false);
        }
    }
    m_lock.Leave();
}

// Opens and checks the file; on success the player is ready to start.
bool WAVPlayer::SetWAVSourceImmediate(const char* name) {
    // Cleared first so that every failing return below ends IsPlaying; success sets it again at
    // the end.
    m_sourcePending.store(false);
    uint32_t fileSize = 0;
    const uint8_t* header = nullptr;
    uint32_t headerBytes = 0;
    CacheData* item = g_streamingCache->Acquire(name, &fileSize, &header, kHeaderBytes, &headerBytes);
    if (item == nullptr) {
        std::printf("WAVPlayer::SetWAVSourceImmediate: Failed to open [%s]\n", name);
        std::fflush(stdout);
        m_sourceFormat = {};
        return false;
    }
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
    tWAVEFORMATEX format = {};
    // The search uses headerBytes, not kHeaderBytes, because the cached header may be shorter than
    // what was asked for.
    bool ok = WAV::sfx_find_data(header, headerBytes, fileSize, &dataOffset, &dataSize, &format) && dataSize != 0 &&
              dataOffset != 0;
    if (!ok) {
        std::printf("WAVPlayer::SetWAVSourceImmediate: [%s] could not be parsed; probably it's corrupt.\n", name);
    } else if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) {
        std::printf("WAVPlayer::SetWAVSourceImmediate: [%s] says it is %d-bit, which is preposterous.\n", name,
                    static_cast<int>(format.wBitsPerSample));
        ok = false;
    } else if (format.nChannels != 1 && format.nChannels != 2) {
        std::printf("WAVPlayer::SetWAVSourceImmediate: [%s] says it is %d-channel, which we don't support.\n", name,
                    static_cast<int>(format.nChannels));
        ok = false;
    } else if (dataSize < static_cast<uint32_t>(format.nChannels) * (format.wBitsPerSample / 8u)) {
        // Less than one sample frame: nothing to play, and a loop over it
        // would never fill a buffer.
        std::printf("WAVPlayer::SetWAVSourceImmediate: [%s] holds less than one sample frame.\n", name);
        ok = false;
    } else if (format.nSamplesPerSec < 1000 || format.nSamplesPerSec > 192000) {
        // A rate the converter cannot take (a chunk of 0 frames or a huge one).
        std::printf("WAVPlayer::SetWAVSourceImmediate: [%s] says it plays at %u Hz, which we don't support.\n", name,
                    format.nSamplesPerSec);
        ok = false;
    }
    if (!ok) {
        std::fflush(stdout);
        // The item is not yet stored in m_cacheItem, so Reset would not release it.
        g_streamingCache->Release(item);
        return false;
    }
    m_sourceFormat = format;
    m_fileSize = fileSize;
    m_dataSize.store(dataSize);
    // A chunk holds a quarter second of whole frames, so no frame straddles two chunks. For 22050
    // Hz 16-bit stereo that is 5512 frames of 4 bytes, or 22048 bytes.
    const uint32_t chunkSize = static_cast<uint32_t>(format.nChannels) * (format.wBitsPerSample / 8u) *
                               ((format.nSamplesPerSec * 250u) / 1000u);
    m_chunkSize.store(chunkSize);
    if (!m_frequencySet) {
        m_frequency.store(format.nSamplesPerSec);
    }
    // The cache needs the chunking before it can count chunks. Other players of the same file must
    // pass the same values, which holds here because they all come from the file itself.
    g_streamingCache->SetCacheParameters(item, dataOffset, dataSize, chunkSize);
    m_totalChunks.store(g_streamingCache->GetTotalChunks(item));
    m_cacheItem.store(item);
    // Moving from -1 to 0 makes the running ReadAhead load the first chunks in this same pass.
    m_currentChunk.store(0);
    m_sourceReady.store(true);
    m_sourcePending.store(true);
    return true;
}

// Builds the converter when the format changed, connects it and starts
// from the first byte of the data.
void WAVPlayer::StartImmediate() {
    // Sounds of the same format in turn reuse the converter, its node and its mixer input.
    if (m_converter == nullptr || !(m_sourceFormat == m_converterFormat)) {
        DeleteFormatConverterNode();
        m_converterFormat = m_sourceFormat;
        UpdateFormatConverterNode();
    }
    m_currentChunk.store(0);
    m_position.store(0);
    // A start on a sound already playing only rewinds it; its connection and mixer settings stay.
    if (m_wavPlayerNode != 0 && GlobalAUGraph::Exists() && !m_playing.load()) {
        Mixer& mixer = GlobalAUGraph::GetMixer();
        if (!m_connected) {
            const int32_t err = mixer.Connect(m_wavPlayerNode, 0);
            if (err == AUDIO_ERR_NO_FREE_INPUT) {
                // Refused: the player ends instead of waiting for an input,
                // so its sound is reaped like a finished one.
                std::printf("WAVPlayer::Start: Global mixer has no unused inputs\n");
                mixer.Dump(1);
                m_sourcePending.store(false);
                return;
            }
            SOUND_CHECK(err);
        }
        Label(kPlay);
        mixer.Dump(0);
        SOUND_CHECK(mixer.SetMixVolume(m_wavPlayerNode, m_volume.load()));
        SOUND_CHECK(mixer.Set3DDistance(m_wavPlayerNode, m_distance.load()));
        SOUND_CHECK(mixer.Set3DAzimuth(m_wavPlayerNode, m_azimuth.load()));
        SOUND_CHECK(mixer.Set3DElevation(m_wavPlayerNode, m_elevation.load()));
        // Set after the volume and position have reached the mixer. Until then Callback delivers
        // silence, so nothing is heard with the settings of the previous sound.
        m_playing.store(true);
        if (!m_connected) {
            SOUND_CHECK(GlobalAUGraph::UpdateStable());
            m_connected = true;
        }
    }
    m_sourcePending.store(false);
}

void WAVPlayer::UpdateFormatConverterNode() {
    const uint32_t bytesPerFrame = m_converterFormat.nChannels * (m_converterFormat.wBitsPerSample / 8u);
    // Peek and Callback rely on chunks of whole frames. When this fails no node is made, and
    // StartImmediate leaves the player not playing.
    if (bytesPerFrame == 0 || m_chunkSize.load() % bytesPerFrame != 0) {
        QErrDisplayError(QERR_ASSERTION, "WAVPlayer", __LINE__, "0 == (m_chunkSize % bytesPerFrame)", false, 1);
        return;
    }
    m_converter = new FormatConverterNode(m_converterFormat, Callback, this, Peek);
    m_wavPlayerNode = GlobalAUGraph::AddNode(m_converter);
}

// Disconnects and removes the converter; a node that was never connected
// is removed as well.
void WAVPlayer::DeleteFormatConverterNode() {
    if (m_wavPlayerNode != 0) {
        // The node is disconnected first, then UpdateStable lets the running render pass end, and
        // only after that are the node and converter destroyed; otherwise the render thread could
        // still be inside the converter.
        if (m_connected && GlobalAUGraph::Exists()) {
            GlobalAUGraph::GetMixer().Disconnect(m_wavPlayerNode);
        }
        SOUND_CHECK(GlobalAUGraph::UpdateStable());
        GlobalAUGraph::RemoveNode(m_wavPlayerNode);
    }
    m_connected = false;
    m_playing.store(false);
    delete m_converter;
    m_converter = nullptr;
    m_wavPlayerNode = 0;
    m_converterFormat = {};
}

// ---------------------------------------------------------------------------
// WAVPlayer: render thread
// ---------------------------------------------------------------------------

// The next bytes of the data in place, when they lie inside one loaded
// chunk, end before the data does and play at the file's own rate; the
// play position and the chunk played move as Callback moves them. The end
// of the data (a loop or the end of the sound) is left to Callback.
bool WAVPlayer::Peek(void* self, uint32_t bytes, const uint8_t** data, std::atomic<int32_t>** hold) {
    WAVPlayer* p = static_cast<WAVPlayer*>(self);
    // A false return leaves the position and the current chunk as they were, so Callback can take
    // over from the same byte.
    if (!p->m_playing.load(std::memory_order_acquire)) {
        return false;
    }
    const uint32_t bytesPerFrame = (p->m_converterFormat.nChannels * p->m_converterFormat.wBitsPerSample) / 8u;
    const uint32_t chunkSize = p->m_chunkSize.load();
    const uint32_t dataSize = p->m_dataSize.load();
    const uint32_t rate = p->m_converterFormat.nSamplesPerSec;
    const uint32_t frequency = p->m_frequency.load();
    uint32_t position = p->m_position.load();
    if (p->m_converterFormat.wBitsPerSample != 16 || (bytesPerFrame != 2 && bytesPerFrame != 4) || chunkSize == 0 ||
        bytes == 0 || bytes % bytesPerFrame != 0 || position >= dataSize || (frequency != rate && frequency != 0)) {
        return false;
    }
    const uint32_t chunk = position / chunkSize;
    const uint32_t offset = position % chunkSize;
    const uint8_t* bytesAt = nullptr;
    uint32_t size = 0;
    std::atomic<int32_t>* ref = nullptr;
    if (!g_streamingCache->Stream(p->m_cacheItem.load(std::memory_order_acquire), chunk, &bytesAt, &size, &ref,
                                  GlobalAUGraph::PassTime())) {
        return false;
    }
    // A run that ends exactly at the end of the data is refused too: at position 900 of 1000, a
    // request for 100 bytes goes to Callback while one for 96 is served here. An odd address
    // cannot be read as 16-bit samples.
    if (offset >= size || size - offset < bytes || dataSize - position <= bytes ||
        (reinterpret_cast<uintptr_t>(bytesAt + offset) & 1u) != 0) {
        // Stream checked the chunk out, so a refusal has to give it back; on success the hold
        // passes to the converter.
        SoundCheckIn(*ref);
        return false;
    }
    p->m_currentChunk.store(static_cast<int32_t>(chunk), std::memory_order_release);
    position += bytes;
    p->m_position.store(position, std::memory_order_release);
    // The next pass reads the bytes after these: ask for them now, so they
    // are at hand whichever voices the memory's own prefetch follows.
    if (size - offset >= 2 * bytes) {
        for (uint32_t at = 0; at < bytes; at += 64) {
            __builtin_prefetch(bytesAt + offset + bytes + at);
        }
    }
    *data = bytesAt + offset;
    *hold = ref;
    return true;
}

// Copies the next bytes of the data out of the loaded chunks (changing the
// pitch by nearest sample when the rate differs from the file's); a chunk
// not loaded in time plays as silence for the rest of the buffer.
void WAVPlayer::Callback(void* self, uint8_t* out, uint32_t bytes, bool* silent) {
    WAVPlayer* p = static_cast<WAVPlayer*>(self);
    *silent = false;
    if (!p->m_playing.load(std::memory_order_acquire)) {
        std::memset(out, 0, bytes);
        *silent = true;
        return;
    }
    const uint32_t bytesPerFrame = (p->m_converterFormat.nChannels * p->m_converterFormat.wBitsPerSample) / 8u;
    const uint32_t chunkSize = p->m_chunkSize.load();
    const uint32_t dataSize = p->m_dataSize.load();
    CacheData* item = p->m_cacheItem.load(std::memory_order_acquire);
    if ((bytesPerFrame != 1 && bytesPerFrame != 2 && bytesPerFrame != 4) || chunkSize == 0) {
        p->m_playing.store(false);
        p->m_currentChunk.store(-1);
        std::memset(out, 0, bytes);
        *silent = true;
        return;
    }
    Mixer& mixer = GlobalAUGraph::GetMixer();
    uint32_t position = p->m_position.load();
    // The last pass ends here, one call after its final bytes were delivered, so those bytes are
    // still heard.
    if (position >= dataSize) {
        const uint32_t loops = p->m_loopCount.load();
        if (loops == 1) {
            mixer.SetNodeState(p->m_wavPlayerNode, kOver);
            p->m_playing.store(false);
            p->m_currentChunk.store(-1);
            std::memset(out, 0, bytes);
            *silent = true;
            return;
        }
        mixer.SetNodeState(p->m_wavPlayerNode, kLoop);
        position = 0;
        p->m_currentChunk.store(0);
        // A count of 3 gives three passes: it drops to 2, then to 1, and the sound ends after the
        // pass played at 1. A count of 0 is left alone and loops without end.
        if (loops != 0) {
            p->m_loopCount.store(loops - 1);
        }
    }
    const uint32_t rate = p->m_converterFormat.nSamplesPerSec;
    const uint32_t frequency = p->m_frequency.load();
    uint8_t* dst = out;
    // Only whole frames are copied; the odd bytes left over are filled with silence at the end.
    uint32_t wanted = bytes - bytes % bytesPerFrame;
    // A pass over the data that copies nothing (a partial frame, a pitch
    // step that rounds to 0) ends the buffer in silence rather than looping
    // on the spot for ever.
    bool copiedThisPass = false;
    while (wanted > 0) {
        const uint32_t chunk = position / chunkSize;
        const uint32_t offset = position % chunkSize;
        // Stored even if the chunk turns out not to be loaded, as this is how the loader learns
        // that it is needed.
        p->m_currentChunk.store(static_cast<int32_t>(chunk));
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        std::atomic<int32_t>* ref = nullptr;
        // The position stays put when a chunk is late, so the sound resumes from there once it is
        // loaded instead of skipping ahead.
        if (position >= dataSize ||
            !g_streamingCache->Stream(item, chunk, &data, &size, &ref, GlobalAUGraph::PassTime())) {
            break;
        }
        if (offset >= size) {
            SoundCheckIn(*ref);
            break;
        }
        const uint32_t available = size - offset;
        const uint8_t* src = data + offset;
        if (frequency == rate || frequency == 0) {
            // With 10 bytes available and 4-byte frames, 8 are copied; the next turn finds 2,
            // copies nothing and steps over them.
            const uint32_t n = (available < wanted ? available : wanted) / bytesPerFrame * bytesPerFrame;
            if (n == 0) {
                position += available;  // a partial frame at the end of the data
            } else {
                std::memcpy(dst, src, n);
                position += n;
                dst += n;
                wanted -= n;
                copiedThisPass = true;
            }
        } else {
            // Nearest sample in 16.16 steps, each copy from phase 0: output
            // frame j takes input frame (j x step) >> 16, and the position
            // moves by the whole frames the final phase reached.
            const uint32_t step = static_cast<uint32_t>((static_cast<uint64_t>(frequency) << 16) / rate);
            const uint64_t frames = available / bytesPerFrame;
            if (frames == 0 || step == 0) {
                position += available;
            } else {
                // The count keeps the last frame read inside the chunk. With 100 frames and a step
                // of 98304 (1.5) it is 67: the last copy takes frame 99, and the final phase of
                // 100.5 moves the position by 100 frames.
                uint64_t count = ((frames << 16) + step - bytesPerFrame) / step;
                const uint32_t room = wanted / bytesPerFrame;
                if (count > room) {
                    count = room;
                }
                uint64_t phase = 0;
                for (uint64_t j = 0; j < count; ++j) {
                    const uint32_t frame = static_cast<uint32_t>(phase >> 16);
                    std::memcpy(dst, src + static_cast<size_t>(frame) * bytesPerFrame, bytesPerFrame);
                    dst += bytesPerFrame;
                    phase += step;
                }
                wanted -= static_cast<uint32_t>(count) * bytesPerFrame;
                copiedThisPass = copiedThisPass || count != 0;
                // With a step above one frame this may pass the end of the chunk; the next turn
                // then starts a little way into the following one.
                position += static_cast<uint32_t>(phase >> 16) * bytesPerFrame;
            }
        }
        // The chunk is held only while its bytes are being copied.
        SoundCheckIn(*ref);
        const uint32_t loops = p->m_loopCount.load();
        // On the last pass the position is left at the end; the loop then stops, and the next call
        // reports the sound as over.
        if (position >= dataSize && loops != 1) {
            if (!copiedThisPass) {
                break;
            }
            copiedThisPass = false;
            mixer.SetNodeState(p->m_wavPlayerNode, kLoop);
            p->m_currentChunk.store(0);
            position = 0;
            if (loops != 0) {
                p->m_loopCount.store(loops - 1);
            }
        }
    }
    if (dst < out + bytes) {
        // Silence is 0x80 for 8-bit unsigned samples and 0 for 16-bit ones. The silent flag stays
        // false, since the buffer may begin with real sound.
        std::memset(dst, bytesPerFrame == 1 || p->m_converterFormat.wBitsPerSample == 8 ? 0x80 : 0,
                    static_cast<size_t>(out + bytes - dst));
    }
    p->m_position.store(position);
}
