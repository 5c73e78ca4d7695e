/*
 * Averages interleaved frames to mono, resamples them through one soxr stream and appends the
 * result as 16-bit samples. create checks the formats and opens the stream, the converter owns it
 * until destruction, and convert runs downmix into mono_ before looping over soxr_process. mono_
 * and resampled_ are scratch space refilled by each call, while the stream carries state between
 * calls, so buffers must arrive in capture order.
 */
#include "audio/CaptureConverter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvel {

namespace {

int16_t toInt16(float value) {
    const float scaled = std::nearbyint(value * 32767.0F);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0F, 32767.0F));
}

} // namespace

std::unique_ptr<CaptureConverter> CaptureConverter::create(const CaptureFormat& input, double outputRate,
                                                           QString* error) {
    if (!input.isValid() || !(outputRate > 0.0) || !std::isfinite(outputRate)) {
        if (error != nullptr) {
            *error = QStringLiteral("invalid format");
        }
        return nullptr;
    }
    soxr_error_t soxrError = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    // One channel, because downmix runs before the resampler sees any audio.
    soxr_t resampler = soxr_create(input.sampleRate, outputRate, 1, &soxrError, &io, &quality, nullptr);
    if (resampler == nullptr || soxrError != nullptr) {
        if (error != nullptr) {
            *error = QString::fromUtf8(soxrError != nullptr ? soxrError : "soxr_create failed");
        }
        soxr_delete(resampler);
        return nullptr;
    }
    // make_unique cannot reach the private constructor. From here on the converter's destructor
    // frees the resampler.
    return std::unique_ptr<CaptureConverter>(new CaptureConverter(input, outputRate, resampler));
}

CaptureConverter::CaptureConverter(const CaptureFormat& input, double outputRate, soxr* resampler)
    : input_(input)
    , outputRate_(outputRate)
    , resampler_(resampler) {}

CaptureConverter::~CaptureConverter() {
    soxr_delete(resampler_);
}

void CaptureConverter::downmix(std::span<const std::byte> frames) {
    const int channels = input_.channels;
    // Counts whole frames: 10 bytes of stereo int16 hold 2 frames of 4 bytes, and the last 2 bytes
    // are ignored.
    const size_t frameCount = frames.size() / static_cast<size_t>(input_.bytesPerFrame());
    mono_.resize(frameCount);
    const float scale = 1.0F / static_cast<float>(channels);
    if (input_.sampleType == CaptureFormat::SampleType::float32) {
        for (size_t f = 0; f < frameCount; ++f) {
            float sum = 0.0F;
            for (int c = 0; c < channels; ++c) {
                float sample = 0.0F;
                // Copied bytewise because a byte span promises no float alignment. In stereo,
                // channel 1 of frame 3 is sample 7, at byte 28.
                std::memcpy(&sample, frames.data() + (f * channels + c) * sizeof(float), sizeof(float));
                sum += sample;
            }
            mono_[f] = sum * scale;
        }
    } else {
        for (size_t f = 0; f < frameCount; ++f) {
            float sum = 0.0F;
            for (int c = 0; c < channels; ++c) {
                int16_t sample = 0;
                std::memcpy(&sample, frames.data() + (f * channels + c) * sizeof(int16_t), sizeof(int16_t));
                sum += static_cast<float>(sample) / 32768.0F;
            }
            mono_[f] = sum * scale;
        }
    }
}

bool CaptureConverter::convert(std::span<const std::byte> frames, std::vector<int16_t>& out, QString* error) {
    downmix(frames);
    const size_t inFrames = mono_.size();
    // Must return before soxr_process: an empty vector may have a null data(), which soxr takes as
    // the end of the stream.
    if (inFrames == 0) {
        return true;
    }
    // Room for the converted length plus the resampler's spill, never less than 256 frames.
    size_t capacity =
        static_cast<size_t>(static_cast<double>(inFrames) * outputRate_ / input_.sampleRate) + 64;
    // 480 frames from 48 kHz to 16 kHz give 160 + 64 = 224, raised to 256. A low estimate loses
    // nothing, since the loop below empties a full buffer and asks again.
    capacity = std::max<size_t>(capacity, 256);
    resampled_.resize(capacity);

    const size_t outStart = out.size();
    size_t consumed = 0;
    while (true) {
        size_t inDone = 0;
        size_t outDone = 0;
        const soxr_error_t soxrError = soxr_process(resampler_, mono_.data() + consumed, inFrames - consumed,
                                                    &inDone, resampled_.data(), resampled_.size(), &outDone);
        if (soxrError != nullptr) {
            // Removes what earlier rounds of this loop appended, so a failure leaves the caller's
            // samples as they were.
            out.resize(outStart);
            if (error != nullptr) {
                *error = QString::fromUtf8(soxrError);
            }
            return false;
        }
        for (size_t i = 0; i < outDone; ++i) {
            out.push_back(toInt16(resampled_[i]));
        }
        consumed += inDone;
        // A full output buffer may mean more is waiting; otherwise all input is taken.
        if (consumed >= inFrames && outDone < resampled_.size()) {
            break;
        }
        // Neither side moved, so another round could spin without end.
        if (inDone == 0 && outDone == 0) {
            break;
        }
    }
    return true;
}

} // namespace corvel
