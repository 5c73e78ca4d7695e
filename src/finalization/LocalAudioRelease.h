#pragma once

#include "finalization/RecordingFilePresence.h"

#include <QString>

#include <optional>

namespace corvel {

// The one rule by which a finished recording's WAV file leaves this computer: only once the
// service vouches for at least as many PCM bytes as the file holds. Synchronous and stateless: the
// file is measured again on every call, reading only its header and at most one chunk header past
// its data, so it runs on the main thread. Lines go to the Lifecycle log.
namespace LocalAudioRelease {

// The recording's PCM payload in bytes (frames times 2), in the unit the service reports; nothing
// unless the file is a readable mono 16-bit integer PCM WAV with at least one frame.
//
// The data is counted to the end of the file in whole frames, unless a well-formed chunk follows
// the declared data size: a writer killed mid-recording leaves the declared size behind the bytes
// it wrote, and counting that size alone would let a shorter copy at the service pass for the
// whole recording.
std::optional<qint64> comparablePCMByteCount(const QString& path);

// Deletes the file when `storedPCMBytes` covers its PCM bytes; true when it was deleted. `source`
// names why the release was tried ("note", "status") in the log line.
bool discardStoredRecording(const QString& path, qint64 storedPCMBytes, const QString& source);

// The release of a recording whose server note exists: true when the recording counts as released
// (deleted now, or provably gone already), and then its "16k" copy is removed as well. A file
// whose presence cannot be told (its folder absent or unreadable) counts as kept.
bool discardLocalRecording(const QString& path, const std::optional<QString>& serverNoteID,
                           std::optional<qint64> storedPCMBytes);

// A.wav -> A.16k.wav, in the same folder.
QString sixteenKCopyPath(const QString& path);

} // namespace LocalAudioRelease
} // namespace corvel
