/*
 * Pins the state of a default-constructed environment: its plain pointers must be null and its
 * factories and token provider must be empty, because a window reads a null or empty member as
 * something it has to do without.
 */
#include "ui/window/MeetingNotesWindowEnvironment.h"

#include <gtest/gtest.h>

using namespace corvel;

namespace {

// A window that finds a member null or empty treats it as absent, so a default environment must hold
// no stray collaborator or factory.
TEST(MeetingNotesWindowEnvironmentTest, DefaultHoldsNothing) {
    const MeetingNotesWindowEnvironment environment;
    // Pointers to objects of different types all convert to const void*, so one loop can compare
    // them. A pointer member added to the environment is not covered until it is listed here too.
    const void* const pointers[] = {
        environment.windowModel,
        environment.pendingMeetings,
        environment.transcription,
        environment.account,
        environment.accountSecurity,
        environment.recordingStatus,
        environment.recordingTimer,
        environment.recordingTranscript,
        environment.sourceMutes,
        environment.permissions,
        environment.preferences,
        environment.noticeCenter,
        environment.connectors,
        environment.calendar,
        environment.recording,
        environment.permissionManager,
        environment.recordingsFolder,
        environment.finalizer,
        environment.detection,
        environment.updater,
        environment.systemNotifications,
        environment.notificationCenter,
        environment.noteFileWorker,
        environment.defaults,
        environment.clock,
        environment.workspaceStore,
        environment.workspaceSyncEngine,
        environment.workspaceNotesRepository,
        environment.announcer,
        environment.activity,
        environment.urlOpener,
    };
    for (const void* pointer : pointers) {
        EXPECT_EQ(pointer, nullptr);
    }
    // These members are tested through their conversion to bool, where empty reads as false; the
    // client inside summaryService is a pointer again and is compared with nullptr.
    EXPECT_FALSE(environment.localPlaybackEngines);
    EXPECT_FALSE(environment.streamPlaybackEngines);
    EXPECT_FALSE(environment.skillStoreLocation);
    EXPECT_EQ(environment.summaryService.client, nullptr);
    EXPECT_FALSE(environment.summaryService.tokenProvider);
}

} // namespace
