/*
 * Turns a movie file into pictures that the caller pulls one at a time, and pushes the soundtrack
 * to a callback on the way. Opening a movie fills a shared table of FFmpeg functions, then sets up
 * a video decoder and, if a sink is registered by then, an audio decoder. Each request for a
 * picture reads packets until the video decoder yields one; audio packets met meanwhile are
 * decoded at once, so sound advances only while pictures are requested.
 */
#include "platform/Movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/Platform.h"

namespace {

// Each movie copies this once while it opens, so a later change does not reach movies already
// open.
std::atomic<PLATFORMMOVIEAUDIO> s_audioSink{nullptr};

// The movie libraries are opened when the first movie plays, not at process
// start: resolving them costs the dynamic linker tens of milliseconds that a
// client which never plays a movie would pay on every start. The headers
// still give the records' layouts, so the libraries opened are those of the
// major versions built against.
#define MOVIE_SONAME(name, major) "lib" name ".so." MOVIE_STRINGIFY(major)
// The outer macro expands its argument before the inner one quotes it, so a version macro comes
// out as its number: a major of 60 makes the avutil name "libavutil.so.60".
#define MOVIE_STRINGIFY(x)        MOVIE_STRINGIFY2(x)
#define MOVIE_STRINGIFY2(x)       #x

// A new function needs a line here and a MOVIE_RESOLVE line in Libraries(). Without the second its
// pointer stays null while `ok` can still be true.
struct MovieLibraries {
    bool ok = false;
// The operand of decltype is not evaluated, so naming the function takes its type from the header
// without making the linker look for it. The leading :: reaches the global function past the
// member of the same name.
#define MOVIE_FUNCTION(name) decltype(&::name) name = nullptr;
    MOVIE_FUNCTION(av_find_best_stream)
    MOVIE_FUNCTION(av_frame_alloc)
    MOVIE_FUNCTION(av_frame_free)
    MOVIE_FUNCTION(av_frame_unref)
    MOVIE_FUNCTION(av_guess_frame_rate)
    MOVIE_FUNCTION(av_packet_alloc)
    MOVIE_FUNCTION(av_packet_free)
    MOVIE_FUNCTION(av_packet_unref)
    MOVIE_FUNCTION(av_read_frame)
    MOVIE_FUNCTION(avcodec_alloc_context3)
    MOVIE_FUNCTION(avcodec_free_context)
    MOVIE_FUNCTION(avcodec_open2)
    MOVIE_FUNCTION(avcodec_parameters_to_context)
    MOVIE_FUNCTION(avcodec_receive_frame)
    MOVIE_FUNCTION(avcodec_send_packet)
    MOVIE_FUNCTION(avformat_close_input)
    MOVIE_FUNCTION(avformat_find_stream_info)
    MOVIE_FUNCTION(avformat_open_input)
    MOVIE_FUNCTION(sws_freeContext)
    MOVIE_FUNCTION(sws_getCachedContext)
    MOVIE_FUNCTION(sws_scale)
#undef MOVIE_FUNCTION
};

// Opens the libraries once; every later call returns the same table. The
// libraries stay loaded for the rest of the process.
const MovieLibraries& Libraries() {
    static MovieLibraries s_libraries;
    static std::once_flag s_once;
    // Threads that arrive during the first call wait here until the table is filled.
    std::call_once(s_once, [] {
        MovieLibraries& l = s_libraries;
        // RTLD_NOW makes an incomplete library fail here and not in the middle of a movie. A null
        // handle needs no check: PlatformResolve reports false for it, which clears `ok`.
        void* util = dlopen(MOVIE_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        void* codec = dlopen(MOVIE_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        void* format = dlopen(MOVIE_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        void* scale = dlopen(MOVIE_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        bool ok = true;
// The lookup stands left of && so that it runs even after an earlier one failed.
#define MOVIE_RESOLVE(library, name) ok = PlatformResolve(library, #name, l.name) && ok;
        MOVIE_RESOLVE(format, av_find_best_stream)
        MOVIE_RESOLVE(util, av_frame_alloc)
        MOVIE_RESOLVE(util, av_frame_free)
        MOVIE_RESOLVE(util, av_frame_unref)
        MOVIE_RESOLVE(format, av_guess_frame_rate)
        MOVIE_RESOLVE(codec, av_packet_alloc)
        MOVIE_RESOLVE(codec, av_packet_free)
        MOVIE_RESOLVE(codec, av_packet_unref)
        MOVIE_RESOLVE(format, av_read_frame)
        MOVIE_RESOLVE(codec, avcodec_alloc_context3)
        MOVIE_RESOLVE(codec, avcodec_free_context)
        MOVIE_RESOLVE(codec, avcodec_open2)
        MOVIE_RESOLVE(codec, avcodec_parameters_to_context)
        MOVIE_RESOLVE(codec, avcodec_receive_frame)
        MOVIE_RESOLVE(codec, avcodec_send_packet)
        MOVIE_RESOLVE(format, avformat_close_input)
        MOVIE_RESOLVE(format, avformat_find_stream_info)
        MOVIE_RESOLVE(format, avformat_open_input)
        MOVIE_RESOLVE(scale, sws_freeContext)
        MOVIE_RESOLVE(scale, sws_getCachedContext)
        MOVIE_RESOLVE(scale, sws_scale)
#undef MOVIE_RESOLVE
        l.ok = ok;
    });
    return s_libraries;
}

}  // namespace

// Owns the FFmpeg objects it points to. The null and -1 defaults let PlatformMovieClose take a
// movie whose opening stopped halfway.
struct PlatformMovie {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scale = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int stream = -1;
    // Seconds per timestamp unit: at 1/1000, timestamp 2500 is 2.5 seconds.
    double timeBase = 0.0;
    int64_t frameIndex = 0;
    double frameDuration = 0.0;
    // Set once the file has no more packets; the decoder may still hold pictures to hand out.
    bool draining = false;
    // The soundtrack, when a sink takes it.
    AVCodecContext* audioCodec = nullptr;
    AVFrame* audioFrame = nullptr;
    // Stays -1 unless the audio decoder opened; reading and closing both test it.
    int audioStream = -1;
    PLATFORMMOVIEAUDIO audioSink = nullptr;
    std::vector<float> audioBuffer;
};

void PlatformMovieSetAudioSink(PLATFORMMOVIEAUDIO sink) { s_audioSink.store(sink); }

namespace {

// The soundtrack's first audio stream, when it has one the decoder takes.
void OpenSoundtrack(const MovieLibraries& av, PlatformMovie* m) {
    m->audioSink = s_audioSink.load();
    if (m->audioSink == nullptr) {
        return;
    }
    const AVCodec* decoder = nullptr;
    // The two -1 ask for no particular stream and no related one, leaving the choice to FFmpeg.
    const int stream = av.av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || decoder == nullptr) {
        return;
    }
    m->audioCodec = av.avcodec_alloc_context3(decoder);
    if (m->audioCodec == nullptr ||
        av.avcodec_parameters_to_context(m->audioCodec, m->format->streams[stream]->codecpar) < 0 ||
        av.avcodec_open2(m->audioCodec, decoder, nullptr) < 0) {
        // This also nulls the pointer, so the close can free it again harmlessly. The movie then
        // plays without sound.
        av.avcodec_free_context(&m->audioCodec);
        return;
    }
    m->audioFrame = av.av_frame_alloc();
    m->audioStream = stream;
}

// One sample of a decoded frame as a float (the formats decoders give).
float SampleOf(const AVFrame* f, int channel, int index) {
    // Planar formats keep one array per channel; the others interleave all channels in the first,
    // so in stereo, sample 3 of channel 1 is element 3 * 2 + 1 = 7. Dividing by 32768 maps 16-bit
    // values to -1.0 up to just under 1.0. Other formats read as silence.
    switch (f->format) {
        case AV_SAMPLE_FMT_FLTP: return reinterpret_cast<const float*>(f->extended_data[channel])[index];
        case AV_SAMPLE_FMT_FLT:
            return reinterpret_cast<const float*>(f->extended_data[0])[index * f->ch_layout.nb_channels + channel];
        case AV_SAMPLE_FMT_S16P: return reinterpret_cast<const int16_t*>(f->extended_data[channel])[index] / 32768.0f;
        case AV_SAMPLE_FMT_S16:
            return reinterpret_cast<const int16_t*>(f->extended_data[0])[index * f->ch_layout.nb_channels + channel] /
                   32768.0f;
        default: return 0.0f;
    }
}

// Decodes a soundtrack packet and hands its frames to the sink as stereo.
void DecodeSoundtrack(const MovieLibraries& av, PlatformMovie* m, const AVPacket* packet) {
    if (av.avcodec_send_packet(m->audioCodec, packet) < 0) {
        return;
    }
    // One packet may yield no frame or several, so this runs until the decoder has none left.
    while (av.avcodec_receive_frame(m->audioCodec, m->audioFrame) == 0) {
        const AVFrame* f = m->audioFrame;
        const int channels = f->ch_layout.nb_channels;
        // Skipping empty frames also keeps the sink from getting a count of 0, which would mean
        // the end of the soundtrack.
        if (channels >= 1 && f->nb_samples > 0 && f->sample_rate > 0) {
            m->audioBuffer.resize(static_cast<size_t>(f->nb_samples) * 2);
            for (int i = 0; i < f->nb_samples; ++i) {
                const float l = SampleOf(f, 0, i);
                m->audioBuffer[2 * static_cast<size_t>(i)] = l;
                // Mono is doubled to both sides; channels past the second are dropped.
                m->audioBuffer[2 * static_cast<size_t>(i) + 1] = channels > 1 ? SampleOf(f, 1, i) : l;
            }
            // The count is in stereo pairs: 1024 samples per channel fill 2048 floats but pass
            // 1024. The next frame overwrites the buffer, so the sink must use or copy the data
            // before it returns.
            m->audioSink(m->audioBuffer.data(), static_cast<uint32_t>(f->nb_samples),
                         static_cast<uint32_t>(f->sample_rate));
        }
        av.av_frame_unref(m->audioFrame);
    }
}

}  // namespace

/// Opens the first video stream of a movie file.
PlatformMovie* PlatformMovieOpen(const char* path, int32_t* status) {
    *status = 0;
    struct stat info;
    // Any failure of stat, not only an absent file, is reported as missing.
    if (path == nullptr || stat(path, &info) != 0) {
        *status = PLATFORM_MOVIE_MISSING;
        return nullptr;
    }
    const MovieLibraries& av = Libraries();
    if (!av.ok) {
        *status = PLATFORM_MOVIE_UNREADABLE;
        return nullptr;
    }
    PlatformMovie* m = new PlatformMovie;
    // The stream search below relies on this second call, since some containers reveal their
    // streams only in the packets. If the open itself fails, FFmpeg leaves `format` null, which
    // the close accepts.
    if (av.avformat_open_input(&m->format, path, nullptr, nullptr) < 0 ||
        av.avformat_find_stream_info(m->format, nullptr) < 0) {
        PlatformMovieClose(m);
        *status = PLATFORM_MOVIE_UNREADABLE;
        return nullptr;
    }
    const AVCodec* decoder = nullptr;
    m->stream = av.av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m->stream < 0 || decoder == nullptr) {
        PlatformMovieClose(m);
        *status = PLATFORM_MOVIE_UNREADABLE;
        return nullptr;
    }
    AVStream* stream = m->format->streams[m->stream];
    m->codec = av.avcodec_alloc_context3(decoder);
    if (m->codec == nullptr || av.avcodec_parameters_to_context(m->codec, stream->codecpar) < 0 ||
        av.avcodec_open2(m->codec, decoder, nullptr) < 0 || m->codec->width <= 0 || m->codec->height <= 0) {
        PlatformMovieClose(m);
        *status = PLATFORM_MOVIE_UNREADABLE;
        return nullptr;
    }
    m->timeBase = av_q2d(stream->time_base);
    AVRational rate = av.av_guess_frame_rate(m->format, stream, nullptr);
    // Only pictures without a timestamp use this. A rate of 30000/1001 gives about 0.0334 seconds;
    // an unknown rate counts as 25 a second.
    m->frameDuration = rate.num > 0 ? double(rate.den) / double(rate.num) : 1.0 / 25.0;
    m->frame = av.av_frame_alloc();
    m->packet = av.av_packet_alloc();
    // Its outcome is not checked because a movie without usable sound still opens.
    OpenSoundtrack(av, m);
    return m;
}

/// Frees everything of an open movie; null is ignored.
void PlatformMovieClose(PlatformMovie* m) {
    if (m == nullptr) {
        return;
    }
    const MovieLibraries& av = Libraries();
    // Tells the sink that the sound is over, and only if a soundtrack was really opened.
    if (m->audioStream >= 0 && m->audioSink != nullptr) {
        m->audioSink(nullptr, 0, 0);
    }
    av.av_frame_free(&m->audioFrame);
    av.avcodec_free_context(&m->audioCodec);
    av.sws_freeContext(m->scale);
    av.av_frame_free(&m->frame);
    av.av_packet_free(&m->packet);
    av.avcodec_free_context(&m->codec);
    av.avformat_close_input(&m->format);
    delete m;
}

/// The frame size in pixels.
void PlatformMovieSize(const PlatformMovie* m, uint32_t* width, uint32_t* height) {
    *width = uint32_t(m->codec->width);
    *height = uint32_t(m->codec->height);
}

/// Decodes and converts the next frame.
bool PlatformMovieNextFrame(PlatformMovie* m, uint32_t* pixels, double* seconds) {
    const MovieLibraries& av = Libraries();
    for (;;) {
        // The decoder is asked before the file is read, as it may still hold pictures from earlier
        // packets.
        int got = av.avcodec_receive_frame(m->codec, m->frame);
        if (got == 0) {
            break;
        }
        // EAGAIN means the decoder wants another packet, which cannot come while draining. Any
        // other code, including the decoder's end of stream, ends the movie.
        if (got != AVERROR(EAGAIN) || m->draining) {
            return false;
        }
        int read = av.av_read_frame(m->format, m->packet);
        if (read < 0) {
            // A read error counts as the end of the file. The null packet makes the decoder
            // release the pictures it was holding back.
            m->draining = true;
            av.avcodec_send_packet(m->codec, nullptr);
            continue;
        }
        if (m->packet->stream_index == m->stream) {
            av.avcodec_send_packet(m->codec, m->packet);
        } else if (m->packet->stream_index == m->audioStream && m->audioStream >= 0) {
            DecodeSoundtrack(av, m, m->packet);
        }
        // Each read hands over a reference to the packet's data, so packets of unused streams must
        // be released too.
        av.av_packet_unref(m->packet);
    }
    int w = m->codec->width;
    int h = m->codec->height;
    // Reuses the converter while the parameters stay the same and replaces it if the picture size
    // or format changes midway. BGRA bytes read as 0xAARRGGBB words on a little-endian CPU.
    m->scale = av.sws_getCachedContext(m->scale, m->frame->width, m->frame->height, AVPixelFormat(m->frame->format), w,
                                       h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (m->scale == nullptr) {
        av.av_frame_unref(m->frame);
        return false;
    }
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(pixels), nullptr, nullptr, nullptr};
    // Rows are packed without padding: a width of 640 gives 2560 bytes a row.
    int strides[4] = {w * 4, 0, 0, 0};
    av.sws_scale(m->scale, m->frame->data, m->frame->linesize, 0, m->frame->height, planes, strides);
    int64_t pts = m->frame->best_effort_timestamp;
    *seconds = pts != AV_NOPTS_VALUE ? double(pts) * m->timeBase : double(m->frameIndex) * m->frameDuration;
    // Counts pictures with timestamps too, so the fallback time keeps its place: picture 50 at
    // 0.04 seconds each falls at 2.0.
    m->frameIndex += 1;
    av.av_frame_unref(m->frame);
    return true;
}
