/*
 * Feeds generated signals through CaptureConverter and judges the mono 16-bit result by length,
 * tone purity and level. convert() appends to the output vector, so a caller can collect many
 * buffers in one. A converter also keeps resampling history between calls, so the buffers of one
 * stream must go through the same converter in order.
 */
#include "audio/CaptureConverter.h"
#include "audio/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <span>

using corvel::CaptureConverter;
using corvel::CaptureFormat;

namespace {

// Only a view: the vector must outlive the returned span.
std::span<const std::byte> bytesOf(const std::vector<float>& samples) {
    return std::as_bytes(std::span(samples));
}

// Feeds `seconds` of a tone in 10 ms buffers, as a capture stream would.
std::vector<int16_t> convertTone(CaptureConverter& converter, double frequency, double seconds) {
    const CaptureFormat& in = converter.inputFormat();
    // Exact for the rates used here, for example 44100 / 100 = 441 frames.
    const int framesPerBuffer = static_cast<int>(in.sampleRate / 100);
    const int buffers = static_cast<int>(seconds * 100);
    std::vector<int16_t> out;
    for (int b = 0; b < buffers; ++b) {
        // The last argument is the index of the buffer's first frame, which keeps the phase
        // running. A 440 Hz tone makes 4.4 cycles in 10 ms, so restarting at zero each time would
        // put a jump at every boundary.
        const auto tone =
            corvel::test::sineInterleaved(frequency, in.sampleRate, in.channels, framesPerBuffer, 0.5,
                                          static_cast<int64_t>(b) * framesPerBuffer);
        EXPECT_TRUE(converter.convert(bytesOf(tone), out, nullptr));
    }
    return out;
}

} // namespace

TEST(CaptureConverter, ResamplesStereoFloatToMonoSixteenBitAcrossBuffers) {
    struct Case {
        double inputRate;
        int channels;
        double outputRate;
    };
    // Covers an even ratio, an uneven one, upsampling, and six channels folded into one.
    for (const Case& c :
         {Case{48000, 2, 24000}, Case{44100, 2, 24000}, Case{16000, 1, 24000}, Case{48000, 6, 16000}}) {
        auto converter = CaptureConverter::create(
            {CaptureFormat::SampleType::float32, c.inputRate, c.channels}, c.outputRate, nullptr);
        ASSERT_TRUE(converter);
        const std::vector<int16_t> out = convertTone(*converter, 440.0, 2.0);
        // Everything but the resampler's delay (under 100 ms) comes out.
        EXPECT_GT(out.size(), static_cast<size_t>(1.9 * c.outputRate)) << c.inputRate;
        EXPECT_LE(out.size(), static_cast<size_t>(2.0 * c.outputRate)) << c.inputRate;
        // A continuous tone: the history carries across the 10 ms buffers without clicks.
        const std::span<const int16_t> settled(out.data() + out.size() / 4, out.size() / 2);
        // Only the middle half is measured, away from the filter's start and the end of the
        // signal.
        EXPECT_GT(corvel::test::goertzelShare(settled, 440.0, c.outputRate), 0.99) << c.inputRate;
        // A sine of amplitude 0.5 has an RMS of 0.5 * 32767 / sqrt(2), about 11585, so the
        // tolerance is under 3 percent.
        EXPECT_NEAR(corvel::test::rms(settled), 0.5 * 32767 / std::sqrt(2.0), 300.0) << c.inputRate;
    }
}

TEST(CaptureConverter, AveragesChannels) {
    auto converter = CaptureConverter::create({CaptureFormat::SampleType::float32, 24000, 2}, 24000, nullptr);
    ASSERT_TRUE(converter);
    // Opposite phases in the two channels cancel; a tone in one channel comes out at half level.
    std::vector<float> frames;
    for (int f = 0; f < 24000; ++f) {
        const auto v = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * f / 24000.0));
        frames.push_back(v);
        frames.push_back(-v);
    }
    std::vector<int16_t> out;
    ASSERT_TRUE(converter->convert(bytesOf(frames), out, nullptr));
    // The average of v and -v is zero; the small limit leaves room for rounding.
    EXPECT_LT(corvel::test::rms(out), 2.0);

    auto oneSided = CaptureConverter::create({CaptureFormat::SampleType::float32, 24000, 2}, 24000, nullptr);
    // Starting at 1 in steps of 2 clears the second channel and leaves the first.
    for (size_t i = 1; i < frames.size(); i += 2) {
        frames[i] = 0.0F;
    }
    // Needed because convert() appends; otherwise the cancelled signal would be measured too.
    out.clear();
    ASSERT_TRUE(oneSided->convert(bytesOf(frames), out, nullptr));
    const std::span<const int16_t> settled(out.data() + out.size() / 4, out.size() / 2);
    // Half of amplitude 0.5 is 0.25, an RMS of about 5792.
    EXPECT_NEAR(corvel::test::rms(settled), 0.25 * 32767 / std::sqrt(2.0), 150.0);
}

TEST(CaptureConverter, FullScaleSaturatesInsteadOfWrapping) {
    auto converter = CaptureConverter::create({CaptureFormat::SampleType::float32, 24000, 1}, 24000, nullptr);
    ASSERT_TRUE(converter);
    // Scaled to 16 bits, 1.5 is about 49150, which would wrap to roughly -16386.
    const std::vector<float> loud(4800, 1.5F);
    std::vector<int16_t> out;
    ASSERT_TRUE(converter->convert(bytesOf(loud), out, nullptr));
    ASSERT_FALSE(out.empty());
    // The minimum of the later half equals the maximum value, so every settled sample is
    // saturated.
    EXPECT_EQ(*std::min_element(out.begin() + static_cast<std::ptrdiff_t>(out.size() / 2), out.end()), 32767);
}

TEST(CaptureConverter, RefusesInvalidFormats) {
    QString error;
    EXPECT_FALSE(CaptureConverter::create({CaptureFormat::SampleType::float32, 0, 2}, 24000, &error));
    EXPECT_FALSE(error.isEmpty());
    // The error pointer is optional: refusal works the same with null.
    EXPECT_FALSE(CaptureConverter::create({CaptureFormat::SampleType::float32, 48000, 0}, 24000, nullptr));
    EXPECT_FALSE(CaptureConverter::create({CaptureFormat::SampleType::float32, 48000, 2}, -1, nullptr));
}
