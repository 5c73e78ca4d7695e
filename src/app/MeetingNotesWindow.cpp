#include "app/MeetingNotesWindow.h"

#include "foundation/LocalizationSupport.h"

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
}

void MeetingNotesWindow::retranslate() {
    setWindowTitle(LocalizationSupport::localizedString(QStringLiteral("meeting_notes"), defaults_));
}

} // namespace corvel
