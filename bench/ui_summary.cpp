// The note summary as one document, about 200 KB of Markdown (headings, paragraphs with evidence and
// web links, lists, checklists, code, quotes), on the offscreen platform:
// - building the document from parsed blocks: target under 60 ms;
// - laying it out in the 720 reading column, and the first paint after a new summary: reported;
// - painting the 900 x 700 viewport of the laid-out document: target under 16 ms;
// - a pointer move from one evidence link to another (hit test, underline, repaint): under 16 ms.
#include "BenchApplication.h"
#include "assistant/SummaryMarkdownFormatter.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/design/SelectableSummaryTextView.h"
#include "ui/design/SummaryAttributedDocumentBuilder.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using corvel::SelectableSummaryTextView;
using corvel::SummaryAttributedDocumentBuilder;
using corvel::SummaryContentBlock;

// Generated on the first call and kept in a function static, so every benchmark here works on the
// same text and callers may hold the reference until the program ends.
const QString& summaryMarkdown() {
    static const QString text = [] {
        QString out;
        int section = 0;
        // The size is tested only between sections, so the last section stays whole and the text
        // ends slightly past 204,800 characters.
        while (out.size() < 200 * 1024) {
            ++section;
            out += QStringLiteral("## Section %1: decisions and follow-ups\n\n").arg(section);
            // The first `arg` fills both `%1` markers and the second fills `%2`: section 3 gives
            // quarter 3, a link ending in `plan/3` and `t=111`.
            out +=
                QStringLiteral("The team reviewed the **budget** for quarter %1 and agreed to move the "
                               "launch by two weeks, as [Ann explained](corvel://transcript?t=%2). Details "
                               "are in the [planning notes](https://corvel.example/plan/%1) and in *the "
                               "appendix*, with `config.yaml` updated.\n\n")
                    .arg(section)
                    .arg(section * 37);
            // The label wraps at 60 and is padded to two digits, while the target keeps growing:
            // section 65 reads `at 12:05` and points to `t=2665`.
            out +=
                QStringLiteral("- Ship the beta to the first customers [at 12:%1](corvel://transcript?t=%2)\n"
                               "- Book the review room for the design crit\n"
                               "- Send the deck to **finance** before Friday\n\n")
                    .arg(section % 60, 2, 10, QLatin1Char('0'))
                    .arg(section * 41);
            out += QStringLiteral("1. Collect the numbers\n2. Draft the memo\n3. Circulate it\n\n");
            out += QStringLiteral("- [x] Agenda shared\n- [ ] Minutes approved\n\n");
            // Code and quote recur at different intervals, so the mix varies: section 3 has only
            // the code block, section 4 only the quote, section 12 both.
            if (section % 3 == 0) {
                out += QStringLiteral("```yaml\nlaunch:\n  week: %1\n  owner: ann\n```\n\n").arg(section);
            }
            if (section % 4 == 0) {
                out += QStringLiteral("> We should not ship before the review is done.\n\n");
            }
        }
        return out;
    }();
    return text;
}

const QList<SummaryContentBlock>& summaryBlocks() {
    static const QList<SummaryContentBlock> blocks =
        corvel::SummaryMarkdownFormatter::parseBlocks(summaryMarkdown());
    return blocks;
}

void BM_SummaryBuild200KB(benchmark::State& state) {
    corvel::bench::application();
    // Fetched before the loop, so generating and parsing the Markdown stays out of the build time.
    const auto& blocks = summaryBlocks();
    QTextDocument document;
    for (auto _ : state) {
        SummaryAttributedDocumentBuilder::build(document, blocks, false);
        benchmark::DoNotOptimize(document.characterCount());
    }
    state.counters["blocks"] = static_cast<double>(blocks.size());
    state.counters["markdown_kb"] = static_cast<double>(summaryMarkdown().size()) / 1024.0;
}

void BM_SummaryLayout200KB(benchmark::State& state) {
    corvel::bench::application();
    const auto& blocks = summaryBlocks();
    QTextDocument document;
    for (auto _ : state) {
        // The rebuild is untimed; it gives each pass a newly built document to lay out.
        state.PauseTiming();
        SummaryAttributedDocumentBuilder::build(document, blocks, false);
        // A width of -1 means no fixed width, so setting 720 below is a real change in every pass,
        // not a repeat of the previous one.
        document.setTextWidth(-1);
        state.ResumeTiming();
        document.setTextWidth(720);
        // Qt's standard layout can work in steps; asking for the size of the whole document makes
        // it run to the end inside the timed part.
        benchmark::DoNotOptimize(document.documentLayout()->documentSize());
    }
}

