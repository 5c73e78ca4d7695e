// Inline Markdown of one long paragraph, as a streamed answer re-reads its growing last block: an
// ordinary text beside texts built to make a reader rescan to the end (unclosed link destinations,
// "<" without ">", "&" without ";", backtick runs of many lengths, brackets). Each input is measured at
// 50 KB and 200 KB: the cost per byte (bytes_per_second) must stay the same at both sizes and be of
// the order of the ordinary text's.
#include "assistant/InlineMarkdown.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

QString repeatedTo(const QString& piece, qsizetype size) {
    return piece.repeated(size / piece.size() + 1).left(size);
}

QString backtickRuns(qsizetype size) {
    QString out;
    for (int length = 1; out.size() < size; ++length) {
        out += QString(length, QLatin1Char('`')) + QStringLiteral("a");
    }
    return out.left(size);
}

QString input(int kind, qsizetype size) {
    switch (kind) {
    case 0:
        return repeatedTo(
            QStringLiteral("The team **agreed** on the _budget_ and [the plan](https://corvel.example/p) "
                           "with `code`, a &amp; b, <https://corvel.example> and ~~old~~ notes. "),
            size);
    case 1:
        return repeatedTo(QStringLiteral("[a]("), size);
    case 2:
        return repeatedTo(QStringLiteral("a<"), size);
    case 3:
        return repeatedTo(QStringLiteral("&a"), size);
    case 4:
        return backtickRuns(size);
    case 5:
        return repeatedTo(QStringLiteral("[a](<b"), size);
    case 6:
        return repeatedTo(QStringLiteral("["), size / 2) + repeatedTo(QStringLiteral("[a](b)"), size / 2);
    default:
        return repeatedTo(QStringLiteral("*a_"), size);
    }
}

const char* const kNames[] = {
    "ordinary",      "open_destinations",       "lt_without_gt",       "amp_without_semicolon",
    "backtick_runs", "open_angle_destinations", "brackets_then_links", "delimiters"};

void BM_InlineMarkdownParse(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const QString text = input(kind, state.range(1) * 1024);
    state.SetLabel(kNames[kind]);
    for (auto _ : state) {
        benchmark::DoNotOptimize(corvel::InlineMarkdown::parse(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

BENCHMARK(BM_InlineMarkdownParse)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {50, 200}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);

} // namespace
