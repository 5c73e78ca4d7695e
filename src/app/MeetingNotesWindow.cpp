#include "app/MeetingNotesWindow.h"

#include "foundation/AppLogger.h"
#include "foundation/LocalizationSupport.h"
#include "ui/design/AppLanguageFollowing.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QWindow>

#include <unistd.h>

namespace corvel {

MeetingNotesWindow::MeetingNotesWindow(const UserDefaults& defaults, const PageFactory& page, QWidget* parent)
    : QMainWindow(parent)
    , defaults_(defaults) {
    setObjectName(QString::fromLatin1(kIdentifier));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(kDefaultWidth, kDefaultHeight);
    retranslate();
    followAppLanguage(defaults_, this, [this] { retranslate(); });
    if (page) {
        setCentralWidget(page(this));
    }
    // Announcements are read from here; the label takes no room in the window.
    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("accessibilityStatus"));
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setGeometry(0, 0, 0, 0);
    // The app's quit command, wherever the focus is in the window.
    auto* const quit = new QAction(this); // owned by this window
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, this, &MeetingNotesWindow::quitRequested);
    addAction(quit);
}

void MeetingNotesWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        Q_EMIT closed();
    }
}

namespace {

// Milliseconds since this process started, from the kernel's account of it; -1 when unreadable.
qint64 millisecondsSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray line = stat.readAll();
    // Fields after the command name (which may hold spaces) start behind its closing parenthesis.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    constexpr int kStartTimeField = 19; // field 22 of the line, the third after the name is field 3
    if (fields.size() <= kStartTimeField) {
        return -1;
    }
    const double startedSeconds =
        fields.at(kStartTimeField).toDouble() / static_cast<double>(sysconf(_SC_CLK_TCK));
    const double upSeconds = uptime.readAll().split(' ').constFirst().toDouble();
    return static_cast<qint64>((upSeconds - startedSeconds) * 1000.0);
}

} // namespace

bool MeetingNotesWindow::event(QEvent* event) {
    if (event->type() == QEvent::Show && !exposed_) {
        // The page covers the window, so the window itself gets no paint: its surface's first
        // exposure is watched instead, the turn that paints it.
        if (QWindow* const surface = windowHandle(); surface != nullptr) {
            surface->installEventFilter(this);
        }
    }
    return QMainWindow::event(event);
}

bool MeetingNotesWindow::eventFilter(QObject* watched, QEvent* event) {
    QWindow* const surface = windowHandle();
    if (!exposed_ && watched == surface && event->type() == QEvent::Expose && surface->isExposed()) {
        exposed_ = true;
        surface->removeEventFilter(this);
        AppLogger::lifecycle().notice(
            LogLine(u"window.first_paint").field(u"since_start_ms", millisecondsSinceProcessStart()));
        Q_EMIT firstExposed();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MeetingNotesWindow::retranslate() {
    setWindowTitle(LocalizationSupport::localizedString(QStringLiteral("meeting_notes"), defaults_));
}

} // namespace corvel
