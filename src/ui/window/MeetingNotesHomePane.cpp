/*
 * Builds the notes window's start page and keeps it in step with its models. Note changes and
 * midnight go through regroup, which sorts the notes into days and then calls refresh; the other
 * note signals and the pending meetings go straight to refresh, which picks one body and fills the
 * list. Recording notices take a separate path through refreshBanners, and texts go through
 * retranslate. The shared state is the grouped notes with their days, which must come from the
 * same grouping. User requests leave through the callbacks in actions_, each of which may be
 * empty.
 */
#include "ui/window/MeetingNotesHomePane.h"

#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/AsyncClock.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "meetingnotes/MeetingNotesNavigator.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "meetingnotes/MeetingNotesWindowSession.h"
#include "notes/MeetingNotesStore.h"
#include "notes/NoteCalendar.h"
#include "notices/AppPreferencesModel.h"
#include "platform/DesktopReduceMotion.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingViewModel.h"
#include "recording/RecordingsFolderCoordinator.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/design/TransientNoticeBanner.h"
#include "ui/detail/PlaceholderPane.h"
#include "ui/shared/MeetingNotesSkeleton.h"
#include "ui/shared/RecordingStopNoticeBanner.h"
#include "ui/sidebar/NotificationsNudgeCard.h"
#include "ui/window/MeetingNotesExpandSidebarButton.h"
#include "ui/window/MeetingNotesFolderAccessRecoveryCard.h"
#include "ui/window/MeetingNotesHomeList.h"
#include "ui/window/MeetingNotesWindowEnvironment.h"
#include "ui/window/MeetingNotesWindowParts.h"

#include <QCoroTask>

#include <QDBusConnection>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvel {

namespace {

constexpr int kTitleBarHeight = 38;
constexpr int kColumnWidth = 760;
constexpr int kColumnMargin = 44;
constexpr int kSkeletonRows = 4;

// The home column: content no wider than 760, with 44 on either side, centred in the page.
QWidget* homeColumn(QWidget* content, QWidget* parent) {
    auto* column = new QWidget(parent); // owned by parent
    auto* layout = new QHBoxLayout(column);
    layout->setContentsMargins(kColumnMargin, 0, kColumnMargin, 0);
    // The content has the only stretch factor, so it takes the width first and the outer stretches
    // get what is left once it reaches its maximum. In a page 1000 wide, 912 remain inside the
    // margins, the content takes 760 and each side gets 76 more.
    layout->addStretch(0);
    content->setMaximumWidth(kColumnWidth);
    layout->addWidget(content, 1);
    layout->addStretch(0);
    return column;
}

} // namespace

