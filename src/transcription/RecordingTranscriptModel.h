#pragma once

#include "transcription/TranscriptionOutput.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace corvel {

// The live transcript of the recording in progress as the views see it: connection state, when the
// current reconnection began, the text and the latest result. The live-transcription controller drives
// every transition; every assignment notifies, also of an equal value. Main thread only.
class RecordingTranscriptModel : public QObject {
    Q_OBJECT

public:
    struct State {
        enum class Kind { failed, idle, connecting, reconnecting, streaming };
        Kind kind = Kind::idle;
        QString message; // failed only

        static State failed(QString message) { return {Kind::failed, std::move(message)}; }
        static State idle() { return {Kind::idle, {}}; }
        static State connecting() { return {Kind::connecting, {}}; }
        static State reconnecting() { return {Kind::reconnecting, {}}; }
        static State streaming() { return {Kind::streaming, {}}; }

        friend bool operator==(const State&, const State&) = default;
    };

    explicit RecordingTranscriptModel(State state = State::idle(), QString text = {},
                                      std::optional<TranscriptionOutput> output = {},
                                      QObject* parent = nullptr);

    const State& state() const { return state_; }
    // Clears `reconnectingSince` unless the new state is reconnecting.
    void setState(State state);
    std::optional<QDateTime> reconnectingSince() const { return reconnectingSince_; }
    const QString& text() const { return text_; }
    void setText(QString text);
    const std::optional<TranscriptionOutput>& output() const { return output_; }
    void setOutput(std::optional<TranscriptionOutput> output);

    // Back to idle without text or output; assigns nothing when already there.
    void reset();
    void setConnecting();
    void setStreaming(const TranscriptionOutput& output);
    // Only from connecting or reconnecting.
    void setResumed();
    // The first call of one reconnection keeps its time.
    void setReconnecting(const QDateTime& at);
    // After 30 s of one reconnection.
    bool showsReconnectingNotice(const QDateTime& now) const;

Q_SIGNALS:
    void stateChanged();
    void reconnectingSinceChanged();
    void textChanged();
    void outputChanged();

private:
    void setReconnectingSince(std::optional<QDateTime> since);

    State state_;
    std::optional<QDateTime> reconnectingSince_;
    QString text_;
    std::optional<TranscriptionOutput> output_;
};

} // namespace corvel
