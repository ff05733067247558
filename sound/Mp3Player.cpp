/*
 * Plays an MP3 by decoding it ahead of time into a ring of stereo float frames, which the mixer
 * drains from the render thread. SetMP3Source opens the file and decoder, Start rewinds, fills the
 * ring and joins the mixer, and ReadAhead keeps the ring topped up. The decoder and file are
 * shared between threads under m_decodeLock, while Render takes no lock and relies on m_started
 * and the ring.
 */
#include <mpg123.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "archive/Archive.h"
#include "base/Quarn.h"
#include "sound/Players.h"

namespace {

// The decoder library is set up once for the process.
void DecoderLibraryInit() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { mpg123_init(); });
}

// The decoder's reads go through the file layer, so a file inside an
// archive plays from its own byte range of the archive.
mpg123_ssize_t ReadThroughFileLayer(void* handle, void* buffer, size_t bytes) {
    QFile* file = static_cast<QFile*>(handle);
    const uint32_t want = bytes > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(bytes);
    uint32_t got = 0;
    // A failed read that still delivered bytes passes them on; one that delivered none returns 0,
    // which the decoder takes as end of file.
    if (!QFile::Read(file, buffer, want, &got, nullptr, nullptr) && got == 0) {
        return 0;
    }
    return static_cast<mpg123_ssize_t>(got);
}

off_t SeekThroughFileLayer(void* handle, off_t offset, int whence) {
    QFile* file = static_cast<QFile*>(handle);
    const int64_t size = QFile::GetFileSize(file, nullptr);
    int64_t target = offset;
    if (whence == SEEK_CUR) {
        // A move of zero from the current position only reports that position.
        target += QFile::SetFilePointer(file, 0, nullptr, 1);
    } else if (whence == SEEK_END) {
        target += size;
    }
    // The end itself is a valid target, anything past it is not: in a 1000-byte file, SEEK_END
    // with -128 gives 872, with 1 gives 1001 and is refused.
    if (target < 0 || target > size) {
        return -1;
    }
    QFile::SetFilePointer(file, static_cast<int32_t>(target), nullptr, 0);
    return static_cast<off_t>(target);
}

}  // namespace

MP3Player::MP3Player() = default;

MP3Player::~MP3Player() { Reset(); }

void MP3Player::CloseDecoder() {
    // Waits for a running decode pass to finish; the decoder goes before the file because it reads
    // through it.
    std::lock_guard<std::mutex> lock(m_decodeLock);
    if (m_decoder != nullptr) {
        mpg123_close(m_decoder);
        mpg123_delete(m_decoder);
        m_decoder = nullptr;
    }
    if (m_file != nullptr) {
        QFile::Close(m_file);
        m_file = nullptr;
    }
}

