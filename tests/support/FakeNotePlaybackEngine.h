#pragma once

#include "notes/NotePlaybackEngine.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel::test {

// The playback engine seam's fake: opens what it is told to, moves only when the test says so, and
// reports (ready, failed, finished...) only through the signals a test emits on it.
class FakeNotePlaybackEngine final : public NotePlaybackEngine {
public:
    std::optional<NotePlaybackError> openFile(const QString&) override { return openError; }
    void openStream(const QString& id) override { openedStream = id; }
    bool play() override {
        if (!refusePlay) {
            playing = true;
        }
        return !refusePlay;
    }
    void pause() override { playing = false; }
    void seek(double seconds) override {
        position = seconds;
        seeks.append(seconds);
    }
    bool isPlaying() const override { return playing; }
    double currentTime() const override { return position; }
    double duration() const override { return length; }

    std::optional<NotePlaybackError> openError;
    std::optional<QString> openedStream;
    bool refusePlay = false;
    bool playing = false;
    double position = 0;
    double length = 3;
    QList<double> seeks;
};

} // namespace corvel::test
