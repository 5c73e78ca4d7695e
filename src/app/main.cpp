#include "app/MeetingNotesWindow.h"
#include "foundation/AppLogger.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvel"));
    QApplication::setOrganizationDomain(QStringLiteral("corvel.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.corvel.app"));

    corvel::AppLogger::lifecycle().notice(QStringLiteral("app.started"));
    corvel::MeetingNotesWindow window;
    window.show();
    const int status = QApplication::exec();
    corvel::AppLogger::lifecycle().notice(corvel::LogLine(u"app.quit").field(u"status", status));
    return status;
}
