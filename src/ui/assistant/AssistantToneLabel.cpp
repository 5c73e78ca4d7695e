/*
 * Keeps a label in its theme role by writing the role's colour into the label's own palette.
 * Construction, a new role and a palette change all end in `applyRole`.
 */
#include "ui/assistant/AssistantToneLabel.h"

#include <QEvent>

namespace corvel {

AssistantToneLabel::AssistantToneLabel(const QString& text, CorvelTheme::Role role, const QFont& font,
                                       QWidget* parent)
    : QLabel(text, parent)
    , role_(role) {
    // Text that looks like markup is shown as written.
    setTextFormat(Qt::PlainText);
    setFont(font);
    applyRole();
}

void AssistantToneLabel::setRole(CorvelTheme::Role role) {
    role_ = role;
    applyRole();
}

void AssistantToneLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyRole();
    }
}

void AssistantToneLabel::applyRole() {
    const QColor wanted = CorvelTheme::color(role_, palette());
    // Setting the colour raises one more palette change, which then finds it right and stops.
    if (palette().color(QPalette::WindowText) == wanted) {
        return;
    }
    // Starts from the current palette so that only the text colour changes.
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, wanted);
    setPalette(colors);
}

} // namespace corvel
