/*
 * Turns compressed audio into S16 samples with FFmpeg, pulling its bytes from a
 * NoteAudioByteSource. openInput() builds the chain of reader, demuxer, decoder and sample
 * converter; decode() feeds packets through it and convert() appends the result to the caller's
 * vector. The two static callbacks serve FFmpeg from position_ and park exceptions in
 * sourceError_, which fail() rethrows on the C++ side. seek() sets seekTarget_, and convert() then
 * drops frames until that target is reached, so an exact seek is finished by the decode() calls
 * after it.
 */
#include "notes/FfmpegAudioDecoder.h"

#include "notes/FfmpegLibrary.h"
#include "notes/NotePlaybackFailure.h"

#include <algorithm>
#include <cmath>

namespace corvel {

namespace {

constexpr int kIOBufferSize = 32768;
// The least distance, in frames, that a demuxer seek aims ahead of its target; at 48000 Hz it is
// about 85 ms of audio to decode and drop.
constexpr int64_t kSeekPrerollFrames = 4096;

QString errorText(const FfmpegLibrary& ffmpeg, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg.errorText(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Throws instead of handing back null, so the constructor's ffmpeg_ reference can't bind to
// nothing. ffmpeg_ is declared before source_, so this runs before the source is taken over.
const FfmpegLibrary& loadedFfmpeg() {
    const FfmpegLibrary* const ffmpeg = FfmpegLibrary::instance();
    if (ffmpeg == nullptr) {
        throw NotePlaybackFailure(QStringLiteral("ffmpeg"), AVERROR(ENOSYS),
                                  QStringLiteral("FFmpeg could not be loaded: ") +
                                      FfmpegLibrary::loadError());
    }
    return *ffmpeg;
}

} // namespace

FfmpegAudioDecoder::FfmpegAudioDecoder(std::unique_ptr<NoteAudioByteSource> source)
    : ffmpeg_(loadedFfmpeg())
    , source_(std::move(source)) {
    try {
        openInput();
    } catch (...) {
        // The destructor doesn't run for an object whose constructor throws, so whatever
        // openInput() had already allocated is freed here.
        close();
        throw;
    }
}

void FfmpegAudioDecoder::openInput() {
    auto* buffer = static_cast<unsigned char*>(ffmpeg_.allocate(kIOBufferSize));
    // FFmpeg keeps `this` as the callbacks' opaque pointer, so the decoder must stay at one
    // address while io_ lives. The 0 and the null write callback make the reader read-only.
    io_ = ffmpeg_.ioAllocContext(buffer, kIOBufferSize, 0, this, &FfmpegAudioDecoder::readPacket, nullptr,
                                 &FfmpegAudioDecoder::seekBytes);
    if (io_ == nullptr) {
        // Without a context nothing owns the buffer yet, and close() only reaches it through io_.
        ffmpeg_.freeBuffer(buffer);
        fail(AVERROR(ENOMEM), "allocating the reader");
    }
    format_ = ffmpeg_.formatAllocContext();
    if (format_ == nullptr) {
        fail(AVERROR(ENOMEM), "allocating the demuxer");
    }
    format_->pb = io_;
    // Marks the reader as the caller's, so formatCloseInput() leaves io_ for close() to free.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure FFmpeg frees the context and sets format_ to null, which is the state decode()
    // and seek() test for.
    if (const int code = ffmpeg_.formatOpenInput(&format_, nullptr, nullptr, nullptr); code < 0) {
        fail(code, "opening the audio");
    }
    if (const int code = ffmpeg_.formatFindStreamInfo(format_, nullptr); code < 0) {
        fail(code, "reading the audio's streams");
    }
    const AVCodec* decoder = nullptr;
    streamIndex_ = ffmpeg_.findBestStream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex_ < 0 || decoder == nullptr) {
        fail(streamIndex_ < 0 ? streamIndex_ : AVERROR_DECODER_NOT_FOUND, "finding an audio stream");
    }
    const AVStream* stream = format_->streams[streamIndex_];
    codec_ = ffmpeg_.codecAllocContext(decoder);
    if (codec_ == nullptr) {
        fail(AVERROR(ENOMEM), "allocating the decoder");
    }
    if (const int code = ffmpeg_.codecParametersToContext(codec_, stream->codecpar); code < 0) {
        fail(code, "configuring the decoder");
    }
    if (const int code = ffmpeg_.codecOpen(codec_, decoder, nullptr); code < 0) {
        fail(code, "opening the decoder");
    }
    sampleRate_ = codec_->sample_rate;
    const int sourceChannels = codec_->ch_layout.nb_channels;
    if (sampleRate_ <= 0 || sourceChannels <= 0) {
        fail(AVERROR_INVALIDDATA, "reading the audio format");
    }
    // Mono stays mono and anything wider is mixed down to stereo: 1 gives 1, 6 gives 2.
    channels_ = std::min(sourceChannels, 2);
    AVChannelLayout outputLayout{};
    ffmpeg_.channelLayoutDefault(&outputLayout, channels_);
    // Input and output rates are equal, so only sample format and channel layout change and frame
    // counts carry over one to one. convert() relies on that for its positions.
    const int code =
        ffmpeg_.resamplerAllocSetOpts(&resampler_, &outputLayout, AV_SAMPLE_FMT_S16, sampleRate_,
                                      &codec_->ch_layout, codec_->sample_fmt, sampleRate_, 0, nullptr);
    // Released before the result is checked, so the failing path frees it too.
    ffmpeg_.channelLayoutUninit(&outputLayout);
    if (code < 0 || ffmpeg_.resamplerInit(resampler_) < 0) {
        fail(code < 0 ? code : AVERROR(EINVAL), "preparing the sample conversion");
    }
    packet_ = ffmpeg_.packetAlloc();
    frame_ = ffmpeg_.frameAlloc();
    if (packet_ == nullptr || frame_ == nullptr) {
        fail(AVERROR(ENOMEM), "allocating frames");
    }
    if (stream->start_time != AV_NOPTS_VALUE) {
        // Timestamps may not begin at zero. A start_time of 500 in a 1/1000 time base at 48000 Hz
        // gives startFrame_ 24000, which convert() subtracts and seek() adds back.
        startFrame_ = ffmpeg_.rescaleQ(stream->start_time, stream->time_base, AVRational{1, sampleRate_});
    }
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        duration_ = double(stream->duration) * av_q2d(stream->time_base);
    } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
        // The container's duration is the fallback and counts in microseconds: 90500000 becomes
        // 90.5 seconds.
        duration_ = double(format_->duration) / AV_TIME_BASE;
    }
    if (!std::isfinite(duration_) || duration_ < 0) {
        duration_ = 0;
    }
}

