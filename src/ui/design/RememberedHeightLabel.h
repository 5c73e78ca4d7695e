#pragma once

#include <QLabel>
#include <QList>
#include <QString>

namespace corvel {

// A plain-text label that remembers its wrapped heights. A layout asks every wrapping label its height
// at several widths, again at each relayout (a settings page's cards, every row of a long assistant
// history on each streamed delta), and QLabel shapes its whole text anew for each answer. The answers
// are kept per width until the text, font, margins or wrapping change. Main thread.
class RememberedHeightLabel : public QLabel {
    Q_OBJECT

public:
    explicit RememberedHeightLabel(QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Measured {
        int width;
        int height;
    };

    // Forgets every answer when what they were measured on has changed since.
    void forgetIfStale() const;

    // A handful of widths: the widths a layout tries converge on a few.
    static constexpr qsizetype kRemembered = 8;

    mutable QString measuredText_;
    mutable bool measuredWrap_ = false;
    mutable int measuredMargin_ = 0;
    mutable int measuredIndent_ = -1;
    mutable QList<Measured> measured_;
};

} // namespace corvel
