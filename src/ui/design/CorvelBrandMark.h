#pragma once

#include "foundation/ResourceBundle.h"
#include "ui/design/ThemeColor.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace corvel {

// The product's mark at a height and in a colour, as wide as its artwork's aspect ratio makes it; the
// "waveform" symbol in a square when the artwork is missing or unreadable. Decorative (no accessible
// name) unless given a label. Main thread.
class CorvelBrandMark : public QWidget {
    Q_OBJECT

public:
    CorvelBrandMark(qreal size, ThemeColor color,
                    const std::optional<QString>& accessibilityLabel = std::nullopt,
                    QWidget* parent = nullptr);

    // Where the artwork "CorvelBrandMark" (".svg", then ".png"; "icons/" before the top level) is in
    // `bundles`, the first bundle that has it; empty when none.
    static QString markPath(const QList<ResourceBundle>& bundles);
    // Width over height of the artwork at `path` (its view box, or its pixels); 1 when it cannot be
    // measured or is 0 high.
    static qreal aspectRatio(const QString& path);
    // The application's mark file and its ratio, found once per process.
    static const QString& applicationMarkPath();
    static qreal applicationAspectRatio();

    // The mark's frame for a height: (height x ratio, height).
    static QSizeF frameSize(qreal size, qreal aspectRatio) { return {size * aspectRatio, size}; }
    // Draws the mark (or the fallback symbol) fitted into `rect`.
    static void paint(QPainter& painter, const QRectF& rect, const QString& markPath, const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal size_;
    ThemeColor color_;
};

} // namespace corvel