MeetingNotesHomePane::MeetingNotesHomePane(Models models, Actions actions, const Placed& placed,
                                           QWidget* parent)
    : QWidget(parent)
    , models_(models)
    , actions_(std::move(actions)) {
    setObjectName(QStringLiteral("MeetingNotesHomePane"));
    if (models_.motion == nullptr) {
        // The banners only need to know whether to move; without the desktop's answer they do.
        ownMotion_ = std::make_unique<DesktopReduceMotion>(QDBusConnection::sessionBus());
        // Must be set before the skeleton and the first banners are made: the skeleton is handed
        // this pointer and refreshBanners dereferences it.
        models_.motion = ownMotion_.get();
    }
    const UserDefaults& defaults = *models_.defaults;

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Title bar: the expand-sidebar button while the sidebar is collapsed. The window manager draws
    // the window's own buttons outside this strip, so it needs no inset for them.
    auto* titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("MeetingNotesHomeTitlebar"));
    titleBar->setFixedHeight(kTitleBarHeight);
    auto* titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(14, 0, 14, 0);
    titleLayout->setSpacing(8);
    // The Placed callbacks are called during construction and not kept, so what they capture
    // matters afterwards only to the widgets they return.
    if (placed.expandSidebarButton) {
        titleLayout->addWidget(placed.expandSidebarButton(titleBar));
    }
    titleLayout->addStretch(1);
    root->addWidget(titleBar);

    // Header block.
    auto* header = new QWidget(this);
    headerLayout_ = new QVBoxLayout(header);
    headerLayout_->setContentsMargins(0, 28 - 2, 0, 0);
    headerLayout_->setSpacing(22);
    title_ = new QLabel(header);
    title_->setObjectName(QStringLiteral("MeetingNotesHomeTitle"));
    QFont titleFont = CorvelTypography::display(30, QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    title_->setFont(titleFont);
    title_->setContentsMargins(10, 0, 10, 0);
    title_->setAccessibleName(QString());
    ThemeColorBinding::bind(title_, {{QPalette::WindowText, CorvelTheme::Role::text}});
    headerLayout_->addWidget(title_);
    if (placed.nudgeCard) {
        // Below the title and the banners, which are put in above it as they come.
        nudgeCard_ = placed.nudgeCard(header);
        headerLayout_->addWidget(nudgeCard_);
    }
    root->addWidget(homeColumn(header, this));

    // Body.
    auto* bodyBox = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(bodyBox);
    bodyLayout->setContentsMargins(0, 22, 0, 0);
    bodyLayout->setSpacing(0);
    // Both lines are built alike through the addresses of their members. Plain text format keeps
    // markup characters in a message literal, and the lines stay hidden until refresh decides
    // whether they are needed.
    for (QLabel** line : {&errorLine_, &warningLine_}) {
        *line = new QLabel(bodyBox);
        (*line)->setFont(textRoleFont(CorvelTextRole::footnote));
        (*line)->setTextFormat(Qt::PlainText);
        (*line)->setWordWrap(true);
        (*line)->setContentsMargins(10, 0, 10, 6);
        (*line)->hide();
        bodyLayout->addWidget(*line);
    }
    errorLine_->setObjectName(QStringLiteral("MeetingNotesHomeErrorLine"));
    warningLine_->setObjectName(QStringLiteral("MeetingNotesHomeWarningLine"));
    ThemeColorBinding::bind(errorLine_, {{QPalette::WindowText, CorvelTheme::Role::error}});
    ThemeColorBinding::bind(warningLine_, {{QPalette::WindowText, CorvelTheme::Role::warning}});
    bodies_ = new QStackedWidget(bodyBox);
    bodyLayout->addWidget(bodies_, 1);

    // The card sits in a page of its own with a stretch below it, so it stays at the top instead
    // of being spread over the whole body.
    auto* cardPage = new QWidget(bodies_);
    auto* cardLayout = new QVBoxLayout(cardPage);
    cardLayout->setContentsMargins(0, 0, 0, 36);
    card_ = new MeetingNotesFolderAccessRecoveryCard(QString(), defaults, cardPage);
    cardLayout->addWidget(card_);
    cardLayout->addStretch(1);
    skeleton_ = new MeetingNotesSkeleton(kSkeletonRows, defaults, models_.motion, bodies_);
    placeholder_ = new PlaceholderPane(QString(), QString(), QStringLiteral("waveform.and.mic"), bodies_);
    blank_ = new QWidget(bodies_);
    list_ = new MeetingNotesHomeList(defaults, *models_.clock, bodies_);
    // This page has to be added first: it is held in a local variable, and refresh reaches it as
    // index 0. The other pages are selected by pointer, so their order is free.
    bodies_->addWidget(cardPage);
    bodies_->addWidget(skeleton_);
    bodies_->addWidget(placeholder_);
    bodies_->addWidget(blank_);
    bodies_->addWidget(list_);
    root->addWidget(homeColumn(bodyBox, this), 1);

    // The callbacks look in actions_ at the moment of the click rather than copying it now,
    // because forWindow fills actions_ after the constructor has returned. Archive, unarchive and
    // delete go directly to the notes model, which must outlive the pane.
    list_->setActions({
        [this](const QString& id) {
            if (actions_.openNote) {
                actions_.openNote(id);
            }
        },
        [this](const QUuid& id) {
            if (actions_.openMeeting) {
                actions_.openMeeting(id);
            }
        },
        [notes = models_.notes](const MeetingNoteItem& note) { notes->requestArchive(note); },
        [notes = models_.notes](const MeetingNoteItem& note) { notes->requestUnarchive(note); },
        [notes = models_.notes](const MeetingNoteItem& note) { notes->requestDelete(note); },
    });
    connect(card_, &MeetingNotesFolderAccessRecoveryCard::showFolderRequested, this,
            [this](const QString& folder) {
                if (actions_.showFolder && !folder.isEmpty()) {
                    actions_.showFolder(folder);
                }
            });
    connect(card_, &MeetingNotesFolderAccessRecoveryCard::changeFolderRequested, this, [this] {
        if (actions_.changeFolder) {
            actions_.changeFolder();
        }
    });
    connect(card_, &MeetingNotesFolderAccessRecoveryCard::retryRequested, this,
            [notes = models_.notes] { notes->reloadNotes(); });

    // The models are wired before the first fill. regroup ends in refresh, so this also chooses
    // the first body, and it arms the midnight wait; the banners have their own first pass.
    wireModels();
    retranslate();
    regroup();
    refreshBanners();
}

