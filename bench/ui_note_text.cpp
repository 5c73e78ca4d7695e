// The note text view under a live transcript, on the offscreen platform:
// - a 1 MB text growing by one line per update (2 updates a second while someone speaks): the update,
//   the follow scroll and the repaint of the viewport, target under 20 ms each;
// - moving the selected search match among 5,000 in that text: new highlights, the scroll to the
//   match and the repaint, target under 16 ms (one frame).
#include "BenchApplication.h"
#include "ui/shared/MeetingNoteTextView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QString sentence(int index) {
    return QStringLiteral("Speaker said something about the roadmap and the budget, item ") +
           QString::number(index) + QStringLiteral(", before moving on to the next topic of the meeting.\n");
}

QString megabyteTranscript() {
    QString text;
    int index = 0;
    while (text.size() < 1024 * 1024 / 2) { // UTF-16: half a million units is 1 MB
        text += sentence(index++);
    }
    return text;
}

void BM_NoteTextLiveGrowth(benchmark::State& state) {
    corvel::bench::application();
    corvel::MeetingNoteTextView::Inputs inputs{megabyteTranscript(), {}, std::nullopt, true, true};
    corvel::MeetingNoteTextView view(inputs);
    view.resize(900, 700);
    view.show();
    QCoreApplication::processEvents();
    int index = 0;
    for (auto _ : state) {
        inputs.markdown += sentence(index++);
        view.setInputs(inputs);
        QCoreApplication::processEvents(); // the follow scroll
        view.viewport()->repaint();
    }
    state.counters["chars"] = static_cast<double>(inputs.markdown.size());
    state.counters["at_end"] =
        view.verticalScrollBar()->value() == view.verticalScrollBar()->maximum() ? 1 : 0;
}

void BM_NoteTextMoveSelectedMatch(benchmark::State& state) {
    corvel::bench::application();
    corvel::MeetingNoteTextView::Inputs inputs{megabyteTranscript(), {}, std::nullopt, false, false};
    const QString needle = QStringLiteral("the");
    for (qsizetype at = inputs.markdown.indexOf(needle); at >= 0 && inputs.searchMatches.size() < 5000;
         at = inputs.markdown.indexOf(needle, at + 1)) {
        corvel::TranscriptSearchMatch match;
        match.segmentID = QStringLiteral("plain");
        match.matchIndex = inputs.searchMatches.size();
        match.location = at;
        match.length = needle.size();
        inputs.searchMatches.append(match);
    }
    corvel::MeetingNoteTextView view(inputs);
    view.resize(900, 700);
    view.show();
    QCoreApplication::processEvents();
    // The first far move lays the whole text out once; that is timed on its own.
    qsizetype selected = inputs.searchMatches.size() - 1;
    {
        QElapsedTimer first;
        first.start();
        inputs.selectedSearchMatchID = inputs.searchMatches[selected].id();
        view.setInputs(inputs);
        view.viewport()->repaint();
        state.counters["first_move_ms"] = static_cast<double>(first.nsecsElapsed()) / 1e6;
    }
    for (auto _ : state) {
        // Jumps far each time, so every move scrolls.
        selected = (selected + 997) % inputs.searchMatches.size();
        inputs.selectedSearchMatchID = inputs.searchMatches[selected].id();
        view.setInputs(inputs);
        view.viewport()->repaint();
    }
    state.counters["matches"] = static_cast<double>(inputs.searchMatches.size());
    state.counters["highlights"] = static_cast<double>(view.highlightCount());
}

} // namespace

BENCHMARK(BM_NoteTextLiveGrowth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoteTextMoveSelectedMatch)->Unit(benchmark::kMillisecond);
