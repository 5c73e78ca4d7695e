#pragma once

#include <QString>

namespace corvel {

// The duration of a WAV file from its header alone: the "data" chunk's length (at most what the file
// holds) over the "fmt " chunk's byte rate. Blocking file I/O: call it on a worker.
namespace WavAudioDuration {

// Seconds; 0 when the file cannot be read or is not a PCM WAV with a byte rate.
double seconds(const QString& path);

} // namespace WavAudioDuration

} // namespace corvel
