#pragma once

#include "support/WidgetFault.h"

#include <QList>

class QWidget;

namespace corvel::test {

// Walks `root` and every widget under it that a user can reach with the keyboard or the pointer (it
// takes focus, is not hidden under `root`, and does not hand its focus to a proxy) and asks QAccessible
// about each, as a screen reader would. A widget is at fault when it has no accessible interface, is
// left out of the accessibility tree, has no accessible name, or has no role of its own (none, or the
// "client" role every plain QWidget reports). Disabled widgets are walked too: they are still read out.
// Walk a shown window: only there can a widget taken out of the tree be told from one not shown yet.
QList<WidgetFault> accessibilityFaults(const QWidget& root);

} // namespace corvel::test
