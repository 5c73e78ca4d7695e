#include "ui/design/CorvelOverlayScrollers.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QStyleFactory>

namespace corvel {

CorvelOverlayScrollStyle::CorvelOverlayScrollStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int CorvelOverlayScrollStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                        QStyleHintReturn* returnData) const {
    if (hint == SH_ScrollBar_Transient) {
        return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void corvelUseOverlayScrollers(QAbstractScrollArea* area) {
    if (area == nullptr) {
        return;
    }
    QScrollBar* bar = area->verticalScrollBar();
    if (qobject_cast<CorvelOverlayScrollStyle*>(bar->style()) != nullptr) {
        return;
    }
    // Owned by the scroll area, which outlives its scroll bars' use of it.
    auto* style = new CorvelOverlayScrollStyle;
    style->setParent(area);
    bar->setStyle(style);
    // Lay the bar out again now that it floats.
    QEvent relayout(QEvent::StyleChange);
    QCoreApplication::sendEvent(area, &relayout);
}

} // namespace corvel