FfmpegAudioDecoder::~FfmpegAudioDecoder() {
    close();
}

// Works on a half-built chain and may be called again, since each free accepts null and clears its
// pointer. The demuxer goes before io_ because it holds io_ as its pb.
void FfmpegAudioDecoder::close() {
    ffmpeg_.frameFree(&frame_);
    ffmpeg_.packetFree(&packet_);
    ffmpeg_.resamplerFree(&resampler_);
    ffmpeg_.codecFreeContext(&codec_);
    ffmpeg_.formatCloseInput(&format_);
    if (io_ != nullptr) {
        // libavformat may have swapped the buffer for another since openInput(), so the current
        // one is freed through io_, not through the pointer first allocated.
        ffmpeg_.freeAndClear(&io_->buffer);
        ffmpeg_.ioContextFree(&io_);
    }
}

void FfmpegAudioDecoder::fail(int code, const char* what) {
    // After a callback threw, `code` is only the echo of AVERROR_EXIT, so the stored exception
    // takes precedence. The exchange empties sourceError_ so that a later failure doesn't report
    // it again.
    if (sourceError_) {
        std::rethrow_exception(std::exchange(sourceError_, nullptr));
    }
    throw NotePlaybackFailure(
        QStringLiteral("ffmpeg"), code,
        QStringLiteral("FFmpeg failed %1: %2").arg(QLatin1String(what), errorText(ffmpeg_, code)));
}

