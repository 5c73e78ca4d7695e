#include "road/RoadFixture.h"

#include "meetingnotes/MeetingNotesWindowSession.h"
#include "prompts/NuvraSkillStore.h"

namespace corvel {
namespace {

using test::RoadFixture;
using test::runSync;
using test::spinUntil;

// The session a window gets from the app's own factory, the one the road drives too: it works with
// the app's account and workspace, and its loop runs only while it is open.
class WindowSessionRoad : public RoadFixture {
protected:
    int pulls() const {
        return static_cast<int>(service_->requestsTo("GET", QStringLiteral("/v1/sync")).size());
    }
    bool syncIdle() { return !app_->syncEngine().isSyncing(kUserID); }
};

TEST_F(WindowSessionRoad, TheAppsFactoryMakesASessionOverTheAppsAccountAndWorkspace) {
    launch();
    runSync(app_->signIn(kEmail, kPassword));
    ASSERT_EQ(app_->ownerID(), kUserID);

    // The road's session and a window's are made alike, each with models of its own.
    MeetingNotesWindowSession& road = app_->session();
    const std::unique_ptr<MeetingNotesWindowSession> window = app_->app().makeWindowSession();
    EXPECT_NE(&window->notesModel(), &road.notesModel());
    EXPECT_EQ(window->currentOwner(), kUserID);
    EXPECT_EQ(road.currentOwner(), kUserID);
    EXPECT_FALSE(window->isOpen());

    // Opened, it syncs the signed-in owner's notes and skills through the app's engine.
    ASSERT_TRUE(spinUntil([this] { return syncIdle(); }));
    const int before = pulls();
    window->open({});
    ASSERT_TRUE(spinUntil(
        [&] {
            return window->skillStore().activeWorkspaceOwnerID() == kUserID && pulls() > before && syncIdle();
        },
        60000));

    // Closed, its loop no longer wakes.
    window->close();
    ASSERT_TRUE(spinUntil([this] { return syncIdle(); }));
    const int closed = pulls();
    slowClock_->advance(120);
    settle();
    EXPECT_EQ(pulls(), closed);
}

} // namespace
} // namespace corvel
