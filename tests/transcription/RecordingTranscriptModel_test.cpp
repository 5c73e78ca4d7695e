/*
 * Checks the state holder behind a live transcript: its state, its text and output, and the time
 * since which it has been reconnecting. The tests drive the setters directly and watch the Qt
 * signals, passing times in as arguments so that no clock is involved. They pin which transitions
 * are ignored, when the reconnecting time is kept or cleared, and the order in which a streaming
 * update is announced.
 */
#include "transcription/RecordingTranscriptModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvel {
namespace {

using State = RecordingTranscriptModel::State;

const QDateTime kT(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

TranscriptionOutput output(const QString& text) {
    return {text, {}, {}};
}

TEST(RecordingTranscriptModel, ResetAssignsOnlyWhenSomethingIsLeft) {
    // Nothing is left over in a new model, so reset must stay silent and not wake its listeners.
    RecordingTranscriptModel fresh;
    QSignalSpy freshState(&fresh, &RecordingTranscriptModel::stateChanged);
    fresh.reset();
    EXPECT_EQ(freshState.count(), 0);

    RecordingTranscriptModel withText(State::idle(), QStringLiteral("left over"));
    QSignalSpy state(&withText, &RecordingTranscriptModel::stateChanged);
    QSignalSpy text(&withText, &RecordingTranscriptModel::textChanged);
    QSignalSpy out(&withText, &RecordingTranscriptModel::outputChanged);
    withText.reset();
    // Leftover text alone makes reset assign everything: three signals in all, although the state
    // was idle already.
    EXPECT_EQ(state.count() + text.count() + out.count(), 3);
    EXPECT_EQ(withText.text(), QString());
}

TEST(RecordingTranscriptModel, Transitions) {
    struct Case {
        const char* name;
        State from;
        std::function<void(RecordingTranscriptModel&)> act;
        State to;
        std::optional<QDateTime> since;
    };
    // Resuming counts only while connecting or reconnecting. In the idle, streaming and failed
    // cases it leaves the state as it was, so a late call cannot revive a failed transcript.
    const auto resumed = [](RecordingTranscriptModel& m) { m.setResumed(); };
    const auto reconnect = [](RecordingTranscriptModel& m) { m.setReconnecting(kT); };
    const Case cases[] = {
        {"resumed from connecting", State::connecting(), resumed, State::streaming(), {}},
        {"resumed from reconnecting", State::reconnecting(), resumed, State::streaming(), {}},
        {"resumed while idle", State::idle(), resumed, State::idle(), {}},
        {"resumed while streaming", State::streaming(), resumed, State::streaming(), {}},
        {"resumed while failed",
         State::failed(QStringLiteral("x")),
         resumed,
         State::failed(QStringLiteral("x")),
         {}},
        {"reconnecting from failed", State::failed(QStringLiteral("x")), reconnect, State::reconnecting(),
         kT},
        {"reconnecting from streaming", State::streaming(), reconnect, State::reconnecting(), kT},
        {"connecting from failed",
         State::failed(QStringLiteral("x")),
         [](RecordingTranscriptModel& m) { m.setConnecting(); },
         State::connecting(),
         {}},
    };
    for (const Case& c : cases) {
        // The state is put in through the constructor, which records no time; a model that begins
        // in reconnecting therefore has no start time of its own.
        RecordingTranscriptModel model(c.from, QStringLiteral("t"));
        c.act(model);
        EXPECT_EQ(model.state(), c.to) << c.name;
        EXPECT_EQ(model.reconnectingSince(), c.since) << c.name;
    }
}

TEST(RecordingTranscriptModel, ReconnectingKeepsItsFirstTimeUntilSomethingElseHappens) {
    RecordingTranscriptModel model;
    model.setStreaming(output(QStringLiteral("hello")));
    model.setReconnecting(kT);
    // A second report ten seconds later does not restart the wait. If it did, the notice would be
    // due at 40 s instead of 30 s after kT.
    model.setReconnecting(kT.addSecs(10));
    EXPECT_EQ(model.reconnectingSince(), kT);
    // The limit is inclusive: 29.9 s is too early, exactly 30 s shows the notice.
    EXPECT_FALSE(model.showsReconnectingNotice(kT.addMSecs(29900)));
    EXPECT_TRUE(model.showsReconnectingNotice(kT.addSecs(30)));

    // Even an empty output proves that the stream is back: it clears the time, replaces "hello"
    // with nothing and sets the state to streaming.
    model.setStreaming(output(QString()));
    EXPECT_EQ(model.reconnectingSince(), std::nullopt);
    EXPECT_FALSE(model.showsReconnectingNotice(kT.addSecs(60)));
    EXPECT_EQ(model.text(), QString());
    EXPECT_EQ(model.state(), State::streaming());

    model.setReconnecting(kT);
    // The time is also cleared when the state is set directly, so a failed transcript does not go
    // on showing the notice.
    model.setState(State::failed(QStringLiteral("gone")));
    EXPECT_EQ(model.reconnectingSince(), std::nullopt);
    EXPECT_FALSE(model.showsReconnectingNotice(kT.addSecs(60)));
}

// The state comes last so that a listener woken by stateChanged already finds the new output and
// text in place.
TEST(RecordingTranscriptModel, StreamingAssignsOutputTextThenState) {
    RecordingTranscriptModel model;
    QStringList order;
    QObject::connect(&model, &RecordingTranscriptModel::outputChanged,
                     [&] { order << QStringLiteral("output"); });
    QObject::connect(&model, &RecordingTranscriptModel::textChanged,
                     [&] { order << QStringLiteral("text"); });
    QObject::connect(&model, &RecordingTranscriptModel::stateChanged,
                     [&] { order << QStringLiteral("state"); });
    model.setStreaming(output(QStringLiteral("hi")));
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("output"), QStringLiteral("text"), QStringLiteral("state")}));
    EXPECT_EQ(model.output(), output(QStringLiteral("hi")));
}

} // namespace
} // namespace corvel
