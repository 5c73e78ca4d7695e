/*
 * Binds the FFmpeg functions used by the decoder at run time, so the program starts without FFmpeg
 * installed. load() opens the four libraries and fills one function pointer member per symbol,
 * returning an empty string on success and a message otherwise. instance() and loadError() pass
 * through to OptionalLibrary, and callers must check instance() for null before using a pointer.
 */
#include "notes/FfmpegLibrary.h"

#include "platform/DynamicLibrary.h"

#include <QStringList>

#include <vector>

namespace corvel {

namespace {

// The sonames of the versions the headers describe.
constexpr const char* kLibraries[] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

} // namespace

const FfmpegLibrary* FfmpegLibrary::instance() {
    return OptionalLibrary<FfmpegLibrary>::instance();
}

QString FfmpegLibrary::loadError() {
    return OptionalLibrary<FfmpegLibrary>::loadError();
}

// The first library that doesn't open ends the load with its own error, while absent symbols are
// collected so that one message can name them together.
QString FfmpegLibrary::load() {
    std::vector<DynamicLibrary> opened;
    opened.reserve(std::size(kLibraries));
    // The major version in each soname matters because the decoder reads FFmpeg structs directly,
    // such as the codec's sample_rate, and their layout may change between major versions.
    for (const char* const soname : kLibraries) {
        // Never closed: decoders may run until the process ends.
        const DynamicLibrary library(soname);
        if (!library.isOpen()) {
            return library.error();
        }
        opened.push_back(library);
    }
    // These indexes follow the order of kLibraries; reordering that array means changing them too.
    const DynamicLibrary& util = opened[0];
    const DynamicLibrary& resample = opened[1];
    const DynamicLibrary& codec = opened[2];
    const DynamicLibrary& format = opened[3];
    QStringList missing;
    util.resolve("av_channel_layout_default", channelLayoutDefault, missing);
    util.resolve("av_channel_layout_uninit", channelLayoutUninit, missing);
    util.resolve("av_frame_alloc", frameAlloc, missing);
    util.resolve("av_frame_free", frameFree, missing);
    util.resolve("av_frame_unref", frameUnref, missing);
    util.resolve("av_free", freeBuffer, missing);
    util.resolve("av_freep", freeAndClear, missing);
    util.resolve("av_malloc", allocate, missing);
    util.resolve("av_rescale_q", rescaleQ, missing);
    util.resolve("av_strerror", errorText, missing);
    // The packet functions carry the av_ prefix but are exported by libavcodec, not libavutil.
    codec.resolve("av_packet_alloc", packetAlloc, missing);
    codec.resolve("av_packet_free", packetFree, missing);
    codec.resolve("av_packet_unref", packetUnref, missing);
    codec.resolve("avcodec_alloc_context3", codecAllocContext, missing);
    codec.resolve("avcodec_flush_buffers", codecFlushBuffers, missing);
    codec.resolve("avcodec_free_context", codecFreeContext, missing);
    codec.resolve("avcodec_open2", codecOpen, missing);
    codec.resolve("avcodec_parameters_to_context", codecParametersToContext, missing);
    codec.resolve("avcodec_receive_frame", codecReceiveFrame, missing);
    codec.resolve("avcodec_send_packet", codecSendPacket, missing);
    format.resolve("av_find_best_stream", findBestStream, missing);
    format.resolve("av_read_frame", readFrame, missing);
    format.resolve("av_seek_frame", seekFrame, missing);
    format.resolve("avformat_alloc_context", formatAllocContext, missing);
    format.resolve("avformat_close_input", formatCloseInput, missing);
    format.resolve("avformat_find_stream_info", formatFindStreamInfo, missing);
    format.resolve("avformat_open_input", formatOpenInput, missing);
    format.resolve("avio_alloc_context", ioAllocContext, missing);
    format.resolve("avio_context_free", ioContextFree, missing);
    // This variant takes AVChannelLayout pointers, which is how the decoder passes its layouts.
    resample.resolve("swr_alloc_set_opts2", resamplerAllocSetOpts, missing);
    resample.resolve("swr_convert", resamplerConvert, missing);
    resample.resolve("swr_free", resamplerFree, missing);
    resample.resolve("swr_init", resamplerInit, missing);
    // One absent symbol rejects the whole library, so no caller meets a half-filled table; two
    // would read like "FFmpeg lacks swr_free, swr_init".
    if (!missing.isEmpty()) {
        return QStringLiteral("FFmpeg lacks ") + missing.join(QStringLiteral(", "));
    }
    return {};
}

} // namespace corvel
