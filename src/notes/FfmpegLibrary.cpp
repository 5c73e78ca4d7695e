#include "notes/FfmpegLibrary.h"

#include <QStringList>

#include <dlfcn.h>

namespace corvel {

namespace {

// The sonames of the versions the headers describe.
constexpr const char* kLibraries[] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

template <typename Function>
void resolve(void* library, const char* name, Function& target, QStringList& missing) {
    target = reinterpret_cast<Function>(dlsym(library, name));
    if (target == nullptr) {
        missing.append(QString::fromLatin1(name));
    }
}

} // namespace

struct FfmpegLibrary::State {
    FfmpegLibrary library;
    QString error;

    State()
        : error(library.load()) {}
};

const FfmpegLibrary::State& FfmpegLibrary::state() {
    static const State loaded;
    return loaded;
}

const FfmpegLibrary* FfmpegLibrary::instance() {
    const State& loaded = state();
    return loaded.error.isEmpty() ? &loaded.library : nullptr;
}

QString FfmpegLibrary::loadError() {
    return state().error;
}

QString FfmpegLibrary::load() {
    void* handles[std::size(kLibraries)] = {};
    for (size_t index = 0; index < std::size(kLibraries); ++index) {
        // Never closed: decoders may run until the process ends.
        handles[index] = dlopen(kLibraries[index], RTLD_NOW | RTLD_LOCAL);
        if (handles[index] == nullptr) {
            const char* const reason = dlerror();
            return reason != nullptr ? QString::fromLocal8Bit(reason)
                                     : QString::fromLatin1(kLibraries[index]);
        }
    }
    void* const util = handles[0];
    void* const resample = handles[1];
    void* const codec = handles[2];
    void* const format = handles[3];
    QStringList missing;
    resolve(util, "av_channel_layout_default", channelLayoutDefault, missing);
    resolve(util, "av_channel_layout_uninit", channelLayoutUninit, missing);
    resolve(util, "av_frame_alloc", frameAlloc, missing);
    resolve(util, "av_frame_free", frameFree, missing);
    resolve(util, "av_frame_unref", frameUnref, missing);
    resolve(util, "av_free", freeBuffer, missing);
    resolve(util, "av_freep", freeAndClear, missing);
    resolve(util, "av_malloc", allocate, missing);
    resolve(util, "av_rescale_q", rescaleQ, missing);
    resolve(util, "av_strerror", errorText, missing);
    resolve(codec, "av_packet_alloc", packetAlloc, missing);
    resolve(codec, "av_packet_free", packetFree, missing);
    resolve(codec, "av_packet_unref", packetUnref, missing);
    resolve(codec, "avcodec_alloc_context3", codecAllocContext, missing);
    resolve(codec, "avcodec_flush_buffers", codecFlushBuffers, missing);
    resolve(codec, "avcodec_free_context", codecFreeContext, missing);
    resolve(codec, "avcodec_open2", codecOpen, missing);
    resolve(codec, "avcodec_parameters_to_context", codecParametersToContext, missing);
    resolve(codec, "avcodec_receive_frame", codecReceiveFrame, missing);
    resolve(codec, "avcodec_send_packet", codecSendPacket, missing);
    resolve(format, "av_find_best_stream", findBestStream, missing);
    resolve(format, "av_read_frame", readFrame, missing);
    resolve(format, "av_seek_frame", seekFrame, missing);
    resolve(format, "avformat_alloc_context", formatAllocContext, missing);
    resolve(format, "avformat_close_input", formatCloseInput, missing);
    resolve(format, "avformat_find_stream_info", formatFindStreamInfo, missing);
    resolve(format, "avformat_open_input", formatOpenInput, missing);
    resolve(format, "avio_alloc_context", ioAllocContext, missing);
    resolve(format, "avio_context_free", ioContextFree, missing);
    resolve(resample, "swr_alloc_set_opts2", resamplerAllocSetOpts, missing);
    resolve(resample, "swr_convert", resamplerConvert, missing);
    resolve(resample, "swr_free", resamplerFree, missing);
    resolve(resample, "swr_init", resamplerInit, missing);
    if (!missing.isEmpty()) {
        return QStringLiteral("FFmpeg lacks ") + missing.join(QStringLiteral(", "));
    }
    return {};
}

} // namespace corvel
