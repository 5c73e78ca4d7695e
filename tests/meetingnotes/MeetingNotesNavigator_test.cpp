#include "MeetingNotesViewModelFixture.h"

#include "foundation/AsyncResult.h"
#include "meetingnotes/MeetingNotesNavigator.h"
#include "meetingnotes/MeetingNotesWindowSession.h"
#include "support/Coro.h"
#include "support/PoolHold.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <functional>
#include <memory>

namespace corvel::test {
namespace {

// A window's navigation over a real notes folder and the window model, without any widget. The
// scope look-ups of note-open requests run on the global pool, held to one thread here so that a
// look-up the test awaits after a request answers after the request's own (see settle()).
class MeetingNotesNavigatorTest : public MeetingNotesViewModelFixture {
protected:
    void SetUp() override {
        MeetingNotesViewModelFixture::SetUp();
        poolThreads_ = QThreadPool::globalInstance()->maxThreadCount();
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        first_ = writeNote("first.md", "First", "2026-01-01T09:00:00Z");
        second_ = writeNote("second.md", "Second", "2026-01-02T09:00:00Z");
        MeetingNotesWindowSession::Services services;
        services.noteFileWorker = &noteFiles_;
        services.defaults = defaults_.get();
        services.clock = clock_.get();
        services.windowModel = windowModel_.get();
        session_ = std::make_unique<MeetingNotesWindowSession>(std::move(services));
        navigator_ = std::make_unique<MeetingNotesNavigator>(
            *session_, MeetingNotesNavigator::Models{windowModel_.get(), nullptr, nullptr, nullptr});
        navigator_->followModels();
        notes().reloadNotes();
        ASSERT_TRUE(spinUntil([this] { return !notes().isLoading() && notes().notes().size() == 2; }));
    }

    void TearDown() override {
        spinUntil([this] { return !notes().isLoadingSelectedContent(); }, 5000);
        navigator_.reset();
        session_.reset();
        QThreadPool::globalInstance()->setMaxThreadCount(poolThreads_);
        MeetingNotesViewModelFixture::TearDown();
    }

    MeetingNotesViewModel& notes() const { return session_->notesModel(); }

    // Every scope look-up started so far has answered and its answer has been taken or dropped: one
    // more look-up queued behind them on the one pool thread answers last.
    void settle() {
        runSync(notes().scopeHoldingNote(first_));
        // That look-up may have answered before it was awaited and gone on at once, ahead of the
        // resumptions the earlier answers queued for the main thread: they run now.
        drainQueuedResumptions();
    }

