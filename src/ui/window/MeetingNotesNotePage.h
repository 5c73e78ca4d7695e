#pragma once

#include <QWidget>

#include <functional>

namespace corvel {

class MeetingNoteTabBar;
class MeetingNotesWindowSession;

// The body of a note's page, under the focused-detail title bar: the header block in the reading
// column (the header, the AI-unavailable banner while signed out, the tab row), then the tab content.
// `session` (whether the account has the AI enhancement) outlives the page. Main thread.
class MeetingNotesNotePage : public QWidget {
    Q_OBJECT

public:
    // Makes the pieces the page places, each under the parent it is given, in the order of the page.
    struct Pieces {
        std::function<QWidget*(QWidget* parent)> header;
        std::function<QWidget*(QWidget* parent)> aiBanner;
        std::function<MeetingNoteTabBar*(QWidget* parent)> tabBar;
        std::function<QWidget*(QWidget* parent)> content;
    };

    MeetingNotesNotePage(const MeetingNotesWindowSession& session, const Pieces& pieces, QWidget* parent);

    // Follows the AI enhancement (the banner) and the note's tab row.
    void refreshRows();

    MeetingNoteTabBar* tabBar() const { return tabBar_; }

private:
    const MeetingNotesWindowSession& session_;
    QWidget* aiBanner_ = nullptr;
    MeetingNoteTabBar* tabBar_ = nullptr;
};

} // namespace corvel