// Defined here, where DesktopReduceMotion is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
MeetingNotesHomePane::~MeetingNotesHomePane() = default;

// Translates the window's environment into the pane's models, actions and placed views. Parts of
// the environment that are null leave the matching callback empty, and the pane checks each
// callback before calling it.
MeetingNotesHomePane* MeetingNotesHomePane::forWindow(const MeetingNotesWindowParts& parts, QWidget* parent) {
    const MeetingNotesWindowEnvironment& environment = parts.environment;
    Models models;
    models.notes = &parts.session.notesModel();
    models.pendingMeetings = environment.pendingMeetings;
    models.recordingStatus = environment.recordingStatus;
    models.defaults = environment.defaults;
    models.clock = environment.clock;
    models.motion = environment.reduceMotion;
    Actions actions;
    // The guarded pointer lets the two open actions outlast the navigator: once it is gone, a
    // click does nothing.
    QPointer<MeetingNotesNavigator> navigator(&parts.navigator);
    actions.openNote = [navigator](const QString& id) {
        if (MeetingNotesNavigator* const target = navigator.data(); target != nullptr) {
            target->openNote(id, false);
        }
    };
    actions.openMeeting = [navigator](const QUuid& id) {
        if (MeetingNotesNavigator* const target = navigator.data(); target != nullptr) {
            target->openPendingMeeting(id);
        }
    };
    // The opener is fetched once here and kept inside the action. Without a coordinator showFolder
    // stays empty and the card's request is ignored.
    if (RecordingsFolderCoordinator* const folders = environment.recordingsFolder; folders != nullptr) {
        actions.showFolder = [opener = folders->folderOpener()](const QString& folder) {
            if (opener) {
                opener(folder);
            }
        };
    }
    RecordingViewModel* const recording = environment.recording;
    Placed placed;
    placed.expandSidebarButton = [defaults = environment.defaults,
                                  preferences = environment.preferences](QWidget* bar) -> QWidget* {
        auto* const button = new MeetingNotesExpandSidebarButton(*defaults, preferences, bar); // owned by bar
        // The preferences object is the connection's context, so the connection ends with it.
        // Without preferences the button is still made, but no click handler is attached here.
        if (preferences != nullptr) {
            connect(button, &QAbstractButton::clicked, preferences,
                    [preferences] { preferences->setSidebarCollapsed(false); });
        }
        return button;
    };
    // The card decides itself whether it shows; it needs the controller and the preferences it reads.
    if (environment.systemNotifications != nullptr && environment.preferences != nullptr) {
        placed.nudgeCard = [controller = environment.systemNotifications,
                            preferences = environment.preferences, activity = environment.activity,
                            defaults = environment.defaults](QWidget* header) {
            return new NotificationsNudgeCard(*controller, *preferences, activity, *defaults,
                                              header); // owned by the header
        };
    }
    // The pane is made with empty actions because startNewRecording needs the pane itself as
    // context. The finished set is moved in below, before the caller gets the pane and any click
    // can reach it.
    auto* pane = new MeetingNotesHomePane(models, {}, placed, parent);
    if (recording != nullptr) {
        actions.changeFolder = [recording] { recording->chooseCustomRecordingsFolder(); };
        // The pane is the context of the continuation, so the callback is not run for a pane that
        // has been destroyed in the meantime.
        actions.startNewRecording = [recording, pane] {
            // The outcome shows through the recording's own state; the answer is not needed here.
            QCoro::connect(recording->startNewRecording(), pane, [](bool) {});
        };
    }
    pane->actions_ = std::move(actions);
    return pane;
}

