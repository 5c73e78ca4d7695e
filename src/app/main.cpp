#include "app/AppProcess.h"
#include "app/PoolQuitBudget.h"
#include "app/QuitSignals.h"
#include "audio/WavHeaderRegistry.h"
#include "foundation/AppInfo.h"
#include "foundation/AppLogger.h"
#include "foundation/AsyncResult.h"
#include "notices/AppIconStyle.h"
#include "ui/design/ReturnPressesButtons.h"

#include <QApplication>
#include <QThreadPool>
#include <QUrl>

#include <malloc.h>

#include <algorithm>

namespace {

// Blocks from this size up are mapped on their own and go back to the system when freed. glibc would
// otherwise raise the limit to the largest block freed so far, and the big temporary lists of a notes
// load (megabytes each, on pool threads) would then be carved from the heaps and leave them too
// scattered to shrink: some 11 MB of a 5,000-note start stayed resident for nothing.
constexpr int kOwnMappingThresholdBytes = 512 * 1024;
// glibc gives each thread that allocates while another holds a heap a heap of its own, up to eight per
// processor: with some twenty-five threads (the pools, the serial workers, audio, D-Bus, the keyring)
// each kept its own free memory. The threads allocate little and seldom at the same moment, so a few
// heaps serve them.
constexpr int kHeapArenas = 4;
// The shared pool's threads go once idle this long (Qt keeps them 30 s): a start's bursts of list and
// file work leave no threads behind for an app that then sits idle in the tray. No more than four run
// at once; its jobs are short and a start has no more to run side by side.
constexpr int kPoolThreadIdleMs = 2000;
constexpr int kPoolThreads = 4;

QList<QUrl> urlArguments(const QStringList& arguments) {
    QList<QUrl> urls;
    for (const QString& argument : arguments.mid(1)) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty()) {
            urls.append(url);
        }
    }
    return urls;
}

} // namespace

int main(int argc, char* argv[]) {
    mallopt(M_MMAP_THRESHOLD, kOwnMappingThresholdBytes);
    mallopt(M_ARENA_MAX, kHeapArenas);
    QThreadPool* const pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(kPoolThreadIdleMs);
    pool->setMaxThreadCount(std::min(pool->maxThreadCount(), kPoolThreads));
    // Ours first: a quit signal runs the quit path. The WAV header registry then leaves these signals
    // alone and makes the headers final at a normal exit.
    corvel::QuitSignals::install();
    corvel::WavHeaderRegistry::installTerminationHandlers();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvel"));
    QApplication::setOrganizationDomain(QStringLiteral("corvel.com"));
    // Closing the main window leaves the app in the tray; where there is none, the shell quits it.
    QApplication::setQuitOnLastWindowClosed(false);
    const QString applicationID =
        corvel::AppInfo::main().bundleIdentifier().value_or(QStringLiteral("com.corvel.app"));
    QApplication::setDesktopFileName(applicationID);
    QApplication::setWindowIcon(corvel::windowIcon(applicationID));
    corvel::ReturnPressesButtons::install();

    int status = 0;
    {
        corvel::AppProcess::Options options;
        options.applicationID = applicationID;
        options.launchURLs = urlArguments(QApplication::arguments());
        corvel::AppProcess process(std::move(options));
        process.begin();
        status = QApplication::exec();
    }
    // Tearing the process down cancelled its waiting tasks; each resumes through the event queue to end
    // and free itself, which the loop that just returned no longer does. A task that awaits another
    // resumes only after it, so the queue is delivered until no resumption is left.
    corvel::drainQueuedResumptions();
    corvel::QuitSignals::disarm();
    corvel::AppLogger::lifecycle().notice(corvel::LogLine(u"app.quit").field(u"status", status));
    // The application object waits for the shared pool when it goes; a job stuck there gets the same
    // budget as the writes and no more.
    corvel::PoolQuitBudget::waitOrLeave(*QThreadPool::globalInstance(),
                                        corvel::AppProcess::kPendingWritesBudgetMs, status);
    return status;
}
