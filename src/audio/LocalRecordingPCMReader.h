#pragma once

#include "audio/RecordingPCMSource.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace corvel {

// Reads PCM back from a WAV file that may still be growing. The header is validated once; the
// data chunk's size field is never trusted, so a file with provisional sizes reads whole.
class LocalRecordingPCMReader final : public RecordingPCMSource {
public:
    LocalRecordingPCMReader(QString path, int sampleRate, int channels);
    ~LocalRecordingPCMReader() override;
    LocalRecordingPCMReader(const LocalRecordingPCMReader&) = delete;
    LocalRecordingPCMReader& operator=(const LocalRecordingPCMReader&) = delete;

    std::optional<QByteArray> read(int64_t offset, int64_t count) override;

    // Position of the first audio byte that `header` describes for a 16-bit PCM file of the given
    // rate and channel count, or nothing.
    static std::optional<int64_t> dataStart(std::span<const unsigned char> header, int sampleRate,
                                            int channels);

    static constexpr int64_t headerProbeBytes = 65536;

private:
    std::optional<int64_t> locateData();

    QString path_;
    int sampleRate_;
    int channels_;
    int fd_ = -1;
    std::optional<int64_t> dataStart_;
};

} // namespace corvel
