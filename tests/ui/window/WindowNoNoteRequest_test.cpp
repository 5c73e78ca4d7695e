/*
 * Checks that a request to open the window on no particular note changes nothing the user sees.
 * For each starting place the test goes home, moves there, takes a snapshot of the page, pending
 * meeting, scope and selected note, sends the empty request through the window model, and compares
 * a second snapshot with the first. It also counts loading changes and makes sure that no request
 * is left waiting.
 */
#include "WindowShellFixture.h"

#include "meetingnotes/MeetingNotesViewModel.h"
#include "recording/RecordingSession.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvel::test {
namespace {

using Page = MeetingNotesDetailPage::Kind;

// What the window shows, as far as a request to open it may change it.
struct Shown {
    Page page = Page::home;
    std::optional<QUuid> pendingMeeting;
    MeetingNotesScope scope = MeetingNotesScope::Active;
    std::optional<QString> selectedNoteID;
    // The defaulted comparison covers each member, so a field added to the snapshot takes part in
    // the test without further work.
    friend bool operator==(const Shown&, const Shown&) = default;
};

class WindowNoNoteRequestTest : public WindowShellFixture {
protected:
    MeetingNotesView& openSignedIn() {
        seedSignedInSession();
        MeetingNotesView& view = openView(false);
        EXPECT_TRUE(waitForSignedIn());
        EXPECT_TRUE(settled());
        return view;
    }

    // True once neither the list nor the selected note's content is loading, false if the wait
    // runs out; callers have to check the result.
    bool settled() {
        return spinUntil([this] {
            return !view_->notesModel().isLoading() && !view_->notesModel().isLoadingSelectedContent();
        });
    }

    Shown shown() const {
        return {view_->detailPage(), pending_->selectedMeetingID(), view_->notesModel().scope(),
                view_->notesModel().selectedNoteID()};
    }

    QUuid recordMeeting() {
        RecordingSession session;
        session.startedAt = clock_->now();
        session.recordURL = path(QStringLiteral("live.wav"));
        session.finalAudioURL = session.recordURL;
        return pending_->createMeeting(session);
    }
};

// The tray opens the window on no note (its "Open" row, the processing row, a start): wherever the
// user left the window, it stays there, and nothing is loaded again.
TEST_F(WindowNoNoteRequestTest, ARequestForNoNoteLeavesTheWindowWhereItIs) {
    writeNote("note.md", "Note", "2026-01-01T09:00:00Z");
    writeNote(QStringLiteral("Archive/old.md"), QStringLiteral("Old"),
              QStringLiteral("2025-12-01T09:00:00Z"));
    MeetingNotesView& view = openSignedIn();
    const QUuid meeting = recordMeeting();

    struct Place {
        const char* name;
        std::function<void()> go;
        Page page;
    };
    // The archive shows the same page kind as home. Only the scope in the snapshot tells them
    // apart, so a fall back to the active notes would show there and not in the page.
    const Place places[] = {
        {"settings", [&] { view.selectDestination(MeetingNotesDestination::Settings); }, Page::settings},
        {"a pending meeting", [&] { view.openPendingMeeting(meeting); }, Page::pendingMeeting},
        {"the archive", [&] { view.notesModel().setScope(MeetingNotesScope::Archived); }, Page::home},
    };
    for (const Place& place : places) {
        view.showHome();
        ASSERT_TRUE(settled()) << place.name;
        place.go();
        ASSERT_TRUE(settled()) << place.name;
        const Shown before = shown();
        ASSERT_EQ(before.page, place.page) << place.name;
        int reloads = 0;
        // Connected after the place has settled, so the loads caused by going there are not
        // counted.
        const QMetaObject::Connection counting = QObject::connect(
            &view.notesModel(), &MeetingNotesViewModel::isLoadingChanged, &view, [&] { ++reloads; });

        windowModel_->requestSelection(std::nullopt, false, std::nullopt);
        // The condition is never true, so the event loop runs for the whole limit and an unwanted
        // reload has time to begin. The result is of no interest.
        spinUntil([] { return false; }, 100);
        ASSERT_TRUE(settled()) << place.name;
        QObject::disconnect(counting);
        EXPECT_EQ(shown(), before) << place.name;
        EXPECT_EQ(reloads, 0) << place.name << ": the list is not loaded again";
        EXPECT_FALSE(windowModel_->consumePendingSelection(kOwner, true)) << place.name;
    }
}

} // namespace
} // namespace corvel::test