// A window with the summary view filling it, plus an image of the same size to paint into. The
// application must exist before one is constructed, so the benchmarks call `application()` first.
// `window` owns `view` as its parent, which is why the raw pointer is never deleted here.
struct ShownSummary {
    ShownSummary() {
        window.setPalette(palettes.palette(false));
        view = new SelectableSummaryTextView(nullptr, &window);
        view->setGeometry(0, 0, 900, 700);
        window.resize(900, 700);
        window.show();
        QApplication::setActiveWindow(&window);
        // Handles the events queued by showing and activating the window, so they don't fall into
        // a measured step.
        QCoreApplication::processEvents();
    }
    void paint() {
        QPainter painter(&canvas);
        // `render` draws at once into the image, without waiting for the event loop to deliver a
        // paint event.
        view->viewport()->render(&painter);
    }

    corvel::CorvelThemePalettes palettes;
    QWidget window;
    SelectableSummaryTextView* view = nullptr;
    QImage canvas{900, 700, QImage::Format_ARGB32_Premultiplied};
};

void BM_SummaryNewSummaryToFirstPaint(benchmark::State& state) {
    corvel::bench::application();
    ShownSummary shown;
    int id = 0;
    for (auto _ : state) {
        // The blocks stay the same but the id changes, "1", "2" and so on, so each pass hands the
        // view a summary it has not been given before.
        shown.view->setSummary(QString::number(++id), summaryBlocks());
        shown.paint();
    }
}

void BM_SummaryPaintWarmViewport(benchmark::State& state) {
    corvel::bench::application();
    ShownSummary shown;
    shown.view->setSummary(QStringLiteral("warm"), summaryBlocks());
    // The first paint after setting the summary happens here, untimed, so the loop measures
    // repaints only.
    shown.paint();
    for (auto _ : state) {
        shown.paint();
    }
}

// The middle of character `index` in viewport coordinates.
QPoint pointOf(const SelectableSummaryTextView& view, int index) {
    // Needs a valid index and a document already laid out, hence the paint before the calls. An
    // index of 130 in a block starting at 100 becomes 30 within it. The point lies 2 pixels right
    // of the character's left edge, halfway down its line. No scroll offset is subtracted, so it
    // matches the viewport only while the view is at the top.
    const QTextBlock block = view.document()->findBlock(index);
    const QTextLayout* layout = block.layout();
    const int inBlock = index - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    return (layout->position() + QPointF(line.cursorToX(inBlock) + 2, line.y() + line.height() / 2))
        .toPoint();
}

void BM_SummaryHoverMoveBetweenLinks(benchmark::State& state) {
    corvel::bench::application();
    ShownSummary shown;
    shown.view->setSummary(QStringLiteral("hover"), summaryBlocks());
    shown.paint();
    // The plain text has one character per document position, with block breaks as newlines, so an
    // offset found in it can be used as a position. Both searches stop at the first match, in
    // section 1 near the top.
    const QString text = shown.view->document()->toPlainText();
    const QPoint first =
        pointOf(*shown.view, static_cast<int>(text.indexOf(QStringLiteral("Ann explained"))));
    const QPoint second = pointOf(*shown.view, static_cast<int>(text.indexOf(QStringLiteral("at 12:"))));
    bool toFirst = true;
    for (auto _ : state) {
        const QPoint at = toFirst ? first : second;
        // Flipping the target makes each move land on the other link, so the hovered link changes
        // in every pass.
        toFirst = !toFirst;
        QMouseEvent move(QEvent::MouseMove, at, shown.view->viewport()->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // `sendEvent` runs the handler before returning, so the paint below already shows the new
        // hover state; it also leaves ownership of the stack event here.
        QApplication::sendEvent(shown.view->viewport(), &move);
        shown.paint();
    }
    // Read after the last move: 1 confirms that the pointer ended on an internal link, 0 that the
    // moves were not hitting one.
    state.counters["underlined"] = shown.view->hoveredInternalLinkRange() ? 1 : 0;
}

} // namespace

BENCHMARK(BM_SummaryBuild200KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryLayout200KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryNewSummaryToFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryPaintWarmViewport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryHoverMoveBetweenLinks)->Unit(benchmark::kMillisecond);
