/*
 * Stacks an optional emblem, a title and a subtitle in one column. The constructor fixes the
 * presentation for good, while the texts start empty and come through setTexts(), which can be
 * called again whenever the language or the mode changes.
 */
#include "ui/onboarding/AuthFormHeader.h"

#include "ui/design/CorvelBrandMark.h"
#include "ui/design/CorvelLabel.h"
#include "ui/onboarding/AuthEnvelopeEmblem.h"
#include "ui/onboarding/OnboardingText.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

namespace {

constexpr qreal kBrandMarkSize = 44;
constexpr int kEmblemGap = 10;

} // namespace

AuthFormHeader::AuthFormHeader(Emblem emblem, bool isWall, QWidget* parent)
    : QWidget(parent)
    , title_(onboarding::titleLabel(this, isWall ? 26 : 22))
    , subtitle_(corvelLabel(QString(), CorvelTextRole::lead, this,
                            {.wrap = true,
                             .alignment = Qt::AlignHCenter | Qt::AlignVCenter,
                             .color = CorvelTheme::Role::textMuted})) {
    auto* const layout = new QVBoxLayout(this); // owned by this header
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Only this branch sets emblem_, so it keeps its null default in the embedded presentation.
    if (isWall) {
        if (emblem == Emblem::envelope) {
            emblem_ = new AuthEnvelopeEmblem(this); // owned by this header
        } else {
            emblem_ = new CorvelBrandMark(kBrandMarkSize, CorvelTheme::Role::accent, std::nullopt,
                                          this); // owned by this header
        }
        layout->addWidget(emblem_, 0, Qt::AlignHCenter);
        layout->addSpacing(kEmblemGap);
    }
    layout->addWidget(title_);
    layout->addWidget(subtitle_);
}

// The subtitle is hidden when empty, and not just blank, so that the layout reserves neither a
// line nor spacing for it under the title.
void AuthFormHeader::setTexts(const QString& title, const QString& subtitle) {
    title_->setText(title);
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

} // namespace corvel
