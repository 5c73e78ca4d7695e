#include "meetingnotes/MeetingNotesViewModelFixture.h"

#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/LocalizationSupport.h"
#include "notices/AppNoticeCenter.h"
#include "notices/AppPreferencesModel.h"
#include "recording/RecordingSession.h"
#include "recording/RecordingStatusModel.h"
#include "support/AccessibilityWalk.h"
#include "support/ClippedText.h"
#include "support/LogCapture.h"
#include "support/PrivateTmpfs.h"
#include "support/Screenshots.h"
#include "ui/design/CorvelIconButton.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/detail/EditableTitleView.h"
#include "ui/detail/MeetingHeaderControl.h"
#include "ui/shared/MeetingNoteTextView.h"
#include "ui/window/MeetingNoteHeader.h"
#include "ui/window/MeetingNoteLoadingPane.h"
#include "ui/window/PendingMeetingPage.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextDocument>

#include <gmock/gmock.h>

namespace corvel::test {
namespace {

using ::testing::IsEmpty;

// A note's header and loading page over a real notes view model on note files; the pending page
// over a real pending-meetings model.
class NotePagesTest : public MeetingNotesViewModelFixture {
protected:
    void TearDown() override {
        widgets_.clear();
        QApplication::setPalette(savedPalette_);
        MeetingNotesViewModelFixture::TearDown();
    }

    QString text(const char* key) const {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), *defaults_);
    }

    template <typename Widget>
    Widget& keep(std::unique_ptr<Widget> widget) {
        Widget& shown = *widget;
        shown.resize(760, 620);
        shown.show();
        // On X the window takes its size when the server maps it: checks before that see a squeezed
        // layout.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&shown));
        QCoreApplication::processEvents();
        widgets_.push_back(std::move(widget));
        return shown;
    }

    void shoot(QWidget& widget, const QString& name) {
        // A page that just changed lays itself out again on a posted request: checks come after it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        EXPECT_THAT(accessibilityFaults(widget), IsEmpty()) << name.toStdString();
        // On a loaded X server a page's layout can trail its show by a few turns.
        spinUntil([&widget] { return clippedTextFaults(widget).isEmpty(); }, 1000);
        EXPECT_THAT(clippedTextFaults(widget), IsEmpty()) << name.toStdString();
        const CorvelThemePalettes palettes;
        for (const bool dark : {false, true}) {
            QApplication::setPalette(palettes.palette(dark));
            QCoreApplication::processEvents();
            EXPECT_TRUE(Screenshots::save(widget, QStringLiteral("home"), name, dark));
        }
    }

    AppNoticeCenter notices_;
    AppPreferencesModel preferences_{*defaults_, QList<MeetingDetectionAppDefinition>{},
                                     RecordingsFolderState{}};
    QList<bool> panelRequests_;
    bool signedIn_ = true;
    std::vector<std::unique_ptr<QWidget>> widgets_;
    QPalette savedPalette_ = QApplication::palette();
};

