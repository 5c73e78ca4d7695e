#pragma once

#include <QString>

namespace corvel {

// The length of an audio file in seconds: a 16-bit PCM WAV from its header, anything else through
// FFmpeg's demuxers; 0 when it cannot be read. Blocks on the disk: call it off the main thread.
namespace AudioFileDuration {

double seconds(const QString& path);

} // namespace AudioFileDuration

} // namespace corvel
