/*
 * Builds the screen title from the shared label helper, then replaces its font with the display
 * one.
 */
#include "ui/onboarding/OnboardingText.h"

#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelTypography.h"

#include <QLabel>

namespace corvel::onboarding {

QLabel* titleLabel(QWidget* parent, qreal pixelSize) {
    QLabel* const label = corvelLabel(QString(), CorvelTextRole::heading, parent,
                                      {.wrap = true, .alignment = Qt::AlignHCenter | Qt::AlignVCenter});
    QFont font = CorvelTypography::display(pixelSize, QFont::DemiBold);
    // Set before setFont, because the label keeps its own copy.
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    label->setFont(font);
    return label;
}

} // namespace corvel::onboarding
