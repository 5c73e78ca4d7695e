/*
 * Finds widgets whose text needs more room than they have, by comparing a needed size with the
 * size the layouts gave. clippedTextFaults collects the root and its visible descendants, and
 * textProblem picks the way to measure each one by its type. A check returns an empty string when
 * it finds nothing to report, and otherwise a description that becomes a fault with the widget's
 * path.
 */
#include "support/ClippedText.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QWidget>

namespace corvel::test {
namespace {

QString sizeText(QSize size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// A needed 120x16 in a room of 80x16 reads "text needs 120x16, has 80x16".
QString doesNotFit(const QString& what, QSize needed, QSize room) {
    return QStringLiteral("%1 needs %2, has %3").arg(what, sizeText(needed), sizeText(room));
}

// A label lays its text out itself: its minimum size hint is as wide as its longest line (wrapped,
// its longest word), and its height for a width is what its lines take at that width.
QString labelProblem(const QLabel& label) {
    if (label.text().isEmpty()) {
        return {};
    }
    const QSize needed(label.minimumSizeHint().width(), label.heightForWidth(label.width()));
    if (needed.width() <= label.width() && needed.height() <= label.height()) {
        return {};
    }
    // If the longest word fits the width, the height is what fell short, so wrapping made more
    // lines than there is room for. A wrapped label of 100x16 that needs 60x32 is reported as
    // "wrapped text"; one whose longest word is too wide is reported as "text".
    const bool cutByWrap = label.wordWrap() && needed.width() <= label.width();
    return doesNotFit(cutByWrap ? QStringLiteral("wrapped text") : QStringLiteral("text"), needed,
                      label.size()) +
           QStringLiteral(" (\"%1\")").arg(label.text());
}

// Qt's own buttons draw their text centred in the style's content area and cut it at its edges.
QString styledButtonProblem(const QAbstractButton& button, QStyle::SubElement contents) {
    QStyleOptionButton option;
    // initFrom copies the general widget state, including the rectangle and font metrics, but not
    // the text, icon or button features. Those are filled in by hand, because a style may use them
    // to place the content area.
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    if (const auto* push = qobject_cast<const QPushButton*>(&button)) {
        if (push->isFlat()) {
            option.features |= QStyleOptionButton::Flat;
        }
        if (push->autoDefault()) {
            option.features |= QStyleOptionButton::AutoDefaultButton;
        }
        if (push->menu() != nullptr) {
            option.features |= QStyleOptionButton::HasMenu;
        }
    }
    const QRect room = button.style()->subElementRect(contents, &option, &button);
    // With TextShowMnemonic the ampersand that marks a shortcut takes no width: "&Save" is
    // measured as "Save".
    QSize needed = button.fontMetrics().size(Qt::TextShowMnemonic, button.text());
    if (!button.icon().isNull()) {
        // The icon stands beside the text with 4 pixels allowed between them, and the taller of
        // the two sets the height. Text of 50x16 with an icon of 16x20 needs 70x20.
        needed.rwidth() += button.iconSize().width() + 4;
        needed.rheight() = qMax(needed.height(), button.iconSize().height());
    }
    if (needed.width() <= room.width() && needed.height() <= room.height()) {
        return {};
    }
    return doesNotFit(QStringLiteral("label"), needed, room.size()) +
           QStringLiteral(" (\"%1\")").arg(button.text());
}

// Painted buttons (ours) size their hint to their whole label and elide it to whatever room they get.
QString buttonProblem(const QAbstractButton& button) {
    if (button.text().isEmpty()) {
        return {};
    }
    // An icon-only tool button may have a text but does not draw it, so nothing can be cut.
    if (const auto* tool = qobject_cast<const QToolButton*>(&button);
        tool != nullptr && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) {
        return {};
    }
    // The exact class name is compared because qobject_cast would also accept subclasses, which
    // may paint themselves. Those go on to the size hint check below. A subclass without Q_OBJECT
    // reports its base's name and is measured as that base.
    const QByteArray type = button.metaObject()->className();
    if (type == "QPushButton") {
        return styledButtonProblem(button, QStyle::SE_PushButtonContents);
    }
    if (type == "QCheckBox") {
        return styledButtonProblem(button, QStyle::SE_CheckBoxContents);
    }
    if (type == "QRadioButton") {
        return styledButtonProblem(button, QStyle::SE_RadioButtonContents);
    }
    const QSize needed = button.sizeHint();
    if (needed.width() <= button.width() && needed.height() <= button.height()) {
        return {};
    }
    return doesNotFit(QStringLiteral("label (by its size hint)"), needed, button.size()) +
           QStringLiteral(" (\"%1\")").arg(button.text());
}

// A painted widget with neither layout nor children whose height follows its width is wrapped text.
QString paintedTextProblem(const QWidget& widget) {
    // With a layout or children, the height for a width can come from their arrangement and not
    // from text, and a scroll area can scroll to what does not fit.
    if (!widget.hasHeightForWidth() || widget.layout() != nullptr ||
        qobject_cast<const QAbstractScrollArea*>(&widget) != nullptr ||
        !widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty()) {
        return {};
    }
    const int needed = widget.heightForWidth(widget.width());
    if (needed <= widget.height()) {
        return {};
    }
    // The needed width is given as the present one, so only the heights differ in the message.
    return doesNotFit(QStringLiteral("wrapped text"), {widget.width(), needed}, widget.size());
}

// Labels and buttons are taken first: a wrapped QLabel also has a height for its width and would
// otherwise reach the painted text check.
QString textProblem(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return labelProblem(*label);
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return buttonProblem(*button);
    }
    return paintedTextProblem(widget);
}

} // namespace

QList<WidgetFault> clippedTextFaults(const QWidget& root) {
    // A hidden root is itself reported as a fault, so a test that forgot to show its window fails
    // instead of passing on sizes that mean nothing.
    if (!root.isVisible()) {
        return {{WidgetFault::pathOf(root, root),
                 QStringLiteral("not shown: show it first, so its layouts give each widget its size"),
                 &root}};
    }
    QList<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>()) {
        // Widgets hidden inside a shown root are skipped, since their layouts may not have given
        // them a size yet.
        if (child->isVisible()) {
            widgets.append(child);
        }
    }
    QList<WidgetFault> faults;
    for (const QWidget* widget : widgets) {
        const QString problem = textProblem(*widget);
        if (!problem.isEmpty()) {
            faults.append({WidgetFault::pathOf(*widget, root), problem, widget});
        }
    }
    return faults;
}

} // namespace corvel::test
