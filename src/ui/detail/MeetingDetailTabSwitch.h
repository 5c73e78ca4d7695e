#pragma once

#include "assistant/MeetingDetailTabIndicator.h"
#include "notes/MeetingNotesScope.h"

#include <QList>
#include <QWidget>

#include <optional>

namespace corvel {

class DesktopReduceMotion;
class MeetingDetailTabSegment;
class UserDefaults;

// The segmented switch between a note's transcript and summary tabs: one segment per tab, in order, on
// a rounded, bordered track. The selection belongs to the placing page: activating a segment (click,
// Space on a focused segment) emits tabActivated, also for the tab already selected, and the page
// answers with setSelection. The summary segment carries the summary's badge, and is then spoken as
// "summary in progress" or "new summary". No arrow keys: segments are reached with Tab. Main thread.
class MeetingDetailTabSwitch : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSpacing = 2;
    static constexpr int kPadding = 2;
    static constexpr qreal kRadius = 10;

    // `defaults` (the app language) outlives the switch.
    MeetingDetailTabSwitch(const QList<MeetingNoteDetailTab>& tabs, MeetingNoteDetailTab selection,
                           std::optional<MeetingDetailTabIndicator> summaryIndicator,
                           const UserDefaults& defaults, QWidget* parent = nullptr);

    const QList<MeetingNoteDetailTab>& tabs() const { return tabs_; }
    MeetingNoteDetailTab selection() const { return selection_; }
    void setSelection(MeetingNoteDetailTab tab);
    void setSummaryIndicator(std::optional<MeetingDetailTabIndicator> indicator);
    // The app's motion setting for the segments' hover and selection (may be null: colours then
    // change at once); outlives the switch.
    void setMotion(const DesktopReduceMotion* motion);
    // The segment of a tab; null when the switch does not show it.
    MeetingDetailTabSegment* segment(MeetingNoteDetailTab tab) const;
    // The localised title and the spoken title of a tab.
    QString title(MeetingNoteDetailTab tab) const;
    QString accessibilityTitle(MeetingNoteDetailTab tab) const;

Q_SIGNALS:
    void tabActivated(corvel::MeetingNoteDetailTab tab);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void activate(MeetingNoteDetailTab tab);
    // Gives the keys to `tab`'s segment on the other switch of this window that shows.
    void handKeysTo(MeetingNoteDetailTab tab) const;
    void refreshSegments();

    const UserDefaults& defaults_;
    QList<MeetingNoteDetailTab> tabs_;
    MeetingNoteDetailTab selection_;
    std::optional<MeetingDetailTabIndicator> summaryIndicator_;
    QList<MeetingDetailTabSegment*> segments_;
};

} // namespace corvel
