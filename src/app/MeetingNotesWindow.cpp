#include "app/MeetingNotesWindow.h"

#include <QLabel>

namespace corvel {

MeetingNotesWindow::MeetingNotesWindow(QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QString::fromLatin1(kIdentifier));
    setWindowTitle(QStringLiteral("Corvel"));
    setMinimumSize(720, 480);
    resize(1100, 720);
    auto* placeholder = new QLabel(this); // owned by the window
    placeholder->setTextFormat(Qt::PlainText);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
}

} // namespace corvel
