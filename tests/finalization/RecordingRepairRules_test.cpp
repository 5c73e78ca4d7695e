/*
 * Checks the rules that decide whether a recording is uploaded again, whether a failed one can be
 * reclaimed, and whether the service's copy covers the local file, along with the delays between
 * waits. The upload and reclaim rules are table-driven: a row alters a fresh status, marker and
 * context, and the rule is then called with the result. Most rows change little from a known
 * baseline, so a failing row points to the condition that decided it. The coverage rules also read
 * the WAV file that the fixture writes.
 */
#include "finalization/FinalizationWaits.h"
#include "finalization/RecordingRepairRules.h"

#include "TempDirFixture.h"
#include "WavFixtures.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <functional>
#include <vector>

namespace corvel {
namespace {

using Status = APIRecordingFinalizationStatus;
using RecordingRepairRules::Context;

const QString kOwner = QStringLiteral("user-1");
const QUuid kMeeting = QUuid::fromString(QStringLiteral("6f1c7c39-5f0f-4c54-9a7e-1f7d0f5d1a01"));

class RecordingRepairRulesTest : public test::TempDirFixture {
protected:
    // The file is named after the meeting's ID in capitals, extension included, so the rules must
    // accept ".WAV" as well as ".wav". Its 1000 frames of two bytes each make 2000 bytes of PCM,
    // the count that the coverage test compares against.
    void SetUp() override {
        TempDirFixture::SetUp();
        audio = path(QStringLiteral("6F1C7C39-5F0F-4C54-9A7E-1F7D0F5D1A01.WAV"));
        test::WavFixture fixture;
        fixture.frames = 1000;
        test::writeFile(audio, fixture.bytes());
    }

    // The baseline marker has an owner, a meeting and an existing file, but no upload intent,
    // repair job or server note. Rows add or remove these as needed.
    ActiveRecordingMarker marker() const {
        ActiveRecordingMarker m;
        m.ownerID = kOwner;
        m.meetingID = kMeeting;
        m.audioPath = audio;
        m.startedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        return m;
    }

