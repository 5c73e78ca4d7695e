/*
 * Turns pointer, keyboard and accessibility input on a thin handle into requests, and shows and
 * announces the width that comes back. The handle never changes its own value: a request goes out
 * as a signal, the owner picks a width and calls setValue(), and that call notifies assistive
 * tools. A left press opens a drag, moves report travel while it is open, and a left release or a
 * double click closes it. The accessible object, made by a factory that the first divider
 * registers, uses the same signals and getters.
 */
#include "ui/window/MeetingNotesPaneDivider.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace corvel {

namespace {

// Equal to MeetingNotesPaneWidths::kDivider, which the pane layout reserves. The width is fixed,
// so setGeometry() cannot stretch it; change both constants together or a gap or overlap appears.
constexpr int kDividerWidth = 7;
constexpr qreal kRingRadius = 3;
constexpr char kValueFormatKey[] = "meeting_notes_resize_width_value";

// Exposes the divider's width to assistive tools as a value they can read and step.
class DividerAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit DividerAccessible(MeetingNotesPaneDivider* divider)
        : QAccessibleWidget(divider, QAccessible::Splitter) {}

    // The cast to the value interface must come before the conversion to void*: with two base
    // classes that part sits at a different address from the object's first base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return divider()->accessibleValueText();
        }
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return divider()->value(); }
    // Sorts a tool's new value into a step or an outright width. At 250 with a step of 20, setting
    // 270 asks for a step of +1, 230 for -1, and 300 goes out as valueRequested(300).
    void setCurrentValue(const QVariant& value) override {
        const int requested = value.toInt();
        const int current = divider()->value();
        if (requested == current + divider()->step()) {
            Q_EMIT divider()->stepRequested(+1);
        } else if (requested == current - divider()->step()) {
            Q_EMIT divider()->stepRequested(-1);
        } else {
            Q_EMIT divider()->valueRequested(requested);
        }
    }
    QVariant maximumValue() const override { return divider()->maximumValue(); }
    QVariant minimumValue() const override { return divider()->minimumValue(); }
    QVariant minimumStepSize() const override { return divider()->step(); }

private:
    MeetingNotesPaneDivider* divider() const { return static_cast<MeetingNotesPaneDivider*>(widget()); }
};

// Qt offers each class name of an object's inheritance chain to the factories, and null means this
// one does not handle it. The name is compared as text with its namespace, so renaming the class
// or namespace must be followed here.
QAccessibleInterface* dividerAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("corvel::MeetingNotesPaneDivider") && object != nullptr &&
        object->isWidgetType()) {
        return new DividerAccessible(static_cast<MeetingNotesPaneDivider*>(object)); // owned by Qt's cache
    }
    return nullptr;
}

void installAccessibleFactoryOnce() {
    // A function-local static is initialised once, so later dividers do not register the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(dividerAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

MeetingNotesPaneDivider::MeetingNotesPaneDivider(LineEdge edge, const char* nameKey, const char* hintKey,
                                                 const UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , edge_(edge)
    , nameKey_(nameKey)
    , hintKey_(hintKey)
    , defaults_(defaults) {
    installAccessibleFactoryOnce();
    setCursor(Qt::SplitHCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedWidth(kDividerWidth);
    // The keys find the handle by the ring around the whole of it, in the focus colour.
    KeyboardFocusRing::attach(this, kRingRadius);
    followAppLanguage(defaults_, this, [this] { retranslate(); });
    retranslate();
}

// The equality check matters because the owner calls this on every layout pass; without it each
// pass would send an accessibility event. The value is not clamped to the range.
void MeetingNotesPaneDivider::setValue(int value) {
    if (value == value_) {
        return;
    }
    value_ = value;
    QAccessibleValueChangeEvent event(this, value_);
    QAccessible::updateAccessibility(&event);
}

void MeetingNotesPaneDivider::setRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
}

QString MeetingNotesPaneDivider::accessibleValueText() const {
    return text::fillPlaceholders(
        LocalizationSupport::localizedString(QString::fromLatin1(kValueFormatKey), defaults_),
        {static_cast<qint64>(value_)});
}

void MeetingNotesPaneDivider::retranslate() {
    setAccessibleName(LocalizationSupport::localizedString(QString::fromLatin1(nameKey_), defaults_));
    setToolTip(LocalizationSupport::localizedString(QString::fromLatin1(hintKey_), defaults_));
}

QSize MeetingNotesPaneDivider::sizeHint() const {
    return {kDividerWidth, 0};
}

void MeetingNotesPaneDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), CorvelTheme::color(CorvelTheme::Role::canvas, palette()));
    const int x = edge_ == LineEdge::leading ? 0 : width() - 1;
    painter.fillRect(QRect(x, 0, 1, height()),
                     CorvelTheme::color(CorvelTheme::Role::sidebarBorder, palette()));
}

void MeetingNotesPaneDivider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    // Measured in screen coordinates because the handle moves with the pane while it is dragged;
    // positions relative to the handle would shift under the pointer.
    dragOrigin_ = event->globalPosition().x();
    Q_EMIT dragStarted();
    event->accept();
}

void MeetingNotesPaneDivider::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The total travel since the press, not the change since the last move: a press at 500 and a
    // pointer now at 530.4 reports 30.
    Q_EMIT dragMoved(qRound(event->globalPosition().x() - dragOrigin_));
    event->accept();
}

void MeetingNotesPaneDivider::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button during a drag leaves the drag open.
    if (!dragging_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    Q_EMIT dragEnded();
    event->accept();
}

void MeetingNotesPaneDivider::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // A double click also delivers a press first; that drag ends here without travel.
    if (dragging_) {
        dragging_ = false;
        Q_EMIT dragEnded();
    }
    // Comes after dragEnded, so the owner has dropped its drag state before it restores the
    // default. With the drag closed, moving on with the button still down resizes nothing.
    Q_EMIT resetRequested();
    event->accept();
}

void MeetingNotesPaneDivider::keyPressEvent(QKeyEvent* event) {
    // The line is on the side of the pane it resizes: moving the handle toward that pane narrows it.
    const int towardLeft = edge_ == LineEdge::leading ? -1 : +1;
    switch (event->key()) {
    case Qt::Key_Left:
        Q_EMIT stepRequested(towardLeft);
        break;
    case Qt::Key_Right:
        Q_EMIT stepRequested(-towardLeft);
        break;
    case Qt::Key_Home:
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT resetRequested();
        break;
    default:
        // Unhandled keys go to the base class, which leaves them unaccepted so that they can reach
        // the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace corvel