void MeetingNotesHomePane::wireModels() {
    MeetingNotesViewModel* notes = models_.notes;
    // Only this note signal leads to a new grouping. The four signals below affect the choice of
    // body or the message lines, so they reuse the days already grouped.
    connect(notes, &MeetingNotesViewModel::notesChanged, this, &MeetingNotesHomePane::regroup);
    for (auto signal : {&MeetingNotesViewModel::blockedRecordingsFolderPathChanged,
                        &MeetingNotesViewModel::isLoadingChanged, &MeetingNotesViewModel::errorMessageChanged,
                        &MeetingNotesViewModel::warningMessageChanged}) {
        connect(notes, signal, this, &MeetingNotesHomePane::refresh);
    }
    // The empty-state texts differ between the archive and the other scopes, so a scope change has
    // to set the texts again as well as tell the list.
    connect(notes, &MeetingNotesViewModel::scopeChanged, this, [this] {
        list_->setScope(models_.notes->scope());
        retranslate();
    });
    connect(notes, &MeetingNotesViewModel::isMutatingNoteChanged, this,
            [this] { list_->setMutatingNote(models_.notes->isMutatingNote()); });
    if (models_.pendingMeetings != nullptr) {
        connect(models_.pendingMeetings, &PendingMeetingsModel::meetingsChanged, this,
                &MeetingNotesHomePane::refresh);
    }
    if (models_.recordingStatus != nullptr) {
        connect(models_.recordingStatus, &RecordingStatusModel::stopNoticeChanged, this,
                &MeetingNotesHomePane::refreshBanners);
        connect(models_.recordingStatus, &RecordingStatusModel::transientNoticeChanged, this,
                &MeetingNotesHomePane::refreshBanners);
    }
    // Banners are given their texts when they are made, so a language change rebuilds them instead
    // of updating them. The nudge card is known here just as a QWidget; the cast refreshes it if
    // it is the notifications card and leaves other widgets alone.
    followAppLanguage(*models_.defaults, this, [this] {
        retranslate();
        if (auto* const card = qobject_cast<NotificationsNudgeCard*>(nudgeCard_.data()); card != nullptr) {
            card->refresh();
        }
        refreshBanners();
        refresh();
    });
    // The signals report changes from now on, so the current scope and mutation state are handed
    // over once by hand.
    list_->setScope(notes->scope());
    list_->setMutatingNote(notes->isMutatingNote());
}

// Sets the texts again from the current language and the current scope, which is why both a
// language change and a scope change call it. The placeholder is updated even while another body
// shows, so it is ready when refresh switches to it.
void MeetingNotesHomePane::retranslate() {
    title_->setText(LocalizationSupport::localizedString(QStringLiteral("meeting_notes_all_meetings"),
                                                         *models_.defaults));
    placeholder_->titleLabel()->setText(emptyStateTitle());
    placeholder_->subtitleLabel()->setText(emptyStateSubtitle());
    card_->retranslate();
    list_->retranslate();
}

QString MeetingNotesHomePane::emptyStateTitle() const {
    const bool archived = models_.notes->scope() == MeetingNotesScope::Archived;
    return LocalizationSupport::localizedString(archived ? QStringLiteral("meeting_notes_archive_empty_title")
                                                         : QStringLiteral("meeting_notes_empty_title"),
                                                *models_.defaults);
}

