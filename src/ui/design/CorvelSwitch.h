#pragma once

#include <QAbstractButton>
#include <QColor>

namespace corvel {

// The small on/off switch of the settings rows: a rounded track, accent when on, with a round knob at
// the end that is on. It has no visible label; its accessible name says what it switches, and to
// assistive technology it is a check box (checked when on). Space toggles it from the keyboard, and the
// keyboard focus ring goes around it, with a gap, when a key brought it the focus. Main thread.
class CorvelSwitch : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kTrackWidth = 32;
    static constexpr int kTrackHeight = 18;

    explicit CorvelSwitch(QWidget* parent = nullptr);

    QColor trackColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
};

} // namespace corvel
