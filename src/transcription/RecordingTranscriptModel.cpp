/*
 * Changes go through small setters that store first and emit afterwards, so a directly connected
 * slot reads the new value. The transitions chain these setters, and their order decides what such
 * a slot sees in between: setStreaming fills output and text before it announces streaming,
 * whereas reset and setConnecting announce the state first and clear the text after.
 */
#include "transcription/RecordingTranscriptModel.h"

#include <utility>

namespace corvel {

namespace {

constexpr qint64 kReconnectingNoticeMs = 30'000;

} // namespace

RecordingTranscriptModel::RecordingTranscriptModel(State state, QString text,
                                                   std::optional<TranscriptionOutput> output, QObject* parent)
    : QObject(parent)
    , state_(std::move(state))
    , text_(std::move(text))
    , output_(std::move(output)) {}

void RecordingTranscriptModel::setState(State state) {
    state_ = std::move(state);
    Q_EMIT stateChanged();
    // Runs after stateChanged, so a slot called directly by that signal can still read the old
    // start time.
    if (state_.kind != State::Kind::reconnecting)
        setReconnectingSince(std::nullopt);
}

void RecordingTranscriptModel::setReconnectingSince(std::optional<QDateTime> since) {
    reconnectingSince_ = std::move(since);
    Q_EMIT reconnectingSinceChanged();
}

void RecordingTranscriptModel::setText(QString text) {
    text_ = std::move(text);
    Q_EMIT textChanged();
}

void RecordingTranscriptModel::setOutput(std::optional<TranscriptionOutput> output) {
    output_ = std::move(output);
    Q_EMIT outputChanged();
}

void RecordingTranscriptModel::reset() {
    if (state_.kind == State::Kind::idle && text_.isEmpty() && !output_)
        return;
    setState(State::idle());
    setText({});
    setOutput(std::nullopt);
}

void RecordingTranscriptModel::setConnecting() {
    setState(State::connecting());
    setText({});
    setOutput(std::nullopt);
}

void RecordingTranscriptModel::setStreaming(const TranscriptionOutput& output) {
    setOutput(output);
    setText(output.transcript);
    setState(State::streaming());
}

void RecordingTranscriptModel::setResumed() {
    if (state_.kind != State::Kind::connecting && state_.kind != State::Kind::reconnecting)
        return;
    setState(State::streaming());
    setReconnectingSince(std::nullopt);
}

void RecordingTranscriptModel::setReconnecting(const QDateTime& at) {
    // Must precede setState, after which the kind would already be reconnecting and no time would
    // be stored. Attempts at 10:00:00 and 10:00:20 keep 10:00:00, so the notice is due from
    // 10:00:30.
    if (state_.kind != State::Kind::reconnecting)
        setReconnectingSince(at);
    setState(State::reconnecting());
}

bool RecordingTranscriptModel::showsReconnectingNotice(const QDateTime& now) const {
    return state_.kind == State::Kind::reconnecting && reconnectingSince_ &&
           reconnectingSince_->msecsTo(now) >= kReconnectingNoticeMs;
}

} // namespace corvel