QString MeetingNotesHomePane::emptyStateSubtitle() const {
    const bool archived = models_.notes->scope() == MeetingNotesScope::Archived;
    return LocalizationSupport::localizedString(archived
                                                    ? QStringLiteral("meeting_notes_archive_empty_subtitle")
                                                    : QStringLiteral("meeting_notes_empty_subtitle"),
                                                *models_.defaults);
}

// Notes and days are replaced together and before refresh, which passes both to the list. The
// midnight wait is armed on each run, and since that wait ends by calling regroup, each day arms
// the next.
void MeetingNotesHomePane::regroup() {
    const QDateTime now = models_.clock->now();
    // The days name the notes by position: they hold on to the list they were grouped from (shared
    // with the model, not copied) until the next grouping.
    groupedNotes_ = models_.notes->notes();
    days_ = MeetingNotesStore::groupedDays(groupedNotes_, NoteCalendar::current(), now, *models_.defaults);
    ++groupings_;
    watchMidnight();
    refresh();
}

void MeetingNotesHomePane::watchMidnight() {
    // "Today" and "Yesterday" move at midnight: group again then, once per day.
    const QDateTime now = models_.clock->now().toLocalTime();
    const QDate today = now.date();
    // secsTo drops fractions of a second, and the extra second makes up for that. At 23:59:30.9 it
    // gives 29, so the wait is 30 seconds and ends at 00:00:00.9; without the addition it would
    // end at 23:59:59.9, still on the old day. startOfDay also copes with days whose first moment
    // is not 00:00 because of a clock change.
    const double seconds = static_cast<double>(now.secsTo(today.addDays(1).startOfDay())) + 1;
    // The task gets a guarded pointer, so the pending sleep does not rely on the pane being alive.
    // The clock is a plain pointer and has to outlive the wait.
    midnightWatch_.run(today, [self = QPointer<MeetingNotesHomePane>(this), clock = models_.clock,
                               seconds](CancellationToken token) {
        return runMidnightWatch(self, clock, seconds, std::move(token));
    });
}

// Static, with its parameters taken by value, so that everything needed after the suspension lives
// in the coroutine and not behind a this pointer that may have gone.
QCoro::Task<void> MeetingNotesHomePane::runMidnightWatch(QPointer<MeetingNotesHomePane> self,
                                                         const AsyncClock* clock, double seconds,
                                                         CancellationToken token) {
    // A cancelled sleep arrives as an exception and ends the task without grouping, since no day
    // has passed for it.
    try {
        co_await clock->sleep(seconds, token);
    } catch (const CancellationError&) {
        co_return;
    }
    // The pane may have been destroyed during the sleep, so the pointer is read only now, after
    // the wait.
    if (MeetingNotesHomePane* const pane = self.data(); pane != nullptr) {
        pane->regroup();
    }
}

