#include "app/AppProcess.h"

#include "app/WindowActivation.h"
#include "audio/WavHeaderRegistry.h"
#include "foundation/AppLogger.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QTimer>

#include <memory>

namespace corvel {

AppProcess::AppProcess(Options options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
    , instance_(std::make_unique<SingleInstance>(options_.applicationID))
    , marks_(options_.marks ? std::move(options_.marks) : StartMarks::fromEnvironment()) {
    connect(&signals_, &QuitSignals::quitRequested, this, [this](int signal) {
        AppLogger::lifecycle().notice(LogLine(u"app.quit_requested").field(u"signal", signal));
        quit();
    });
}

AppProcess::~AppProcess() {
    shell_.reset();
    app_.reset();
}

void AppProcess::begin() {
    // Started from inside the event loop: a bus reply that is already there when it is awaited
    // resumes without suspending, and a second launch's exit() before exec() would be lost, leaving
    // that process running for good.
    QTimer::singleShot(0, this, [this] { QCoro::connect(run(), this, [] {}); });
}

QCoro::Task<void> AppProcess::run() {
    const QPointer self(this);
    const SingleInstance::Role role = co_await instance_->claim();
    if (!self || quitting_) {
        co_return;
    }
    if (role == SingleInstance::Role::secondary) {
        // A second launch, typically the browser handing back a callback: the running app takes it.
        // The compositor's token of this launch goes along: the running app's window may take the
        // focus with it.
        const bool forwarded =
            co_await instance_->forward(options_.launchURLs, qEnvironmentVariable("XDG_ACTIVATION_TOKEN"));
        QCoreApplication::exit(forwarded ? 0 : 1);
        co_return;
    }
    // Named before it is awaited: g++ 12 destroys a temporary written inside co_await twice.
    auto starting = DivuzoRoredarApp::start(std::move(options_.inputs));
    std::unique_ptr<DivuzoRoredarApp> app = co_await std::move(starting);
    if (!self || quitting_) {
        co_return;
    }
    app_ = std::move(app);
    shell_ = std::make_unique<AppShell>(*app_, delegate_, options_.shell);
    connect(shell_.get(), &AppShell::quitRequested, this, &AppProcess::quit);
    if (StartMarks* const marks = marks_.get(); marks != nullptr) {
        connect(shell_.get(), &AppShell::notesWindowMade, marks,
                [marks](MeetingNotesWindow* window) { marks->watch(*window); });
    }
    // Taken before the activation or the URLs the same call carries, so their window uses it.
    connect(instance_.get(), &SingleInstance::activationTokenReceived, this, [this](const QString& token) {
        const bool kept = acceptActivationToken(token);
        AppLogger::lifecycle().info(LogLine(u"app.activation_token").field(u"kept", kept));
        Q_EMIT activationTokenTaken(token, kept);
    });
    connect(instance_.get(), &SingleInstance::activationRequested, this,
            [this] { delegate_.applicationShouldHandleReopen(shell_ && shell_->hasVisibleWindows()); });
    connect(instance_.get(), &SingleInstance::urlsReceived, this,
            [this](const QList<QUrl>& urls) { delegate_.openURLs(urls); });
    delegate_.applicationDidFinishLaunching();
    delegate_.openURLs(options_.launchURLs);
    AppLogger::lifecycle().notice(QStringLiteral("app.started"));
    Q_EMIT started();
}

void AppProcess::quit() {
    if (quitting_) {
        return;
    }
    quitting_ = true;
    QCoro::connect(runQuit(), this, [] {});
}

QCoro::Task<void> AppProcess::runQuit() {
    const QPointer self(this);
    if (app_) {
        // The writes in flight get their budget; whatever is still queued after it is left.
        auto finished = std::make_shared<bool>(false);
        QCoro::connect(app_->flushPendingWrites(), this, [finished] { *finished = true; });
        QTimer budget;
        budget.setSingleShot(true);
        budget.start(kPendingWritesBudgetMs);
        while (!*finished && budget.isActive()) {
            QTimer turn;
            turn.setSingleShot(true);
            turn.start(10);
            co_await qCoro(turn).waitForTimeout();
            if (!self) {
                co_return;
            }
        }
        AppLogger::lifecycle().notice(LogLine(u"app.pending_writes").field(u"finished", *finished));
    }
    // From here on the open recordings' files take no more audio and their headers match the disk.
    WavHeaderRegistry::refreshAll();
    shell_.reset();
    app_.reset();
    QCoreApplication::exit(0);
}

} // namespace corvel
