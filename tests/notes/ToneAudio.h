#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace corvel::test {

// Tone recordings made at test time: a 16-bit mono WAV, and the same tone compressed by FFmpeg's
// own encoders, as the service keeps note audio.
namespace ToneAudio {

constexpr int kRate = 24000;
constexpr int kFrequency = 440;

QByteArray wav(double seconds, int rate = kRate, int frequency = kFrequency);
// `container` is a muxer name ("mp4", "ogg"), `codec` an encoder name ("aac", "libvorbis"). Written
// through `scratchFile`, since MP4 places its index by seeking back.
QByteArray compressed(const char* container, const char* codec, double seconds, const QString& scratchFile,
                      int rate = kRate, int frequency = kFrequency);

// The share of `samples` (interleaved, `channels`) that is the tone at `frequency`: near 1 for the
// pure tone, near 0 for silence or other sounds.
double toneShare(std::span<const float> samples, int channels, int rate, int frequency = kFrequency);

// Seconds of `samples` that carry the tone, counted in 100 ms blocks.
double toneSeconds(std::span<const float> samples, int channels, int rate, int frequency = kFrequency);

} // namespace ToneAudio

} // namespace corvel::test
