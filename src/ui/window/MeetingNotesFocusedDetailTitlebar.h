#pragma once

#include <QWidget>

class QAbstractButton;

namespace corvel {

class AppPreferencesModel;
class DesktopReduceMotion;
class UserDefaults;

// The bar above a focused page (a note, a pending meeting, the loading page, the settings): the
// button that brings a collapsed sidebar back, then the way back to all meetings (a left chevron and "All
// Meetings", eased under the pointer). The window manager draws the title bar itself, so nothing here sits
// under window buttons. It reports presses; the window decides what they do. `defaults` and `preferences` are
// not owned; the composition root keeps them alive longer than the window. Main thread.
class MeetingNotesFocusedDetailTitlebar : public QWidget {
    Q_OBJECT

public:
    // `reduceMotion` may be null: the back button's hover look then changes at once.
    MeetingNotesFocusedDetailTitlebar(const UserDefaults& defaults, const AppPreferencesModel* preferences,
                                      const DesktopReduceMotion* reduceMotion, QWidget* parent);

    QAbstractButton* backButton() const { return back_; }

Q_SIGNALS:
    void backRequested();
    void expandSidebarRequested();

private:
    QAbstractButton* back_ = nullptr;
};

} // namespace corvel
