// The welcome flow on the main thread, offscreen, over the app's own models as it starts them (its
// window environment) against the stand-in program:
//
// - `BM_WelcomeWallFirstPaint`: a signed-out user's flow (the sign-in wall) built, shown and painted
//   once; iteration time. Target: under 50 ms of main-thread work.
// - `BM_WelcomeStepChange`: a signed-in user's flow at the appearance step; its continue button
//   pressed and the window painted again (iteration time, `slowest_step_ms`), then the longest stall
//   of the event loop while the new step fades in (`fade_longest_stall_ms`, the largest gap between two
//   turns of a 1 ms timer). Target: every frame under 16 ms. `idle_longest_stall_ms` is the same probe
//   over the idle loop: the machine's own share.
// - `BM_WelcomeCardShadowImage`: the card's shadow image made again, as at a change of the card's
//   size (a new step), at pixel ratio 1 and 2; `tile_ms` the blurred tile it is made from, once per
//   flow.
//
// Needs the test services' session bus and keyring: run it under scripts/services.sh, e.g.
//   source scripts/services.sh && corvel_services_start &&
//   QT_QPA_PLATFORM=offscreen build/bench/bench/bench_ui_onboarding 2>/dev/null
#include "BenchApplication.h"
#include "StallProbe.h"
#include "StandInProcess.h"
#include "notices/WelcomeStep.h"
#include "support/Coro.h"
#include "support/ManualClock.h"
#include "support/RoadApp.h"
#include "ui/onboarding/WelcomeCardShadow.h"
#include "ui/onboarding/WelcomeFlowView.h"
#include "ui/window/MeetingNotesPageEnvironments.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using namespace corvel;
using corvel::test::RoadApp;
using corvel::test::RoadPlaces;

constexpr QSize kWindow(994, 720);
constexpr int kFadeWatchMs = 300;

void settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The app started over a temporary tree against the stand-in; signed in when asked.
struct OnboardingBench {
    QString skip;
    std::unique_ptr<bench::StandInProcess> standIn;
    QTemporaryDir root;
    std::unique_ptr<RoadApp> app;

    explicit OnboardingBench(bool signedIn) {
        corvel::bench::application();
        if (!QDBusConnection::sessionBus().isConnected()) {
            skip = QStringLiteral(
                "needs the test services' session bus and keyring: run under scripts/services.sh");
            return;
        }
        standIn =
            std::make_unique<bench::StandInProcess>(QStringLiteral(CORVEL_STANDIN_PROGRAM), QStringList());
        if (!standIn->baseURL()) {
            skip = QStringLiteral("the stand-in program did not start");
            return;
        }
        RoadPlaces places;
        places.root = root.path();
        places.serviceBaseURL = *standIn->baseURL();
        places.serviceOrigin = standIn->origin();
        places.keychainService =
            QStringLiteral("com.corvel.onboarding-bench.") + QUuid::createUuid().toString(QUuid::Id128);
        try {
            auto clock = std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc());
            app = test::runSync(RoadApp::launch(places, clock, {}), 60000);
            if (signedIn) {
                test::runSync(app->signIn(QStringLiteral("demo@corvel.test"), QStringLiteral("corvel-demo")),
                              60000);
            }
        } catch (const std::exception& error) {
            skip = QStringLiteral("the app did not start: ") + QString::fromUtf8(error.what());
        }
    }

    WelcomeFlowView::Environment environment() const {
        return MeetingNotesPageEnvironments::welcome(app->app().windowEnvironment());
    }
};

void BM_WelcomeWallFirstPaint(benchmark::State& state) {
    OnboardingBench bench(false);
    if (!bench.skip.isEmpty()) {
        state.SkipWithError(bench.skip.toStdString().c_str());
        return;
    }
    const WelcomeFlowView::Environment environment = bench.environment();
    double slowest = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto flow = std::make_unique<WelcomeFlowView>(environment, false);
        flow->resize(kWindow);
        flow->show();
        flow->repaint();
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        slowest = std::max(slowest, ms);
        if (flow->currentStep() != WelcomeStep::signIn) {
            state.SkipWithError("the flow did not open at the sign-in wall");
            return;
        }
        flow.reset();
        settle(50);
    }
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK(BM_WelcomeWallFirstPaint)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WelcomeStepChange(benchmark::State& state) {
    OnboardingBench bench(true);
    if (!bench.skip.isEmpty()) {
        state.SkipWithError(bench.skip.toStdString().c_str());
        return;
    }
    const WelcomeFlowView::Environment environment = bench.environment();
    double slowestStep = 0;
    double fadeStall = 0;
    bench::IdleBaseline idle;
    for (auto _ : state) {
        auto flow = std::make_unique<WelcomeFlowView>(environment, false);
        flow->resize(kWindow);
        flow->show();
        flow->repaint();
        settle(100);
        auto* const next = flow->findChild<QAbstractButton*>(QStringLiteral("welcomeContinueButton"));
        if (flow->currentStep() != WelcomeStep::appearance || next == nullptr) {
            state.SkipWithError("the flow did not open at the appearance step");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        next->click();
        flow->repaint();
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        slowestStep = std::max(slowestStep, ms);
        bench::StallProbe probe;
        probe.start();
        settle(kFadeWatchMs);
        probe.stop();
        fadeStall = std::max(fadeStall, probe.longestMs());
        idle.measure(kFadeWatchMs);
        flow.reset();
        settle(50);
    }
    state.counters["slowest_step_ms"] = slowestStep;
    state.counters["fade_longest_stall_ms"] = fadeStall;
    state.counters["idle_longest_stall_ms"] = idle.longestMs();
}
BENCHMARK(BM_WelcomeStepChange)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WelcomeCardShadowImage(benchmark::State& state) {
    corvel::bench::application();
    const qreal ratio = static_cast<qreal>(state.range(0));
    QElapsedTimer clock;
    clock.start();
    const QImage tile = WelcomeCardShadow::tile(24, ratio);
    state.counters["tile_ms"] = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    for (auto _ : state) {
        const QImage shadow = WelcomeCardShadow::image(QSize(400, 640), tile, 24, ratio);
        benchmark::DoNotOptimize(shadow.constBits());
    }
}
BENCHMARK(BM_WelcomeCardShadowImage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
