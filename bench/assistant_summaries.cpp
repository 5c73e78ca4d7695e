// Summary Markdown on the main thread: parsing a 200 KB summary into blocks under 5 ms; its HTML and
// plain text together under 15 ms; the inline HTML of 100 KB of unclosed "[", "*" and "`" under
// 5 ms; sanitising a 200 KB answer with 2,000 markers and links against 2,500 turns under 20 ms.
#include "assistant/SummaryEvidenceLink.h"
#include "assistant/SummaryInlineHTML.h"
#include "assistant/SummaryMarkdownFormatter.h"

#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

using namespace corvel;

// About 200 KB of every block kind, with inline marks.
QString summary() {
    QString text;
    for (int i = 0; text.size() < 200'000; ++i) {
        text += QStringLiteral("## Topic %1\n\n").arg(i);
        text += QStringLiteral("The team reviewed **the budget** for *quarter %1* and agreed on `plan-%1`; "
                               "see [the doc](https://example.com/%1) for details.\n\n")
                    .arg(i);
        text += QStringLiteral("- First point about item %1\n- Second point with a [link](notes/%1)\n"
                               "* Third point\n\n1. Step one\n2. Step two\n\n")
                    .arg(i);
        text += QStringLiteral("- [x] Done task %1\n- [ ] Open task\n\n> A quote from %1\n> continues\n\n")
                    .arg(i);
        if (i % 10 == 0) {
            text += QStringLiteral("```json\n{\"a\": %1}\n```\n\n").arg(i);
        }
    }
    return text;
}

void BM_ParseBlocks(benchmark::State& state) {
    const QString text = summary();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SummaryMarkdownFormatter::parseBlocks(text));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_ParseBlocks)->Unit(benchmark::kMillisecond);

void BM_HtmlAndPlainText(benchmark::State& state) {
    const QString text = summary();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SummaryMarkdownFormatter::htmlText(text));
        benchmark::DoNotOptimize(SummaryMarkdownFormatter::plainText(text));
    }
}
BENCHMARK(BM_HtmlAndPlainText)->Unit(benchmark::kMillisecond);

void BM_InlineHtmlOfUnclosedMarks(benchmark::State& state) {
    // No mark here closes: no "]" follows any "[", and each strong span holds one "*" and one "`"
    // whose next partners lie beyond the span's end, so every search for them fails. The text ends
    // in a last unclosed "`" and "*".
    QString text;
    while (text.size() < 100'000) {
        text += QStringLiteral("[ab **[cd *ef `gh** ");
    }
    text += QStringLiteral("`ij *kl");
    for (auto _ : state) {
        benchmark::DoNotOptimize(SummaryInlineHTML::render(text));
    }
}
BENCHMARK(BM_InlineHtmlOfUnclosedMarks)->Unit(benchmark::kMillisecond);

void BM_SanitizeAnswer(benchmark::State& state) {
    QList<SpeakerTurn> turns;
    for (int i = 0; i < 2500; ++i) {
        turns.append({QStringLiteral("Speaker"), QStringLiteral("text"), i * 4.0, i * 4.0 + 3.5});
    }
    QString text;
    for (int i = 0; i < 1000; ++i) {
        const int second = (i * 37) % 10'000;
        text += QStringLiteral(
                    "- A supported sentence about point %1 of the meeting, with some words [corvel-target "
                    "t=%2]\n")
                    .arg(i)
                    .arg(second);
        text += QStringLiteral(
                    "[Another sentence %1 linked to the transcript](corvel://transcript?t=%2) and more "
                    "plain text that follows it on the same line.\n")
                    .arg(i)
                    .arg(second + 0.5);
    }
    while (text.size() < 200'000) {
        text += QStringLiteral("Plain filler text without any marks at all, just words.\n");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(SummaryEvidenceLink::sanitizeMarkdown(text, turns, 10'000.0));
    }
}
BENCHMARK(BM_SanitizeAnswer)->Unit(benchmark::kMillisecond);

} // namespace
