#pragma once

#include "notes/AudioContentInformation.h"
#include "notes/NotePlaybackEngine.h"

#include <QByteArray>
#include <QString>

namespace corvel {

// One request of a player for bytes of a streamed note's audio, as the audio loader serves it: a
// byte range (a data request), and possibly the content information. The loader answers in pieces
// with respond(), then finishes, or fails; the player may cancel it through the loader at any time.
// The loader tells requests apart by their identity. Main thread.
class AudioLoadingRequest {
public:
    virtual ~AudioLoadingRequest() = default;

    // The resource, a "corvel-audio://" URL.
    virtual QString url() const = 0;
    virtual bool hasDataRequest() const = 0;
    virtual qint64 requestedOffset() const = 0;
    virtual qint64 requestedLength() const = 0;
    virtual bool requestsAllDataToEndOfResource() const = 0;
    virtual bool hasContentInformationRequest() const = 0;

    virtual void setContentInformation(const AudioContentInformation& information) = 0;
    // The next bytes of the range, in order.
    virtual void respond(const QByteArray& data) = 0;
    virtual void finishLoading() = 0;
    virtual void fail(const NotePlaybackError& error) = 0;
};

} // namespace corvel
