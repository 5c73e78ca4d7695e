/*
 * Lays out the sidebar column and turns what the user does in it into signals for its host, which
 * changes the data and hands it back. What the library list shows takes one path: setters, group
 * toggles and editor commands change input_, then applyInput() gives the whole of it to the
 * library model and puts the group editor and the new-group button back on their rows. The
 * controls around the list are refreshed from their own models by the refresh functions. Several
 * of them exist only when their service was supplied, so their pointers are tested before use.
 * follow() ties a notes model to the setters and pushes its present values once.
 */
#include "ui/sidebar/MeetingNotesNavigationSidebar.h"

#include "account/AccountModel.h"
#include "audio/PermissionStatusModel.h"
#include "detection/MeetingDetectionController.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/AsyncClock.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "meetingnotes/MeetingNotesDragLog.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "notices/AppNoticeCenter.h"
#include "notices/AppPreferencesModel.h"
#include "notices/AppUpdater.h"
#include "platform/ApplicationActivitySource.h"
#include "recording/RecordingStatusModel.h"
#include "ui/design/ActivatableListAccessible.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelAccessibility.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/PopupAccessibility.h"
#include "ui/sidebar/MeetingNotesAccountMenu.h"
#include "ui/sidebar/MeetingNotesMeetingEndedRow.h"
#include "ui/sidebar/MeetingNotesRecordingButton.h"
#include "ui/sidebar/MeetingNotesStartIssueRow.h"
#include "ui/sidebar/MeetingNotesUpdateAvailableRow.h"
#include "ui/sidebar/NotificationInboxView.h"
#include "ui/sidebar/SidebarBrandButton.h"
#include "ui/sidebar/SidebarIconButton.h"
#include "ui/sidebar/SidebarLibraryList.h"
#include "ui/sidebar/SidebarLibraryModel.h"
#include "ui/sidebar/SidebarRules.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <utility>

namespace corvel {

namespace {

using RowKind = SidebarLibraryRow::Kind;

// Opening, closing and filling a group: ease in and out over 0.16 s.
constexpr int kGroupMotionMs = 160;

QEasingCurve groupMotionCurve() {
    return QEasingCurve(QEasingCurve::InOutCubic);
}

// Escape in the group name field closes the editor without saving.
class GroupNameEscapeFilter : public QObject {
public:
    GroupNameEscapeFilter(MeetingNotesNavigationSidebar& sidebar, QObject* parent)
        : QObject(parent)
        , sidebar_(sidebar) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning true ends the key press here, so Escape does not travel on to the list or the
        // window. The cancelled editor is dropped through deleteLater(), so the field still exists
        // when this returns.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            sidebar_.cancelGroupEditor();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    MeetingNotesNavigationSidebar& sidebar_;
};

// A widget placed in a list row joins the window's focus chain at its end, after the account button
// at the foot of the sidebar. Tab goes the way the sidebar reads: the row's controls are moved, in the
// order they were made, to just before the list that shows them.
void placeBeforeInFocusChain(const QWidget& row, QWidget* list) {
    // Walks back over widgets that take no focus to the nearest one that does. The test against
    // the list itself ends the walk when the chain, which is a ring, holds no other focusable
    // widget.
    QWidget* previous = list->previousInFocusChain();
    while (previous != list && previous->focusPolicy() == Qt::NoFocus) {
        previous = previous->previousInFocusChain();
    }
    // Each control is put after the one before it: with P before the list and controls A and B,
    // the chain becomes P, A, B, list. Without moving previous along, B would land between P and
    // A.
    for (QWidget* const control : row.findChildren<QWidget*>()) {
        if (control->focusPolicy() != Qt::NoFocus) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
}

} // namespace

// The defaults must be supplied, since they are dereferenced here; the recording, account, notice
// and update services may be null and leave their part of the sidebar out or empty.
MeetingNotesNavigationSidebar::MeetingNotesNavigationSidebar(const Environment& environment, QWidget* parent)
    : QWidget(parent)
    , environment_(environment)
    , defaults_(*environment.defaults) {
    setObjectName(QStringLiteral("MeetingNotesNavigationSidebar"));
    model_ = new SidebarLibraryModel(defaults_, this); // owned by this sidebar
    auto* layout = new QVBoxLayout(this);              // owned by this sidebar
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());

    // The button needs these four models together, so one missing leaves out the button, the
    // start-issue row and the meeting-ended row alike. refreshStartIssue() relies on this: a
    // startIssue_ that exists proves that the status and permission models do too.
    if (environment_.recordingStatus != nullptr && environment_.recordingTimer != nullptr &&
        environment_.permissions != nullptr && environment_.account != nullptr) {
        recordButton_ = new MeetingNotesRecordingButton(
            *environment_.recordingStatus, *environment_.recordingTimer, *environment_.permissions,
            *environment_.account, environment_.urlOpener, defaults_,
            [this] { Q_EMIT startRecordingRequested(); },
            this);                      // owned by this sidebar
        auto* holder = new QVBoxLayout; // owned by the sidebar's layout
        holder->setContentsMargins(10, 0, 10, 10);
        holder->addWidget(recordButton_);
        layout->addLayout(holder);
        startIssue_ = new MeetingNotesStartIssueRow(
            defaults_, [this] { Q_EMIT capturePermissionRequested(); }, this);
        auto* issueHolder = new QVBoxLayout; // owned by the sidebar's layout
        issueHolder->setContentsMargins(12, 0, 12, 12);
        issueHolder->addWidget(startIssue_);
        layout->addLayout(issueHolder);
        if (environment_.detection != nullptr) {
            meetingEnded_ = new MeetingNotesMeetingEndedRow(
                environment_.detection->meetingEndedReminderModel(), *environment_.recordingStatus, defaults_,
                [this] { Q_EMIT keepRecordingRequested(); }, this); // owned by this sidebar
            // Goes straight into the column, because its own layout brings the side and bottom
            // margins of 12 that the start-issue row gets from a holder.
            layout->addWidget(meetingEnded_);
        }
        // The update row shows no recording state, but refreshing it reads canCheckForUpdates()
        // again, a value that has no change signal of its own.
        connect(environment_.recordingStatus, &RecordingStatusModel::stateChanged, this, [this] {
            refreshStartIssue();
            refreshUpdateRow();
        });
        connect(environment_.recordingStatus, &RecordingStatusModel::startFailureChanged, this,
                &MeetingNotesNavigationSidebar::refreshStartIssue);
        connect(environment_.recordingStatus, &RecordingStatusModel::errorMessageChanged, this,
                &MeetingNotesNavigationSidebar::refreshStartIssue);
        connect(environment_.recordingStatus, &RecordingStatusModel::isFinalizingRecordingChanged, this,
                &MeetingNotesNavigationSidebar::refreshUpdateRow);
        connect(environment_.permissions, &PermissionStatusModel::hasAudioCapturePermissionChanged, this,
                &MeetingNotesNavigationSidebar::refreshStartIssue);
        connect(environment_.permissions, &PermissionStatusModel::hasMicrophonePermissionChanged, this,
                &MeetingNotesNavigationSidebar::refreshStartIssue);
    }
    if (environment_.activity != nullptr) {
        // A permission granted in the desktop's settings takes effect on return to the app.
        connect(environment_.activity, &ApplicationActivitySource::becameActive, this,
                &MeetingNotesNavigationSidebar::permissionsRefreshRequested);
    }

