#pragma once

#include <QWidget>

namespace corvel {

class MeetingDetailInlineAction;
class MeetingNotesView;

// The row under a loaded note's header on the summary tab: the tab switch when there is a choice,
// then the copy-summary action when the summary has text. `view` is not owned and outlives the row,
// which is one of its pages' children. Main thread.
class MeetingNoteTabBar : public QWidget {
    Q_OBJECT

public:
    MeetingNoteTabBar(MeetingNotesView& view, QWidget* parent);

    // Follows the note's tab, the tabs on offer and the summary's text.
    void refresh();

    QWidget* tabSwitch() const { return switch_; }
    MeetingDetailInlineAction* copyAction() const { return copy_; }

private:
    void retranslate();

    MeetingNotesView& view_;
    QWidget* switch_ = nullptr;
    MeetingDetailInlineAction* copy_ = nullptr;
};

} // namespace corvel
