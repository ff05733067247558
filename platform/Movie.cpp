#include "platform/Movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>

struct PlatformMovie {
    AVFormatContext* format = nullptr;
    AVCodecContext*  codec = nullptr;
    SwsContext*      scale = nullptr;
    AVFrame*         frame = nullptr;
    AVPacket*        packet = nullptr;
    int              stream = -1;
    double           timeBase = 0.0;
    int64_t          frameIndex = 0;
    double           frameDuration = 0.0;
    bool             draining = false;
};

/// Opens the first video stream of a movie file.
PlatformMovie* PlatformMovieOpen(const char* path, int32_t* status) {
    *status = 0;
    struct stat info;
    if (path == nullptr || stat(path, &info) != 0) {
        *status = PLATFORM_MOVIE_MISSING;
        return nullptr;
    }
    PlatformMovie* m = new PlatformMovie;
    if (avformat_open_input(&m->format, path, nullptr, nullptr) < 0 ||
        avformat_find_stream_info(m->format, nullptr) < 0) {
        PlatformMovieClose(m);
        *status = PLATFORM_MOVIE_UNREADABLE;
        return nullptr;
    }
    const AVCodec* decoder = nullptr;
    m->stream = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m->stream < 0 || decoder == nullptr) {
        PlatformMovieClose(m);
        *status = PLATFORM_MOVIE_UNREADABLE;
        return nullptr;
    }
    AVStream* stream = m->format->streams[m->stream];
    m->codec = avcodec_alloc_context3(decoder);
    if (m->codec == nullptr || avcodec_parameters_to_context(m->codec, stream->codecpar) < 0 ||
        avcodec_open2(m->codec, decoder, nullptr) < 0 || m->codec->width <= 0 ||
        m->codec->height <= 0) {
        PlatformMovieClose(m);
        *status = PLATFORM_MOVIE_UNREADABLE;
        return nullptr;
    }
    m->timeBase = av_q2d(stream->time_base);
    AVRational rate = av_guess_frame_rate(m->format, stream, nullptr);
    m->frameDuration = rate.num > 0 ? double(rate.den) / double(rate.num) : 1.0 / 25.0;
    m->frame = av_frame_alloc();
    m->packet = av_packet_alloc();
    return m;
}

/// Frees everything of an open movie; null is ignored.
void PlatformMovieClose(PlatformMovie* m) {
    if (m == nullptr) {
        return;
    }
    sws_freeContext(m->scale);
    av_frame_free(&m->frame);
    av_packet_free(&m->packet);
    avcodec_free_context(&m->codec);
    avformat_close_input(&m->format);
    delete m;
}

/// The frame size in pixels.
void PlatformMovieSize(const PlatformMovie* m, uint32_t* width, uint32_t* height) {
    *width = uint32_t(m->codec->width);
    *height = uint32_t(m->codec->height);
}

/// Decodes and converts the next frame.
bool PlatformMovieNextFrame(PlatformMovie* m, uint32_t* pixels, double* seconds) {
    for (;;) {
        int got = avcodec_receive_frame(m->codec, m->frame);
        if (got == 0) {
            break;
        }
        if (got != AVERROR(EAGAIN) || m->draining) {
            return false;
        }
        int read = av_read_frame(m->format, m->packet);
        if (read < 0) {
            m->draining = true;
            avcodec_send_packet(m->codec, nullptr);
            continue;
        }
        if (m->packet->stream_index == m->stream) {
            avcodec_send_packet(m->codec, m->packet);
        }
        av_packet_unref(m->packet);
    }
    int w = m->codec->width;
    int h = m->codec->height;
    m->scale = sws_getCachedContext(m->scale, m->frame->width, m->frame->height,
                                    AVPixelFormat(m->frame->format), w, h, AV_PIX_FMT_BGRA,
                                    SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (m->scale == nullptr) {
        av_frame_unref(m->frame);
        return false;
    }
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(pixels), nullptr, nullptr, nullptr};
    int strides[4] = {w * 4, 0, 0, 0};
    sws_scale(m->scale, m->frame->data, m->frame->linesize, 0, m->frame->height, planes, strides);
    int64_t pts = m->frame->best_effort_timestamp;
    *seconds = pts != AV_NOPTS_VALUE ? double(pts) * m->timeBase
                                     : double(m->frameIndex) * m->frameDuration;
    m->frameIndex += 1;
    av_frame_unref(m->frame);
    return true;
}
