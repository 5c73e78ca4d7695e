/*
 * Prepares a warning box and returns it without showing it, so the caller opens it and must not
 * use the pointer after it closes.
 */
#include "ui/settings/SettingsConfirmationBox.h"

#include <QMessageBox>

namespace corvel {

QMessageBox* SettingsConfirmationBox::make(const QString& title, const QString& message, QWidget* parent) {
    auto* box = new QMessageBox(parent); // owned by `parent`; deleted when it closes
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    return box;
}

} // namespace corvel
