/*
 * Checks the model that holds the recording status for the user interface and mirrors parts of it
 * into the notice centre. Setting an error, a stop notice or a transient notice publishes a notice
 * under a fixed key, and clearing the value takes it out of the list, while the inbox keeps filed
 * copies. The model also hands out limited budgets for looking up summaries, grouped by owner, and
 * picks the menu bar icon. The fixture uses a real notice centre with a file inbox, so the tests
 * read the centre's lists to see what the model did.
 */
#include "foundation/UserDefaults.h"
#include "notices/AppNoticeCenter.h"
#include "notices/FileAppNoticeInboxStore.h"
#include "recording/RecordingStatusModel.h"
#include "support/ManualClock.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using corvel::AppNotice;
using corvel::AppNoticeCategory;
using corvel::AppNoticePriority;
using corvel::RecordingQuotaWarning;
using corvel::RecordingState;
using corvel::RecordingStatusModel;
using corvel::RecordingStopNotice;
using corvel::RecordingStopReason;
using corvel::TransientNotice;
using namespace std::chrono_literals;

namespace {

// A status model mirroring into a real notice centre whose inbox is a file in a temporary folder.
class RecordingStatusModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(inboxFolder_.isValid());
        // The expected titles and messages are English, and some are built from these same
        // defaults.
        defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        // Done before anything is published, so that the filed notices have an owner's inbox to go
        // to.
        center_.attachInbox(QStringLiteral("owner-1"));
    }

    // Creates the model on first use. Creation already changes the notice centre, so a test can
    // publish notices beforehand, or build models of its own and never call this.
    RecordingStatusModel& model() {
        if (!model_)
            model_ = std::make_unique<RecordingStatusModel>(center_, defaults_, clock_);
        return *model_;
    }

    // (key, category, title, message) of each listed notice, in order.
    QStringList listed() const {
        QStringList rows;
        for (const AppNotice& notice : center_.notices())
            rows.append(notice.deduplicationKey + u'|' + notice.title + u'|' + notice.message);
        return rows;
    }
    // The newest message comes first, which the tests rely on when they read first().
    QStringList inboxMessages() const {
        QStringList messages;
        for (const AppNotice& notice : center_.inboxNotices())
            messages.append(notice.message);
        return messages;
    }

    // Each call makes a new session identifier, so two warnings differ even with equal numbers.
    static RecordingQuotaWarning warning(qint64 remaining, qint64 threshold) {
        return {QUuid::createUuid(), corvel::APIQuotaWindow::month, remaining, threshold};
    }

    // The order of the members matters: the notice centre below uses this folder and the clock,
    // and the model uses the centre. Construction runs downwards and destruction upwards, so each
    // is there for as long as it is needed.
    QTemporaryDir inboxFolder_;
    corvel::ManualClock clock_;
    corvel::UserDefaults defaults_;
    // The centre asks the test's clock for the time through this function, which captures the
    // fixture and so must not outlive it.
    corvel::AppNoticeCenter center_{[this] { return clock_.now(); }, 30,
                                    std::make_shared<corvel::FileAppNoticeInboxStore>(inboxFolder_.path())};
    std::unique_ptr<RecordingStatusModel> model_;
};

} // namespace