int FfmpegAudioDecoder::readPacket(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<FfmpegAudioDecoder*>(opaque);
    try {
        const size_t got = self->source_->read(
            self->position_, std::span(reinterpret_cast<std::byte*>(buffer), static_cast<size_t>(size)));
        if (got == 0) {
            // A read of no bytes means the end here, and libavformat expects that as AVERROR_EOF,
            // not as 0.
            return AVERROR_EOF;
        }
        self->position_ += static_cast<int64_t>(got);
        return static_cast<int>(got);
    } catch (...) {
        // FFmpeg is C: the exception waits here and is rethrown once FFmpeg has returned.
        self->sourceError_ = std::current_exception();
        return AVERROR_EXIT;
    }
}

int64_t FfmpegAudioDecoder::seekBytes(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<FfmpegAudioDecoder*>(opaque);
    try {
        // FFmpeg may OR AVSEEK_FORCE into whence; it is masked off so the comparisons below match.
        const int how = whence & ~AVSEEK_FORCE;
        if (how == AVSEEK_SIZE) {
            // A size query moves nothing; an unknown size is answered with a negative value.
            return self->source_->size().value_or(-1);
        }
        int64_t target = offset;
        if (how == SEEK_CUR) {
            target = self->position_ + offset;
        } else if (how == SEEK_END) {
            const std::optional<int64_t> size = self->source_->size();
            if (!size) {
                return AVERROR(ENOSYS);
            }
            target = *size + offset;
        } else if (how != SEEK_SET) {
            return AVERROR(EINVAL);
        }
        if (target < 0) {
            return AVERROR(EINVAL);
        }
        // Only the position moves; bytes are fetched by the next readPacket().
        self->position_ = target;
        return target;
    } catch (...) {
        self->sourceError_ = std::current_exception();
        return AVERROR_EXIT;
    }
}

// Handles at most one decoded frame per call. True doesn't promise new samples: a frame lying
// wholly before a seek target is dropped, leaving `out` as it was. False means the stream has
// ended.
bool FfmpegAudioDecoder::decode(std::vector<int16_t>& out) {
    if (format_ == nullptr) {
        throw NotePlaybackFailure(QStringLiteral("ffmpeg"), AVERROR(EINVAL),
                                  QStringLiteral("FFmpeg failed reading: the audio is not open"));
    }
    while (!ended_) {
        // Frames are taken before more input is sent, because one packet can yield several; EAGAIN
        // means the decoder wants another packet.
        const int received = ffmpeg_.codecReceiveFrame(codec_, frame_);
        if (received == 0) {
            convert(*frame_, out);
            ffmpeg_.frameUnref(frame_);
            return true;
        }
        if (received == AVERROR_EOF) {
            ended_ = true;
            break;
        }
        if (received != AVERROR(EAGAIN)) {
            fail(received, "decoding");
        }
        if (draining_) {
            ended_ = true;
            break;
        }
        const int read = ffmpeg_.readFrame(format_, packet_);
        if (read == AVERROR_EOF) {
            draining_ = true;
            // A null packet starts draining: the decoder hands out the frames it still holds, then
            // reports AVERROR_EOF.
            ffmpeg_.codecSendPacket(codec_, nullptr);
            continue;
        }
        if (read < 0) {
            fail(read, "reading");
        }
        // Packets of other streams, such as cover art, are read and discarded.
        if (packet_->stream_index == streamIndex_) {
            const int sent = ffmpeg_.codecSendPacket(codec_, packet_);
            // A damaged packet costs its own samples only.
            if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
                ffmpeg_.packetUnref(packet_);
                fail(sent, "decoding");
            }
        }
        ffmpeg_.packetUnref(packet_);
    }
    return false;
}