// Chooses the body from the models' current state, in order of priority, and then brings the list,
// the stacked page and the message lines in line with it. It reads everything afresh, so it can be
// called after any change, in any order.
void MeetingNotesHomePane::refresh() {
    MeetingNotesViewModel& notes = *models_.notes;
    const QList<PendingMeeting> meetings =
        models_.pendingMeetings != nullptr ? models_.pendingMeetings->meetings() : QList<PendingMeeting>{};
    // A refused folder comes before everything else, even when notes are already loaded.
    if (const std::optional<QString>& blocked = notes.blockedRecordingsFolderPath(); blocked) {
        card_->setFolderPath(*blocked);
        body_ = Body::folderCard;
    } else if (notes.notes().isEmpty() && meetings.isEmpty()) {
        if (notes.isLoading()) {
            body_ = Body::skeleton;
        } else {
            body_ = notes.showsFirstPullFailure() ? Body::messagesOnly : Body::placeholder;
        }
    } else {
        body_ = Body::list;
    }
    // The message lines lead the list; with nothing to list they stand alone above the skeleton or
    // the placeholder, which the list then shows as its only rows.
    MeetingNotesHomeListModel::Content content;
    if (body_ != Body::folderCard) {
        content.errorMessage = notes.errorMessage();
        content.warningMessage = notes.warningMessage();
    }
    // The notes come from the last grouping, not from the view model, because the days name them
    // by position in that very list. Pairing the days with another list could put notes under the
    // wrong day.
    if (body_ == Body::list) {
        content.meetings = meetings;
        content.notes = groupedNotes_;
        content.days = days_;
    }
    if (body_ != Body::list) {
        content = {};
    }
    // Set for every body, so the hidden list is emptied when another page shows, and it already
    // has its rows when it comes to the front.
    list_->setContent(std::move(content));
    switch (body_) {
    case Body::folderCard:
        bodies_->setCurrentIndex(0);
        break;
    case Body::skeleton:
    case Body::placeholder:
        // The cast gives both branches of the conditional a common type, as the two classes are
        // different widget types.
        bodies_->setCurrentWidget(body_ == Body::skeleton ? static_cast<QWidget*>(skeleton_) : placeholder_);
        break;
    case Body::messagesOnly:
        bodies_->setCurrentWidget(blank_);
        break;
    case Body::list:
        bodies_->setCurrentWidget(list_);
        break;
    }
    // With nothing to list, the message lines stand above the skeleton or the placeholder, or alone.
    const bool empty = body_ == Body::skeleton || body_ == Body::placeholder || body_ == Body::messagesOnly;
    errorLine_->setText(notes.errorMessage().value_or(QString()));
    errorLine_->setVisible(empty && notes.errorMessage().has_value());
    warningLine_->setText(notes.warningMessage().value_or(QString()));
    warningLine_->setVisible(empty && notes.warningMessage().has_value());
}

// Discards both banners and makes new ones from the current notices, so it can run after any
// notice or language change without tracking what was shown before.
void MeetingNotesHomePane::refreshBanners() {
    RecordingStatusModel* status = models_.recordingStatus;
    for (QPointer<QWidget>* banner : {&transientBanner_, &stopBanner_}) {
        if (QWidget* const old = banner->data(); old != nullptr) {
            // Hiding takes the banner off the page at once, while the deletion waits for the event
            // loop. This matters because a banner's own dismiss signal can lead back here, and
            // deleting it directly would destroy an object that is still emitting.
            old->hide();
            old->deleteLater();
        }
        *banner = nullptr;
    }
    // Checked after the clean-up, because without a status model there is nothing to show and the
    // stop handler below would have no target.
    if (status == nullptr) {
        return;
    }
    // Index 0 is the title. With both notices the transient banner goes in at 1 and the stop
    // banner at 2, pushing the nudge card down; with just a stop notice that banner takes 1.
    int position = 1;
    if (const std::optional<TransientNotice>& notice = status->transientNotice(); notice) {
        auto* banner = new TransientNoticeBanner(notice->message, *models_.motion, this);
        banner->setObjectName(QStringLiteral("TransientNoticeBanner"));
        // The banner is created with the pane as parent, and inserting it into the layout moves it
        // under the header widget, which then owns it.
        headerLayout_->insertWidget(position++, banner);
        transientBanner_ = banner;
    }
    if (const std::optional<RecordingStopNotice>& notice = status->stopNotice(); notice) {
        auto* banner = new RecordingStopNoticeBanner(*notice, *models_.defaults, this);
        banner->setObjectName(QStringLiteral("RecordingStopNoticeBanner"));
        // The action is looked up at the click, so a banner works with whatever actions_ holds by
        // then and does nothing when no recording was wired.
        connect(banner, &RecordingStopNoticeBanner::startNewRecordingRequested, this, [this] {
            if (actions_.startNewRecording) {
                actions_.startNewRecording();
            }
        });
        connect(banner, &RecordingStopNoticeBanner::dismissRequested, this, [status] {
            // Clearing the notice also withdraws its notice-centre entry.
            status->setStopNotice(std::nullopt);
        });
        headerLayout_->insertWidget(position, banner);
        stopBanner_ = banner;
    }
}

// Fills the whole pane with the canvas colour, looked up from the palette at each paint, so a
// palette change shows at the next repaint.
void MeetingNotesHomePane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), CorvelTheme::color(CorvelTheme::Role::canvas, palette()));
}

} // namespace corvel
