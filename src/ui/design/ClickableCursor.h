#pragma once

#include <QObject>

class QWidget;

namespace corvel {

// The pointing hand over a clickable widget while it is enabled, the inherited cursor otherwise; it
// switches at once when the widget is enabled or disabled under the pointer. Main thread.
class ClickableCursor : public QObject {
    Q_OBJECT

public:
    // Installs the behaviour on `widget` (once; a second call does nothing).
    static void install(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ClickableCursor(QWidget* widget);
    void apply();

    QWidget* widget_;
};

inline void corvelClickableCursor(QWidget* widget) {
    ClickableCursor::install(widget);
}

} // namespace corvel
