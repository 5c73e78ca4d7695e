#pragma once

#include <QLabel>
#include <QList>
#include <QString>

namespace corvel {

// A plain-text label of the settings pages that remembers its wrapped heights. A page lays its cards
// out by asking every wrapping label its height at several widths, again at each relayout, and QLabel
// shapes its whole text anew for each answer: most of the time a page took to show went there. The
// answers are kept per width until the text, font, margins or wrapping change. Main thread.
class SettingsLabel : public QLabel {
    Q_OBJECT

public:
    explicit SettingsLabel(QWidget* parent = nullptr);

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
