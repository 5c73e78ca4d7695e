/*
 * Puts the mark and the wordmark in one row, with font size and gap derived from the mark's height
 * at construction. One routine sets both the visible text and the accessible name; it runs once at
 * the end of construction and again through the language follower.
 */
#include "ui/design/CorvelBrandLockup.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelAccessibility.h"
#include "ui/design/CorvelBrandMark.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/ThemeColorBinding.h"

#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

namespace corvel {

CorvelBrandLockup::CorvelBrandLockup(qreal markHeight, const UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults)
    , mark_(new CorvelBrandMark(markHeight, CorvelTheme::Role::accent, std::nullopt, this))
    , wordmark_(new QLabel(this)) {
    QFont font = CorvelTypography::text(wordmarkSize(markHeight), QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.35);
    wordmark_->setFont(font);
    // Keeps a localized string from being read as rich text.
    wordmark_->setTextFormat(Qt::PlainText);
    ThemeColorBinding::bind(wordmark_, {{QPalette::WindowText, CorvelTheme::Role::text}});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Box layouts take whole pixels: a mark height of 24 gives 7.2, so the gap is 7.
    layout->setSpacing(static_cast<int>(std::lround(spacing(markHeight))));
    layout->addWidget(mark_, 0, Qt::AlignVCenter);
    layout->addWidget(wordmark_, 0, Qt::AlignVCenter);
    // Takes the spare width, keeping the pair together at the leading edge.
    layout->addStretch(1);
    // Announced once, by name, rather than as an image followed by a text.
    CorvelAccessibility::makeSingleElement(this, QAccessible::StaticText);
    followAppLanguage(defaults_, this, [this] { retranslate(); });
    retranslate();
}

void CorvelBrandLockup::retranslate() {
    // The lower-case wordmark and the capitalised accessible name are separate string keys.
    wordmark_->setText(LocalizationSupport::localizedString(QStringLiteral("corvel"), defaults_));
    setAccessibleName(LocalizationSupport::localizedString(QStringLiteral("Corvel"), defaults_));
}

} // namespace corvel
