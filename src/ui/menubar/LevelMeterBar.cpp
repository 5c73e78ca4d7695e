/*
 * Paints a level as a capsule over a track and offers the same level to assistive technology as a
 * progress bar. The widget holds the level and its spoken text, LevelMeterRules turns the level
 * into widths, colours and percentages, and the accessible object reads the widget each time it is
 * asked. Setting the value text sends no notice, so it belongs before setLevel(), which does.
 */
#include "ui/menubar/LevelMeterBar.h"

#include "ui/design/CorvelTheme.h"
#include "ui/design/RoundedBox.h"
#include "ui/menubar/LevelMeterRules.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>

namespace corvel {

namespace {

// The meter as a progress bar: its label as name, the percentage as value, no children.
class LevelMeterAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit LevelMeterAccessible(LevelMeterBar* meter)
        : QAccessibleWidget(meter, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            // The cast moves the pointer to the second base class; a plain `this` returned as
            // void* would point at the wrong part of the object.
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            // The value is spoken as the stored, already translated phrase; currentValue() gives
            // the bare number beside it.
            return meter()->valueText();
        }
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QVariant currentValue() const override { return LevelMeterRules::spokenPercent(meter()->level()); }
    // The meter only displays a level, so a value sent by assistive technology is ignored.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    // The factory below builds this object for a LevelMeterBar only, which is what the static cast
    // relies on.
    LevelMeterBar* meter() const { return static_cast<LevelMeterBar*>(widget()); }
};

QAccessibleInterface* levelMeterFactory(const QString&, QObject* object) {
    if (auto* meter = qobject_cast<LevelMeterBar*>(object)) {
        return new LevelMeterAccessible(meter);
    }
    // Null lets Qt go on to its other factories for objects that are not level meters.
    return nullptr;
}

} // namespace

LevelMeterBar::LevelMeterBar(QWidget* parent)
    : QWidget(parent) {
    // A static local is initialized once per process, so the factory is installed with the first
    // meter and not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(&levelMeterFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void LevelMeterBar::setLevel(float level) {
    level_ = level;
    update();
    // Without a listening assistive technology the event is not even built, which keeps frequent
    // level changes cheap.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, LevelMeterRules::spokenPercent(level));
        QAccessible::updateAccessibility(&event);
    }
}

qreal LevelMeterBar::fillWidth() const {
    return LevelMeterRules::fillWidth(level_, width());
}

QColor LevelMeterBar::fillColor() const {
    return LevelMeterRules::color(LevelMeterRules::tint(level_), palette());
}

void LevelMeterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    const qreal radius = RoundedBox::capsuleRadius(track);
    RoundedBox{track, radius, CorvelTheme::color(CorvelTheme::Role::border, palette()), Qt::transparent, 0}
        .paint(painter);
    const qreal fill = fillWidth();
    if (fill > 0) {
        const QRectF bar(track.x(), track.y(), fill, track.height());
        // The radius comes from the fill's own rectangle, since a low level makes it narrower than
        // the track is high: level 0.01 on a width of 120 gives 1.2, raised to 3, against a height
        // of 8.
        RoundedBox{bar, RoundedBox::capsuleRadius(bar), fillColor(), Qt::transparent, 0}.paint(painter);
    }
}

} // namespace corvel
