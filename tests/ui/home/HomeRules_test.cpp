/*
 * Checks the text and decision rules behind meeting rows, note headers, note details and pending
 * meetings by calling their functions directly, with no widget created. Most tests walk a table of
 * inputs and expected results, and a row that fails an EXPECT does not stop the later ones.
 * Expected wording is either an English literal or a lookup through the same settings object that
 * is passed to the rule under test, so the language set before each test decides both sides. Times
 * are passed in as fixed values, which keeps the results independent of the clock.
 */
#include "detection/pending/PendingMeeting.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/MediumDateTimeFormatter.h"
#include "foundation/UserDefaults.h"
#include "notes/MeetingNoteDetail.h"
#include "notes/MeetingNoteItem.h"
#include "ui/window/MeetingNoteDetailRules.h"
#include "ui/window/MeetingNoteHeaderText.h"
#include "ui/window/MeetingNotesHomeRowText.h"
#include "ui/window/PendingMeetingPageActions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvel {
namespace {

using Kind = MeetingNotesRowAction::Kind;

class HomeRulesTest : public ::testing::Test {
protected:
    // The literals such as "10 min" and "Transcript" hold only in English, so the language is
    // fixed before each test body runs.
    void SetUp() override { defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en")); }
    // Looks the key up in defaults_ at the moment of the call, so an expectation follows any
    // language change made earlier in the same test.
    QString text(const char* key) const {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
    }

    UserDefaults defaults_;
};

// Seconds are divided by 60 and rounded with halves going up, then raised to at least 1: 149 s is
// 2.48 and gives 2, 150 s is 2.5 and gives 3, where rounding halves to even would give 2. Negative
// input also ends at 1. NaN and infinity have no count, while a finite value too large for qint64
// is held at its maximum.
TEST_F(HomeRulesTest, MinuteCountsRoundHalvesUpAndNeverShowLessThanOne) {
    const struct {
        double seconds;
        std::optional<qint64> minutes;
    } cases[] = {
        {0, 1},
        {29, 1},
        {30, 1},
        {89, 1},
        {90, 2},
        {149, 2},
        {150, 3},
        {-5, 1},
        {std::nan(""), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {1e300, std::numeric_limits<qint64>::max()},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(MeetingNotesHomeRowText::minuteCount(row.seconds), row.minutes) << row.seconds;
    }
    EXPECT_EQ(MeetingNotesHomeRowText::durationString(150, defaults_), QStringLiteral("3 min"));
    // Without a minute count there is no number to show, so the transcript label takes its place.
    EXPECT_EQ(MeetingNotesHomeRowText::durationString(std::nan(""), defaults_),
              text("meeting_notes_transcript_label"));
    // The same defaults_ object now carries another language, so the next call must read the
    // setting afresh. The change stays for the rest of the test, so checks for English text belong
    // above it.
    defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    EXPECT_EQ(MeetingNotesHomeRowText::durationString(150, defaults_), QStringLiteral("3 mnt"));
}

// A preview wins only if it holds something other than whitespace, and it is then returned
// untrimmed, outer spaces included. Otherwise the length is shown, 600 s as "10 min", and the
// label comes last.
TEST_F(HomeRulesTest, MetadataFallsBackFromPreviewToLengthToTranscriptLabel) {
    const struct {
        std::optional<QString> preview;
        std::optional<double> duration;
        QString expected;
    } cases[] = {
        {QStringLiteral("  Budget review "), 600, QStringLiteral("  Budget review ")},
        {QStringLiteral(" \n\t "), 600, QStringLiteral("10 min")},
        {std::nullopt, 600, QStringLiteral("10 min")},
        {QStringLiteral("\n"), std::nullopt, QStringLiteral("Transcript")},
        {std::nullopt, std::nullopt, QStringLiteral("Transcript")},
    };
    for (const auto& row : cases) {
        // A new item for each row keeps a preview or duration from leaking into a row that expects
        // it to be absent.
        MeetingNoteItem item;
        item.preview = row.preview;
        item.duration = row.duration;
        EXPECT_EQ(MeetingNotesHomeRowText::metadataText(item, defaults_), row.expected);
    }
}

// Only an active note without a workspace lacks the remove action. Where remove is present it
// comes last, behind a divider, and the list comparison checks that order as well as the contents.
TEST_F(HomeRulesTest, RowActionsDependOnScopeAndWorkspaceID) {
    const struct {
        MeetingNotesScope scope;
        bool workspace;
        QList<Kind> kinds;
    } cases[] = {
        {MeetingNotesScope::Active, false, {Kind::archive}},
        {MeetingNotesScope::Active, true, {Kind::archive, Kind::divider, Kind::remove}},
        {MeetingNotesScope::Archived, false, {Kind::restore, Kind::divider, Kind::remove}},
        {MeetingNotesScope::Archived, true, {Kind::restore, Kind::divider, Kind::remove}},
    };
    for (const auto& row : cases) {
        QList<Kind> kinds;
        for (const MeetingNotesRowAction& action :
             MeetingNotesHomeRowText::rowActions(row.scope, row.workspace)) {
            kinds.append(action.kind);
            EXPECT_EQ(action.destructive, action.kind == Kind::remove);
            if (action.kind != Kind::divider) {
                // A lookup that hands back the key itself counts as a missing translation.
                // Dividers are skipped, so their key is not checked.
                EXPECT_NE(text(action.key.toLatin1().constData()), action.key)
                    << "untranslated " << action.key.toStdString();
            }
        }
        EXPECT_EQ(kinds, row.kinds);
    }
}

TEST_F(HomeRulesTest, PendingStateLineFollowsStateAndTurnsToTheLongWaitAfterFiveMinutes) {
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    PendingMeeting meeting;
    meeting.id = QUuid::createUuid();
    const struct {
        PendingMeetingState state;
        std::optional<QString> error;
        const char* key; // null: the error message itself
    } cases[] = {
        {PendingMeetingState::recording, std::nullopt, "pending_meeting_transcript_waiting_recording"},
        {PendingMeetingState::recordingElsewhere, std::nullopt, "recording_another_device"},
        {PendingMeetingState::recovering, std::nullopt, "recording_recovering"},
        {PendingMeetingState::failed, std::nullopt, "pending_meeting_failed_title"},
        {PendingMeetingState::failed, QStringLiteral("Upload refused"), nullptr},
    };
    for (const auto& row : cases) {
        meeting.state = row.state;
        meeting.errorMessage = row.error;
        const QString line = MeetingNotesHomeRowText::pendingSubtitle(meeting, start, defaults_);
        // A null key means the row must carry an error, since the optional is dereferenced here.
        EXPECT_EQ(line, row.key != nullptr ? text(row.key) : *row.error);
        // Both sides of the comparison above use the same lookup, so they would still match if it
        // returned the raw key. This catches that for the two keys that begin with "recording_".
        EXPECT_FALSE(line.startsWith(QStringLiteral("recording_"))) << "untranslated key";
    }
    // The error text from the last table row is still set on the meeting, so these checks also
    // show that it does not replace the waiting hint.
    meeting.state = PendingMeetingState::awaitingServerNote;
    meeting.awaitingServerNoteSince = start;
    EXPECT_EQ(MeetingNotesHomeRowText::pendingSubtitle(meeting, start.addSecs(299), defaults_),
              text("pending_meeting_awaiting_hint"));
    // The limit is inclusive: 299 s still gives the first hint, and exactly 300 s gives the long
    // one.
    EXPECT_EQ(MeetingNotesHomeRowText::pendingSubtitle(meeting, start.addSecs(300), defaults_),
              text("pending_meeting_awaiting_long_hint_short"));
}

// Zero units are dropped at the end but kept in the middle: 3600 s is "1h", while 3605 s is "1h 0m
// 5s". Values that round to zero or lie below it take the spaced fallback form "0 s", and
// non-finite values give nothing. The 2.5 row expects 3, which rules out rounding halves to even.
TEST_F(HomeRulesTest, DetailedDurationAbbreviatesAndFallsBackToSeconds) {
    const struct {
        double seconds;
        std::optional<QString> expected;
    } cases[] = {
        {3900, QStringLiteral("1h 5m")}, {3605, QStringLiteral("1h 0m 5s")},
        {42, QStringLiteral("42s")},     {3600, QStringLiteral("1h")},
        {0.4, QStringLiteral("0 s")},    {0.5, QStringLiteral("1s")},
        {2.5, QStringLiteral("3s")},     {-7, QStringLiteral("0 s")},
        {std::nan(""), std::nullopt},    {-std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(MeetingNoteHeaderText::detailedDuration(row.seconds, defaults_), row.expected)
            << row.seconds;
    }
    // The seconds format on its own, as the formatter's fallback computes it.
    const struct {
        double seconds;
        QString expected;
    } fallback[] = {{0.4, QStringLiteral("0 s")}, {0.5, QStringLiteral("1 s")}, {2.5, QStringLiteral("3 s")}};
    for (const auto& row : fallback) {
        EXPECT_EQ(MeetingNoteHeaderText::secondsFallback(row.seconds, defaults_), row.expected);
    }
    // Finite but far beyond any integer type: some text must still come back, and its exact form
    // is left open.
    EXPECT_FALSE(MeetingNoteHeaderText::detailedDuration(1e300, defaults_)->isEmpty());
}

TEST_F(HomeRulesTest, MetadataRowLeavesOutAMissingOrNonFiniteLength) {
    const QDateTime date(QDate(2026, 3, 2), QTime(14, 5), Qt::LocalTime);
    const MediumDateTimeFormatter formatter;
    EXPECT_EQ(MeetingNoteHeaderText::metadataParts(date, std::nullopt, formatter, defaults_).size(), 2);
    EXPECT_EQ(MeetingNoteHeaderText::metadataParts(date, std::nan(""), formatter, defaults_).size(), 2);
    const QStringList parts = MeetingNoteHeaderText::metadataParts(date, 3900, formatter, defaults_);
    // Stops the test here on a wrong size, because at(2) below needs a third element.
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts.at(2), QStringLiteral("1h 5m"));
    // Only the year is checked, which leaves the rest of the date format free.
    EXPECT_TRUE(parts.at(0).contains(QStringLiteral("2026")));
}

TEST_F(HomeRulesTest, FinalizationBadgeTitles) {
    using Status = TranscriptFinalizationStatus;
    EXPECT_EQ(MeetingNoteHeaderText::finalizationStatusTitle(Status::pending, defaults_),
              text("pending_meeting_awaiting_title"));
    EXPECT_EQ(MeetingNoteHeaderText::finalizationStatusTitle(Status::retryScheduled, defaults_),
              text("pending_meeting_awaiting_title"));
    EXPECT_EQ(MeetingNoteHeaderText::finalizationStatusTitle(Status::terminalFailure, defaults_),
              text("meeting_notes_finalization_failed"));
    EXPECT_TRUE(MeetingNoteHeaderText::finalizationStatusTitle(Status::complete, defaults_).isEmpty());
}

// The one row that shows a phase meets every condition, and each other row breaks just one: the
// workspace ID, the zero in the first recorder field, the missing path, the different path or the
// missing phase. The 2 in the passing row shows that the first field need not be exactly 1.
TEST_F(HomeRulesTest, ProcessingPhaseOnlyForTheLastRecordingsLocalNoteWhileTranscribing) {
    MeetingNoteItem local;
    local.url = QUrl::fromLocalFile(QStringLiteral("/notes/a.md"));
    // Copied from the local note so that the workspace ID is the only difference between them.
    MeetingNoteItem workspace = local;
    workspace.workspaceID = QStringLiteral("w1");
    const auto phase = BackgroundProcessingPhase::awaitingServerNote;
    using Recorder = MeetingNoteDetailRules::RecorderState;
    const struct {
        const MeetingNoteItem* item;
        Recorder recorder;
        bool shows;
    } cases[] = {
        {&workspace, {1, QStringLiteral("/notes/a.md"), phase}, false},
        {&local, {0, QStringLiteral("/notes/a.md"), phase}, false},
        {&local, {1, std::nullopt, phase}, false},
        {&local, {1, QStringLiteral("/notes/b.md"), phase}, false},
        {&local, {2, QStringLiteral("/notes/a.md"), phase}, true},
        {&local, {1, QStringLiteral("/notes/a.md"), std::nullopt}, false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(MeetingNoteDetailRules::summaryProcessingPhase(*row.item, row.recorder).has_value(),
                  row.shows);
    }
    // An end time needs a finite duration; here it is absent, and next it is infinite.
    EXPECT_FALSE(MeetingNoteDetailRules::meetingEndedAt(local).has_value());
    local.duration = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(MeetingNoteDetailRules::meetingEndedAt(local).has_value());
    local.displayDate = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    local.duration = 90;
    // The end is the display date plus the duration, so 09:00:00 and 90 s give 09:01:30.
    EXPECT_EQ(MeetingNoteDetailRules::meetingEndedAt(local), local.displayDate.addSecs(90));
}

// Visible means that something remains after trimming, and Unicode spaces such as U+2003 and
// U+00A0 are trimmed too. One turn with text is enough, even beside blank ones.
TEST_F(HomeRulesTest, TranscriptCopyIsOfferedExactlyWhenTheCopyHoldsVisibleText) {
    // Decoded as UTF-8 because the no-break space row is not plain ASCII.
    const auto turn = [](const char* text) {
        return SpeakerTurn{QStringLiteral("Ana"), QString::fromUtf8(text), 4.0, std::nullopt};
    };
    const struct {
        QList<SpeakerTurn> turns;
        QString transcript;
        bool offered;
    } cases[] = {
        {{}, QString(), false},
        {{}, QStringLiteral(" \n\t\u2003"), false},
        {{}, QStringLiteral("  plain words\n"), true},
        {{turn(" "), turn("\n")}, QString(), false},
        // Turns without text leave the copy to the plain transcript.
        {{turn(" "), turn("")}, QStringLiteral("plain"), true},
        {{turn("  "), turn(" we agreed ")}, QString(), true},
        {{turn("\u00a0")}, QString(), false},
    };
    for (const auto& row : cases) {
        MeetingNoteDetail detail;
        detail.speakerTurns = row.turns;
        detail.transcript = row.transcript;
        EXPECT_EQ(MeetingNoteDetailRules::offersTranscriptCopy(detail), row.offered) << row.transcript.size();
        // The rule agrees with what the copy would hold.
        EXPECT_EQ(MeetingNoteDetailRules::offersTranscriptCopy(detail),
                  !detail.copyableTranscript().trimmed().isEmpty());
    }
}

TEST_F(HomeRulesTest, PendingPageActionsPerStateSpeechAndStoredRetry) {
    PendingMeeting meeting;
    meeting.id = QUuid::createUuid();
    int stops = 0;
    int retries = 0;
    int silences = 0;
    QList<QUuid> dismissed;
    std::optional<RetryableOperation> stored;
    // The callbacks capture the locals above by reference, so those must outlive every actions
    // object built from these targets.
    const PendingMeetingPageActions::Targets targets{
        [&stops] { ++stops; }, [&stored] { return stored; }, [&retries] { ++retries; },
        [&dismissed](const QUuid& id) { dismissed.append(id); }, [&silences] { ++silences; }};

    // Stop is offered only while recording on this device, and the silence action also needs
    // notHearing. The other states set notHearing to true to show that it has no effect there.
    const struct {
        PendingMeetingState state;
        bool notHearing;
        bool stop;
        bool silence;
    } cases[] = {
        {PendingMeetingState::recording, false, true, false},
        {PendingMeetingState::recording, true, true, true},
        {PendingMeetingState::recordingElsewhere, true, false, false},
        {PendingMeetingState::recovering, true, false, false},
        {PendingMeetingState::awaitingServerNote, true, false, false},
        {PendingMeetingState::failed, true, false, false},
    };
    for (const auto& row : cases) {
        meeting.state = row.state;
        const PendingMeetingPageActions actions =
            PendingMeetingPageActions::make(meeting, row.notHearing, targets);
        // An action that is not offered is an empty callback, so its presence is tested by
        // converting it to bool.
        EXPECT_EQ(static_cast<bool>(actions.onStopMeeting), row.stop);
        EXPECT_EQ(static_cast<bool>(actions.onDismissSilenceWarning), row.silence);
        // Dismiss must exist in every state; the ASSERT prevents calling an empty callback on the
        // next line.
        ASSERT_TRUE(actions.onDismiss);
        actions.onDismiss();
    }
    // One entry per table row, each with this meeting's ID, shows that every dismiss call passed
    // the right one.
    EXPECT_EQ(dismissed, QList<QUuid>(std::size(cases), meeting.id));

    // Retry acts only on a stored save of this very meeting, as it stands when pressed.
    meeting.state = PendingMeetingState::failed;
    // Built once, while nothing is stored. The loop then changes the stored operation between
    // presses, so the callback has to fetch it at each press instead of keeping what it saw here.
    const PendingMeetingPageActions actions = PendingMeetingPageActions::make(meeting, false, targets);
    const struct {
        std::optional<RetryableOperation> stored;
        int retries;
    } retryCases[] = {
        {std::nullopt, 0},
        {RetryableOperation::recording(), 0},
        {RetryableOperation::finishRecording({}, QUuid::createUuid(), {}), 0},
        {RetryableOperation::finishRecording({}, std::nullopt, {}), 0},
        {RetryableOperation::finishRecording({}, meeting.id, {}), 1},
    };
    for (const auto& row : retryCases) {
        // Reset for each row so that the count reflects a single press.
        retries = 0;
        stored = row.stored;
        actions.onRetrySave();
        EXPECT_EQ(retries, row.retries);
    }
}

TEST_F(HomeRulesTest, PromptScopeChoosesTheContextProfile) {
    EXPECT_EQ(PendingMeetingPageActions::contextProfile(NuvraContextScope::CurrentTopic),
              NuvraContextProfile::quick);
    EXPECT_EQ(PendingMeetingPageActions::contextProfile(NuvraContextScope::WholeMeeting),
              NuvraContextProfile::extended);
}

} // namespace
} // namespace corvel
