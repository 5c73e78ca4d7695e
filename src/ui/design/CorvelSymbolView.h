#pragma once

#include "ui/design/ThemeColor.h"

#include <QString>
#include <QWidget>

namespace corvel {

// A symbol that only decorates: drawn in a colour role in a square of `size`, and out of the
// accessibility tree (the text next to it carries the meaning). Main thread.
class CorvelSymbolView : public QWidget {
    Q_OBJECT

public:
    CorvelSymbolView(const QString& symbolName, qreal size, ThemeColor color, QWidget* parent = nullptr);

    const QString& symbolName() const { return symbolName_; }
    QColor color() const { return color_.resolve(palette()); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
    qreal size_;
    ThemeColor color_;
};

} // namespace corvel