TEST_F(NotePagesTest, HeaderShowsTheNoteItsMenuAndTheUnfinishedTranscriptBadge) {
    const QString linked =
        writeNote("linked.md", "Sprint planning", "2026-01-01T09:00:00Z", QStringLiteral("srv-9"));
    const QString plain = writeNote("plain.md", "Plain", "2026-01-02T09:00:00Z");
    MeetingNotesViewModel& model = makeModel(false);
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    auto& header = keep(std::make_unique<MeetingNoteHeader>(
        MeetingNoteHeader::Models{&model, &preferences_, defaults_.get()}, MeetingNoteHeader::Mode::detail,
        [this](bool open) { panelRequests_.append(open); }));

    // A note whose transcript the service has not finalised shows the awaiting badge.
    model.selectNote(linked);
    ASSERT_TRUE(spinUntil([&] { return model.selectedDetail().has_value(); }));
    EXPECT_EQ(header.titleEditor()->title(), QStringLiteral("Sprint planning"));
    ASSERT_TRUE(model.selectedDetail()->transcriptMetadata);
    EXPECT_TRUE(header.finalizationBadge()->isVisible());
    EXPECT_EQ(header.finalizationBadgeLabel()->text(), text("pending_meeting_awaiting_title"));
    for (const char* language : {"en", "id"}) {
        defaults_->setString(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        shoot(header, QStringLiteral("note-header-badge-") + QString::fromLatin1(language));
    }
    defaults_->setString(QStringLiteral("appLanguage"), QStringLiteral("en"));

    // Without transcript metadata, no badge; without a length, date and time only.
    model.selectNote(plain);
    ASSERT_TRUE(
        spinUntil([&] { return model.selectedDetail() && model.selectedDetail()->item.title == "Plain"; }));
    EXPECT_FALSE(header.finalizationBadge()->isVisible());
    EXPECT_EQ(header.metadataRow()->accessibleName().count(QStringLiteral(", ")), 1);

    // A local note in the active list offers archive alone, and it asks about this note.
    QMenu* menu = header.showActions();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    menu->actions().first()->trigger();
    ASSERT_TRUE(model.pendingConfirmation());
    EXPECT_TRUE(model.pendingConfirmation()->notePath.endsWith(QStringLiteral("/plain.md")));
    EXPECT_EQ(model.pendingConfirmation()->noteTitle, QStringLiteral("Plain"));
    menu->close();

    // The toggle asks for the opposite of the stored preference and follows it. Its tooltip says what a
    // press does; a reader hears it as "Nuvra", checked while the panel is open, so it is never taken for
    // the panel's own "Close Nuvra" button.
    EXPECT_EQ(header.assistantToggle()->accessibleName(), text("assistant_sidecar_title"));
    EXPECT_EQ(header.assistantToggle()->toolTip(), text("nuvra_open_panel"));
    QTest::mouseClick(header.assistantToggle(), Qt::LeftButton);
    EXPECT_EQ(panelRequests_, QList<bool>{true});
    preferences_.setAssistantPanelOpen(true);
    EXPECT_EQ(header.assistantToggle()->accessibleName(), text("assistant_sidecar_title"));
    EXPECT_EQ(header.assistantToggle()->toolTip(), text("nuvra_close_panel"));
    EXPECT_TRUE(header.assistantToggle()->isActive());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(header.assistantToggle())->state().checked);

    // A screen reader's action on the toggle (it toggles a checkable control) asks the same, and the
    // control keeps showing the preference until the preference changes.
    QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(header.assistantToggle());
    ASSERT_NE(toggle, nullptr);
    ASSERT_NE(toggle->actionInterface(), nullptr);
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open);
        preferences_.setAssistantPanelOpen(open);
        panelRequests_.clear();
        toggle->actionInterface()->doAction(toggle->actionInterface()->actionNames().front());
        QCoreApplication::processEvents();
        EXPECT_EQ(panelRequests_, QList<bool>{!open});
        EXPECT_EQ(header.assistantToggle()->isActive(), open);
    }
}

// The title edited in the header is the title the header shows, for a workspace note whose page was
// loaded before the rename (online the service's copy comes later; offline it stays the old one).
TEST_F(NotePagesTest, HeaderShowsTheTitleItWasRenamedTo) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Before"), at(50));
    APINote full;
    full.id = QStringLiteral("srv-1");
    full.title = QStringLiteral("Before");
    full.startedAt = at(0);
    full.updatedAt = at(50);
    serviceFullNote(full);
    syncCache();
    MeetingNotesViewModel& model = makeModel(true);
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    auto& header = keep(
        std::make_unique<MeetingNoteHeader>(MeetingNoteHeader::Models{&model, &preferences_, defaults_.get()},
                                            MeetingNoteHeader::Mode::detail, [](bool) {}));
    model.setSelectedNoteID(QStringLiteral("workspace:srv-1"));
    ASSERT_TRUE(waitForDetail());
    ASSERT_EQ(header.titleEditor()->title(), QStringLiteral("Before"));

    header.titleEditor()->beginEditing();
    header.titleEditor()->field()->setText(QStringLiteral("After"));
    header.titleEditor()->saveTitle();
    ASSERT_TRUE(spinUntil([&] { return !model.isMutatingNote() && !model.isLoading(); }));
    EXPECT_TRUE(spinUntil([&] { return header.titleEditor()->title() == QStringLiteral("After"); }))
        << header.titleEditor()->title().toStdString();
    EXPECT_EQ(header.titleEditor()->titleButton()->accessibleDescription(), QStringLiteral("After"));
}

