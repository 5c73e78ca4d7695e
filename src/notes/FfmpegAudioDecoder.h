#pragma once

#include "notes/NoteAudioDecoder.h"

#include <exception>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;

namespace corvel {

class FfmpegLibrary;

// Compressed note audio (m4a, ogg, mp3, flac, ...) through libavformat and libavcodec, read from the
// byte source through an AVIOContext of our own, converted to S16 at the source rate, at most two
// channels. Seeks land on the exact frame: FFmpeg seeks to the packet before it and the samples in
// front are dropped.
class FfmpegAudioDecoder final : public NoteAudioDecoder {
public:
    // Throws NotePlaybackFailure ("ffmpeg") when the bytes hold no decodable audio or FFmpeg cannot be
    // loaded.
    explicit FfmpegAudioDecoder(std::unique_ptr<NoteAudioByteSource> source);
    ~FfmpegAudioDecoder() override;
    FfmpegAudioDecoder(const FfmpegAudioDecoder&) = delete;
    FfmpegAudioDecoder& operator=(const FfmpegAudioDecoder&) = delete;

    int sampleRate() const override { return sampleRate_; }
    int channels() const override { return channels_; }
    double duration() const override { return duration_; }
    bool decode(std::vector<int16_t>& out) override;
    void seek(int64_t frame) override;
    NoteAudioByteSource& source() override { return *source_; }

private:
    static int readPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t seekBytes(void* opaque, int64_t offset, int whence);

    // Opens the demuxer and decoder on the byte source, from its start.
    void openInput();
    void close();
    // Rethrows what the byte source threw inside an FFmpeg callback, else throws `code` as ffmpeg's.
    [[noreturn]] void fail(int code, const char* what);
    void convert(const AVFrame& frame, std::vector<int16_t>& out);

    const FfmpegLibrary& ffmpeg_;
    std::unique_ptr<NoteAudioByteSource> source_;
    std::exception_ptr sourceError_;
    int64_t position_ = 0;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int streamIndex_ = -1;
    int sampleRate_ = 0;
    int channels_ = 0;
    double duration_ = 0;
    int64_t startFrame_ = 0;
    // Frames to drop before the next one handed out, after a seek.
    int64_t seekTarget_ = -1;
    int64_t nextFrame_ = 0;
    bool draining_ = false;
    bool ended_ = false;
};

} // namespace corvel
