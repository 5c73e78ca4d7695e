// The home list on the main thread, offscreen, over 5,000 notes spread across 200 days:
//
// - `BM_HomeGrouping`: the notes grouped into day sections (target under 5 ms).
// - `BM_HomeListFirstPaint`: the flat rows built from the sections and the list's first paint
//   (target under 16 ms).
// - `BM_HomeListScroll`: one frame is a scroll of a third of the view and its repaint;
//   `longest_frame_ms` is the slowest (target under 16 ms).
// - `BM_HomeListHover`: one frame is the pointer moving onto the next row and the repaint it causes;
//   `longest_frame_ms` is the slowest (target under 1 ms).
#include "BenchApplication.h"

#include "foundation/ManualClock.h"
#include "foundation/UserDefaults.h"
#include "notes/MeetingNotesStore.h"
#include "notes/NoteCalendar.h"
#include "ui/window/MeetingNotesHomeList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using namespace corvel;

QApplication& application() {
    return bench::application();
}

const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

QList<MeetingNoteItem> notes() {
    QList<MeetingNoteItem> items;
    items.reserve(5000);
    for (int index = 0; index < 5000; ++index) {
        MeetingNoteItem item;
        item.url = QUrl::fromLocalFile(QStringLiteral("/notes/%1.md").arg(index));
        item.title = QStringLiteral("Meeting %1 about the quarterly plan").arg(index);
        item.preview = QStringLiteral("We agreed on the next steps for item %1.").arg(index);
        item.duration = 60.0 * (5 + index % 55);
        item.displayDate = kNow.addSecs(-static_cast<qint64>(index) * 200 * 86400 / 5000);
        item.modifiedDate = item.displayDate;
        items.append(item);
    }
    MeetingNotesStore::sortInListOrder(items);
    return items;
}

struct ListFixture {
    UserDefaults defaults;
    ManualClock clock{kNow};
    QList<MeetingNoteSection> sections;
    std::unique_ptr<MeetingNotesHomeList> list;

    ListFixture() {
        application();
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        sections = MeetingNotesStore::groupedSections(notes(), NoteCalendar::current(), kNow, defaults);
        list = std::make_unique<MeetingNotesHomeList>(defaults, clock);
        list->resize(760, 620);
        list->show();
        MeetingNotesHomeListModel::Content content;
        content.sections = sections;
        list->setContent(content);
        list->grab();
    }
};

void BM_HomeGrouping(benchmark::State& state) {
    application();
    UserDefaults defaults;
    const QList<MeetingNoteItem> items = notes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            MeetingNotesStore::groupedSections(items, NoteCalendar::current(), kNow, defaults));
    }
    state.counters["notes"] = static_cast<double>(items.size());
}

void BM_HomeListFirstPaint(benchmark::State& state) {
    ListFixture fixture;
    for (auto _ : state) {
        MeetingNotesHomeListModel::Content content;
        content.sections = fixture.sections;
        fixture.list->setContent(content);
        fixture.list->doItemsLayout();
        benchmark::DoNotOptimize(fixture.list->grab());
    }
}

void BM_HomeListScroll(benchmark::State& state) {
    ListFixture fixture;
    QScrollBar& bar = *fixture.list->verticalScrollBar();
    double longest = 0;
    QElapsedTimer frame;
    for (auto _ : state) {
        frame.start();
        const int next = bar.value() + fixture.list->viewport()->height() / 3;
        bar.setValue(next > bar.maximum() ? 0 : next);
        fixture.list->viewport()->repaint();
        longest = std::max(longest, static_cast<double>(frame.nsecsElapsed()) / 1e6);
    }
    state.counters["longest_frame_ms"] = longest;
}

void BM_HomeListHover(benchmark::State& state) {
    ListFixture fixture;
    QWidget& viewport = *fixture.list->viewport();
    double longest = 0;
    QElapsedTimer frame;
    int y = 0;
    for (auto _ : state) {
        y = (y + 30) % viewport.height();
        frame.start();
        QMouseEvent move(QEvent::MouseMove, QPointF(200, y), viewport.mapToGlobal(QPointF(200, y)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&viewport, &move);
        viewport.repaint();
        longest = std::max(longest, static_cast<double>(frame.nsecsElapsed()) / 1e6);
    }
    state.counters["longest_frame_ms"] = longest;
}

} // namespace

BENCHMARK(BM_HomeGrouping)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeListFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeListScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeListHover)->Unit(benchmark::kMillisecond);