// A rename that cannot be written is told on the note page where it was made, and logged. Before, the
// title there quietly went back and only the home list, not on screen, held the error.
TEST_F(NotePagesTest, ARenameThatCannotBeWrittenIsToldOnTheNotePageAndLogged) {
    struct Case {
        const char* name;
        bool onFullDisk;
    };
    const Case cases[] = {{"notes folder gone", false}, {"full disk", true}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        widgets_.clear();
        std::unique_ptr<PrivateTmpfs> tmpfs;
        if (c.onFullDisk) {
            tmpfs = std::make_unique<PrivateTmpfs>(1024 * 1024);
            if (!tmpfs->reachesEveryOpen()) {
                GTEST_SKIP() << "no tmpfs reaches here: " << tmpfs->problem().toStdString();
            }
            recordings_ = tmpfs->path();
        } else {
            recordings_ = path(QStringLiteral("Notes-%1").arg(++round));
            QDir().mkpath(recordings_);
        }
        const QString file = writeNote("a.md", "Before", "2026-01-01T09:00:00Z");
        MeetingNotesViewModel& model = makeModel(false, [this] { return recordings_; });
        model.reloadNotes();
        ASSERT_TRUE(waitForList());
        auto& header = keep(std::make_unique<MeetingNoteHeader>(
            MeetingNoteHeader::Models{&model, &preferences_, defaults_.get()},
            MeetingNoteHeader::Mode::detail, [](bool) {}));
        model.setSelectedNoteID(file);
        ASSERT_TRUE(waitForDetail());
        ASSERT_FALSE(header.titleErrorLabel()->isVisible());
        if (c.onFullDisk) {
            ASSERT_TRUE(tmpfs->fill());
        } else {
            ASSERT_TRUE(QDir(recordings_).removeRecursively());
        }

        LogCapture log;
        header.titleEditor()->beginEditing();
        header.titleEditor()->field()->setText(QStringLiteral("After"));
        header.titleEditor()->saveTitle();
        ASSERT_TRUE(spinUntil([&] { return header.titleErrorLabel()->isVisible(); }));
        const QString told = header.titleErrorLabel()->text();
        EXPECT_TRUE(told.startsWith(text("meeting_notes_title_update_error").section(u'%', 0, 0).trimmed()))
            << told.toStdString();
        EXPECT_EQ(header.titleErrorLabel()->accessibleName(), told);
        EXPECT_EQ(header.titleEditor()->title(), QStringLiteral("Before"));
        EXPECT_EQ(log.messages(QStringLiteral("UI")).filter(QStringLiteral("note.rename_failed")).size(), 1);
        shoot(header, c.onFullDisk ? QStringLiteral("note-header-rename-failed-full-disk")
                                   : QStringLiteral("note-header-rename-failed-folder-gone"));

        // Another note (or none) selected: the page no longer tells of this rename.
        model.setSelectedNoteID(std::nullopt);
        EXPECT_FALSE(header.titleErrorLabel()->isVisible());
        widgets_.clear();
        model_.reset();
    }
}

TEST_F(NotePagesTest, LoadingShowsTheRowsHeaderThenTheTextWhenNoDetailCame) {
    const QString note = writeNote("note.md", "Roadmap", "2026-01-01T09:00:00Z", std::nullopt,
                                   QStringLiteral("Raw body of the note.\n"));
    MeetingNotesViewModel& model = makeModel(false);
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    auto& pane = keep(std::make_unique<MeetingNoteLoadingPane>(
        MeetingNoteLoadingPane::Models{&model, &preferences_, defaults_.get(), nullptr,
                                       [this] { return signedIn_; }},
        [this](bool open) { panelRequests_.append(open); }));

    holdLoads();
    model.selectNote(note);
    ASSERT_TRUE(waitForHeldLoad());
    ASSERT_TRUE(model.isLoadingSelectedContent());
    EXPECT_FALSE(pane.isShowingFallback());
    EXPECT_EQ(pane.header()->mode(), MeetingNoteHeader::Mode::loading);
    EXPECT_EQ(pane.header()->titleEditor()->title(), QStringLiteral("Roadmap"));
    EXPECT_TRUE(pane.header()->assistantToggle()->isVisible());
    EXPECT_TRUE(pane.greyedTabSwitch()->isVisible());
    shoot(pane, QStringLiteral("note-loading-en"));
    // Signed out and in again while the load runs (the window calls refresh on every change of the
    // account's status): the greyed tabs go and come back.
    signedIn_ = false;
    pane.refresh();
    EXPECT_FALSE(pane.greyedTabSwitch()->isVisible());
    EXPECT_TRUE(pane.header()->assistantToggle()->isVisible());
    signedIn_ = true;
    pane.refresh();
    EXPECT_TRUE(pane.greyedTabSwitch()->isVisible());

    // The file goes before the load reads it: the load ends without a detail, and the page shows
    // the note's text under a header without length or toggle.
    QFile::remove(note);
    releaseHeldLoads();
    ASSERT_TRUE(waitForDetail());
    ASSERT_FALSE(model.selectedDetail());
    EXPECT_TRUE(pane.isShowingFallback());
    EXPECT_EQ(pane.header()->mode(), MeetingNoteHeader::Mode::fallback);
    EXPECT_FALSE(pane.header()->assistantToggle()->isVisible());
    EXPECT_FALSE(pane.greyedTabSwitch()->isVisible());
    EXPECT_EQ(pane.fallbackText()->toPlainText().trimmed(), model.selectedMarkdown().trimmed());
    shoot(pane, QStringLiteral("note-loading-ended-en"));
}

