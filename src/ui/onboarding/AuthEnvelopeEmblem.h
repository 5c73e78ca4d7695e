#pragma once

#include <QWidget>

namespace corvel {

// The emblem of the e-mail screens: the "envelope.badge" symbol in the accent colour on a 56-point
// rounded square tinted with the accent. Decorative. Main thread.
class AuthEnvelopeEmblem : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSide = 56;
    static constexpr qreal kSymbolSize = 24;
    static constexpr qreal kCornerRadius = 16;

    explicit AuthEnvelopeEmblem(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvel
