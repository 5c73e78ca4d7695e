// The live transcript of a 3-hour meeting stored into its pending meeting on every update (every
// 500 ms while recording): about 300 KB of text in 10,000 speaker turns, rebuilt by the live
// transcription each time (new strings, equal content but the last turn), while four other pending
// meetings hold transcripts of the same size. The update runs on the main thread; target under 2 ms.
//
// `others_shared` is 1 when, after the updates, the other meetings' transcripts are still the very
// buffers an observer's earlier copy of the list holds: the update copied none of them.
#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/UserDefaults.h"
#include "support/ManualClock.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kTurns = 10000;

// The text and turns the live transcription hands over after `words` more words of the last turn.
struct LiveTranscript {
    QString text;
    QList<corvel::SpeakerTurn> turns;
};

LiveTranscript liveTranscript(int extraWords) {
    LiveTranscript live;
    live.turns.reserve(kTurns);
    for (int i = 0; i < kTurns; ++i) {
        // Fresh strings on every call, as the assembly builds them.
        QString text = QStringLiteral("We covered item ") + QString::number(i) + QLatin1Char('.');
        if (i == kTurns - 1) {
            for (int w = 0; w < extraWords; ++w) {
                text += QStringLiteral(" word");
            }
        }
        live.turns.append(corvel::SpeakerTurn{QStringLiteral("Speaker ") + QString::number(i % 6), text,
                                              i * 1.08, i * 1.08 + 1.0});
        live.text += live.turns.last().speaker + QStringLiteral(": ") + text + QLatin1Char('\n');
    }
    return live;
}

corvel::PendingMeeting meeting(const QString& title, int minutesAgo) {
    corvel::PendingMeeting result;
    result.id = QUuid::createUuid();
    result.title = title;
    result.startedAt = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC).addSecs(-60 * minutesAgo);
    result.sessionAudioURL = QUrl::fromLocalFile(QStringLiteral("/rec/") + title + QStringLiteral(".wav"));
    return result;
}

void storeLiveTranscript(benchmark::State& state) {
    corvel::ManualClock clock;
    corvel::UserDefaults defaults;
    QList<corvel::PendingMeeting> meetings;
    const LiveTranscript other = liveTranscript(0);
    for (int i = 0; i < 4; ++i) {
        corvel::PendingMeeting waiting = meeting(QStringLiteral("Earlier %1").arg(i), 240 + i);
        waiting.transcriptContent = corvel::PendingMeetingTranscript{other.text, other.turns, std::nullopt};
        meetings.append(waiting);
    }
    const corvel::PendingMeeting live = meeting(QStringLiteral("Live"), 0);
    meetings.append(live);
    corvel::PendingMeetingsModel model(clock, defaults, meetings);

    // The updates are built ahead: building them is the live transcription's work, not the store's.
    constexpr int kPrepared = 16;
    QList<LiveTranscript> updates;
    for (int i = 0; i < kPrepared; ++i) {
        updates.append(liveTranscript(i + 1));
    }
    model.storeLiveTranscript(updates.first().text, updates.first().turns, live.id);
    const QList<corvel::PendingMeeting> observerCopy = model.meetings();

    int next = 1;
    for (auto _ : state) {
        const LiveTranscript& update = updates.at(next);
        model.storeLiveTranscript(update.text, update.turns, live.id);
        next = next + 1 < kPrepared ? next + 1 : 0;
    }
    bool othersShared = true;
    for (qsizetype i = 0; i < model.meetings().size(); ++i) {
        const corvel::PendingMeeting& now = model.meetings().at(i);
        if (now.id == live.id) {
            continue;
        }
        const corvel::PendingMeeting& before = observerCopy.at(i);
        othersShared = othersShared &&
                       now.transcriptContent->transcript.constData() ==
                           before.transcriptContent->transcript.constData() &&
                       now.transcriptContent->speakerTurns.constData() ==
                           before.transcriptContent->speakerTurns.constData();
    }
    state.counters["transcript_KB"] = static_cast<double>(updates.first().text.toUtf8().size()) / 1024.0;
    state.counters["turns"] = kTurns;
    state.counters["others_shared"] = othersShared ? 1 : 0;
    state.counters["version"] = static_cast<double>(model.meeting(live.id)->transcriptVersion);
}

} // namespace

BENCHMARK(storeLiveTranscript)->Unit(benchmark::kMillisecond);
