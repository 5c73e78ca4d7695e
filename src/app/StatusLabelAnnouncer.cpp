/*
 * Puts the text on the label before raising the name-change event, so a reader that queries the
 * label then gets the new words.
 */
#include "app/StatusLabelAnnouncer.h"

#include <QAccessible>

namespace corvel {

void StatusLabelAnnouncer::announce(const QString& text) {
    QLabel* const label = label_.data();
    // Null also once the label has been destroyed, as QPointer clears itself.
    if (label == nullptr) {
        return;
    }
    label->setText(text);
    label->setAccessibleName(text);
    QAccessibleEvent event(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace corvel
