#pragma once

#include <QWidget>

namespace corvel {

class MeetingNoteTabBar;
class MeetingNotesView;

// The body of a note's page, under the focused-detail title bar: the header block in the reading
// column (the header, the AI-unavailable banner while signed out, the tab row), then the tab content.
// `view` is not owned and outlives the page, which it holds among its pages. Main thread.
class MeetingNotesNotePage : public QWidget {
    Q_OBJECT

public:
    MeetingNotesNotePage(MeetingNotesView& view, QWidget* parent);

    // Follows the AI enhancement (the banner) and the note's tab row.
    void refreshRows();

    MeetingNoteTabBar* tabBar() const { return tabBar_; }

private:
    MeetingNotesView& view_;
    QWidget* aiBanner_ = nullptr;
    MeetingNoteTabBar* tabBar_ = nullptr;
};

} // namespace corvel
