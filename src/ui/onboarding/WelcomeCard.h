#pragma once

#include <QWidget>

class QVBoxLayout;

namespace corvel {

// The centred card of the welcome flow: 400 points wide, its content inset 36 at the sides, 40 above
// and 32 below, on the surface colour with a 1-point border and corners of 24. Its soft shadow is a
// WelcomeCardShadow behind it. Main thread.
class WelcomeCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 400;
    static constexpr qreal kCornerRadius = 24;

    explicit WelcomeCard(QWidget* parent = nullptr);

    // Puts `content` in the card; the card owns it and lets the earlier content go.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
};

} // namespace corvel
