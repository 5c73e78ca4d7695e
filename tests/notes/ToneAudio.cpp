/*
 * Makes sine tones as WAV or encoded files and measures how much of a recording is that tone. Both
 * makers take their samples from toneAt, so they carry the same signal. On the measuring side
 * toneSeconds cuts a recording into blocks and asks toneShare about those loud enough to matter.
 * Encoding and file failures are thrown as std::runtime_error.
 */
#include "ToneAudio.h"

#include <QFile>
#include <QtEndian>

#include <cmath>
#include <numbers>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace corvel::test::ToneAudio {

namespace {

// The phase comes from the absolute frame number, so blocks made one after another join without a
// jump. The peak is 0.5, half of full scale.
float toneAt(int64_t frame, int rate, int frequency) {
    return 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * double(frame) / rate));
}

void check(int code, const char* what) {
    // FFmpeg reports errors as negative codes. Zero and positive values pass, since
    // avformat_write_header may return 1 on success.
    if (code < 0) {
        throw std::runtime_error(std::string("encoding the test tone failed at ") + what);
    }
}

} // namespace

QByteArray wav(double seconds, int rate, int frequency) {
    const auto frames = static_cast<int64_t>(std::llround(seconds * rate));
    // A 44-byte header, then 2 bytes per mono frame: 1 s at 24000 Hz gives 48044 bytes, with 48036
    // in the RIFF size and 48000 in the data size.
    QByteArray bytes(44 + frames * 2, '\0');
    char* p = bytes.data();
    memcpy(p, "RIFF", 4);
    qToLittleEndian<quint32>(static_cast<quint32>(bytes.size() - 8), p + 4);
    memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(1, p + 22);
    qToLittleEndian<quint32>(static_cast<quint32>(rate), p + 24);
    qToLittleEndian<quint32>(static_cast<quint32>(rate * 2), p + 28);
    qToLittleEndian<quint16>(2, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(static_cast<quint32>(frames * 2), p + 40);
    for (int64_t frame = 0; frame < frames; ++frame) {
        qToLittleEndian<qint16>(static_cast<qint16>(std::lround(toneAt(frame, rate, frequency) * 32767)),
                                p + 44 + frame * 2);
    }
    return bytes;
}

QByteArray compressed(const char* container, const char* codec, double seconds, const QString& scratchFile,
                      int rate, int frequency) {
    const QByteArray fileName = QFile::encodeName(scratchFile);
    AVFormatContext* format = nullptr;
    check(avformat_alloc_output_context2(&format, nullptr, container, fileName.constData()), "the muxer");
    const AVCodec* encoder = avcodec_find_encoder_by_name(codec);
    if (encoder == nullptr) {
        throw std::runtime_error(std::string("no encoder ") + codec);
    }
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* context = avcodec_alloc_context3(encoder);
    context->sample_rate = rate;
    // Planar float keeps each channel in its own plane, so the single channel is all in data[0]
    // below.
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&context->ch_layout, 1);
    context->bit_rate = 64000;
    context->time_base = AVRational{1, rate};
    // Containers such as MP4 keep the codec setup in the file header, not in the packets. The flag
    // must be set before the encoder is opened.
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    check(avcodec_open2(context, encoder, nullptr), "the encoder");
    check(avcodec_parameters_from_context(stream->codecpar, context), "the stream");
    stream->time_base = context->time_base;
    check(avio_open(&format->pb, fileName.constData(), AVIO_FLAG_WRITE), "the file");
    AVDictionary* options = nullptr;
    // Moves the MP4 index to the front of the file. A muxer without this option leaves the entry
    // in the dictionary, which is freed after the header is written.
    av_dict_set(&options, "movflags", "faststart", 0);
    check(avformat_write_header(format, &options), "the header");
    av_dict_free(&options);

    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Encoders that accept any number of samples report a frame size of 0.
    const int frameSize = context->frame_size > 0 ? context->frame_size : 1024;
    const auto total = static_cast<int64_t>(std::llround(seconds * rate));
    const auto drain = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            // Writing the header may replace the stream's time base, so packet times are converted
            // from the encoder's 1/rate units.
            av_packet_rescale_ts(packet, context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(format, packet), "a packet");
        }
    };
    for (int64_t at = 0; at < total; at += frameSize) {
        // The last frame may be short: 24000 samples in frames of 1024 make 23 full frames and one
        // of 448.
        frame->nb_samples = static_cast<int>(std::min<int64_t>(frameSize, total - at));
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = rate;
        check(av_channel_layout_copy(&frame->ch_layout, &context->ch_layout), "the layout");
        check(av_frame_get_buffer(frame, 0), "a frame");
        auto* samples = reinterpret_cast<float*>(frame->data[0]);
        for (int i = 0; i < frame->nb_samples; ++i) {
            samples[i] = toneAt(at + i, rate, frequency);
        }
        frame->pts = at;
        check(avcodec_send_frame(context, frame), "a frame");
        // This also resets the frame's fields, which is why size, format and layout are set again
        // on each pass.
        av_frame_unref(frame);
        drain();
    }
    // A null frame tells the encoder that the input is over; the drain after it collects the
    // packets still held back, without which the end of the tone would be lost.
    check(avcodec_send_frame(context, nullptr), "the end");
    drain();
    check(av_write_trailer(format), "the trailer");
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    // The trailer and the close come before the read below, so that the file is complete on disk.
    avio_closep(&format->pb);
    avformat_free_context(format);

    QFile file(scratchFile);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("reading the encoded tone back failed");
    }
    return file.readAll();
}

double toneShare(std::span<const float> samples, int channels, int rate, int frequency) {
    // Goertzel on the first channel: the tone's power against the whole signal's.
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double previous = 0;
    double beforePrevious = 0;
    double energy = 0;
    size_t count = 0;
    for (size_t i = 0; i < samples.size(); i += static_cast<size_t>(channels)) {
        const double x = samples[i];
        const double current = x + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
        energy += x * x;
        ++count;
    }
    // Silence has no energy to divide by and counts as no tone.
    if (count == 0 || energy <= 0) {
        return 0;
    }
    const double power =
        previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // A pure tone of N samples gives power N²A²/4 against energy NA²/2.
    return power / (double(count) * energy / 2);
}

double toneSeconds(std::span<const float> samples, int channels, int rate, int frequency) {
    // 100 ms of interleaved samples: 4800 frames, or 9600 floats, for 48 kHz stereo. At 440 Hz
    // that holds 44 whole cycles, which suits the formula in toneShare. The rate must be at least
    // 10, or the block is empty and the loop never advances.
    const size_t block = static_cast<size_t>(rate / 10) * static_cast<size_t>(channels);
    int blocks = 0;
    // An incomplete block at the end is not counted, so 0.25 s of tone gives 0.2.
    for (size_t at = 0; at + block <= samples.size(); at += block) {
        const std::span<const float> part = samples.subspan(at, block);
        double energy = 0;
        for (size_t i = 0; i < part.size(); i += static_cast<size_t>(channels)) {
            energy += double(part[i]) * part[i];
        }
        const double rms = std::sqrt(energy / double(part.size() / static_cast<size_t>(channels)));
        // The full tone has an RMS near 0.35, well above the floor of 0.05. The floor keeps faint
        // noise out, and the share rejects loud sound at other pitches.
        if (rms > 0.05 && toneShare(part, channels, rate, frequency) > 0.5) {
            ++blocks;
        }
    }
    return blocks / 10.0;
}

} // namespace corvel::test::ToneAudio
