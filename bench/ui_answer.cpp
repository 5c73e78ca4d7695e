// An assistant answer streamed into the answer view on the offscreen platform: about 5 KB of
// Markdown arriving in steps (one step every 0.5 s in the app); each tick parses the text so far,
// updates the per-block widgets (only the tail changes) and lays the view out. Target under 5 ms per
// tick; the average over a whole answer and the last tick at 5 KB are reported.
#include "BenchApplication.h"
#include "assistant/SummaryMarkdownFormatter.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/design/RichMarkdownContentView.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using corvel::RichMarkdownContentView;
using corvel::RichMarkdownPresentationStyle;

const QString& answerMarkdown() {
    static const QString text = [] {
        QString out;
        int part = 0;
        while (out.size() < 5 * 1024) {
            ++part;
            out += QStringLiteral("**Point %1.** The customer asked about pricing and the team promised a "
                                  "follow-up [at 3:%2](corvel://transcript?t=%3), see *the notes*.\n\n")
                       .arg(part)
                       .arg(part % 60, 2, 10, QLatin1Char('0'))
                       .arg(part * 29);
            out += QStringLiteral("- Send the quote by `Friday`\n- Loop in finance\n\n");
        }
        return out.left(5 * 1024);
    }();
    return text;
}

constexpr int kTicks = 40;

struct ShownAnswer {
    ShownAnswer() {
        window.setPalette(palettes.palette(false));
        view = new RichMarkdownContentView(RichMarkdownPresentationStyle::assistant, nullptr, &window);
        view->setGeometry(0, 0, 380, 10);
        window.resize(400, 800);
        window.show();
        QCoreApplication::processEvents();
    }
    void tick(qsizetype length) {
        view->setBlocks(corvel::SummaryMarkdownFormatter::parseBlocks(answerMarkdown().left(length)));
        view->layout()->activate();
        view->resize(380,
                     view->heightForWidth(380) > 0 ? view->heightForWidth(380) : view->sizeHint().height());
        QPainter painter(&canvas);
        view->render(&painter);
    }

    corvel::CorvelThemePalettes palettes;
    QWidget window;
    RichMarkdownContentView* view = nullptr;
    QImage canvas{400, 800, QImage::Format_ARGB32_Premultiplied};
};

void BM_AnswerStreamingTickAverage(benchmark::State& state) {
    corvel::bench::application();
    std::unique_ptr<ShownAnswer> shown;
    int tick = kTicks;
    const qsizetype step = answerMarkdown().size() / kTicks;
    for (auto _ : state) {
        if (tick == kTicks) {
            state.PauseTiming();
            shown = std::make_unique<ShownAnswer>();
            tick = 0;
            state.ResumeTiming();
        }
        ++tick;
        shown->tick(tick == kTicks ? answerMarkdown().size() : tick * step);
    }
}

void BM_AnswerStreamingLastTickAt5KB(benchmark::State& state) {
    corvel::bench::application();
    ShownAnswer shown;
    const qsizetype step = answerMarkdown().size() / kTicks;
    for (auto _ : state) {
        state.PauseTiming();
        shown.tick(answerMarkdown().size() - step);
        state.ResumeTiming();
        shown.tick(answerMarkdown().size());
    }
    state.counters["blocks"] = shown.view->blockCount();
}

} // namespace

BENCHMARK(BM_AnswerStreamingTickAverage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerStreamingLastTickAt5KB)->Unit(benchmark::kMillisecond);
