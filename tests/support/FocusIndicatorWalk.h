#pragma once

#include "support/WidgetFault.h"

#include <QList>

class QWidget;

namespace corvel::test {

// Walks `root` and every widget under it that the Tab key reaches (it takes Tab focus, is shown, on
// screen and enabled, and does not hand its focus to a proxy), and for each one takes the window's pixels
// where the widget sits (with a few pixels around it, where a ring drawn outside shows) twice: with the focus
// brought there by Tab, and with the focus elsewhere. A widget whose pixels do not change shows no focus
// and is at fault. Walk a shown window in the look under test; the focus is put back where it was.
QList<WidgetFault> focusIndicatorFaults(const QWidget& root);

} // namespace corvel::test
