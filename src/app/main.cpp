#include "account/URLCallbackRouter.h"
#include "app/MeetingNotesWindow.h"
#include "app/WindowActivation.h"
#include "audio/WavHeaderRegistry.h"
#include "foundation/AppInfo.h"
#include "foundation/AppLogger.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "notices/AppIconStyle.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QCoroTask>
#include <QUrl>

namespace {

QList<QUrl> urlArguments(const QStringList& arguments) {
    QList<QUrl> urls;
    for (const QString& argument : arguments.mid(1)) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            urls.append(url);
    }
    return urls;
}

} // namespace

int main(int argc, char* argv[]) {
    // Before any recording can start: a recording file's header must be final whichever way
    // the process ends.
    corvel::WavHeaderRegistry::installTerminationHandlers();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvel"));
    QApplication::setOrganizationDomain(QStringLiteral("corvel.com"));
    const QString applicationID =
        corvel::AppInfo::main().bundleIdentifier().value_or(QStringLiteral("com.corvel.app"));
    QApplication::setDesktopFileName(applicationID);
    QApplication::setWindowIcon(corvel::applicationIcon(applicationID));

    // A second launch (typically the browser handing back a corvel:// callback) passes its URLs to the
    // running instance and leaves.
    corvel::SingleInstance instance(applicationID);
    const QList<QUrl> launchURLs = urlArguments(QApplication::arguments());
    if (QCoro::waitFor(instance.claim()) == corvel::SingleInstance::Role::secondary) {
        const bool forwarded = QCoro::waitFor(instance.forward(launchURLs));
        return forwarded ? 0 : 1;
    }

    corvel::UserDefaults defaults(corvel::UserDefaults::standardFilePath());
    corvel::AppLogger::lifecycle().notice(QStringLiteral("app.started"));

    corvel::MeetingNotesWindow window;
    window.setWindowTitle(
        corvel::LocalizationSupport::localizedString(QStringLiteral("meeting_notes_window_title"), defaults));
    const auto bringToFront = [&window] { corvel::bringToFront(window); };
    QObject::connect(&instance, &corvel::SingleInstance::activationRequested, &window, bringToFront);
    // Browser callbacks wake the flow waiting for them; the window comes forward when one was awaited.
    const auto openURLs = [bringToFront](const QList<QUrl>& urls) {
        for (const QUrl& url : urls) {
            if (corvel::URLCallbackRouter::shared().deliver(url))
                bringToFront();
        }
    };
    QObject::connect(&instance, &corvel::SingleInstance::urlsReceived, &window, openURLs);
    window.show();
    openURLs(launchURLs);

    const int status = QApplication::exec();
    corvel::AppLogger::lifecycle().notice(corvel::LogLine(u"app.quit").field(u"status", status));
    return status;
}
