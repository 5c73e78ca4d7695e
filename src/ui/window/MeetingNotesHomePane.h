#pragma once

#include "foundation/KeyedTask.h"
#include "notes/MeetingNoteDay.h"
#include "notes/MeetingNoteItem.h"

#include <QDate>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace corvel {

class AsyncClock;
class DesktopReduceMotion;
class PlaceholderPane;
class MeetingNotesFolderAccessRecoveryCard;
class MeetingNotesHomeList;
class MeetingNotesSkeleton;
class MeetingNotesViewModel;
class PendingMeetingsModel;
class RecordingStatusModel;
class UserDefaults;
struct MeetingNotesWindowParts;

// The window's start page: a title-bar strip, the header (page title, the recording banners, the
// notifications nudge) and one of five bodies: the folder-access card while the recordings folder
// is refused (nothing else then), the list skeleton while the first load runs with nothing to show,
// the empty placeholder, the message lines alone when a failed first download of the account's notes
// leaves nothing to list (the account is not known to be empty), or the home list (message lines,
// pending meetings, notes by day). The day sections are grouped again only when the notes change or a
// day ends. Main thread.
class MeetingNotesHomePane : public QWidget {
    Q_OBJECT

public:
    enum class Body { folderCard, skeleton, placeholder, messagesOnly, list };

    // Models the pane follows; none owned, all outliving the pane. Only `notes`, `defaults` and
    // `clock` are required.
    struct Models {
        MeetingNotesViewModel* notes = nullptr;
        PendingMeetingsModel* pendingMeetings = nullptr;
        RecordingStatusModel* recordingStatus = nullptr;
        const UserDefaults* defaults = nullptr;
        const AsyncClock* clock = nullptr;
        const DesktopReduceMotion* motion = nullptr;
    };
    // What the pane's controls ask of the window.
    struct Actions {
        std::function<void(const QString& noteID)> openNote;
        std::function<void(const QUuid& meetingID)> openMeeting;
        // Shows a folder in the file manager (the nearest existing folder of the refused path).
        std::function<void(const QString& folder)> showFolder;
        std::function<void()> changeFolder;
        std::function<void()> startNewRecording;
    };

    // Views of other parts placed in the title bar and the header, each made with its parent; either
    // may be empty.
    struct Placed {
        std::function<QWidget*(QWidget* parent)> expandSidebarButton;
        std::function<QWidget*(QWidget* parent)> nudgeCard;
    };

    MeetingNotesHomePane(Models models, Actions actions, const Placed& placed = {},
                         QWidget* parent = nullptr);
    ~MeetingNotesHomePane() override;

    // The pane of a notes window, wired to its models and navigation.
    static MeetingNotesHomePane* forWindow(const MeetingNotesWindowParts& parts, QWidget* parent);

    Body body() const { return body_; }
    MeetingNotesHomeList* list() const { return list_; }
    MeetingNotesFolderAccessRecoveryCard* folderCard() const { return card_; }
    MeetingNotesSkeleton* skeleton() const { return skeleton_; }
    PlaceholderPane* placeholder() const { return placeholder_; }
    QWidget* stopBanner() const { return stopBanner_.data(); }
    QWidget* transientBanner() const { return transientBanner_.data(); }
    // The placed nudge card, or null when none was placed.
    QWidget* nudgeCard() const { return nudgeCard_.data(); }
    QLabel* errorLine() const { return errorLine_; }
    QLabel* warningLine() const { return warningLine_; }
    // The empty-state texts of the current scope.
    QString emptyStateTitle() const;
    QString emptyStateSubtitle() const;
    // Day sections grouped so far (a reload or a new day groups again).
    int groupings() const { return groupings_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void wireModels();
    void regroup();
    void refresh();
    void refreshBanners();
    void retranslate();
    void watchMidnight();
    static QCoro::Task<void> runMidnightWatch(QPointer<MeetingNotesHomePane> self, const AsyncClock* clock,
                                              double seconds, CancellationToken token);

    Models models_;
    Actions actions_;
    std::unique_ptr<DesktopReduceMotion> ownMotion_;
    QList<MeetingNoteItem> groupedNotes_;
    QList<MeetingNoteDay> days_;
    Body body_ = Body::list;
    int groupings_ = 0;
    KeyedTask<QDate> midnightWatch_;

    QLabel* title_ = nullptr;
    QVBoxLayout* headerLayout_ = nullptr;
    QPointer<QWidget> transientBanner_;
    QPointer<QWidget> stopBanner_;
    QPointer<QWidget> nudgeCard_;
    QLabel* errorLine_ = nullptr;
    QLabel* warningLine_ = nullptr;
    QStackedWidget* bodies_ = nullptr;
    MeetingNotesFolderAccessRecoveryCard* card_ = nullptr;
    MeetingNotesSkeleton* skeleton_ = nullptr;
    PlaceholderPane* placeholder_ = nullptr;
    QWidget* blank_ = nullptr;
    MeetingNotesHomeList* list_ = nullptr;
};

} // namespace corvel