TEST_F(RecordingStatusModelTest, MirrorsTheErrorTextAsOneFailureNotice) {
    // Stands for a failure notice that was published before the model existed, under the same key
    // the model uses.
    center_.publish(AppNotice{QUuid::createUuid(),
                              QStringLiteral("recording-failure"),
                              AppNoticeCategory::recordingFailure,
                              AppNoticePriority::actionRequired,
                              {},
                              QStringLiteral("left from before"),
                              clock_.now(),
                              std::nullopt,
                              {},
                              std::nullopt,
                              false});
    // Called for its effect alone: the constructor compares the centre with its own empty error
    // text and removes the stale notice.
    model();
    EXPECT_TRUE(center_.notices().isEmpty()) << "creation clears a failure notice with no error behind it";

    model().setErrorMessage(QStringLiteral("Disk full"));
    // The same text a second time must change nothing, neither the list nor the inbox.
    model().setErrorMessage(QStringLiteral("Disk full"));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("recording-failure||Disk full")});
    EXPECT_EQ(inboxMessages(), QStringList{QStringLiteral("Disk full")}) << "filed once";
    const AppNotice& notice = center_.notices().first();
    EXPECT_EQ(notice.category, AppNoticeCategory::recordingFailure);
    EXPECT_EQ(notice.priority, AppNoticePriority::actionRequired);
    EXPECT_EQ(notice.deliveryChannels, std::set{corvel::AppNoticeDeliveryChannel::menuBar});
    EXPECT_TRUE(notice.filesInInbox);

    // A new text under the same key replaces the listed notice, but goes into the inbox as an
    // additional message.
    model().setErrorMessage(QStringLiteral("Could not save"));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("recording-failure||Could not save")});
    EXPECT_EQ(inboxMessages().first(), QStringLiteral("Could not save")) << "filed again";

    model().setErrorMessage(QString());
    EXPECT_TRUE(center_.notices().isEmpty()) << "an empty text removes it like an absent one";
    model().setErrorMessage(QStringLiteral("Again"));
    model().setErrorMessage(std::nullopt);
    EXPECT_TRUE(center_.notices().isEmpty());
    EXPECT_EQ(inboxMessages().first(), QStringLiteral("Again")) << "the inbox keeps its copy";
}

TEST_F(RecordingStatusModelTest, MirrorsTheStopNoticeAndClearingRemovesEveryStopNotice) {
    const RecordingStopNotice notice{RecordingStopReason::sessionMaximum(10800)};
    model().setStopNotice(notice);
    // The message is the one the stop notice itself composes, so the centre shows the same words.
    EXPECT_EQ(listed(), QStringList{QStringLiteral("recording-stopped|Recording stopped|") +
                                    notice.message(defaults_)});
    EXPECT_EQ(center_.notices().first().priority, AppNoticePriority::actionable);

    AppNotice other = AppNotice::recordingStopped(defaults_, QStringLiteral("another"), clock_.now());
    // A second stop notice under a key the model does not use. Clearing has to remove this one as
    // well, so a removal by the model's own key would not be enough.
    other.deduplicationKey = QStringLiteral("recording-stopped-elsewhere");
    center_.publish(other);
    // Different keys stand side by side; with just one notice listed, the check after clearing
    // would prove little.
    ASSERT_EQ(center_.notices().size(), 2);
    model().setStopNotice(std::nullopt);
    EXPECT_TRUE(center_.notices().isEmpty());
    EXPECT_TRUE(inboxMessages().contains(notice.message(defaults_)));
}

// Plain information and quota warnings have separate keys, yet the model shows one transient
// notice at a time. A new one of either kind therefore has to remove the other kind, not just
// replace its own.
TEST_F(RecordingStatusModelTest, TransientNoticesReplaceEachOtherByKind) {
    const auto first = warning(600, 900);
    const auto second = warning(300, 300);
    // The row is built from the warning's title and detail. The text "joined" given with the
    // warning in the steps below must not appear in the notice.
    const QString firstRow =
        QStringLiteral("quota-warning|") + first.title(defaults_) + u'|' + first.detail(defaults_);
    const QString secondRow =
        QStringLiteral("quota-warning|") + second.title(defaults_) + u'|' + second.detail(defaults_);

    // The value to set and the complete list expected afterwards, so a leftover of the previous
    // kind would show.
    struct Step {
        std::optional<TransientNotice> notice;
        QStringList expected;
    };
    const Step steps[] = {
        {TransientNotice::info(QStringLiteral("Too short")), {QStringLiteral("recording-notice||Too short")}},
        {TransientNotice::quotaWarning(QStringLiteral("joined"), first), {firstRow}},
        {TransientNotice::quotaWarning(QStringLiteral("joined"), second), {secondRow}},
        {TransientNotice::info(QStringLiteral("No speech")), {QStringLiteral("recording-notice||No speech")}},
        {TransientNotice::info(QString()), {}},
        {TransientNotice::info(QStringLiteral("Back")), {QStringLiteral("recording-notice||Back")}},
        {std::nullopt, {}},
        {TransientNotice::quotaWarning(QStringLiteral("joined"), first), {firstRow}},
        {std::nullopt, {}},
    };
    // The steps share one model, and each starts from what the one before left behind; their order
    // is part of the test.
    for (size_t i = 0; i < std::size(steps); ++i) {
        model().setTransientNotice(steps[i].notice);
        EXPECT_EQ(listed(), steps[i].expected) << "step " << i;
    }
}

