#pragma once

#include "ui/design/CorvelTheme.h"

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace corvel::onboarding {

// A screen title of the sign-in and welcome screens: plain text in the display face at `pixelSize`
// (tracking -0.4), centred, wrapping to as many lines as it needs, in the text colour as the look
// changes.
QLabel* titleLabel(QWidget* parent, qreal pixelSize);

} // namespace corvel::onboarding
