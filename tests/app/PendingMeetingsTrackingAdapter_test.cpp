#include "app/PendingMeetingsTrackingAdapter.h"

#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/UserDefaults.h"
#include "notes/MeetingNoteDetail.h"
#include "recording/ActiveRecordingMarker.h"
#include "recording/ActiveRecordingMarkerStore.h"
#include "recording/RecordingSession.h"
#include "support/ManualClock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvel;

namespace {

// The recording flow knows its pending meeting only by the identifier the adapter returns; the
// service's rows, the marker file and the next run know the same meeting by the recording's client
// identifier. One key for all, or the flow's later calls miss the row the pages show.
TEST(PendingMeetingsTrackingAdapterTest, TheRecordingFlowAndTheMarkerKeyTheRowByTheClientIdentifier) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const ManualClock clock;
    const UserDefaults defaults;
    PendingMeetingsModel model(clock, defaults);
    PendingMeetingsTrackingAdapter adapter(model);
    const QUuid clientID = QUuid::createUuid();
    const QString audio =
        folder.filePath(clientID.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav"));
    const RecordingSession session =
        RecordingSession::make(clock.now(), audio, AudioQuality::compact, std::nullopt, {});

    const QUuid id = adapter.createMeeting(session);
    EXPECT_EQ(id, clientID);
    EXPECT_TRUE(adapter.containsMeeting(clientID));
    EXPECT_EQ(model.selectedMeetingID(), clientID);
    adapter.storeLiveTranscript(QStringLiteral("hello"), {}, id);
    ASSERT_TRUE(adapter.transcriptStamp(clientID));
    EXPECT_EQ(adapter.transcriptStamp(clientID)->transcriptVersion, 1);
    adapter.markAwaitingServerNote(id);
    EXPECT_EQ(model.meeting(clientID)->state, PendingMeetingState::awaitingServerNote);

    // The app quits mid-wait: the next run rebuilds the row from the marker under the same key.
    const ActiveRecordingMarkerStore markers(folder.filePath(QStringLiteral("markers")));
    markers.write(ActiveRecordingMarker::forSession(session, id, std::nullopt));
    PendingMeetingsModel nextRun(clock, defaults);
    ASSERT_EQ(markers.markers().size(), 1);
    EXPECT_EQ(nextRun.restorePendingMeeting(markers.markers().constFirst(), std::nullopt), clientID);
    EXPECT_EQ(nextRun.meeting(clientID)->clientID(), clientID);
}

} // namespace