    QString first_;
    QString second_;
    int poolThreads_ = 0;
    std::unique_ptr<MeetingNotesWindowSession> session_;
    std::unique_ptr<MeetingNotesNavigator> navigator_;
};

TEST_F(MeetingNotesNavigatorTest, AnOpenRequestShowsTheNoteOnceItsScopeIsKnown) {
    int routes = 0;
    QObject::connect(navigator_.get(), &MeetingNotesNavigator::routeChanged, navigator_.get(),
                     [&] { ++routes; });
    navigator_->selectSettings(QStringLiteral("account"));
    PoolHold lookUps;
    navigator_->showNote(second_);
    EXPECT_EQ(navigator_->destination(), MeetingNotesDestination::Notes);
    EXPECT_TRUE(navigator_->noteOpenRequestID().has_value());
    EXPECT_FALSE(notes().selectedNoteID().has_value()); // not before the answer
    const int routesBeforeAnswer = routes;
    lookUps.release();
    settle();
    EXPECT_EQ(notes().selectedNoteID(), second_);
    EXPECT_FALSE(navigator_->noteOpenRequestID().has_value());
    EXPECT_GT(routes, routesBeforeAnswer);
}

TEST_F(MeetingNotesNavigatorTest, ANewerOpenRequestReplacesAnOlderOne) {
    navigator_->showNote(first_);
    navigator_->showNote(second_);
    settle();
    // The older answer comes first and is dropped; the newer one opens its note.
    EXPECT_EQ(notes().selectedNoteID(), second_);
    EXPECT_FALSE(navigator_->noteOpenRequestID().has_value());
}

// Whatever moved the window between a request and its answer makes the answer stale.
TEST_F(MeetingNotesNavigatorTest, AnAnswerArrivingAfterTheWindowMovedIsDropped) {
    struct Case {
        const char* move;
        std::function<void(MeetingNotesNavigator&, MeetingNotesViewModel&, const QString& other)> act;
        MeetingNotesDestination destination;
        std::optional<QString> (*selected)(const QString& other);
        MeetingNotesScope scope;
    };
    const auto none = [](const QString&) -> std::optional<QString> { return std::nullopt; };
    const auto other = [](const QString& id) -> std::optional<QString> { return id; };
    const std::vector<Case> cases = {
        {"another note opened", [](auto& nav, auto&, const QString& id) { nav.openNote(id, true); },
         MeetingNotesDestination::Notes, other, MeetingNotesScope::Active},
        {"home shown", [](auto& nav, auto&, const QString&) { nav.showHome(); },
         MeetingNotesDestination::Notes, none, MeetingNotesScope::Active},
        {"settings chosen",
         [](auto& nav, auto&, const QString&) { nav.selectSettings(QStringLiteral("general")); },
         MeetingNotesDestination::Settings, none, MeetingNotesScope::Active},
        // Nothing in the navigation was told: only the state it snapshotted differs.
        {"list scope changed",
         [](auto&, MeetingNotesViewModel& model, const QString&) {
             model.setScope(MeetingNotesScope::Archived);
         },
         MeetingNotesDestination::Notes, none, MeetingNotesScope::Archived},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        navigator_->showHome();
        ASSERT_TRUE(spinUntil(
            [this] { return notes().scope() == MeetingNotesScope::Active && !notes().isLoading(); }));
        PoolHold lookUps;
        navigator_->showNote(second_);
        c.act(*navigator_, notes(), first_);
        lookUps.release();
        settle();
        EXPECT_EQ(navigator_->destination(), c.destination);
        EXPECT_EQ(notes().selectedNoteID(), c.selected(first_));
        EXPECT_EQ(notes().scope(), c.scope);
    }
}

// A request made for the notes page only is taken while the window shows the notes, and dropped
// while it shows the settings; any other request takes the window back to the notes.
TEST_F(MeetingNotesNavigatorTest, ANotesPageOnlyRequestIsDroppedOnTheSettingsPage) {
    struct Case {
        const char* name;
        bool showingSettings;
        bool onlyIfShowingNotes;
        bool opens;
    };
    const Case cases[] = {
        {"notes page, notes-only request", false, true, true},
        {"settings page, notes-only request", true, true, false},
        {"settings page, any-page request", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        navigator_->showHome();
        if (c.showingSettings) {
            navigator_->selectSettings(QStringLiteral("general"));
        }
        windowModel_->requestSelection(second_, c.onlyIfShowingNotes, std::nullopt);
        navigator_->consumePendingSelection();
        settle();
        EXPECT_EQ(notes().selectedNoteID(), c.opens ? std::optional(second_) : std::nullopt);
        EXPECT_EQ(navigator_->destination(), c.opens || !c.showingSettings
                                                 ? MeetingNotesDestination::Notes
                                                 : MeetingNotesDestination::Settings);
        // Taken or dropped, the request is gone: going back to the notes opens nothing.
        navigator_->showHome();
        navigator_->consumePendingSelection();
        settle();
        EXPECT_FALSE(notes().selectedNoteID().has_value());
    }
}

// What was asked while the window was closed: a destination and a note, the note winning.
TEST_F(MeetingNotesNavigatorTest, OpeningTakesTheRequestsLeftWhileClosed) {
    windowModel_->requestDestination(MeetingNotesDestination::Settings);
    windowModel_->requestSelection(first_, false, std::nullopt);
    navigator_->takeOpeningRequests();
    settle();
    EXPECT_EQ(navigator_->destination(), MeetingNotesDestination::Notes);
    EXPECT_EQ(notes().selectedNoteID(), first_);

    windowModel_->requestDestination(MeetingNotesDestination::Settings);
    windowModel_->requestSelection(second_, true, std::nullopt);
    navigator_->takeOpeningRequests();
    settle();
    // The settings asked for are shown, so the notes-only note is not.
    EXPECT_EQ(navigator_->destination(), MeetingNotesDestination::Settings);
    EXPECT_FALSE(notes().selectedNoteID().has_value());
}

} // namespace
} // namespace corvel::test