    list_ = new SidebarLibraryList(*model_, defaults_, this); // owned by this sidebar
    list_->setMotion(environment_.reduceMotion);
    list_->setAccessibleName(localized("meeting_notes_all_meetings"));
    list_->setContentsMargins(7, 0, 7, 10);
    layout->addWidget(list_, 1);
    // The answer tells the list whether the drop was taken; false means that no note was assigned
    // and no group opened.
    list_->setDropHandler([this](const QString& groupID, const QList<MeetingNoteDragPayload>& payloads) {
        return acceptDrop(payloads, groupID);
    });
    connect(list_, &SidebarLibraryList::noteActivated, this, &MeetingNotesNavigationSidebar::noteSelected);
    connect(list_, &SidebarLibraryList::pendingMeetingActivated, this,
            &MeetingNotesNavigationSidebar::pendingMeetingSelected);
    connect(list_, &SidebarLibraryList::groupToggled, this, &MeetingNotesNavigationSidebar::toggleGroup);
    // The choice is kept in input_ like the rest of the list's state, so it survives later changes
    // of notes or groups.
    connect(list_, &SidebarLibraryList::showMoreToggled, this, [this] {
        input_.showsAllMeetings = !input_.showsAllMeetings;
        applyInput();
    });
    connect(list_, &SidebarLibraryList::groupReorderStarted, this,
            [] { meetingNotesDragLogger().debug(QStringLiteral("group_drag_started")); });
    connect(list_, &SidebarLibraryList::groupReorderRequested, this,
            &MeetingNotesNavigationSidebar::reorderGroup);
    // popup() returns at once, so the menu stays filled after this handler ends. Rows without a
    // menu give null and nothing opens.
    connect(list_, &SidebarLibraryList::menuRequested, this, [this](int row, const QPoint& position) {
        if (QMenu* menu = menuForRow(row); menu != nullptr) {
            menu->popup(position);
        }
    });

    updateRow_ = new MeetingNotesUpdateAvailableRow(defaults_, this); // owned by this sidebar
    updateRow_->setMotion(environment_.reduceMotion);
    auto* updateHolder = new QVBoxLayout; // owned by the sidebar's layout
    updateHolder->setContentsMargins(10, 0, 10, 8);
    updateHolder->addWidget(updateRow_);
    layout->addLayout(updateHolder);
    connect(updateRow_, &QAbstractButton::clicked, this, [this] {
        // Read again at the press: the updater announces no change of it.
        if (environment_.updater != nullptr && environment_.updater->canCheckForUpdates()) {
            environment_.updater->checkForUpdates();
        }
        // A check that has just begun may change whether another can be made, so the row gets the
        // new value at once.
        refreshUpdateRow();
    });
    if (environment_.updater != nullptr) {
        connect(environment_.updater, &AppUpdater::availableUpdateVersionChanged, this,
                &MeetingNotesNavigationSidebar::refreshUpdateRow);
    }
    if (environment_.account != nullptr) {
        connect(environment_.account, &AccountModel::updateRequirementChanged, this,
                &MeetingNotesNavigationSidebar::refreshUpdateRow);
    }

    auto* divider = new QFrame(this); // owned by this sidebar
    divider->setObjectName(QStringLiteral("sidebarDivider"));
    divider->setFixedHeight(1);
    layout->addWidget(divider);
    if (environment_.account != nullptr) {
        accountMenu_ = new MeetingNotesAccountMenu(
            *environment_.account, defaults_, [this] { Q_EMIT settingsRequested(QStringLiteral("account")); },
            this); // owned by this sidebar
        // The clock is captured by pointer, so it must outlive the account menu.
        if (const AsyncClock* clock = environment_.clock; clock != nullptr) {
            accountMenu_->setClock([clock] { return clock->now(); });
        }
        auto* footer = new QVBoxLayout; // owned by the sidebar's layout
        footer->setContentsMargins(10, 10, 10, 10);
        footer->addWidget(accountMenu_);
        layout->addLayout(footer);
    }
    if (environment_.noticeCenter != nullptr) {
        connect(environment_.noticeCenter, &AppNoticeCenter::unreadNoticeIDsChanged, this,
                &MeetingNotesNavigationSidebar::refreshBell);
    }
    // Every text is looked up again in the language just chosen.
    followAppLanguage(defaults_, this, [this] { retranslate(); });

    // One menu serves all rows: menuForRow() empties and refills it for the row that asks.
    rowMenu_ = new QMenu(this); // owned by this sidebar
    rowMenu_->setObjectName(QStringLiteral("sidebarRowMenu"));

