// Listing local notes (head of each file) warm: 1,000 files under 300 ms (5,000 reported);
// opening a 1 MB note under 20 ms.
#include "foundation/UserDefaults.h"
#include "notes/MarkdownSink.h"
#include "notes/MeetingNotesStore.h"
#include "notes/NoteFiles.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace corvel;

// Note n starts n hours after 09:00 UTC on 1 January 2026, so n = 25 gives 10:00 the next day.
// Each turn's text goes into both speakerTurns and, as one line, transcript.
TranscriptPayload samplePayload(int n, int transcriptTurns) {
    TranscriptPayload payload;
    payload.title = QStringLiteral("Weekly planning %1").arg(n);
    payload.startedAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC).addSecs(n * 3600);
    payload.duration = 1800;
    payload.outputDeviceName = QStringLiteral("System Audio");
    payload.micDeviceName = QStringLiteral("System Audio");
    payload.sourceAudioURL = QUrl::fromLocalFile(QStringLiteral("/rec/%1.wav").arg(n));
    payload.summary =
        QStringLiteral("## Summary\nThe team agreed on the launch plan.\n- ship it\n- measure it");
    QString transcript;
    for (int i = 0; i < transcriptTurns; ++i) {
        const QString text =
            QStringLiteral("We should review the roadmap and the budget before the launch %1.").arg(i);
        payload.speakerTurns.append({QStringLiteral("Speaker %1").arg(i % 3), text, i * 4.0, i * 4.0 + 3.0});
        transcript += text + QLatin1Char('\n');
    }
    payload.transcript = transcript;
    return payload;
}

void BM_ListNotes(benchmark::State& state) {
    QTemporaryDir folder;
    UserDefaults defaults;
    const QString root = folder.path();
    const MeetingNotesStore store(defaults, [root] { return root; });
    // Notes differ in title, start time and audio path, while their 300 turns are the same, so the
    // files are close in size.
    for (int n = 0; n < state.range(0); ++n)
        NoteFiles::writeText(root + QStringLiteral("/note-%1.md").arg(n),
                             MarkdownSink::renderMarkdown(samplePayload(n, 300)));
    store.loadNotes(MeetingNotesScope::Active); // warm
    for (auto _ : state) {
        const MeetingNotesLoadResult result = store.loadNotes(MeetingNotesScope::Active);
        // A listing that dropped notes would finish sooner and pass for a good time, so a wrong
        // count marks the run as failed.
        if (result.notes.size() != state.range(0))
            state.SkipWithError("not every note was listed");
        benchmark::DoNotOptimize(result);
    }
}
// With a fixed iteration count the library need not call the function again to settle on one,
// which would write up to 5,000 files each time.
BENCHMARK(BM_ListNotes)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenOneMegabyteNote(benchmark::State& state) {
    QTemporaryDir folder;
    UserDefaults defaults;
    const QString root = folder.path();
    const MeetingNotesStore store(defaults, [root] { return root; });
    const QString path = root + QStringLiteral("/big.md");
    // 7,600 lines of at most 68 characters make the plain transcript about 516,000 characters, and
    // the speaker turns carry the same text again.
    const QString text = MarkdownSink::renderMarkdown(samplePayload(1, 7600));
    NoteFiles::writeText(path, text);
    // Reports the real size of the rendered note, in UTF-8 bytes because QString::size() counts
    // UTF-16 units.
    state.counters["bytes"] = double(text.toUtf8().size());
    for (auto _ : state) {
        const MeetingNoteDetail detail = store.loadDetail(path);
        benchmark::DoNotOptimize(detail);
    }
}
BENCHMARK(BM_OpenOneMegabyteNote)->Unit(benchmark::kMillisecond);

} // namespace
