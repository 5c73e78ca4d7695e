#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

namespace corvel::test {

// Every text the panel under `root` can show a reader or a screen reader, hidden controls included
// (a hidden jump button or caption shows its text later): labels, button titles, placeholders, menu
// entries, tool tips, accessible names and descriptions. One sorted line per text, led by the object
// name, so two panels in the same state compare equal whatever order their rows were made in.
inline QStringList assistantPanelTexts(const QWidget& root) {
    QStringList lines;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        const auto add = [&lines, widget](const char* what, const QString& text) {
            if (!text.isEmpty()) {
                lines.append(widget->objectName() + QLatin1Char(' ') + QLatin1String(what) +
                             QLatin1Char(' ') + text);
            }
        };
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            add("text", label->text());
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            add("title", button->text());
        }
        if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) {
            add("placeholder", edit->placeholderText());
        }
        for (const QAction* action : widget->actions()) {
            add("action", action->text());
        }
        add("tip", widget->toolTip());
        add("name", widget->accessibleName());
        add("description", widget->accessibleDescription());
    }
    lines.sort();
    return lines;
}

} // namespace corvel::test
