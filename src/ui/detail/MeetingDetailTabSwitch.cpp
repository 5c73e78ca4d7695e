/*
 * Builds one segment per tab and keeps them all in step with a single selection and summary badge.
 * Clicks and assistive toggles both lead to activate(), which records the tab, refreshes the
 * segments and then tells the page through a signal. Changes from the page come through the
 * setters, which refresh without a signal, so a page can answer an activation without starting
 * another. In each case the selection must be stored before the refresh, since the segments'
 * toggled handlers compare against it.
 */
#include "ui/detail/MeetingDetailTabSwitch.h"

#include "foundation/LocalizationSupport.h"
#include "ui/design/CorvelAccessibility.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/RoundedBox.h"
#include "ui/detail/MeetingDetailTabSegment.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

namespace corvel {

MeetingDetailTabSwitch::MeetingDetailTabSwitch(const QList<MeetingNoteDetailTab>& tabs,
                                               MeetingNoteDetailTab selection,
                                               std::optional<MeetingDetailTabIndicator> summaryIndicator,
                                               const UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults)
    , tabs_(tabs)
    , selection_(selection)
    , summaryIndicator_(summaryIndicator) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kSpacing);
    for (const MeetingNoteDetailTab tab : tabs_) {
        auto* segment = new MeetingDetailTabSegment(title(tab), this);
        segment->setObjectName(rawValue(tab));
        layout->addWidget(segment, 0, Qt::AlignVCenter);
        connect(segment, &QAbstractButton::clicked, this, [this, tab] { activate(tab); });
        // A screen reader toggles a checkable button rather than clicking it: a segment that turns
        // checked without being the selection is chosen, and the selected one toggled off is chosen
        // again, as a click would.
        connect(segment, &QAbstractButton::toggled, this, [this, tab](bool checked) {
            // With Transcript selected, a toggle that checks Summary gives true against false and
            // activates it. During a refresh the checked state already matches the stored
            // selection, so nothing is activated again.
            if (checked != (tab == selection_)) {
                activate(tab);
            }
        });
        // Appended in the order of tabs_, so one index serves both lists; segment() and
        // refreshSegments() rely on this.
        segments_.append(segment);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    CorvelAccessibility::makeTabList(this);
    setAccessibleName(title(MeetingNoteDetailTab::Transcript) + QStringLiteral(", ") +
                      title(MeetingNoteDetailTab::Summary));
    refreshSegments();
}

QString MeetingDetailTabSwitch::title(MeetingNoteDetailTab tab) const {
    // Every tab other than Transcript gets the summary title, so a new tab kind needs its own case
    // here.
    return LocalizationSupport::localizedString(tab == MeetingNoteDetailTab::Transcript
                                                    ? QStringLiteral("meeting_notes_tab_transcript")
                                                    : QStringLiteral("meeting_notes_tab_summary"),
                                                defaults_);
}

QString MeetingDetailTabSwitch::accessibilityTitle(MeetingNoteDetailTab tab) const {
    // Only the spoken name tells of the badge; the visible title stays the same.
    if (tab == MeetingNoteDetailTab::Summary && summaryIndicator_) {
        return LocalizationSupport::localizedString(
            summaryIndicator_ == MeetingDetailTabIndicator::Arrived
                ? QStringLiteral("meeting_notes_tab_summary_arrived")
                : QStringLiteral("meeting_notes_tab_summary_in_progress"),
            defaults_);
    }
    return title(tab);
}

void MeetingDetailTabSwitch::setMotion(const DesktopReduceMotion* motion) {
    // Segments are created only in the constructor, so one call reaches them all.
    for (MeetingDetailTabSegment* segment : segments_) {
        segment->setMotion(motion);
    }
}

MeetingDetailTabSegment* MeetingDetailTabSwitch::segment(MeetingNoteDetailTab tab) const {
    const qsizetype index = tabs_.indexOf(tab);
    return index < 0 ? nullptr : segments_.at(index);
}

void MeetingDetailTabSwitch::activate(MeetingNoteDetailTab tab) {
    MeetingDetailTabSegment* const chosen = segment(tab);
    // Read before the signal, because a page hidden by its handler takes the focus away from the
    // segment.
    const bool keysHere = chosen != nullptr && chosen->hasFocus();
    selection_ = tab;
    refreshSegments();
    // A handler may delete this switch while the signal runs; the guard is checked before any
    // member is used again.
    const QPointer<MeetingDetailTabSwitch> alive(this);
    Q_EMIT tabActivated(tab);
    // Each tab's page places a switch of its own: the one chosen from the keyboard is hidden with the
    // page it left, and the keys follow the chosen tab onto the switch now shown instead of falling on
    // whatever control comes next.
    if (keysHere && alive != nullptr && !isVisible()) {
        handKeysTo(tab);
    }
}

void MeetingDetailTabSwitch::handKeysTo(MeetingNoteDetailTab tab) const {
    // Searches the whole window, at any depth, since the other switch may sit on a different page.
    for (const MeetingDetailTabSwitch* shown : window()->findChildren<MeetingDetailTabSwitch*>()) {
        if (shown != this && shown->isVisible()) {
            if (MeetingDetailTabSegment* const target = shown->segment(tab); target != nullptr) {
                KeyboardFocusRing::land(target);
            }
            // Ends at the first other visible switch, even if it lacks the tab; the focus is then
            // left where it is.
            return;
        }
    }
}

void MeetingDetailTabSwitch::setSelection(MeetingNoteDetailTab tab) {
    // A tab that is not in tabs_ leaves every segment unchecked.
    selection_ = tab;
    refreshSegments();
}

void MeetingDetailTabSwitch::setSummaryIndicator(std::optional<MeetingDetailTabIndicator> indicator) {
    summaryIndicator_ = indicator;
    refreshSegments();
}

void MeetingDetailTabSwitch::refreshSegments() {
    for (qsizetype index = 0; index < tabs_.size(); ++index) {
        const MeetingNoteDetailTab tab = tabs_.at(index);
        MeetingDetailTabSegment* shown = segments_.at(index);
        // Emits toggled only for segments whose state really changes, usually the old selection
        // and the new one.
        shown->setChecked(tab == selection_);
        // Any other tab has its badge cleared, so the summary's badge cannot appear on the
        // transcript.
        shown->setIndicator(tab == MeetingNoteDetailTab::Summary ? summaryIndicator_ : std::nullopt);
        shown->setAccessibleName(accessibilityTitle(tab));
    }
}

void MeetingDetailTabSwitch::paintEvent(QPaintEvent*) {
    using Role = CorvelTheme::Role;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track's radius of 10 is the segments' 8 plus the padding of 2, so the corners of an
    // outer segment run parallel to the track's.
    RoundedBox{QRectF(rect()), kRadius, CorvelTheme::color(Role::toolbarControl, palette()),
               CorvelTheme::color(Role::border, palette()), 1}
        .paint(painter);
}

} // namespace corvel
