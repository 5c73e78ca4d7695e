#pragma once

#include "ui/design/ThemeColor.h"

#include <QAbstractButton>

namespace corvel {

// A borderless button that is only a symbol (a banner's dismiss cross): the symbol at `symbolSize`
// centred in a `frame` square that takes clicks everywhere, with the pointing hand while enabled. Its
// text is empty, so callers give it an accessible name and a tool tip. Main thread.
class CorvelSymbolButton : public QAbstractButton {
    Q_OBJECT

public:
    CorvelSymbolButton(const QString& symbolName, qreal symbolSize, int frame, ThemeColor color,
                       QWidget* parent = nullptr);

    QColor color() const { return color_.resolve(palette()); }
    QSize sizeHint() const override { return {frame_, frame_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
    qreal symbolSize_;
    int frame_;
    ThemeColor color_;
};

} // namespace corvel
