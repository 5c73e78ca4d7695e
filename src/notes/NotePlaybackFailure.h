#pragma once

#include "notes/NotePlaybackEngine.h"

#include <stdexcept>

namespace corvel {

// Thrown where note audio cannot be read, decoded or played; carries what the player reports.
class NotePlaybackFailure : public std::runtime_error {
public:
    NotePlaybackFailure(QString domain, qint64 code, const QString& detail);

    const NotePlaybackError& error() const { return error_; }
    const QString& detail() const { return detail_; }

private:
    NotePlaybackError error_;
    QString detail_;
};

// A read given up because playback moved elsewhere (seek, teardown); never shown to the user.
class NotePlaybackInterrupted : public std::runtime_error {
public:
    NotePlaybackInterrupted();
};

} // namespace corvel
