#pragma once

#include <QWidget>

#include <functional>

namespace corvel {

class UserDefaults;

// The 7-pixel handle between two panes: a 1-pixel line on the side of the pane it resizes, the keyboard
// focus ring around the whole handle, the left-right resize cursor, a drag that reports its horizontal
// travel from where it started, a double click that asks for the default width, and the arrow keys and
// assistive tools that step the width by 20. One accessible element with a name, the width as its value
// (" px" text from the tables) and the value range. The owner decides what every request does. Main
// thread.
class MeetingNotesPaneDivider : public QWidget {
    Q_OBJECT

public:
    enum class LineEdge { leading, trailing };

    // Keys of the accessible name and the tooltip.
    MeetingNotesPaneDivider(LineEdge edge, const char* nameKey, const char* hintKey,
                            const UserDefaults& defaults, QWidget* parent = nullptr);

    // The width the handle resizes, as shown, and its range.
    int value() const { return value_; }
    void setValue(int value);
    int minimumValue() const { return minimum_; }
    int maximumValue() const { return maximum_; }
    void setRange(int minimum, int maximum);
    int step() const { return step_; }
    void setStep(int step) { step_ = step; }
    LineEdge lineEdge() const { return edge_; }

    QString accessibleValueText() const;
    void retranslate();

    QSize sizeHint() const override;

Q_SIGNALS:
    void dragStarted();
    // Horizontal travel in logical pixels since the drag started, positive to the right.
    void dragMoved(int translation);
    void dragEnded();
    void resetRequested();
    // +1 wider, -1 narrower: a key press or an assistive tool's increment.
    void stepRequested(int direction);
    // An assistive tool set a value outright.
    void valueRequested(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    LineEdge edge_;
    const char* nameKey_;
    const char* hintKey_;
    const UserDefaults& defaults_;
    int value_ = 0;
    int minimum_ = 0;
    int maximum_ = 0;
    int step_ = 20;
    bool dragging_ = false;
    double dragOrigin_ = 0;
};

} // namespace corvel
