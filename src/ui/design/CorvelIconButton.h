#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

class QPainter;

namespace corvel {

// A 32 x 32 square button with a selected state: its label is a glyph drawn in the label colour (or
// its text), on a rounded fill that darkens when selected or pressed. Disabling changes only the
// cursor. Main thread.
class CorvelIconButton : public QAbstractButton {
    Q_OBJECT

public:
    // Draws the label into a rectangle in a colour.
    using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

    explicit CorvelIconButton(Glyph glyph = {}, QWidget* parent = nullptr);
    // A product icon or a symbol as the glyph, drawn at 16 points.
    static Glyph symbolGlyph(const QString& symbolName);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    void setGlyph(Glyph glyph);

    QColor fillColor() const;
    QColor borderColor() const;
    QColor labelColor() const;
    qreal pressScale() const { return isDown() ? 0.96 : 1.0; }

    QSize sizeHint() const override { return {32, 32}; }
    QSize minimumSizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    Glyph glyph_;
    bool selected_ = false;
};

} // namespace corvel