    // These run last because they use widgets made above: refreshTexts() needs the header's
    // buttons and the list, and applyInput() places widgets in the list. The list gets its first
    // rows here, from an input_ that no setter has touched yet.
    refreshTexts();
    refreshStartIssue();
    refreshUpdateRow();
    refreshBell();
    applyInput();
    // Ties the header's controls together in the order in which they are read: collapse, brand,
    // search, bell.
    setTabOrder(collapse_, brand_);
    setTabOrder(brand_, search_);
    setTabOrder(search_, bell_);
}

MeetingNotesNavigationSidebar::~MeetingNotesNavigationSidebar() = default;

// Looks the text up afresh at each call and keeps nothing, so following a language change takes no
// more than calling the function that sets the text again.
QString MeetingNotesNavigationSidebar::localized(const char* key) const {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
}

// Runs inside the constructor, before the list exists, and sets collapse_, brand_, search_ and
// bell_ as it goes. Their labels are left to refreshTexts(), which needs the list as well.
QWidget* MeetingNotesNavigationSidebar::makeHeader() {
    auto* header = new QWidget(this);       // owned by this sidebar
    auto* column = new QVBoxLayout(header); // owned by the header
    column->setContentsMargins(13, 6, 13, 14);
    column->setSpacing(0);
    auto* collapseRow = new QHBoxLayout; // owned by the column
    collapseRow->addStretch();
    collapse_ = new SidebarIconButton(QStringLiteral("sidebar.left"), header);
    collapse_->setObjectName(QStringLiteral("sidebarCollapse"));
    collapseRow->addWidget(collapse_);
    column->addLayout(collapseRow);
    column->addSpacing(11);
    auto* row = new QHBoxLayout; // owned by the column
    row->setSpacing(8);
    brand_ = new SidebarBrandButton(defaults_, environment_.reduceMotion, header);
    KeyboardFocusRing::attach(brand_, 6);
    brand_->setObjectName(QStringLiteral("sidebarBrand"));
    row->addWidget(brand_);
    row->addStretch();
    search_ = new SidebarIconButton(QStringLiteral("magnifyingglass"), header);
    search_->setObjectName(QStringLiteral("sidebarSearch"));
    bell_ = new SidebarIconButton(QStringLiteral("bell"), header);
    bell_->setObjectName(QStringLiteral("sidebarBell"));
    bell_->setMotion(environment_.reduceMotion);
    row->addWidget(search_);
    row->addWidget(bell_);
    column->addLayout(row);
    connect(collapse_, &QAbstractButton::clicked, this, &MeetingNotesNavigationSidebar::collapseRequested);
    connect(brand_, &QAbstractButton::clicked, this, &MeetingNotesNavigationSidebar::homeRequested);
    connect(search_, &QAbstractButton::clicked, this, &MeetingNotesNavigationSidebar::searchRequested);
    connect(bell_, &QAbstractButton::clicked, this,
            [this] { setNotificationInboxPresented(!inboxPresented_); });
    return header;
}

// Serves the first fill, a language change and a palette change, so it must stay repeatable. The
// deletion alert, the new-group button and the name field come and go or are made late, hence
// their null tests.
void MeetingNotesNavigationSidebar::refreshTexts() {
    collapse_->setLabel(localized("sidebar_collapse"));
    search_->setLabel(localized("global_search_command"));
    bell_->setLabel(localized("notification_inbox_open"));
    const QString home = localized("meeting_notes_back_home");
    // A tooltip may be taken for rich text, so markup characters are escaped there; the accessible
    // name is plain text and gets the string unescaped.
    brand_->setToolTip(home.toHtmlEscaped());
    brand_->setAccessibleName(home);
    list_->setAccessibleName(localized("meeting_notes_all_meetings"));
    if (deletionAlert_ != nullptr) {
        refreshDeletionAlertButtons();
    }
    if (newGroup_ != nullptr) {
        newGroup_->setLabel(localized("meeting_notes_group_new"));
    }
    // The bell belongs here for two reasons: its description is a translated text, and its dot
    // takes a colour from the palette, which is why changeEvent() can rely on this function.
    refreshBell();
    if (groupNameField_ != nullptr) {
        groupNameField_->setPlaceholderText(localized("meeting_notes_group_name_placeholder"));
        groupNameField_->setAccessibleName(localized("meeting_notes_group_name_placeholder"));
    }
}

// Goes further than refreshTexts(): the record button, the meeting-ended row and the account menu
// look up their own texts and have to be asked to do so again.
void MeetingNotesNavigationSidebar::retranslate() {
    refreshTexts();
    if (recordButton_ != nullptr) {
        recordButton_->refresh();
    }
    if (meetingEnded_ != nullptr) {
        meetingEnded_->refresh();
    }
    if (accountMenu_ != nullptr) {
        accountMenu_->refresh();
    }
    refreshStartIssue();
    refreshUpdateRow();
    // A repaint is enough for the list here: the input has not changed, so the model is not given
    // it again.
    list_->viewport()->update();
}

void MeetingNotesNavigationSidebar::refreshBell() {
    const AppNoticeCenter* center = environment_.noticeCenter;
    const qint64 unread = center != nullptr ? center->unreadNoticeIDs().size() : 0;
    bell_->setAccessibleDescription(
        text::fillPlaceholders(localized("notification_inbox_unread_count"), {unread}));
    // Without a notice center the count is 0 and the function ends here, so a count above 0 proves
    // that center is not null below. With 3 unread notices the description is filled with 3 and
    // the dot is set.
    if (unread == 0) {
        bell_->setDot(std::nullopt);
        return;
    }
    bell_->setDot(CorvelTheme::color(
        center->unreadNeedsAttention() ? CorvelTheme::Role::error : CorvelTheme::Role::accent, palette()));
}

// Judges the issue anew from five values, so it does not matter which of their signals arrived.
// When there is none the row is hidden and keeps its last content, which setIssue() replaces
// before it is needed again.
void MeetingNotesNavigationSidebar::refreshStartIssue() {
    if (startIssue_ == nullptr) {
        return;
    }
    const RecordingStatusModel& status = *environment_.recordingStatus;
    const PermissionStatusModel& permissions = *environment_.permissions;
    const std::optional<RecordingStartIssue> issue = SidebarRules::startIssue(
        status.state(), status.startFailure(), status.errorMessage(), permissions.hasAudioCapturePermission(),
        permissions.hasMicrophonePermission());
    startIssue_->setVisible(issue.has_value());
    if (issue) {
        startIssue_->setIssue(*issue);
    }
}

// Two independent sources can call for this row, the account's update requirement and the
// updater's available version, and either may be absent. SidebarRules decides what to show from
// the two.
void MeetingNotesNavigationSidebar::refreshUpdateRow() {
    const AppUpdater* updater = environment_.updater;
    const std::optional<SidebarUpdateRowContent> content = SidebarRules::updateRowContent(
        environment_.account != nullptr ? environment_.account->updateRequirement() : std::nullopt,
        updater != nullptr ? updater->availableUpdateVersion() : std::nullopt);
    updateRow_->setVisible(content.has_value());
    if (content) {
        // Without an updater the second argument is false. An account requirement can then still
        // show the row, but a press on it starts no check.
        updateRow_->setContent(*content, updater != nullptr && updater->canCheckForUpdates());
    }
}

void MeetingNotesNavigationSidebar::setNotificationInboxPresented(bool presented) {
    // Asking for the state that already holds does nothing, so the signal below goes out once per
    // real change.
    if (inboxPresented_ == presented) {
        return;
    }
    inboxPresented_ = presented;
    if (presented) {
        showInbox();
    } else if (QWidget* const popup = inboxPopup_.data(); popup != nullptr) {
        // The pointer is cleared before hide(), because hiding sends a Hide event through
        // eventFilter(). With the pointer null the filter no longer recognises the popup, and the
        // change is announced once, at the end of this function.
        inboxPopup_ = nullptr;
        popup->hide();
        // The call can come from inside the popup, from its Escape key or from a callback of the
        // inbox, so it is deleted later and not under the running handler. Deletion on close does
        // not help here, as hide() is not close().
        popup->deleteLater();
    }
    Q_EMIT notificationInboxPresentedChanged(presented);
}

void MeetingNotesNavigationSidebar::showInbox() {
    if (environment_.noticeCenter == nullptr) {
        return;
    }
    auto* popup = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint); // owned by this sidebar
    popup->setObjectName(QStringLiteral("notificationInboxPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // A screen reader announces the popup by this name as the keyboard moves into it, and finds it
    // and its rows in the tree while it is open.
    popup->setAccessibleName(localized("notification_inbox_title"));
    CorvelAccessibility::presentAs(popup, QAccessible::Window);
    PopupAccessibility::listInApplication(popup);
    auto* layout = new QVBoxLayout(popup); // owned by the popup
    layout->setContentsMargins(0, 0, 0, 0);
    auto* inbox = new NotificationInboxView(
        *environment_.noticeCenter, environment_.updater, defaults_,
        [this] {
            // The popup goes before the signal, so the settings do not open under a popup that
            // still takes the mouse and the keys. This callback stays alive meanwhile, since the
            // popup's deletion is deferred.
            setNotificationInboxPresented(false);
            Q_EMIT settingsRequested(QStringLiteral("notifications"));
        },
        [this](const QString& path) {
            setNotificationInboxPresented(false);
            Q_EMIT notePathOpenRequested(path);
        },
        popup);
    layout->addWidget(inbox);
    // The filter sits on the popup alone: key presses that the controls inside leave unhandled
    // travel up to it. It and inboxPopup_ are set before show(), so the filter knows the popup
    // from its first event.
    popup->installEventFilter(this);
    inboxPopup_ = popup;
    // Under the bell, kept on the bell's screen.
    QPoint origin = bell_->mapToGlobal(QPoint(0, bell_->height() + 4));
    if (const QScreen* screen = bell_->screen(); screen != nullptr) {
        const QRect available = screen->availableGeometry();
        // Moves the popup left when it would pass the right edge: if kSide were 400 and the area
        // ran from 0 to 1919, a bell at 1700 would give 1519. On a screen narrower than the popup
        // the inner maximum keeps the upper bound from falling below the lower one, which
        // std::clamp requires; the left edges then line up.
        origin.setX(std::clamp(origin.x(), available.left(),
                               std::max(available.left(), available.right() - NotificationInboxView::kSide)));
        origin.setY(std::clamp(origin.y(), available.top(),
                               std::max(available.top(), available.bottom() - NotificationInboxView::kSide)));
    }
    popup->move(origin);
    popup->show();
}

bool MeetingNotesNavigationSidebar::eventFilter(QObject* watched, QEvent* event) {
    // Escape anywhere in the popup closes it and gives the keyboard back to the bell that opened it.
    if (watched == inboxPopup_.data() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        setNotificationInboxPresented(false);
        // Focus moves after the popup has been hidden, because an open popup receives the keys
        // itself. The call above also cleared inboxPopup_, so the Hide branch below does not run
        // for this way of closing.
        bell_->setFocus(Qt::PopupFocusReason);
        return true;
    }
    // A click elsewhere closes the popup: the inbox counts as closed.
    if (watched == inboxPopup_.data() && event->type() == QEvent::Hide) {
        // Reached with the pointer still set only when the popup was hidden by something other
        // than setNotificationInboxPresented(). The state and the signal that function would have
        // handled are made up for here, and Qt deletes the popup on close.
        inboxPopup_ = nullptr;
        if (inboxPresented_) {
            inboxPresented_ = false;
            Q_EMIT notificationInboxPresentedChanged(false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Call this once for a model: a second call would connect everything twice. The functions below
// hold the model by reference and run from its own signals, so they cannot be called once it is
// gone. supportsGroups is fixed at the call; a later change of it needs setGroups().
void MeetingNotesNavigationSidebar::follow(const MeetingNotesViewModel& notesModel, bool supportsGroups) {
    const auto notes = [this, &notesModel] { setNotes(notesModel.notes()); };
    const auto groups = [this, &notesModel, supportsGroups] {
        setGroups(notesModel.groups(), supportsGroups);
    };
    const auto selection = [this, &notesModel] { setSelectedNoteID(notesModel.selectedNoteID()); };
    const auto mutating = [this, &notesModel] { setMutatingNote(notesModel.isMutatingNote()); };
    const auto firstPull = [this, &notesModel] { setFirstPullFailed(notesModel.showsFirstPullFailure()); };
    connect(&notesModel, &MeetingNotesViewModel::notesChanged, this, notes);
    connect(&notesModel, &MeetingNotesViewModel::groupsChanged, this, groups);
    connect(&notesModel, &MeetingNotesViewModel::selectedNoteIDChanged, this, selection);
    connect(&notesModel, &MeetingNotesViewModel::isMutatingNoteChanged, this, mutating);
    // The failure is published as the model's error message, which it shows while it stands.
    connect(&notesModel, &MeetingNotesViewModel::errorMessageChanged, this, firstPull);
    // Signals report later changes only, so the values the model already holds are pushed by hand.
    // Each push that changes input_ rebuilds the rows.
    notes();
    groups();
    selection();
    mutating();
    firstPull();
    // The pending meetings follow the same pattern, connect first and then push, and are left out
    // when there is no model for them.
    if (PendingMeetingsModel* const pending = environment_.pendingMeetings; pending != nullptr) {
        const auto meetings = [this, pending] { setPendingMeetings(pending->meetings()); };
        const auto selected = [this, pending] { setSelectedPendingMeetingID(pending->selectedMeetingID()); };
        connect(pending, &PendingMeetingsModel::meetingsChanged, this, meetings);
        connect(pending, &PendingMeetingsModel::selectedMeetingIDChanged, this, selected);
        meetings();
        selected();
    }
}

// Like the setters below, this replaces its part of input_ whole and applies it at once. They can
// be called in any order, so the model may briefly get a selected ID before the note it names.
void MeetingNotesNavigationSidebar::setNotes(const QList<MeetingNoteItem>& notes) {
    input_.notes = notes;
    applyInput();
}

void MeetingNotesNavigationSidebar::setGroups(const QList<MeetingNoteGroup>& groups, bool supportsGroups) {
    input_.groups = groups;
    input_.supportsGroups = supportsGroups;
    applyInput();
}

void MeetingNotesNavigationSidebar::setSelectedNoteID(const std::optional<QString>& noteID) {
    input_.selectedNoteID = noteID;
    applyInput();
}

void MeetingNotesNavigationSidebar::setPendingMeetings(const QList<PendingMeeting>& meetings) {
    input_.pendingMeetings = meetings;
    applyInput();
}

void MeetingNotesNavigationSidebar::setSelectedPendingMeetingID(const std::optional<QUuid>& meetingID) {
    input_.selectedPendingMeetingID = meetingID;
    applyInput();
}

void MeetingNotesNavigationSidebar::setFirstPullFailed(bool failed) {
    // follow() calls this for every change of the error message, of which many leave this value as
    // it was; those must not rebuild the list.
    if (input_.firstPullFailed == failed) {
        return;
    }
    input_.firstPullFailed = failed;
    applyInput();
}

// Changes no row, so nothing is applied. The value is read when a note's menu is filled, and a
// menu already open keeps the state it was filled with.
void MeetingNotesNavigationSidebar::setMutatingNote(bool mutating) {
    isMutatingNote_ = mutating;
}

void MeetingNotesNavigationSidebar::setSettingsSelected(bool selected) {
    if (accountMenu_ != nullptr) {
        accountMenu_->setSettingsActive(selected);
    }
}

// The one way from input_ to the list. The model comes first, because the row numbers used
// afterwards are looked up in it; a change to input_ without this call stays unseen until the next
// one.
void MeetingNotesNavigationSidebar::applyInput() {
    model_->setInput(input_);
    placeGroupEditor();
    // The new-group button sits on the groups heading.
    const int heading = model_->rowOfKey(QStringLiteral("groupsHeading"));
    // The button is made only when the heading has none: after a change that kept the heading and
    // its widget, the old button stays, and with it any keyboard focus it holds.
    if (heading >= 0 && list_->indexWidget(model_->index(heading)) == nullptr) {
        auto* holder = new QWidget;          // owned by the list once placed
        auto* row = new QHBoxLayout(holder); // owned by the holder
        row->setContentsMargins(0, 0, 4, 0);
        row->addStretch();
        newGroup_ = new SidebarIconButton(QStringLiteral("plus"), holder);
        newGroup_->setObjectName(QStringLiteral("newGroupButton"));
        newGroup_->setFixedSize(22, 22);
        newGroup_->setLabel(localized("meeting_notes_group_new"));
        row->addWidget(newGroup_);
        connect(newGroup_, &QAbstractButton::clicked, this,
                &MeetingNotesNavigationSidebar::beginCreatingGroup);
        list_->setIndexWidget(model_->index(heading), holder);
        // Comes after setIndexWidget(), since the holder joins the window's focus chain only when
        // the list takes it as a child.
        placeBeforeInFocusChain(*holder, list_);
    } else if (heading < 0) {
        // With no heading listed the button is forgotten, so refreshTexts() does not reach for it.
        newGroup_ = nullptr;
    }
}

// Returns the editor without a parent, to be handed to the list, and points groupNameField_ at the
// new field. A caller that wants the text of the previous field must read it first.
QWidget* MeetingNotesNavigationSidebar::makeGroupEditor() {
    auto* editor = new QWidget; // owned by the list once placed
    editor->setObjectName(QStringLiteral("groupEditor"));
    auto* row = new QHBoxLayout(editor); // owned by the editor
    row->setContentsMargins(27, 0, 4, 0);
    row->setSpacing(4);
    groupNameField_ = new QLineEdit(editor);
    groupNameField_->setObjectName(QStringLiteral("groupNameField"));
    groupNameField_->setFrame(false);
    groupNameField_->setFont(textRoleFont(CorvelTextRole::compactControl));
    groupNameField_->setPlaceholderText(localized("meeting_notes_group_name_placeholder"));
    groupNameField_->setAccessibleName(localized("meeting_notes_group_name_placeholder"));
    groupNameField_->setAttribute(Qt::WA_MacShowFocusRect, false);
    groupNameField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    groupNameField_->installEventFilter(new GroupNameEscapeFilter(*this, groupNameField_));
    auto* save = new SidebarIconButton(QStringLiteral("checkmark"), editor);
    save->setObjectName(QStringLiteral("saveGroupButton"));
    save->setFixedSize(22, 22);
    save->setLabel(localized("save"));
    auto* cancel = new SidebarIconButton(QStringLiteral("xmark"), editor);
    cancel->setObjectName(QStringLiteral("cancelGroupButton"));
    cancel->setFixedSize(22, 22);
    cancel->setLabel(localized("cancel"));
    row->addWidget(groupNameField_, 1);
    row->addWidget(save);
    row->addWidget(cancel);
    // Save is disabled while the name is empty or holds white space alone. saveGroupEditor() makes
    // the same test, because Return in the field does not go through this button.
    const auto updateSave = [this, save] {
        save->setEnabled(text::trimmedNonEmpty(QStringView(groupNameField_->text())).has_value());
    };
    connect(groupNameField_, &QLineEdit::textChanged, editor, updateSave);
    connect(groupNameField_, &QLineEdit::returnPressed, this,
            &MeetingNotesNavigationSidebar::saveGroupEditor);
    connect(save, &QAbstractButton::clicked, this, &MeetingNotesNavigationSidebar::saveGroupEditor);
    connect(cancel, &QAbstractButton::clicked, this, &MeetingNotesNavigationSidebar::cancelGroupEditor);
    // textChanged has not fired yet, so the first state is set by hand: an empty field starts with
    // Save disabled.
    updateSave();
    return editor;
}

// Matches the editor widget to the model's editor row in three cases: no row drops the widget, a
// row that still has its widget is left alone, and a row without one gets a new editor.
void MeetingNotesNavigationSidebar::placeGroupEditor() {
    const int row = model_->rowOfKey(QStringLiteral("groupEditor"));
    if (row < 0) {
        if (QWidget* const editor = groupEditor_.data(); editor != nullptr) {
            // Deleted later, because saving and cancelling start from the editor's own field and
            // buttons, whose signals are still being delivered.
            editor->deleteLater();
        }
        groupEditor_ = nullptr;
        groupNameField_ = nullptr;
        return;
    }
    // Leaving a placed editor alone keeps its text, cursor and focus while notes or groups change
    // around it.
    if (list_->indexWidget(model_->index(row)) != nullptr) {
        return;
    }
    // Read before makeGroupEditor() replaces the field. If the row lost its widget while "Tea" was
    // being typed, the new field starts with "Tea".
    const QString draft = groupNameField_ != nullptr ? groupNameField_->text() : QString();
    if (QWidget* const previous = groupEditor_.data(); previous != nullptr) {
        previous->deleteLater();
    }
    groupEditor_ = makeGroupEditor();
    groupNameField_->setText(draft);
    list_->setIndexWidget(model_->index(row), groupEditor_);
    placeBeforeInFocusChain(*groupEditor_, list_);
    groupNameField_->setFocus();
}

// There is one editor for both uses, so starting a new group ends a rename in progress without
// saving it.
void MeetingNotesNavigationSidebar::beginCreatingGroup() {
    if (!input_.supportsGroups) {
        return;
    }
    input_.editor = SidebarLibraryInput::Editor::create;
    input_.editedGroupID.clear();
    // Emptied before the rows change, because placeGroupEditor() carries the field's text into a
    // rebuilt editor; a name left from a rename would otherwise come along.
    if (groupNameField_ != nullptr) {
        groupNameField_->clear();
    }
    applyInput();
    if (groupNameField_ != nullptr) {
        groupNameField_->clear();
        groupNameField_->setFocus();
    }
}

void MeetingNotesNavigationSidebar::beginRenamingGroup(const MeetingNoteGroup& group) {
    input_.editor = SidebarLibraryInput::Editor::rename;
    input_.editedGroupID = group.id;
    applyInput();
    // The name is filled in after applyInput(), which may have just made the field, and it
    // replaces any draft carried over. Selecting it lets typing replace the old name.
    if (groupNameField_ != nullptr) {
        groupNameField_->setText(group.name);
        groupNameField_->selectAll();
        groupNameField_->setFocus();
    }
}

void MeetingNotesNavigationSidebar::saveGroupEditor() {
    const QString draft = groupNameField_ != nullptr ? groupNameField_->text() : QString();
    // A blank name leaves the editor open and asks the host for nothing.
    if (!text::trimmedNonEmpty(QStringView(draft))) {
        return;
    }
    // The editor's state is copied and cleared before any signal goes out. The host may answer at
    // once through setGroups() or expandGroup(), which apply input_; with the state still set, the
    // editor would stay in the list during that answer.
    const SidebarLibraryInput::Editor editor = input_.editor;
    const QString editedID = input_.editedGroupID;
    // Asked while the editor is still there, since afterwards the focus has already gone
    // elsewhere.
    const bool editing = editorHoldsFocus();
    input_.editor = SidebarLibraryInput::Editor::none;
    input_.editedGroupID.clear();
    QString groupID = editedID;
    // The model trims and bounds the name itself: it receives the text as typed.
    if (editor == SidebarLibraryInput::Editor::create) {
        // The window makes the group at once and opens it through expandGroup(), which names it here.
        createdGroupID_.clear();
        Q_EMIT groupCreationRequested(draft);
        // If the host calls expandGroup("g7") while handling the signal, groupID becomes "g7" and
        // that row gets the focus. If it makes no group, groupID stays empty and the focus goes to
        // the groups heading.
        if (!createdGroupID_.isEmpty()) {
            groupID = std::exchange(createdGroupID_, QString());
        }
    } else if (editor == SidebarLibraryInput::Editor::rename) {
        Q_EMIT groupRenameRequested(editedID, draft);
    }
    // Takes the editor out of the list even when the host answered with no change.
    applyInput();
    // Someone who has moved on to another control before the save keeps their place.
    if (editing) {
        focusRowAfterEditor(groupID);
    }
}

// Besides opening the group, this leaves its ID for saveGroupEditor(), which clears it before
// asking and reads it after. The set takes an ID that is already open or not yet listed without
// harm.
void MeetingNotesNavigationSidebar::expandGroup(const QString& groupID) {
    createdGroupID_ = groupID;
    input_.expandedGroupIDs.insert(groupID);
    applyInput();
}

// Closes either use of the editor without a signal. After a rename the focus returns to that
// group's row; after a new group the ID is empty and it goes to the heading.
void MeetingNotesNavigationSidebar::cancelGroupEditor() {
    const QString editedID = input_.editedGroupID;
    const bool editing = editorHoldsFocus();
    input_.editor = SidebarLibraryInput::Editor::none;
    input_.editedGroupID.clear();
    applyInput();
    if (editing) {
        focusRowAfterEditor(editedID);
    }
}

// Counts the name field and both buttons, as each is inside the editor.
bool MeetingNotesNavigationSidebar::editorHoldsFocus() const {
    const QWidget* const focused = QApplication::focusWidget();
    const QWidget* const editor = groupEditor_.data();
    return focused != nullptr && editor != nullptr && (focused == editor || editor->isAncestorOf(focused));
}

void MeetingNotesNavigationSidebar::focusRowAfterEditor(const QString& groupID) {
    // The keys go on from the group the editor made or renamed (the groups' heading when it made none),
    // not from whatever control follows the editor that went away.
    int row = groupID.isEmpty() ? -1 : model_->rowOfKey(QStringLiteral("group:") + groupID);
    // An ID that is not among the rows, such as a group the host has not listed yet, falls back to
    // the heading in the same way as an empty one. With no heading either, the focus is left where
    // it is.
    if (row < 0) {
        row = model_->rowOfKey(QStringLiteral("groupsHeading"));
    }
    if (row < 0) {
        return;
    }
    // The row is made current before the list takes the focus, so that the focus and the
    // announcement both concern this row.
    list_->setCurrentIndex(model_->index(row));
    KeyboardFocusRing::land(list_);
    ActivatableListAccessible::announceCurrentRow(list_);
}

void MeetingNotesNavigationSidebar::toggleGroup(const QString& groupID) {
    // The user's own expanding and collapsing moves the rows, unless the desktop asks for less motion.
    const bool animates = !list_->reducesMotion();
    // The two animation calls bracket the change: the first must come before applyInput() alters
    // the rows and the second after it. Both hang on the same value, read once, so one never runs
    // without the other.
    if (animates) {
        list_->beginAnimatedChange();
    }
    if (input_.expandedGroupIDs.contains(groupID)) {
        input_.expandedGroupIDs.remove(groupID);
    } else {
        input_.expandedGroupIDs.insert(groupID);
    }
    applyInput();
    if (animates) {
        list_->finishAnimatedChange(kGroupMotionMs, groupMotionCurve());
    }
}

bool MeetingNotesNavigationSidebar::acceptDrop(const QList<MeetingNoteDragPayload>& payloads,
                                               const QString& groupID) {
    const QList<MeetingNoteItem> assigned = SidebarRules::notesToAssign(payloads, input_.notes, groupID);
    // SidebarRules picks out the dropped notes that are to be assigned to this group. When none is
    // left, the function ends before any signal or animation.
    if (assigned.isEmpty()) {
        meetingNotesDragLogger().debug(QStringLiteral("note_drop_rejected"));
        return false;
    }
    // The group opening on a drop always moves: it shows where the notes went.
    list_->beginAnimatedChange();
    // The animation has begun before these signals, because the host may change the rows while
    // handling them. The loop runs over its own list, so a setNotes() in between does not disturb
    // it.
    for (const MeetingNoteItem& note : assigned) {
        Q_EMIT noteAssignmentRequested(note, groupID);
    }
    meetingNotesDragLogger().debug(QStringLiteral("note_drop_accepted"));
    input_.expandedGroupIDs.insert(groupID);
    applyInput();
    list_->finishAnimatedChange(kGroupMotionMs, groupMotionCurve());
    return true;
}

// Asks for a new place and moves nothing itself: the rows change when the host sends the new order
// through setGroups().
void MeetingNotesNavigationSidebar::reorderGroup(const QString& groupID, double translation) {
    const auto found =
        std::find_if(input_.groups.cbegin(), input_.groups.cend(),
                     [&groupID](const MeetingNoteGroup& group) { return group.id == groupID; });
    // The group may have been removed while it was being dragged.
    if (found == input_.groups.cend()) {
        return;
    }
    const int index = static_cast<int>(std::distance(input_.groups.cbegin(), found));
    const std::optional<int> target =
        SidebarRules::groupReorderTarget(index, static_cast<int>(input_.groups.size()), translation);
    if (!target) {
        return;
    }
    meetingNotesDragLogger().debug(QStringLiteral("group_drop_accepted"));
    // Names the group at the target place and whether the move goes towards the end. With A, B, C,
    // moving A to index 2 sends A, C and true; moving C to index 0 sends C, A and false.
    Q_EMIT groupReorderRequested(groupID, input_.groups.at(*target).id, index < *target);
}

void MeetingNotesNavigationSidebar::requestGroupDeletion(const MeetingNoteGroup& group) {
    // Kept as a copy, because open() returns at once and the answer comes later, when the list may
    // hold other groups.
    pendingDeletion_ = group;
    QMessageBox* const alert = groupDeletionAlert();
    // Title and message are set at every request, so they carry the current group's name and the
    // current language; the buttons' texts are kept up by refreshTexts().
    alert->setText(localized("meeting_notes_group_delete_title"));
    alert->setInformativeText(
        text::fillPlaceholders(localized("meeting_notes_group_delete_message"), {group.name}));
    alert->open();
}

// Built the first time a group is to be deleted: its warning icon is read from the theme, which a
// start should not wait for.
QMessageBox* MeetingNotesNavigationSidebar::groupDeletionAlert() {
    if (deletionAlert_ != nullptr) {
        return deletionAlert_;
    }
    deletionAlert_ = new QMessageBox(this); // owned by this sidebar
    deletionAlert_->setObjectName(QStringLiteral("groupDeletionAlert"));
    deletionAlert_->setIcon(QMessageBox::Warning);
    deletionAlert_->setTextFormat(Qt::PlainText);
    deletionAlert_->setWindowModality(Qt::WindowModal);
    confirmDeletion_ = deletionAlert_->addButton(QString(), QMessageBox::DestructiveRole);
    confirmDeletion_->setObjectName(QStringLiteral("confirmGroupDeletion"));
    cancelDeletion_ = deletionAlert_->addButton(QString(), QMessageBox::RejectRole);
    cancelDeletion_->setObjectName(QStringLiteral("cancelGroupDeletion"));
    // Return on the open alert cancels, so a group is not deleted by a key pressed out of habit.
    deletionAlert_->setDefaultButton(cancelDeletion_);
    connect(deletionAlert_, &QMessageBox::buttonClicked, this, [this](QAbstractButton* button) {
        // Takes the group and clears it in one step, so neither button leaves one pending for a
        // later alert.
        const std::optional<MeetingNoteGroup> group = std::exchange(pendingDeletion_, std::nullopt);
        if (button != confirmDeletion_ || !group) {
            return;
        }
        // Forgets that the group was open, so its ID does not stay in the set. The group itself
        // stays listed until the host removes it and calls setGroups().
        input_.expandedGroupIDs.remove(group->id);
        applyInput();
        Q_EMIT groupDeletionRequested(group->id);
    });
    // Covers a dismissal that presses no button, after which no group may stay pending.
    connect(deletionAlert_, &QDialog::rejected, this, [this] { pendingDeletion_.reset(); });
    refreshDeletionAlertButtons();
    return deletionAlert_;
}

// Needs both buttons: groupDeletionAlert() calls this once they are made, and refreshTexts() tests
// for the alert first.
void MeetingNotesNavigationSidebar::refreshDeletionAlertButtons() {
    // Each text through its own button: the alert lists its buttons by role, not as they were added.
    confirmDeletion_->setText(localized("meeting_notes_group_delete"));
    cancelDeletion_->setText(localized("cancel"));
}

// Returns the shared menu, filled for this row, or null for a row that has none, such as a
// heading. The result is good until the next call, which empties it.
QMenu* MeetingNotesNavigationSidebar::menuForRow(int row) {
    const SidebarLibraryRow* entry = model_->rowAt(row);
    if (entry == nullptr) {
        return nullptr;
    }
    rowMenu_->clear();
    // The kind alone is not enough, because fillNoteMenu() dereferences the note.
    if ((entry->kind == RowKind::note || entry->kind == RowKind::groupNote) && entry->note) {
        fillNoteMenu(*rowMenu_, *entry);
        return rowMenu_;
    }
    if (entry->kind == RowKind::group && entry->group) {
        fillGroupMenu(*rowMenu_, *entry->group);
        return rowMenu_;
    }
    return nullptr;
}

void MeetingNotesNavigationSidebar::fillNoteMenu(QMenu& menu, const SidebarLibraryRow& row) {
    // Copied for the handlers below: they run when an item is chosen, and by then the rows may
    // have been rebuilt and this one gone.
    const MeetingNoteItem note = *row.note;
    // A note's row inside a group passes on that group's ID; a row outside one passes none.
    const std::optional<QString> containing =
        row.kind == RowKind::groupNote && row.group ? std::optional(row.group->id) : std::nullopt;
    // Which actions there are, their order and whether they are enabled is settled by
    // SidebarRules; the loop turns the answer into menu items.
    const QList<SidebarNoteAction> actions =
        SidebarRules::noteActions(note, input_.groups, input_.supportsGroups, containing, isMutatingNote_);
    for (const SidebarNoteAction& action : actions) {
        if (action.kind == SidebarNoteAction::Kind::divider) {
            menu.addSeparator();
            continue;
        }
        // An add-to-group action without a group ID stands for the submenu, and its entries carry
        // the IDs. The submenu's title is a key to look up, while an entry's text is shown as it
        // comes.
        if (action.kind == SidebarNoteAction::Kind::addToGroup && action.groupID.isEmpty()) {
            QMenu* const submenu = menu.addMenu(localized(action.text.toLatin1().constData()));
            submenu->setEnabled(action.isEnabled);
            for (const SidebarNoteAction& entry : action.submenu) {
                QAction* const item = submenu->addAction(entry.text);
                // A symbol on an entry is shown as a check mark; an entry without one is not
                // checkable at all.
                item->setCheckable(!entry.symbol.isEmpty());
                item->setChecked(!entry.symbol.isEmpty());
                item->setEnabled(entry.isEnabled);
                const QString groupID = entry.groupID;
                connect(item, &QAction::triggered, this, [this, note, groupID] {
                    Q_EMIT noteAssignmentRequested(note, groupID);
                    // The group is opened after the request, so the note can be seen where it
                    // went.
                    input_.expandedGroupIDs.insert(groupID);
                    applyInput();
                });
            }
            continue;
        }
        QAction* const item = menu.addAction(localized(action.text.toLatin1().constData()));
        item->setEnabled(action.isEnabled);
        switch (action.kind) {
        case SidebarNoteAction::Kind::removeFromGroup:
            // No group ID stands for taking the note out of its group.
            connect(item, &QAction::triggered, this,
                    [this, note] { Q_EMIT noteAssignmentRequested(note, std::nullopt); });
            break;
        case SidebarNoteAction::Kind::newGroup:
            connect(item, &QAction::triggered, this, &MeetingNotesNavigationSidebar::beginCreatingGroup);
            break;
        case SidebarNoteAction::Kind::archive:
            connect(item, &QAction::triggered, this, [this, note] { Q_EMIT archiveRequested(note); });
            break;
        case SidebarNoteAction::Kind::deleteNote:
            connect(item, &QAction::triggered, this, [this, note] { Q_EMIT deleteRequested(note); });
            break;
        default:
            break;
        }
    }
}

// The handlers copy the group, because the menu can stay open while the rows it was filled from
// are replaced. Deleting goes through the alert, whereas renaming starts the editor at once.
void MeetingNotesNavigationSidebar::fillGroupMenu(QMenu& menu, const MeetingNoteGroup& group) {
    QAction* const rename = menu.addAction(localized("meeting_notes_group_rename"));
    connect(rename, &QAction::triggered, this, [this, group] { beginRenamingGroup(group); });
    menu.addSeparator();
    QAction* const remove = menu.addAction(localized("meeting_notes_group_delete"));
    connect(remove, &QAction::triggered, this, [this, group] { requestGroupDeletion(group); });
}

void MeetingNotesNavigationSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), CorvelTheme::color(CorvelTheme::Role::sidebar, palette()));
    // The divider is a plain QFrame that draws nothing itself, so its line is painted here, at the
    // place the layout gave it. It is found by the object name set in the constructor, and the two
    // must match.
    if (const QWidget* divider = findChild<QWidget*>(QStringLiteral("sidebarDivider")); divider != nullptr) {
        painter.fillRect(divider->geometry(),
                         CorvelTheme::color(CorvelTheme::Role::sidebarBorder, palette()));
    }
}

void MeetingNotesNavigationSidebar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        // Called for the bell's dot, whose colour comes from the palette; setting the texts again
        // along the way changes nothing.
        refreshTexts();
        list_->viewport()->update();
    }
    QWidget::changeEvent(event);
}

} // namespace corvel
