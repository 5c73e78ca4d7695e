/*
 * Helpers for tests that judge audio by its content: one generates a sine as interleaved floats,
 * the others measure 16-bit samples for the share of one frequency and for loudness. The measuring
 * functions return 0 for empty input instead of dividing by zero.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace corvel::test {

// Power of one frequency in a block of samples, normalised by the block's total energy, so a
// pure tone at `frequency` gives about 1 and a block without it about 0.
inline double goertzelShare(std::span<const int16_t> samples, double frequency, double sampleRate) {
    if (samples.empty()) {
        return 0.0;
    }
    const double omega = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double coefficient = 2.0 * std::cos(omega);
    double s1 = 0.0;
    double s2 = 0.0;
    double energy = 0.0;
    for (const int16_t sample : samples) {
        const double x = sample;
        // Goertzel recurrence: the two previous values are the whole state, so no table or copy of
        // the block is needed.
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy += x * x;
    }
    // Pure silence has no energy to divide by.
    if (energy == 0.0) {
        return 0.0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // For N samples of amplitude A over whole cycles, power is (A * N / 2)^2 and energy is N * A^2
    // / 2, so the result is exactly 1.
    return 2.0 * power / (static_cast<double>(samples.size()) * energy);
}

inline double rms(std::span<const int16_t> samples) {
    if (samples.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (const int16_t sample : samples) {
        sum += static_cast<double>(sample) * sample;
    }
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

inline std::vector<float> sineInterleaved(double frequency, double sampleRate, int channels, int frames,
                                          double amplitude, int64_t startFrame = 0) {
    std::vector<float> out(static_cast<size_t>(frames * channels));
    for (int f = 0; f < frames; ++f) {
        // Time counts from startFrame, so a block starting where the last one ended continues its
        // phase without a jump.
        const double t = static_cast<double>(startFrame + f) / sampleRate;
        const auto value = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * t));
        for (int c = 0; c < channels; ++c) {
            out[static_cast<size_t>(f * channels + c)] = value;
        }
    }
    return out;
}

} // namespace corvel::test
