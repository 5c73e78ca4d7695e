#pragma once

#include "ui/detail/MeetingNoteDetailEnvironment.h"

#include <QWidget>

#include <functional>

namespace corvel {

class MeetingDetailInlineAction;
class MeetingNotesWindowSession;
class UserDefaults;

// The row under a loaded note's header on the summary tab: the tab switch when there is a choice,
// then the copy-summary action when the summary has text. The note comes from `session`, the copy
// action's services from `environment`; both outlive the row. Main thread.
class MeetingNoteTabBar : public QWidget {
    Q_OBJECT

public:
    // `makeTabSwitch` makes the summary/transcript switch the row places, under the parent it is given.
    MeetingNoteTabBar(MeetingNotesWindowSession& session, const MeetingNoteDetailEnvironment& environment,
                      const std::function<QWidget*(QWidget* parent)>& makeTabSwitch, QWidget* parent);

    // Follows the note's tab, the tabs on offer and the summary's text.
    void refresh();

    QWidget* tabSwitch() const { return switch_; }
    MeetingDetailInlineAction* copyAction() const { return copy_; }

private:
    void retranslate();

    MeetingNotesWindowSession& session_;
    const UserDefaults& defaults_;
    QWidget* switch_ = nullptr;
    MeetingDetailInlineAction* copy_ = nullptr;
};

} // namespace corvel
