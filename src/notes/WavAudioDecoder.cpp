/*
 * Decodes WAV samples block by block from a byte source into interleaved 16-bit output of one or
 * two channels. The constructor fixes the frame count, and decode() and seek() then share
 * nextFrame_, from which each read's byte offset is computed.
 */
#include "notes/WavAudioDecoder.h"

#include <QtEndian>

#include <algorithm>

namespace corvel {

namespace {

constexpr int64_t kFramesPerBlock = 4096;

} // namespace

// The header needs at least one channel, as WavHeader::parse() ensures, because the frame count
// divides by the frame size. When the source doesn't know its size, the declared data size stands
// in for it.
WavAudioDecoder::WavAudioDecoder(std::unique_ptr<NoteAudioByteSource> source, const WavHeader& header)
    : source_(std::move(source))
    , header_(header)
    , outputChannels_(std::min(header.channels, 2))
    , frames_(header.dataSize(source_->size().value_or(header.dataOffset + header.declaredDataSize),
                              [this](int64_t position) { return bytesAt(position); }) /
              header.bytesPerFrame()) {}

// Gives nothing unless all 8 bytes can be read; short reads are continued until then.
std::optional<std::array<unsigned char, 8>> WavAudioDecoder::bytesAt(int64_t position) {
    std::array<std::byte, 8> bytes{};
    size_t got = 0;
    while (got < bytes.size()) {
        const size_t read =
            source_->read(position + static_cast<int64_t>(got), std::span(bytes).subspan(got));
        if (read == 0) {
            return std::nullopt;
        }
        got += read;
    }
    std::array<unsigned char, 8> out{};
    std::transform(bytes.begin(), bytes.end(), out.begin(),
                   [](std::byte b) { return static_cast<unsigned char>(b); });
    return out;
}

double WavAudioDecoder::duration() const {
    return header_.sampleRate > 0 ? double(frames_) / header_.sampleRate : 0;
}

bool WavAudioDecoder::decode(std::vector<int16_t>& out) {
    const int64_t frames = std::min(kFramesPerBlock, frames_ - nextFrame_);
    if (frames <= 0) {
        return false;
    }
    const int bytesPerFrame = header_.bytesPerFrame();
    buffer_.resize(static_cast<size_t>(frames * bytesPerFrame));
    size_t got = 0;
    const int64_t offset = header_.dataOffset + nextFrame_ * bytesPerFrame;
    while (got < buffer_.size()) {
        const size_t read =
            source_->read(offset + static_cast<int64_t>(got), std::span(buffer_).subspan(got));
        if (read == 0) {
            break;
        }
        got += read;
    }
    // Only whole frames count: 10 bytes of 4-byte stereo frames give 2, and the 2 left over are
    // dropped. Since nextFrame_ advances by whole frames, the next call reads from a frame
    // boundary.
    const int64_t whole = static_cast<int64_t>(got) / bytesPerFrame;
    if (whole == 0) {
        frames_ = nextFrame_; // the file is shorter than its header said
        return false;
    }
    const auto* bytes = reinterpret_cast<const char*>(buffer_.data());
    for (int64_t frame = 0; frame < whole; ++frame) {
        const char* at = bytes + frame * bytesPerFrame;
        if (header_.channels <= 2) {
            for (int channel = 0; channel < header_.channels; ++channel) {
                out.push_back(qFromLittleEndian<qint16>(at + channel * 2));
            }
        } else {
            // More than two channels: the first two carry the mix a recorder writes.
            out.push_back(qFromLittleEndian<qint16>(at));
            out.push_back(qFromLittleEndian<qint16>(at + 2));
        }
    }
    nextFrame_ += whole;
    return true;
}

// Seeking to frames_ or beyond is allowed and makes the next decode() return false.
void WavAudioDecoder::seek(int64_t frame) {
    nextFrame_ = std::clamp<int64_t>(frame, 0, frames_);
}

} // namespace corvel
