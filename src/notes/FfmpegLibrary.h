#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/rational.h>
#include <libswresample/swresample.h>
}

#include "platform/OptionalLibrary.h"

#include <QString>

namespace corvel {

// The FFmpeg functions note audio uses, from libavformat, libavcodec, libswresample and libavutil
// loaded on first use rather than linked into the program: those libraries pull in some eighty codec
// libraries of their own, whose loading and relocation every start paid (a good part of the time to
// the first window and some 15 MB resident), while only a note with compressed audio needs them. The
// libraries stay loaded for the life of the process. Thread-safe.
class FfmpegLibrary final {
public:
    // The loaded functions, or nullptr when a library or function is missing (loadError() says which).
    static const FfmpegLibrary* instance();
    static QString loadError();

    decltype(&::av_channel_layout_default) channelLayoutDefault = nullptr;
    decltype(&::av_channel_layout_uninit) channelLayoutUninit = nullptr;
    decltype(&::av_frame_alloc) frameAlloc = nullptr;
    decltype(&::av_frame_free) frameFree = nullptr;
    decltype(&::av_frame_unref) frameUnref = nullptr;
    decltype(&::av_free) freeBuffer = nullptr;
    decltype(&::av_freep) freeAndClear = nullptr;
    decltype(&::av_malloc) allocate = nullptr;
    decltype(&::av_rescale_q) rescaleQ = nullptr;
    decltype(&::av_strerror) errorText = nullptr;

    decltype(&::av_packet_alloc) packetAlloc = nullptr;
    decltype(&::av_packet_free) packetFree = nullptr;
    decltype(&::av_packet_unref) packetUnref = nullptr;
    decltype(&::avcodec_alloc_context3) codecAllocContext = nullptr;
    decltype(&::avcodec_flush_buffers) codecFlushBuffers = nullptr;
    decltype(&::avcodec_free_context) codecFreeContext = nullptr;
    decltype(&::avcodec_open2) codecOpen = nullptr;
    decltype(&::avcodec_parameters_to_context) codecParametersToContext = nullptr;
    decltype(&::avcodec_receive_frame) codecReceiveFrame = nullptr;
    decltype(&::avcodec_send_packet) codecSendPacket = nullptr;

    decltype(&::av_find_best_stream) findBestStream = nullptr;
    decltype(&::av_read_frame) readFrame = nullptr;
    decltype(&::av_seek_frame) seekFrame = nullptr;
    decltype(&::avformat_alloc_context) formatAllocContext = nullptr;
    decltype(&::avformat_close_input) formatCloseInput = nullptr;
    decltype(&::avformat_find_stream_info) formatFindStreamInfo = nullptr;
    decltype(&::avformat_open_input) formatOpenInput = nullptr;
    decltype(&::avio_alloc_context) ioAllocContext = nullptr;
    decltype(&::avio_context_free) ioContextFree = nullptr;

    decltype(&::swr_alloc_set_opts2) resamplerAllocSetOpts = nullptr;
    decltype(&::swr_convert) resamplerConvert = nullptr;
    decltype(&::swr_free) resamplerFree = nullptr;
    decltype(&::swr_init) resamplerInit = nullptr;

private:
    friend class OptionalLibrary<FfmpegLibrary>;

    FfmpegLibrary() = default;
    // Loads the libraries and every function; an empty text when all were found, else what was not.
    QString load();
};

} // namespace corvel
