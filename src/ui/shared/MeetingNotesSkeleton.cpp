/*
 * Builds a placeholder list out of plain bars in nested layouts, then attaches a pulse and a
 * single spoken name to the whole widget. The rows are fixed at construction; a language change
 * touches the accessible name alone.
 */
#include "ui/shared/MeetingNotesSkeleton.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelAccessibility.h"
#include "ui/shared/SkeletonBar.h"
#include "ui/shared/SkeletonPulse.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace corvel {

namespace {

// Each pair is the title bar's width, then the subtitle bar's; rowWidths picks a pair by the row's
// index.
constexpr std::array<MeetingNotesSkeleton::RowWidths, 4> kRowWidths{
    {{186, 96}, {142, 124}, {214, 84}, {164, 108}}};

// The row is returned without a parent; the caller's addWidget gives it one, and with that an
// owner.
QWidget* skeletonRow(int index) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(13);
    line->addWidget(new SkeletonBar(36, 36, 8), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(6);
    const MeetingNotesSkeleton::RowWidths widths = MeetingNotesSkeleton::rowWidths(index);
    texts->addWidget(new SkeletonBar(widths.title, 11));
    texts->addWidget(new SkeletonBar(widths.subtitle, 9));
    line->addLayout(texts);
    // Takes up the spare width after the bars, so that they stay at the leading edge.
    line->addStretch(1);
    return row;
}

} // namespace

MeetingNotesSkeleton::MeetingNotesSkeleton(int rowCount, const UserDefaults& defaults,
                                           const DesktopReduceMotion* motion, QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults)
    , rowCount_(std::max(rowCount, 0)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(0, 0, 0, 2);
    header->addWidget(new SkeletonBar(68, 10));
    column->addLayout(header);
    for (int index = 0; index < rowCount_; ++index) {
        column->addWidget(skeletonRow(index));
    }
    column->addStretch(1);

    pulse_ = skeletonPulse(this, motion);
    CorvelAccessibility::makeSingleElement(this, QAccessible::StaticText);
    followAppLanguage(defaults_, this, [this] { retranslate(); });
    // Gives the name its first value; the callback above serves later language changes.
    retranslate();
}

MeetingNotesSkeleton::RowWidths MeetingNotesSkeleton::rowWidths(int rowIndex) {
    const int count = static_cast<int>(kRowWidths.size());
    // C++ keeps the sign of the dividend in `%`, so adding `count` and reducing again keeps the
    // index within the array. Row 5 gives 1, the pair {142, 124}; row -1 gives -1, then 3, the
    // pair {164, 108}.
    return kRowWidths[static_cast<std::size_t>(((rowIndex % count) + count) % count)];
}

void MeetingNotesSkeleton::retranslate() {
    setAccessibleName(
        LocalizationSupport::localizedString(QStringLiteral("meeting_notes_loading"), defaults_));
}

} // namespace corvel