// Opens the file through the file layer and reads its first frame; false
// (with a message for a file that is not MP3) when it cannot be played.
bool MP3Player::SetMP3Source(const char* name) {
    DecoderLibraryInit();
    // The old source is dropped first, so it is gone even when the new one fails to open.
    Reset();
    QFile* file = nullptr;
    if (name == nullptr || !QFile::Open(name, &file) || file == nullptr) {
        return false;
    }
    const uint32_t length = QFile::GetFileSize(file, nullptr);
    int err = MPG123_OK;
    mpg123_handle* decoder = mpg123_new(nullptr, &err);
    if (decoder == nullptr) {
        QFile::Close(file);
        std::printf("Couldn't MovieImportDataRef (%s, %d bytes, %d).\n", name, static_cast<int>(length), err);
        return false;
    }
    mpg123_param(decoder, MPG123_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO, 0);
    mpg123_param(decoder, MPG123_FORCE_RATE, AUDIO_GRAPH_RATE, 0);
    // With all formats cleared and one allowed, the decoder can only put out what the ring holds.
    mpg123_format_none(decoder);
    mpg123_format(decoder, AUDIO_GRAPH_RATE, MPG123_STEREO, MPG123_ENC_FLOAT_32);
    // The null cleanup callback leaves the file ours to close, here on failure and in CloseDecoder
    // later.
    err = mpg123_replace_reader_handle(decoder, ReadThroughFileLayer, SeekThroughFileLayer, nullptr);
    if (err == MPG123_OK) {
        err = mpg123_open_handle(decoder, file);
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (err == MPG123_OK) {
        err = mpg123_getformat(decoder, &rate, &channels, &encoding);
    }
    if (err != MPG123_OK || rate != static_cast<long>(AUDIO_GRAPH_RATE) || channels != 2 ||
        encoding != MPG123_ENC_FLOAT_32) {
        std::printf("Couldn't MovieImportDataRef (%s, %d bytes, %d).\n", name, static_cast<int>(length),
                    err != MPG123_OK ? err : -1);
        std::fflush(stdout);
        mpg123_close(decoder);
        mpg123_delete(decoder);
        QFile::Close(file);
        return false;
    }
    {
        // Up to here both were locals no other thread could see, so the failure paths free them
        // without the lock.
        std::lock_guard<std::mutex> lock(m_decodeLock);
        m_decoder = decoder;
        m_file = file;
    }
    std::snprintf(m_source, sizeof m_source, "%s", name);
    return true;
}

void MP3Player::Disconnect() {
    if (m_connected && GlobalAUGraph::Exists()) {
        GlobalAUGraph::GetMixer().Disconnect(m_node);
    }
    m_connected = false;
    GlobalAUGraph::UpdateStable();
    if (m_node != 0) {
        GlobalAUGraph::RemoveNode(m_node);
        m_node = 0;
    }
}

// Starts from the beginning of the file on a mixer input of its own.
void MP3Player::Start() {
    // Held to the end of the function; the mutex is not recursive, so Decode must not lock it.
    std::lock_guard<std::mutex> lock(m_decodeLock);
    if (m_decoder == nullptr) {
        return;
    }
    // Render has to leave the ring alone before it is cleared below.
    m_started.store(false);
    GlobalAUGraph::UpdateStable();
    mpg123_seek(m_decoder, 0, SEEK_SET);
    m_ring.Clear();
    m_played.store(0);
    // Must precede Decode, which returns at once while this flag is set.
    m_decodeEnded.store(false);
    Decode();
    if (GlobalAUGraph::Exists()) {
        Mixer& mixer = GlobalAUGraph::GetMixer();
        if (m_node == 0) {
            m_node = GlobalAUGraph::AddNode(this);
        }
        if (!m_connected) {
            const int32_t status = mixer.Connect(m_node, 0);
            if (status == AUDIO_ERR_NO_FREE_INPUT) {
                std::printf("MP3Player::Start: Global mixer has no unused inputs\n");
                mixer.Dump(1);
                // m_started is still false, so the player stays silent; the node is kept for the
                // next Start.
                return;
            }
            SOUND_CHECK(status);
            m_connected = true;
            mixer.LabelNode(m_node, m_source, "PLAY");
        }
        mixer.SetMixVolume(m_node, static_cast<float>(MovieVolume()) / 256.0f);
    }
    // Set last, once the ring is filled and the input connected.
    m_started.store(true);
    SetStreamState(e_active);
}

// The buffered frames stay, but there is no resume: Start goes back to the beginning.
void MP3Player::Stop() { m_started.store(false); }

void MP3Player::Reset() {
    m_started.store(false);
    SetStreamState(e_idle);
    Disconnect();
    CloseDecoder();
    m_source[0] = '\0';
    // A volume set before SetMP3Source is lost, since that calls Reset.
    m_volume.store(1.0f);
    m_decodeEnded.store(false);
    m_ring.Clear();
}

// A volume of 0.5 gives 128, which the callers divide by 256 to get 0.5 back for the mixer.
int32_t MP3Player::MovieVolume() const { return QSaturate<int16_t>(256.0 * static_cast<double>(m_volume.load())); }

void MP3Player::SetVolume(float volume) {
    m_volume.store(volume);
    if (m_connected && GlobalAUGraph::Exists()) {
        GlobalAUGraph::GetMixer().SetMixVolume(m_node, static_cast<float>(MovieVolume()) / 256.0f);
    }
}

// Playing until the decoded file has been heard to its end (a stopped
// player still counts, as its position is short of the end).
bool MP3Player::IsPlaying() {
    if (m_source[0] == '\0') {
        return false;
    }
    // The end of decoding is not enough, as the ring may still hold frames to be heard.
    return !(m_decodeEnded.load() && m_ring.Drained());
}

// Decodes until the ring is full or the file ends (lock held).
void MP3Player::Decode() {
    if (m_decoder == nullptr || m_decodeEnded.load()) {
        return;
    }
    for (;;) {
        // Room for a whole block is required up front, so the write below always fits.
        if (m_ring.Room() < 1152) {
            return;
        }
        float block[1152 * 2];
        size_t done = 0;
        const int err = mpg123_read(m_decoder, block, sizeof block, &done);
        // A full block is 9216 bytes, at 8 bytes a frame 1152 frames.
        const uint64_t frames = done / (2 * sizeof(float));
        // Written before the result is checked, because the last read can return data along with
        // MPG123_DONE.
        m_ring.Write(block, frames);
        // A decoding error counts as the end of the file, so a damaged file finishes instead of
        // being retried on every pass.
        if (err == MPG123_DONE || (err != MPG123_OK && err != MPG123_NEW_FORMAT)) {
            m_decodeEnded.store(true);
            return;
        }
    }
}

void MP3Player::ReadAhead() {
    std::lock_guard<std::mutex> lock(m_decodeLock);
    // Checked under the lock, so a pass never runs in the middle of Start.
    if (m_started.load()) {
        Decode();
    }
}

// Render thread: the decoded frames in order; an empty ring is silence.
bool MP3Player::Render(float* out, uint32_t frames) {
    // The acquire pairs with the store at the end of Start, making the frames decoded there
    // visible here.
    if (!m_started.load(std::memory_order_acquire)) {
        return false;
    }
    const uint64_t n = m_ring.Read(out, frames);
    // Counts only frames really taken from the ring, so an underrun does not advance the position.
    m_played.fetch_add(n);
    return n != 0;
}
