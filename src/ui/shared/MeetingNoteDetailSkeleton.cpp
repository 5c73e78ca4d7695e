/*
 * Stands in for a note while it loads, with grey-box shapes of a heading, three text lines, a
 * second heading and three bulleted lines. The constructor builds this fixed arrangement once,
 * then attaches the pulse and the accessibility role. No text is visible, so a language change
 * affects only the name given to assistive tools.
 */
#include "ui/shared/MeetingNoteDetailSkeleton.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelAccessibility.h"
#include "ui/shared/SkeletonBar.h"
#include "ui/shared/SkeletonPulse.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvel {

namespace {

// A bar with space above and below it.
QVBoxLayout* padded(QWidget* bar, int top, int bottom) {
    // The layout and the bar have no parent yet; both are adopted when the caller adds the result
    // to the widget's column.
    auto* box = new QVBoxLayout;
    box->setContentsMargins(0, top, 0, bottom);
    box->addWidget(bar, 0, Qt::AlignLeft);
    return box;
}

} // namespace

MeetingNoteDetailSkeleton::MeetingNoteDetailSkeleton(const UserDefaults& defaults,
                                                     const DesktopReduceMotion* motion, QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Without spacing of its own, the column leaves the gaps to the parts: the second heading's
    // top margin of 26 is the whole distance from the lines above it.
    column->setSpacing(0);
    column->addLayout(padded(new SkeletonBar(190, 15), 0, 14));

    auto* lines = new QVBoxLayout;
    lines->setSpacing(9);
    for (const int width : {440, 410, 280}) {
        lines->addWidget(new SkeletonBar(width, 10), 0, Qt::AlignLeft);
    }
    column->addLayout(lines);
    column->addLayout(padded(new SkeletonBar(150, 15), 26, 14));

    auto* bullets = new QVBoxLayout;
    bullets->setSpacing(11);
    for (const int width : {360, 300, 336}) {
        auto* bullet = new QHBoxLayout;
        bullet->setSpacing(10);
        bullet->addWidget(new SkeletonBar(6, 6), 0, Qt::AlignVCenter);
        bullet->addWidget(new SkeletonBar(width, 10), 0, Qt::AlignVCenter);
        // Takes the spare width, so dot and bar stay together at the left.
        bullet->addStretch(1);
        bullets->addLayout(bullet);
    }
    column->addLayout(bullets);
    // Takes the spare height and keeps the shapes at the top of a taller view.
    column->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    pulse_ = skeletonPulse(this, motion);
    // Presents the bars as one element, whose name retranslate supplies.
    CorvelAccessibility::makeSingleElement(this, QAccessible::StaticText);
    followAppLanguage(defaults_, this, [this] { retranslate(); });
    retranslate();
}

void MeetingNoteDetailSkeleton::retranslate() {
    setAccessibleName(
        LocalizationSupport::localizedString(QStringLiteral("meeting_notes_loading"), defaults_));
}

} // namespace corvel