TEST_F(RecordingStatusModelTest, SummaryBudgetGrantsEighteenAttemptsWithinThreeMinutes) {
    // The budget calls take the time as an argument, so the test passes moments directly and
    // leaves the clock alone.
    const auto t0 = 1000s;
    // The call to model() creates the model here, before the first budget begins, so the spy sees
    // its signal.
    QSignalSpy generations(&model(), &RecordingStatusModel::summaryDiscoveryGenerationChanged);
    const QUuid recording = QUuid::createUuid();
    model().beginSummaryDiscovery(recording, QStringLiteral("owner-1"), t0);
    const QUuid generation = model().summaryDiscoveryGeneration();
    // Ignored because the recording already has a budget. A renewal would move the deadline to t0
    // + 230 s, while the check below still expects t0 + 180 s.
    model().beginSummaryDiscovery(recording, QStringLiteral("owner-1"), t0 + 50s);
    EXPECT_EQ(generations.count(), 1) << "a recording's first budget is never renewed";
    EXPECT_EQ(model().summaryDiscoveryGeneration(), generation);
    EXPECT_EQ(model().summaryDiscoveryDeadline(QStringLiteral("owner-1"), t0), t0 + 180s);

    // The attempts all happen at the same early moment, so the 19th can be refused by the count
    // alone, not by the time.
    for (int attempt = 1; attempt <= 18; ++attempt)
        EXPECT_TRUE(model().takeSummaryDiscoveryAttempt(QStringLiteral("owner-1"), t0 + 1s)) << attempt;
    EXPECT_FALSE(model().takeSummaryDiscoveryAttempt(QStringLiteral("owner-1"), t0 + 1s)) << "the 19th";
    // A used-up budget has no deadline, although its three minutes are not over.
    EXPECT_EQ(model().summaryDiscoveryDeadline(QStringLiteral("owner-1"), t0 + 1s), std::nullopt);

    // A new recording with another owner has a full budget, so here time is the limit: 179 s is
    // granted and 180 s is already too late.
    const QUuid timed = QUuid::createUuid();
    model().beginSummaryDiscovery(timed, QStringLiteral("owner-2"), t0);
    EXPECT_TRUE(model().takeSummaryDiscoveryAttempt(QStringLiteral("owner-2"), t0 + 179s));
    EXPECT_FALSE(model().takeSummaryDiscoveryAttempt(QStringLiteral("owner-2"), t0 + 180s))
        << "the deadline itself";
    EXPECT_EQ(model().summaryDiscoveryDeadline(QStringLiteral("owner-2"), t0 + 180s), std::nullopt);
}

TEST_F(RecordingStatusModelTest, BudgetsOfOneOwnerAreSpentTogetherAndOtherOwnersAreLeftAlone) {
    const auto t0 = 500s;
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const QUuid foreign = QUuid::createUuid();
    model().beginSummaryDiscovery(first, QStringLiteral("ana"), t0);
    // Starts a minute later, so its own deadline is t0 + 240 s.
    model().beginSummaryDiscovery(second, QStringLiteral("ana"), t0 + 60s);
    model().beginSummaryDiscovery(foreign, QStringLiteral("budi"), t0);

    // With two open budgets the earlier deadline counts: t0 + 180 s from the first, not t0 + 240 s
    // from the second.
    EXPECT_EQ(model().summaryDiscoveryDeadline(QStringLiteral("ana"), t0 + 60s), t0 + 180s);
    // One attempt is charged to both of the owner's open budgets, not just to the one that ends
    // first.
    EXPECT_TRUE(model().takeSummaryDiscoveryAttempt(QStringLiteral("ana"), t0 + 60s));
    EXPECT_EQ(model().summaryDiscoveryWindows()[first].budget.attempts, 1);
    EXPECT_EQ(model().summaryDiscoveryWindows()[second].budget.attempts, 1);
    EXPECT_EQ(model().summaryDiscoveryWindows()[foreign].budget.attempts, 0);
    EXPECT_EQ(model().summaryDiscoveryDeadline(QStringLiteral("ana"), t0 + 180s), t0 + 240s)
        << "once the first passes, the second's deadline";
    // An owner without a budget gets no deadline.
    EXPECT_EQ(model().summaryDiscoveryDeadline(QStringLiteral("carla"), t0), std::nullopt);
}

