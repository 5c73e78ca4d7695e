#pragma once

#include "ui/design/ThemeColor.h"

#include <QWidget>

namespace corvel {

// A card surface: its content inset by `padding` on every edge, on a rounded fill of `background`
// with a 1-point `border` line inside the edge. No shadow, hover or pressed state. Main thread.
class CorvelCard : public QWidget {
    Q_OBJECT

public:
    CorvelCard(qreal padding, ThemeColor background, qreal radius, QWidget* parent = nullptr);

    // Puts `content` in the card (replacing any earlier content; the card owns it).
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    qreal padding() const { return padding_; }
    qreal radius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal padding_;
    ThemeColor background_;
    qreal radius_;
    QWidget* content_ = nullptr;
};

// Gives window content its surface: `background` behind it, Inter Regular 13 as its font, `text` as
// its text colour and the accent as its highlight and link colour; all follow the appearance.
void corvelWindowSurface(QWidget* widget, CorvelTheme::Role background);

} // namespace corvel
