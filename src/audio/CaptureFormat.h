#pragma once

namespace corvel {

// Shape of captured audio as a capture stream delivers it: interleaved samples.
struct CaptureFormat {
    enum class SampleType {
        float32,
        int16,
    };

    SampleType sampleType = SampleType::float32;
    double sampleRate = 0.0;
    int channels = 0;

    int bytesPerFrame() const { return channels * (sampleType == SampleType::float32 ? 4 : 2); }
    bool isValid() const { return sampleRate > 0.0 && channels > 0; }

    // The recording's own format: mono 16-bit at the recording rate.
    static CaptureFormat recording(double sampleRate) { return {SampleType::int16, sampleRate, 1}; }

    bool operator==(const CaptureFormat&) const = default;
};

} // namespace corvel
