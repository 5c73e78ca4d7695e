#pragma once

#include "support/WidgetFault.h"

#include <QList>

class QWidget;

namespace corvel::test {

// Every text under `root` (itself included) that does not fit the room it is shown in. `root` must be
// shown, so its layouts have given each widget its size. Checked, for each widget not hidden under
// `root`:
// - a QLabel's text (plain or rich) wider than the label, a word of a wrapped label wider than it,
//   or lines (wrapped or not) below its bottom edge;
// - a button's label, on Qt's buttons measured against the style's content area, on painted buttons
//   (ours) against their size hint, which their painters elide the text to fit;
// - a painted widget whose height follows its width (a wrapped text of ours) shorter than the height
//   its width needs.
// A label whose code elides its text before setting it cannot be told apart from one that does not: a
// test that expects the full text compares it itself.
QList<WidgetFault> clippedTextFaults(const QWidget& root);

} // namespace corvel::test
