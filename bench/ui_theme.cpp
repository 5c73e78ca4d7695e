// Cost of resolving a colour role against a palette, which every painted control does several times
// per paint: target under 5 ns, the same for every role and both looks.
#include "ui/design/CorvelTheme.h"

#include <QPalette>

#include <benchmark/benchmark.h>

namespace {

void BM_ThemeColor(benchmark::State& state) {
    const auto role = static_cast<corvel::CorvelTheme::Role>(state.range(0));
    QPalette palette;
    palette.setColor(QPalette::Window,
                     state.range(1) != 0 ? QColor(0x11, 0x12, 0x10) : QColor(0xF6, 0xF5, 0xF0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(palette);
        QColor color = corvel::CorvelTheme::color(role, palette);
        benchmark::DoNotOptimize(color);
    }
    state.SetLabel(corvel::CorvelTheme::name(role).toStdString() +
                   (state.range(1) != 0 ? " dark" : " light"));
}

} // namespace

BENCHMARK(BM_ThemeColor)
    ->ArgsProduct({benchmark::CreateDenseRange(0, corvel::CorvelTheme::kRoleCount - 1, 1), {0, 1}});

namespace {

void BM_ThemeColorByScheme(benchmark::State& state) {
    const auto role = static_cast<corvel::CorvelTheme::Role>(state.range(0));
    bool dark = state.range(1) != 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dark);
        QColor color = corvel::CorvelTheme::color(role, dark);
        benchmark::DoNotOptimize(color);
    }
}

void BM_PaletteIsDark(benchmark::State& state) {
    QPalette palette;
    palette.setColor(QPalette::Window,
                     state.range(0) != 0 ? QColor(0x11, 0x12, 0x10) : QColor(0xF6, 0xF5, 0xF0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(palette);
        bool dark = corvel::CorvelTheme::isDark(palette);
        benchmark::DoNotOptimize(dark);
    }
}

// The worst case for the per-thread answer: every lookup against a different palette than the last.
void BM_ThemeColorAlternatingPalettes(benchmark::State& state) {
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xF6, 0xF5, 0xF0));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x11, 0x12, 0x10));
    bool turn = false;
    for (auto _ : state) {
        turn = !turn;
        const QPalette& palette = turn ? dark : light;
        benchmark::DoNotOptimize(palette);
        QColor color = corvel::CorvelTheme::color(corvel::CorvelTheme::Role::canvas, palette);
        benchmark::DoNotOptimize(color);
    }
}

} // namespace

BENCHMARK(BM_ThemeColorByScheme)->ArgsProduct({{0, 12}, {0, 1}});
BENCHMARK(BM_ThemeColorAlternatingPalettes);
BENCHMARK(BM_PaletteIsDark)->Arg(0)->Arg(1);
