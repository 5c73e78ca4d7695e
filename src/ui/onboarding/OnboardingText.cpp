#include "ui/onboarding/OnboardingText.h"

#include "ui/design/CorvelTypography.h"
#include "ui/design/ThemeColorBinding.h"

#include <QLabel>

namespace corvel::onboarding {

QLabel* wrappedLabel(QWidget* parent, qreal pixelSize, QFont::Weight weight, CorvelTheme::Role role,
                     Qt::Alignment alignment) {
    auto* const label = new QLabel(parent); // owned by `parent`
    label->setTextFormat(Qt::PlainText);
    label->setFont(CorvelTypography::text(pixelSize, weight));
    // The policy goes first: setting the wrap afterwards keeps its height-for-width.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    label->setWordWrap(true);
    label->setAlignment(alignment | Qt::AlignVCenter);
    ThemeColorBinding::bind(label, {{QPalette::WindowText, role}, {QPalette::Text, role}});
    return label;
}

QLabel* titleLabel(QWidget* parent, qreal pixelSize) {
    QLabel* const label = wrappedLabel(parent, pixelSize, QFont::DemiBold, CorvelTheme::Role::text);
    QFont font = CorvelTypography::display(pixelSize, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    label->setFont(font);
    return label;
}

} // namespace corvel::onboarding
