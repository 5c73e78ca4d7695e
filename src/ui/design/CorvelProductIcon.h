#pragma once

#include "foundation/ResourceBundle.h"
#include "ui/design/CorvelProductIconName.h"
#include "ui/design/ThemeColor.h"

#include <QList>
#include <QWidget>

namespace corvel {

// A product icon in a `size` x `size` square, tinted `color`: the artwork "CorvelProductIcon-<raw>"
// (SVG, or PNG) from the first resource bundle that has it, keeping its aspect ratio; its fallback
// symbol when no bundle has it or that file cannot be decoded (later bundles are not tried). Hidden
// from assistive technologies: the control holding it carries the label. Main thread.
class CorvelProductIcon : public QWidget {
    Q_OBJECT

public:
    CorvelProductIcon(CorvelProductIconName name, qreal size, ThemeColor color, QWidget* parent = nullptr);

    // The artwork file for `name` in `bundles`: "icons/<resource>.svg", ".png", then the same at the top
    // level, per bundle in order; empty when none has it.
    static QString artworkPath(CorvelProductIconName name, const QList<ResourceBundle>& bundles);
    // Draws `name` fitted into `rect` from `bundles` (the application's when not given).
    static void paint(QPainter& painter, const QRectF& rect, CorvelProductIconName name, const QColor& color);
    static void paint(QPainter& painter, const QRectF& rect, CorvelProductIconName name, const QColor& color,
                      const QList<ResourceBundle>& bundles);

    CorvelProductIconName name() const { return name_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CorvelProductIconName name_;
    qreal size_;
    ThemeColor color_;
};

} // namespace corvel
