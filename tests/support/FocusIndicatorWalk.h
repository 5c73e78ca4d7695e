#pragma once

#include "support/WidgetFault.h"

#include <QList>
#include <QRgb>
#include <QSize>
#include <QString>

class QImage;
class QWidget;

namespace corvel::test {

// What taking the focus changes where a control shows, measured as a person sees it: the pixels whose
// colour differs between the two pictures; those of them whose contrast (the ratio of WCAG relative
// luminances) against the unfocused picture is at least 3:1; those with the fainter changed pixels that
// touch them, the anti-aliased edge of a line, whose contrast WCAG does not ask; and the area a 2-pixel
// line around the control covers, which the indicator must reach. The finder does not know a control's
// corners, so it takes the roundest outline its box can hold (the shortest), at the middle of a 2-pixel
// line just inside its edge.
struct FocusLook {
    static constexpr double kMinimumContrast = 3.0;

    int changed = 0;
    int seen = 0;
    int shown = 0;
    int needed = 0;
    double strongest = 1.0;

    bool isEnough() const { return shown >= needed && needed > 0; }
    // "52 px changed, 0 at 3:1 or more, 0 with their edge, of 369 needed (at most 1.4:1)"
    QString describe() const;

    // Compares two pictures of the same area around a control; `marked` is the size, in logical pixels,
    // of what the focus marks (the control, or its current item).
    static FocusLook measure(const QImage& unfocused, const QImage& focused, QSize marked);
};

// The WCAG contrast ratio of two colours (1 to 21).
double contrastRatio(QRgb first, QRgb second);

// Walks `root` and every widget under it that the Tab key reaches (it takes Tab focus, is shown, on
// screen and enabled, and does not hand its focus to a proxy), and for each one takes the window's pixels
// where the control sits (with a few pixels around it, where a ring drawn outside shows) twice: with the
// focus brought there by Tab, and with the focus elsewhere. Both are taken where the keys show the
// control: scrolled into its scroll area's view as Tab scrolls it, and where taking the focus moved it
// (a page that scrolls a focused control clear of its edge fades). The control is the widget, or the frame
// around it that hands it the focus and holds no other control (a text field around its line edit); in an
// item view, the current item. A control whose focused look is not seen (`FocusLook::isEnough`) is at fault.
// Walk a shown window in the look under test; the focus is put back where it was.
QList<WidgetFault> focusIndicatorFaults(const QWidget& root);

} // namespace corvel::test