// A note that loaded shows on its own page; the loading page behind it lays none of its text out.
TEST_F(NotePagesTest, TheLoadingPageKeepsNoTextOfANoteThatLoaded) {
    const QString note = writeNote("note.md", "Roadmap", "2026-01-01T09:00:00Z", std::nullopt,
                                   QStringLiteral("Raw body of the note.\n").repeated(2000));
    MeetingNotesViewModel& model = makeModel(false);
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    auto& pane = keep(std::make_unique<MeetingNoteLoadingPane>(
        MeetingNoteLoadingPane::Models{&model, &preferences_, defaults_.get(), nullptr,
                                       [this] { return signedIn_; }},
        [this](bool open) { panelRequests_.append(open); }));
    model.selectNote(note);
    ASSERT_TRUE(waitForDetail());
    ASSERT_TRUE(model.selectedDetail());
    ASSERT_FALSE(model.selectedMarkdown().isEmpty());
    EXPECT_TRUE(pane.fallbackText()->document()->isEmpty());
}

TEST_F(NotePagesTest, PendingPageActionsFollowTheSelectedMeetingItsStateAndSpeech) {
    PendingMeetingsModel pending(*clock_, *defaults_);
    RecordingStatusModel status(notices_, *defaults_, *clock_);
    QList<QUuid> dismissed;
    int stops = 0;
    int silences = 0;
    PendingMeetingPageActions::Targets targets;
    targets.stopRecording = [&stops] { ++stops; };
    targets.dismissPendingRecording = [&dismissed](const QUuid& id) { dismissed.append(id); };
    targets.dismissSilenceWarning = [&silences] { ++silences; };
    PendingMeetingPage page(pending, &status, targets);
    EXPECT_FALSE(page.actions().onDismiss);

    const auto record = [&](const QString& name) {
        RecordingSession session;
        session.startedAt = clock_->now();
        session.recordURL = path(name);
        session.finalAudioURL = session.recordURL;
        return pending.createMeeting(session);
    };
    const QUuid first = record(QStringLiteral("first.wav"));
    ASSERT_EQ(page.meetingID(), first);
    EXPECT_TRUE(page.actions().onStopMeeting);
    EXPECT_FALSE(page.actions().onDismissSilenceWarning);
    status.setIsNotHearingSpeech(true);
    ASSERT_TRUE(page.actions().onDismissSilenceWarning);
    page.actions().onDismissSilenceWarning();
    EXPECT_EQ(silences, 1);

    pending.updateState(PendingMeetingState::awaitingServerNote, first);
    EXPECT_FALSE(page.actions().onStopMeeting);
    EXPECT_FALSE(page.actions().onDismissSilenceWarning);

    // Another meeting's page dismisses that meeting; the first keeps its own draft.
    pending.updateAssistantDraft(QStringLiteral("first draft"), first);
    const QUuid second = record(QStringLiteral("second.wav"));
    pending.selectMeeting(second);
    page.actions().onDismiss();
    EXPECT_EQ(dismissed, QList<QUuid>{second});
    EXPECT_EQ(pending.meeting(first)->assistantDraft, QStringLiteral("first draft"));
    EXPECT_TRUE(pending.meeting(second)->assistantDraft.isEmpty());
}

} // namespace
} // namespace corvel::test