TEST_F(RecordingStatusModelTest, StartsFromTheGivenValuesAndMirrorsAStartingError) {
    // The error text is given at construction and has to reach the centre from there, with no
    // setter called.
    const RecordingStatusModel model(center_, defaults_, clock_,
                                     {.state = RecordingState::error,
                                      .activeTranscriptionCount = 2,
                                      .errorMessage = QStringLiteral("Could not save the note"),
                                      .hasCompletedOnboarding = true});
    EXPECT_EQ(model.state(), RecordingState::error);
    EXPECT_EQ(model.activeTranscriptionCount(), 2);
    EXPECT_TRUE(model.hasCompletedMeetingDetectionOnboarding())
        << "follows the onboarding flag when not given";
    EXPECT_EQ(listed(), QStringList{QStringLiteral("recording-failure||Could not save the note")});

    // Both models share one centre. This one has no error text, so creating it removes the notice
    // of the first, which still holds its text. Two models on one centre would overwrite each
    // other.
    const RecordingStatusModel apart(
        center_, defaults_, clock_,
        {.hasCompletedOnboarding = true, .hasCompletedMeetingDetectionOnboarding = false});
    EXPECT_FALSE(apart.hasCompletedMeetingDetectionOnboarding());
    EXPECT_TRUE(center_.notices().isEmpty()) << "a model without an error text clears the failure notice";
}

// While recording, the reminder outranks the countdown, the countdown outranks muting, and running
// transcriptions do not show. An error outranks transcriptions. Outside a recording the three
// flags have no effect.
TEST_F(RecordingStatusModelTest, NamesTheMenuBarIcon) {
    struct Row {
        RecordingState state;
        int transcriptions;
        bool muted, reminder, countdown;
        const char* icon;
    };
    // The transcription count, not the state, selects the arrows: idle with 1 shows them, while
    // transcribing with 0 shows the waveform.
    const Row rows[] = {
        {RecordingState::recording, 0, true, true, true, "exclamationmark.triangle.fill"},
        {RecordingState::recording, 0, true, false, true, "hourglass"},
        {RecordingState::recording, 0, true, false, false, "mic.slash.fill"},
        {RecordingState::recording, 3, false, false, false, "mic.fill"},
        {RecordingState::error, 2, true, true, true, "exclamationmark.circle"},
        {RecordingState::idle, 1, true, true, true, "arrow.triangle.2.circlepath.circle"},
        {RecordingState::transcribing, 1, false, false, false, "arrow.triangle.2.circlepath.circle"},
        {RecordingState::transcribing, 0, false, false, false, "waveform"},
        {RecordingState::idle, 0, true, true, true, "waveform"},
    };
    for (const Row& row : rows) {
        // State and count are both set anew for each row, so no row depends on the one before it.
        model().setState(row.state);
        model().setActiveTranscriptionCount(row.transcriptions);
        EXPECT_EQ(model().resolvedMenuBarIconName(row.muted, row.reminder, row.countdown),
                  QString::fromLatin1(row.icon))
            << row.icon;
    }
    model().setState(RecordingState::recording);
    // The form without arguments gives the same icon as a recording with no flag set.
    EXPECT_EQ(model().menuBarIconName(), QStringLiteral("mic.fill"));
}
