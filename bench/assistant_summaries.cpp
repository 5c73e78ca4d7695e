// Summary Markdown on the main thread: parsing a 200 KB summary into blocks under 5 ms; its HTML and
// plain text together under 15 ms; the inline HTML of 100 KB of unclosed "[", "*" and "`" under
// 5 ms; sanitising a 200 KB answer with 2,000 markers and links against 2,500 turns under 20 ms.
//
// Every benchmark here first fixes glibc's trim and mmap thresholds (AllocatorSteadyState): freed
// memory stays with the process, as in an app that has been running a while. Left adaptive, glibc
// raises both thresholds to the largest block freed so far, so whether an iteration hands its 2 MB of
// scratch memory back to the kernel (and faults it in again on the next one) depended on what ran
// before it: htmlText plus plainText took 5 ms alone and 13-18 ms after the parse benchmark, every
// extra millisecond spent in about 240 page faults per iteration, at 50 us each on the loaded build
// machine. The computation measured is the same either way; the "page_faults" counter shows each
// benchmark's faults per iteration, so a figure that still holds some says so.
#include "assistant/SummaryEvidenceLink.h"
#include "assistant/SummaryInlineHTML.h"
#include "assistant/SummaryMarkdownFormatter.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

namespace {

using namespace corvel;

// Fixes the allocator's thresholds for the whole program (idempotent) and counts the minor page
// faults of the timed loop that follows, per iteration.
class AllocatorSteadyState {
public:
    explicit AllocatorSteadyState(benchmark::State& state)
        : state_(state) {
        static const bool fixed = [] {
            // 32 MiB is glibc's largest mmap threshold on 64-bit systems.
            return mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 256 << 20) == 1;
        }();
        if (!fixed) {
            state.SkipWithError("mallopt refused the thresholds");
        }
        faultsAtStart_ = minorFaults();
    }
    ~AllocatorSteadyState() {
        state_.counters["page_faults"] =
            benchmark::Counter(double(minorFaults() - faultsAtStart_), benchmark::Counter::kAvgIterations);
    }
    AllocatorSteadyState(const AllocatorSteadyState&) = delete;
    AllocatorSteadyState& operator=(const AllocatorSteadyState&) = delete;

private:
    static long minorFaults() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    }

    benchmark::State& state_;
    long faultsAtStart_ = 0;
};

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
    const AllocatorSteadyState allocator(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SummaryMarkdownFormatter::parseBlocks(text));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_ParseBlocks)->Unit(benchmark::kMillisecond);

void BM_HtmlAndPlainText(benchmark::State& state) {
    const QString text = summary();
    const AllocatorSteadyState allocator(state);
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
    const AllocatorSteadyState allocator(state);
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
    const AllocatorSteadyState allocator(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SummaryEvidenceLink::sanitizeMarkdown(text, turns, 10'000.0));
    }
}
BENCHMARK(BM_SanitizeAnswer)->Unit(benchmark::kMillisecond);

} // namespace
