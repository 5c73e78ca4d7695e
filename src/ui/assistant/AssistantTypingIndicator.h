#pragma once

#include <QDateTime>
#include <QWidget>

namespace corvel {

// Three dots, one highlighted, standing for an answer that has not started: the highlight moves one
// dot to the right every half second (a 1.5 s cycle) and rests on the third under reduce motion. The
// card redraws it with the instant of each tick; one accessibility element named by the card.
class AssistantTypingIndicator : public QWidget {
    Q_OBJECT

public:
    explicit AssistantTypingIndicator(QWidget* parent = nullptr);

    // The dot highlighted at `now`: the half-second count since 1 January 2001 UTC, modulo 3; 2 when
    // motion is reduced.
    static int activeIndex(const QDateTime& now, bool reduceMotion);
    // The half-second count the caret and the dots share; whole seconds apart, epochs agree on parity.
    static qint64 halfSecondCount(const QDateTime& now);

    void setActiveIndex(int index);
    int activeIndex() const { return active_; }
    QSize sizeHint() const override { return {28, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int active_ = 0;
};

} // namespace corvel