void FfmpegAudioDecoder::convert(const AVFrame& frame, std::vector<int16_t>& out) {
    const AVStream* stream = format_->streams[streamIndex_];
    // A timestamp overrides the running count, so positions stay right after a seek or a gap;
    // frames without one continue from the previous frame's end.
    if (frame.best_effort_timestamp != AV_NOPTS_VALUE) {
        nextFrame_ =
            ffmpeg_.rescaleQ(frame.best_effort_timestamp, stream->time_base, AVRational{1, sampleRate_}) -
            startFrame_;
    }
    int64_t skip = 0;
    if (seekTarget_ >= 0) {
        // With target 10000 and a 1024-frame block at 9216, skip is 784 and 240 frames remain. A
        // block at 8192 is skipped whole and the target stays set, as 9216 doesn't pass 10000.
        skip = std::clamp<int64_t>(seekTarget_ - nextFrame_, 0, frame.nb_samples);
        if (nextFrame_ + frame.nb_samples > seekTarget_) {
            seekTarget_ = -1;
        }
    }
    const size_t first = out.size();
    out.resize(first + static_cast<size_t>(frame.nb_samples) * static_cast<size_t>(channels_));
    auto* target = reinterpret_cast<uint8_t*>(out.data() + first);
    const int converted =
        ffmpeg_.resamplerConvert(resampler_, &target, frame.nb_samples,
                                 const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    if (converted < 0) {
        out.resize(first);
        fail(converted, "converting samples");
    }
    out.resize(first + static_cast<size_t>(converted) * static_cast<size_t>(channels_));
    // Skip counts frames while the vector holds interleaved samples: 784 stereo frames are 1568
    // elements. Samples already in `out` before this call are untouched.
    const auto dropped = static_cast<ptrdiff_t>(std::min<int64_t>(skip, converted) * channels_);
    out.erase(out.begin() + static_cast<ptrdiff_t>(first),
              out.begin() + static_cast<ptrdiff_t>(first) + dropped);
    nextFrame_ += frame.nb_samples;
}

void FfmpegAudioDecoder::seek(int64_t frame) {
    const int64_t target = std::max<int64_t>(frame, 0);
    // Transform codecs need the packets before the target to rebuild its first samples.
    const int64_t preroll =
        format_ != nullptr
            ? std::max<int64_t>(kSeekPrerollFrames, format_->streams[streamIndex_]->codecpar->seek_preroll)
            : 0;
    // A reopen cut short by an interrupted read leaves nothing open: open afresh then too.
    if (format_ == nullptr || target <= preroll) {
        // Near the start a demuxer seek loses the encoder delay some containers trim from the
        // first packet; reading the file afresh keeps it.
        close();
        // Probing reads from position_, so it must be back at zero before openInput().
        position_ = 0;
        openInput();
        nextFrame_ = 0;
        seekTarget_ = target;
        draining_ = false;
        ended_ = false;
        return;
    }
    // Seeking may itself read through io_, so a leftover error or end mark has to go before it as
    // well as after.
    io_->error = 0;
    io_->eof_reached = 0;
    const AVStream* stream = format_->streams[streamIndex_];
    // Target 10000 with a 4096-frame preroll asks for frame 5904, shifted by startFrame_ into the
    // stream's own time. The backward flag lands at or before that point.
    const int64_t timestamp = ffmpeg_.rescaleQ(std::max<int64_t>(target - preroll, 0) + startFrame_,
                                               AVRational{1, sampleRate_}, stream->time_base);
    if (const int code = ffmpeg_.seekFrame(format_, streamIndex_, timestamp, AVSEEK_FLAG_BACKWARD);
        code < 0) {
        // Some containers only seek to their start; decode from there and drop up to the target.
        if (const int again = ffmpeg_.seekFrame(format_, streamIndex_,
                                                stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time,
                                                AVSEEK_FLAG_BACKWARD);
            again < 0) {
            fail(again, "seeking");
        }
    }
    // Discards frames from the old position and lets a decoder that was drained accept packets
    // again.
    ffmpeg_.codecFlushBuffers(codec_);
    // A read cut short by an earlier seek leaves its error behind in the reader.
    io_->error = 0;
    io_->eof_reached = 0;
    // A placeholder until convert() meets the first timestamp after the seek.
    nextFrame_ = 0;
    seekTarget_ = target;
    draining_ = false;
    ended_ = false;
}

} // namespace corvel
