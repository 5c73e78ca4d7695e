#include "app/MeetingNotesWindow.h"

#include "foundation/LocalizationSupport.h"

#include <QLabel>

namespace corvel {

MeetingNotesWindow::MeetingNotesWindow(const UserDefaults& defaults, const PageFactory& page, QWidget* parent)
    : QMainWindow(parent)
    , defaults_(defaults) {
    setObjectName(QString::fromLatin1(kIdentifier));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(kDefaultWidth, kDefaultHeight);
    retranslate();
    if (page) {
        setCentralWidget(page(this));
    }
    // Announcements are read from here; the label takes no room in the window.
    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("accessibilityStatus"));
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setGeometry(0, 0, 0, 0);
}

void MeetingNotesWindow::retranslate() {
    setWindowTitle(LocalizationSupport::localizedString(QStringLiteral("meeting_notes"), defaults_));
}

} // namespace corvel
