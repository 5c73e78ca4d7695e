#pragma once

#include <QObject>

namespace corvel {

// Return and Enter press the focused push button as Space does. Qt's buttons take Space only (a push
// button takes Return only as a dialog's default), so a keyboard user's Return on "Continue" or "Sign
// out" did nothing. One filter on the application serves every window and popup. Buttons that hold a
// choice (check boxes, switches, tabs) keep Space alone, a QPushButton that answers Return itself is
// left to do so, and so is a dialog, whose Return presses its default button. Main thread.
class ReturnPressesButtons : public QObject {
public:
    // Filters the application's key presses from now on; calling it again changes nothing.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace corvel
