#pragma once

#include "notes/NoteAudioByteSource.h"

#include <QString>

#include <memory>

namespace corvel {

class CorvelAudioResourceLoader;

// A streamed note's audio as the playback worker reads it: asks the audio loader like a media
// player does, first 2 bytes at offset 0 with the content information, then the bytes as decoding
// needs them, at most 60 seconds of audio ahead. Loading requests are made and answered on the main
// thread; reads block the worker until their bytes are there. A seek or teardown cancels what is
// outstanding.
class StreamedAudioByteSource final : public NoteAudioByteSource {
public:
    // Made on the main thread; `loader` lives as long as the process (a gone loader fails reads).
    StreamedAudioByteSource(CorvelAudioResourceLoader& loader, const QString& noteID);
    ~StreamedAudioByteSource() override;
    StreamedAudioByteSource(const StreamedAudioByteSource&) = delete;
    StreamedAudioByteSource& operator=(const StreamedAudioByteSource&) = delete;

    std::optional<int64_t> size() override;
    size_t read(int64_t offset, std::span<std::byte> out) override;
    void interrupt() override;
    void cancelOutstanding() override;
    void setByteRate(double bytesPerSecond) override;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace corvel