    QString audio;
};

// The one failure that can be reclaimed, with no end reason, note or job set. The upload table
// uses it in two rows and the reclaim table starts each row from it.
Status failedFork() {
    Status s;
    s.state = Status::State::failed;
    s.error = Status::Failure::forkUnrecoverable;
    return s;
}

// The setup function edits the three inputs in place before the rule is called.
struct UploadCase {
    const char* name;
    std::function<void(Status&, ActiveRecordingMarker&, Context&)> setup;
    bool needsUpload;
};

TEST_F(RecordingRepairRulesTest, UploadDecisionFollowsTheRulesInOrder) {
    const std::vector<UploadCase> cases{
        {"quota end wins over an offered repair",
         [](Status& s, ActiveRecordingMarker&, Context&) {
             // Going over the quota is decided first: the offered repair alone would give an
             // upload.
             s.endedReason = Status::EndedReason::quotaExceeded;
             s.repairAvailable = true;
         },
         false},
        {"quota end wins over a persisted intent",
         [](Status& s, ActiveRecordingMarker& m, Context&) {
             s.endedReason = Status::EndedReason::quotaExceeded;
             m.repairUploadIntent = RecordingUploadIntent::repair;
         },
         false},
        {"persisted intent whatever the status",
         [](Status& s, ActiveRecordingMarker& m, Context&) {
             // The status names the very job the marker recorded, which without an intent means no
             // upload. The persisted intent overrides that, so an interrupted upload can be taken
             // up again.
             s.state = Status::State::processing;
             s.jobID = QStringLiteral("j1");
             m.repairJobID = QStringLiteral("j1");
             m.repairUploadIntent = RecordingUploadIntent::reclaim;
         },
         true},
        {"intent of another account",
         [](Status&, ActiveRecordingMarker& m, Context& c) {
             // The marker belongs to user-1 while user-2 is signed in. Ownership is therefore
             // checked before the intent counts.
             m.repairUploadIntent = RecordingUploadIntent::repair;
             c.ownerID = QStringLiteral("user-2");
         },
         false},
        {"intent while signed out",
         [](Status&, ActiveRecordingMarker& m, Context& c) {
             m.repairUploadIntent = RecordingUploadIntent::repair;
             c.ownerID.reset();
         },
         false},
        {"marker without owner",
         [](Status& s, ActiveRecordingMarker& m, Context&) {
             // A marker without an owner matches no account, so even an offered repair is left
             // alone.
             s.repairAvailable = true;
             m.ownerID.reset();
         },
         false},
        {"intent on the meeting being recorded",
         [](Status&, ActiveRecordingMarker& m, Context& c) {
             // The file of a meeting still being recorded must not be uploaded, whatever intent is
             // stored.
             m.repairUploadIntent = RecordingUploadIntent::repair;
             c.activePendingMeetingID = kMeeting;
         },
         false},
        {"processing our own job",
         [](Status& s, ActiveRecordingMarker& m, Context&) {
             s.state = Status::State::processing;
             s.repairing = true;
             s.jobID = QStringLiteral("j1");
             m.repairJobID = QStringLiteral("j1");
         },
         false},
        {"processing another job with our job recorded",
         [](Status& s, ActiveRecordingMarker& m, Context&) {
             // The status shows j2 while the marker holds j1. A job is still at work on the
             // recording, so the mismatch does not start another upload.
             s.state = Status::State::processing;
             s.repairing = true;
             s.jobID = QStringLiteral("j2");
             m.repairJobID = QStringLiteral("j1");
         },
         false},
        {"repair offered",
         [](Status& s, ActiveRecordingMarker&, Context&) {
             s.state = Status::State::ready;
             s.repairAvailable = true;
         },
         true},
        {"repair offered while repairing with a job",
         [](Status& s, ActiveRecordingMarker&, Context&) {
             // A job already doing the repair cancels the offer. In the next row the same
             // repairing flag without a job asks for an upload.
             s.repairAvailable = true;
             s.repairing = true;
             s.jobID = QStringLiteral("j9");
         },
         false},
        {"repairing without a job", [](Status& s, ActiveRecordingMarker&, Context&) { s.repairing = true; },
         true},
        {"reclaimable fork failure", [](Status& s, ActiveRecordingMarker&, Context&) { s = failedFork(); },
         true},
        {"fork failure with an unknown end reason",
         [](Status& s, ActiveRecordingMarker&, Context&) {
             // The bare fork failure gives an upload, so the unknown end reason alone blocks it
             // here. The next row shows that the same reason does not block an offered repair.
             s = failedFork();
             s.endedReason = Status::EndedReason::unknown;
         },
         false},
        {"unknown end reason does not stop an offered repair",
         [](Status& s, ActiveRecordingMarker&, Context&) {
             s.endedReason = Status::EndedReason::unknown;
             s.repairAvailable = true;
         },
         true},
        {"plain pending",
         [](Status& s, ActiveRecordingMarker&, Context&) { s.state = Status::State::pending; }, false},
    };
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The inputs are built anew in each round, so one row's edits cannot leak into the next.
        // The context stands for the marker's owner signed in with nothing being recorded.
        Status status;
        ActiveRecordingMarker m = marker();
        Context context{kOwner, std::nullopt};
        c.setup(status, m, context);
        EXPECT_EQ(RecordingRepairRules::needsRecordingUpload(status, kMeeting, {m}, context), c.needsUpload);
    }
    // Without a marker there is no local recording to send, so the failure that gives an upload in
    // the table gives none here.
    EXPECT_FALSE(
        RecordingRepairRules::needsRecordingUpload(failedFork(), kMeeting, {}, {kOwner, std::nullopt}));
}

struct ReclaimCase {
    const char* name;
    std::function<void(Status&, ActiveRecordingMarker&, Context&)> setup;
    bool eligible;
};

// The first row leaves the baseline as it is and is eligible; the rows that follow mostly break
// one condition each. The exception is the row with another meeting being recorded, which stays
// eligible because only the marker's own meeting matters.
TEST_F(RecordingRepairRulesTest, ReclaimNeedsAnUntouchedForkFailureAndAReadableLocalFile) {
    const std::vector<ReclaimCase> cases{
        {"eligible, extension in capitals", [](Status&, ActiveRecordingMarker&, Context&) {}, true},
        {"truncated instead",
         [](Status& s, ActiveRecordingMarker&, Context&) { s.error = Status::Failure::truncated; }, false},
        {"unknown failure",
         [](Status& s, ActiveRecordingMarker&, Context&) { s.error = Status::Failure::unknown; }, false},
        {"no failure", [](Status& s, ActiveRecordingMarker&, Context&) { s.error.reset(); }, false},
        {"not failed", [](Status& s, ActiveRecordingMarker&, Context&) { s.state = Status::State::ready; },
         false},
        {"has a note", [](Status& s, ActiveRecordingMarker&, Context&) { s.noteID = QStringLiteral("n"); },
         false},
        {"repairing", [](Status& s, ActiveRecordingMarker&, Context&) { s.repairing = true; }, false},
        {"quota end",
         [](Status& s, ActiveRecordingMarker&, Context&) {
             s.endedReason = Status::EndedReason::quotaExceeded;
         },
         false},
        {"marker names a note",
         [](Status&, ActiveRecordingMarker& m, Context&) { m.serverNoteID = QStringLiteral("n"); }, false},
        {"marker names a job",
         [](Status&, ActiveRecordingMarker& m, Context&) { m.repairJobID = QStringLiteral("j"); }, false},
        {"signed out", [](Status&, ActiveRecordingMarker&, Context& c) { c.ownerID.reset(); }, false},
        {"being recorded",
         [](Status&, ActiveRecordingMarker&, Context& c) { c.activePendingMeetingID = kMeeting; }, false},
        {"another meeting recorded",
         [](Status&, ActiveRecordingMarker&, Context& c) { c.activePendingMeetingID = QUuid::createUuid(); },
         true},
        {"not a wav name",
         [](Status&, ActiveRecordingMarker& m, Context&) { m.audioPath += QStringLiteral(".m4a"); }, false},
        {"file missing",
         [](Status&, ActiveRecordingMarker& m, Context&) {
             // Points the marker at a file that was never written while its name still ends in
             // ".WAV", so the missing file is what decides.
             m.audioPath.replace(QStringLiteral("6F1C"), QStringLiteral("0000"));
         },
         false},
    };
    for (const ReclaimCase& c : cases) {
        SCOPED_TRACE(c.name);
        Status status = failedFork();
        ActiveRecordingMarker m = marker();
        Context context{kOwner, std::nullopt};
        c.setup(status, m, context);
        EXPECT_EQ(RecordingRepairRules::isReclaimEligible(status, m, context), c.eligible);
    }
}

// Starts from a status that passes and spoils one field at a time. For the ready statuses checked
// against both rules, the two answers are opposites: a status can be settled when the full
// recording is not retained.
TEST_F(RecordingRepairRulesTest, FullCoverageNeedsPCMCountAtLeastTheLocalFrames) {
    Status full;
    full.state = Status::State::ready;
    full.audioStored = true;
    full.coverage = Status::Coverage::full;
    full.storedBytesFormat = Status::StoredBytesFormat::pcm;
    // Exactly the local PCM size: 1000 frames times two bytes. Equality is enough, and the next
    // status shows that 1999 is not.
    full.storedBytes = 2000;
    EXPECT_TRUE(RecordingRepairRules::retainsThisMacsFullRecording(full, audio));
    EXPECT_FALSE(RecordingRepairRules::canSettleTheStatus(full, audio));

    Status shortByOne = full;
    shortByOne.storedBytes = 1999;
    EXPECT_FALSE(RecordingRepairRules::retainsThisMacsFullRecording(shortByOne, audio));
    EXPECT_TRUE(RecordingRepairRules::canSettleTheStatus(shortByOne, audio));

    Status container = full;
    container.storedBytesFormat = Status::StoredBytesFormat::container;
    // Far more than 2000 bytes, yet not accepted: the size of a container file says nothing
    // certain about how many frames it holds.
    container.storedBytes = 1'000'000;
    EXPECT_FALSE(RecordingRepairRules::retainsThisMacsFullRecording(container, audio));

    Status partial = full;
    partial.coverage = Status::Coverage::partial;
    EXPECT_FALSE(RecordingRepairRules::retainsThisMacsFullRecording(partial, audio));

    Status notStored = full;
    notStored.audioStored = false;
    EXPECT_FALSE(RecordingRepairRules::retainsThisMacsFullRecording(notStored, audio));

    Status noCount = full;
    // An absent count is not taken as full coverage, even though the coverage field says so.
    noCount.storedBytes.reset();
    EXPECT_FALSE(RecordingRepairRules::retainsThisMacsFullRecording(noCount, audio));

    // With no local file there is no frame count to compare with, so retention cannot be
    // confirmed, while ready and failed statuses can still be settled.
    const QString missing = path(QStringLiteral("gone.wav"));
    EXPECT_FALSE(RecordingRepairRules::retainsThisMacsFullRecording(full, missing));
    EXPECT_TRUE(RecordingRepairRules::canSettleTheStatus(full, missing));
    Status failed = full;
    failed.state = Status::State::failed;
    EXPECT_TRUE(RecordingRepairRules::canSettleTheStatus(failed, missing));
    // These states are not final outcomes, so they cannot be settled even when the local file is
    // gone.
    for (Status::State state : {Status::State::pending, Status::State::processing, Status::State::unknown}) {
        Status other = full;
        other.state = state;
        EXPECT_FALSE(RecordingRepairRules::canSettleTheStatus(other, missing));
    }
}

TEST(FinalizationWaitsTest, TheLastDelayRepeatsAndAnEmptyListWaitsAMinute) {
    const QList<double> watch = FinalizationWaits::defaultServerNoteWatchDelays();
    std::vector<double> picked;
    // Eleven picks run from index 0 to 10. Indexes 8, 9 and 10 all give 60, so the wait stops
    // growing there.
    for (qint64 k = 0; k < 11; ++k) {
        picked.push_back(FinalizationWaits::pick(watch, k));
    }
    EXPECT_EQ(picked, (std::vector<double>{2, 3, 5, 8, 13, 20, 30, 45, 60, 60, 60}));
    const QList<double> repair = FinalizationWaits::defaultRecordingRepairDelays();
    EXPECT_EQ(FinalizationWaits::pick(repair, 0), 2);
    EXPECT_EQ(FinalizationWaits::pick(repair, 2), 15);
    // An index far past the end gives the last delay instead of reading out of range.
    EXPECT_EQ(FinalizationWaits::pick(repair, 100), 60);
    EXPECT_EQ(FinalizationWaits::pick({}, 0), 60);
    EXPECT_EQ(FinalizationWaits::pick({}, 7), 60);
}

} // namespace
} // namespace corvel
