#pragma once

#include "audio/CaptureFormat.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct soxr;

namespace corvel {

// Turns one source's captured audio into mono 16-bit samples at the recording rate. Channels are
// averaged, then libsoxr resamples at its highest quality. The resampler keeps its history from
// one buffer to the next, so one converter serves a whole stream of the same input format.
// Not thread-safe: used from the recorder's mix thread only.
class CaptureConverter {
public:
    // Null when libsoxr refuses the rates; `error` then holds its message.
    static std::unique_ptr<CaptureConverter> create(const CaptureFormat& input, double outputRate,
                                                    QString* error);
    ~CaptureConverter();
    CaptureConverter(const CaptureConverter&) = delete;
    CaptureConverter& operator=(const CaptureConverter&) = delete;

    const CaptureFormat& inputFormat() const { return input_; }
    double outputRate() const { return outputRate_; }

    // Appends the converted samples of `frames` (interleaved, in the input format) to `out`.
    // Returns false and sets `error` when libsoxr reports a failure; nothing is appended then.
    // A call may append 0 samples while the resampler fills its history.
    bool convert(std::span<const std::byte> frames, std::vector<int16_t>& out, QString* error);

private:
    CaptureConverter(const CaptureFormat& input, double outputRate, soxr* resampler);

    void downmix(std::span<const std::byte> frames);

    CaptureFormat input_;
    double outputRate_;
    soxr* resampler_;
    std::vector<float> mono_;
    std::vector<float> resampled_;
};

} // namespace corvel
