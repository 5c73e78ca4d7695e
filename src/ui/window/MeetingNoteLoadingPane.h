#pragma once

#include <QWidget>

#include <functional>

class QStackedWidget;

namespace corvel {

class AppPreferencesModel;
class DesktopReduceMotion;
class MeetingNoteDetailSkeleton;
class MeetingNoteHeader;
class MeetingNoteTextView;
class MeetingNotesViewModel;
class UserDefaults;

// The body of a selected note whose detail is not loaded: while the load runs, the row's header (its
// title, date, time and length, the menu and the assistant toggle already usable) above the content
// skeleton; once the load has ended without a detail, the header without length or toggle above the
// note's text as written. Main thread.
class MeetingNoteLoadingPane : public QWidget {
    Q_OBJECT

public:
    struct Models {
        MeetingNotesViewModel* notes = nullptr;
        AppPreferencesModel* preferences = nullptr;
        const UserDefaults* defaults = nullptr;
        const DesktopReduceMotion* motion = nullptr;
        // Signed in: the greyed tab switch stands under the header while the note loads.
        std::function<bool()> hasAIEnhancement;
    };

    MeetingNoteLoadingPane(Models models, std::function<void(bool open)> setAssistantPanelOpen,
                           QWidget* parent = nullptr);

    bool isShowingFallback() const;
    MeetingNoteHeader* header() const { return header_; }
    MeetingNoteDetailSkeleton* skeleton() const { return skeleton_; }
    MeetingNoteTextView* fallbackText() const { return text_; }
    QWidget* greyedTabSwitch() const { return tabSwitch_; }

    // Reads the models again. The pane follows the notes model by itself; its owner calls this when
    // the account signs in or out, which shows or hides the greyed tab switch.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Models models_;
    MeetingNoteHeader* header_;
    QWidget* tabSwitch_;
    QStackedWidget* bodies_;
    MeetingNoteDetailSkeleton* skeleton_;
    QWidget* fallback_;
    MeetingNoteTextView* text_;
};

} // namespace corvel
