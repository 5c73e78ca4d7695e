#pragma once

#include "ui/design/CorvelTheme.h"

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace corvel::onboarding {

// A plain-text label of the sign-in and welcome screens that wraps to as many lines as it needs, in
// the text face at `pixelSize` and `weight`, coloured by `role` as the look changes.
QLabel* wrappedLabel(QWidget* parent, qreal pixelSize, QFont::Weight weight, CorvelTheme::Role role,
                     Qt::Alignment alignment = Qt::AlignHCenter);

// The same in the display face, for screen titles (tracking -0.4).
QLabel* titleLabel(QWidget* parent, qreal pixelSize);

} // namespace corvel::onboarding
