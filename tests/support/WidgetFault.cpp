/*
 * Builds a readable path to a widget by walking up its parents and prepending one step for each,
 * until the root or a widget without a parent is reached.
 */
#include "support/WidgetFault.h"

#include <QStringList>

namespace corvel::test {
namespace {

QString step(const QWidget& widget) {
    const QString type =
        QString::fromLatin1(widget.metaObject()->className())
            .section(QStringLiteral("::"), -1); // "corvel::CorvelButton" reads as "CorvelButton"
    if (!widget.objectName().isEmpty()) {
        return type + QLatin1Char('#') + widget.objectName();
    }
    const QWidget* parent = widget.parentWidget();
    if (parent == nullptr) {
        return type;
    }
    int index = 0;
    int sameType = 0;
    for (const QObject* sibling : parent->children()) {
        // Meta-objects are compared for identity, so a subclass does not count as the same type.
        if (sibling->metaObject() != widget.metaObject() || !sibling->isWidgetType()) {
            continue;
        }
        if (sibling == &widget) {
            index = sameType;
        }
        ++sameType;
    }
    // The second of three plain QLabel children has index 1 and reads "QLabel[1]"; an only one
    // reads "QLabel".
    return sameType > 1 ? QStringLiteral("%1[%2]").arg(type).arg(index) : type;
}

} // namespace

QString WidgetFault::pathOf(const QWidget& widget, const QWidget& root) {
    QStringList steps;
    for (const QWidget* current = &widget; current != nullptr; current = current->parentWidget()) {
        steps.prepend(step(*current));
        if (current == &root) {
            break;
        }
    }
    return steps.join(QLatin1Char('/'));
}

} // namespace corvel::test
