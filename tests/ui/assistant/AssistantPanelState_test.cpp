/*
 * Checks the panel's decisions with no widget involved: a test fills an AssistantPanelInputs,
 * hands it to setInputs and reads back the answers derived from it, such as whether a question can
 * be sent or the history should scroll. Most cases start from readyInputs, where sending is
 * allowed, and change one thing, so a failure points at one condition. The state compares new
 * inputs with those it was given before, so the order of setInputs, scroll reports and submissions
 * is part of what each test sets up.
 */
#include "ui/assistant/AssistantPanelState.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

// Requests, pending questions and the saved run share this one instant, so matching a question to
// its request or answer does not depend on the wall clock.
const QDateTime kSent = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
const QString kQuestionTitle = QStringLiteral("Question");

// The number n gives both the identifier and the submission sequence: 4 is padded to twelve
// digits, so the identifier ends in 000000000004. Two requests in one list therefore need
// different numbers.
PendingNuvraRequest stateRequest(int n, PendingNuvraPhase phase, bool isQuestion = false,
                                 const QString& prompt = QStringLiteral("Ask")) {
    PendingNuvraRequest request;
    request.id = QUuid(QStringLiteral("10000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
    request.prompt = prompt;
    request.isQuestion = isQuestion;
    request.submittedAt = kSent;
    request.submissionSequence = static_cast<quint64>(n);
    request.phase = std::move(phase);
    return request;
}

// The baseline that may send: enabled, transcript ready, a visible draft and no requests. Fields
// left alone keep their defaults, so a case has to set whatever else it depends on.
AssistantPanelInputs readyInputs() {
    AssistantPanelInputs inputs;
    inputs.conversationID = QStringLiteral("workspace:1");
    inputs.isEnabled = true;
    inputs.isTranscriptReady = true;
    inputs.draft = QStringLiteral("Hi");
    return inputs;
}

TEST(AssistantPanelStateTest, FiveRequestsOnTheirWayBlockActionsWhileEndedOnesDoNot) {
    const QDateTime later = kSent.addSecs(60);
    // The order matters: the first four entries also fill the list in each round, so every round
    // starts with four requests on their way and only the fifth varies.
    const QList<PendingNuvraPhase> inProgress = {
        PendingNuvraPhase::queued(), PendingNuvraPhase::buildingContext(), PendingNuvraPhase::connecting(),
        PendingNuvraPhase::streaming(), PendingNuvraPhase::retrying(1)};
    const QList<PendingNuvraPhase> ended = {PendingNuvraPhase::rateLimited(QStringLiteral("slow"), later),
                                            PendingNuvraPhase::failed(QStringLiteral("no")),
                                            PendingNuvraPhase::cancelled()};
    for (const PendingNuvraPhase& fifth : inProgress + ended) {
        AssistantPanelInputs inputs = readyInputs();
        for (int i = 0; i < 4; ++i) {
            inputs.activeRequests.append(stateRequest(i, inProgress[i]));
        }
        inputs.activeRequests.append(stateRequest(4, fifth));
        AssistantPanelState state;
        state.setInputs(inputs);
        // With retrying(1) as the fifth, the count is 5 and actions stop; with cancelled() it
        // stays at 4 and they remain available, though the list holds five requests either way.
        const bool blocks = fifth.isActive();
        EXPECT_EQ(state.outstandingRequestCount(), blocks ? 5 : 4);
        EXPECT_EQ(state.actionsAvailable(), !blocks);
        EXPECT_EQ(state.canSubmitQuestion(), !blocks);
    }
}

TEST(AssistantPanelStateTest, SendingNeedsEveryConditionAndAVisibleCharacter) {
    struct Case {
        const char* name;
        void (*change)(AssistantPanelInputs&);
        bool canSubmit;
    };
    // Each row breaks one condition of readyInputs. The two draft rows show that whitespace, line
    // breaks included, does not count as text, while a single letter among it does.
    const QList<Case> cases = {
        {"ready", [](AssistantPanelInputs&) {}, true},
        {"blank draft", [](AssistantPanelInputs& i) { i.draft = QStringLiteral(" \n\t \r\n"); }, false},
        {"one letter", [](AssistantPanelInputs& i) { i.draft = QStringLiteral(" \n a \n"); }, true},
        {"disabled", [](AssistantPanelInputs& i) { i.isEnabled = false; }, false},
        {"no transcript", [](AssistantPanelInputs& i) { i.isTranscriptReady = false; }, false},
        {"note changing", [](AssistantPanelInputs& i) { i.isInteractionBlocked = true; }, false},
    };
    for (const Case& c : cases) {
        AssistantPanelInputs inputs = readyInputs();
        c.change(inputs);
        AssistantPanelState state;
        state.setInputs(inputs);
        EXPECT_EQ(state.canSubmitQuestion(), c.canSubmit) << c.name;
    }
}

TEST(AssistantPanelStateTest, ChangesScrollWhileFollowingRaiseTheJumpButtonOtherwiseAndNeverAtFirstSight) {
    struct Case {
        const char* name;
        void (*change)(AssistantPanelInputs&);
        bool isHistoryChange;
    };
    const QList<Case> cases = {
        {"a run more", [](AssistantPanelInputs& i) { i.runs.append(ReusablePromptRun{}); }, true},
        {"chat appears empty", [](AssistantPanelInputs& i) { i.chat = QList<APINoteChatTurn>{}; }, true},
        {"a phase moves",
         [](AssistantPanelInputs& i) { i.activeRequests[0].phase = PendingNuvraPhase::streaming(); }, true},
        {"text streams",
         [](AssistantPanelInputs& i) { i.activeRequests[0].partialResponse += QStringLiteral("x"); }, true},
        {"only the id changes",
         [](AssistantPanelInputs& i) {
             // A name-based UUID comes out the same on every run, and differs from the one
             // stateRequest(1) made, so this row changes the identifier alone.
             i.activeRequests[0].id = QUuid::createUuidV5(QUuid(), QStringLiteral("z"));
         },
         false},
        {"a run's text changes, count kept",
         [](AssistantPanelInputs& i) { i.runs[0].result = QStringLiteral("new"); }, false},
        {"the draft", [](AssistantPanelInputs& i) { i.draft = QStringLiteral("typed"); }, false},
    };
    for (const Case& c : cases) {
        AssistantPanelInputs before = readyInputs();
        // One run and one request are needed here because the changes above index runs[0] and
        // activeRequests[0].
        before.runs = {ReusablePromptRun{}};
        before.activeRequests = {stateRequest(1, PendingNuvraPhase::connecting())};
        AssistantPanelInputs after = before;
        c.change(after);

        AssistantPanelState following;
        // A state without earlier inputs has nothing to compare with, so even a full history asks
        // for no scroll. The state is then made afresh to test the same change as a second update.
        EXPECT_FALSE(following.setInputs(after)) << c.name;
        following = {};
        following.setInputs(before);
        EXPECT_EQ(following.setInputs(after), c.isHistoryChange) << c.name;
        EXPECT_FALSE(following.setInputs(after)) << c.name << ": the same inputs again";
        EXPECT_EQ(following.followState(), AssistantHistoryFollowState{}) << c.name;

        AssistantPanelState reading;
        reading.setInputs(before);
        // The reader has scrolled away, so from here a history change must not scroll; it may only
        // set the new-activity flag.
        reading.pinnedToBottomChanged(false);
        EXPECT_FALSE(reading.setInputs(after)) << c.name;
        EXPECT_EQ(reading.followState(), (AssistantHistoryFollowState{false, c.isHistoryChange})) << c.name;
        // A repeated report of being away from the bottom must leave the flag as it was; only
        // revealedLatest clears it here.
        reading.pinnedToBottomChanged(false);
        EXPECT_EQ(reading.followState().hasNewActivity, c.isHistoryChange) << c.name;
        reading.revealedLatest();
        EXPECT_EQ(reading.followState(), AssistantHistoryFollowState{}) << c.name;
    }
}

TEST(AssistantPanelStateTest,
     PendingQuestionShowsUntilItsRequestOrRunTakesOverAndSettlesOnIdentifierChanges) {
    AssistantPanelState state;
    AssistantPanelInputs inputs = readyInputs();
    state.setInputs(inputs);
    state.questionSubmitted(QStringLiteral("Why?"), kSent);
    ASSERT_TRUE(state.visiblePendingQuestion(kQuestionTitle));

    // Its live request shows it on the card.
    inputs.activeRequests = {stateRequest(1, PendingNuvraPhase::queued(), true, QStringLiteral("Why?"))};
    state.setInputs(inputs);
    EXPECT_TRUE(state.pendingQuestion());
    EXPECT_FALSE(state.visiblePendingQuestion(kQuestionTitle));

    // A second request beside it keeps the match: still held.
    inputs.activeRequests.append(stateRequest(2, PendingNuvraPhase::queued()));
    state.setInputs(inputs);
    EXPECT_TRUE(state.pendingQuestion());

    // The answer saved and the request gone: the pending question is dropped.
    ReusablePromptRun saved;
    saved.promptTitle = kQuestionTitle;
    saved.prompt = QStringLiteral("Why?");
    saved.createdAt = kSent;
    inputs.runs = {saved};
    // Request 1 goes and request 2 stays, so the pending question has to be dropped although the
    // list is not empty.
    inputs.activeRequests.removeFirst();
    state.setInputs(inputs);
    EXPECT_FALSE(state.pendingQuestion());

    // Refused without a request: the bubble stays until the requests change or the note does.
    state.questionSubmitted(QStringLiteral("Again?"), kSent);
    inputs.errorMessage = QStringLiteral("Refused");
    state.setInputs(inputs);
    EXPECT_TRUE(state.visiblePendingQuestion(kQuestionTitle));
    // Leaves the bottom first, so that the default follow state expected after the note switch
    // proves a reset.
    state.pinnedToBottomChanged(false);
    inputs.conversationID = QStringLiteral("workspace:2");
    state.setInputs(inputs);
    EXPECT_FALSE(state.pendingQuestion());
    EXPECT_EQ(state.followState(), AssistantHistoryFollowState{});
}

TEST(AssistantPanelStateTest, ASkillRemovalErrorOutlivesANoteSwitchUntilTheNextSkillAction) {
    AssistantPanelState state;
    AssistantPanelInputs inputs = readyInputs();
    state.setInputs(inputs);
    state.deleteSkillRequested(StoredNuvraSkill{});
    EXPECT_TRUE(state.skillPendingDeletion());
    // The confirmation closes before the removal reports its result, so the error has to be kept
    // apart from the skill that was pending deletion.
    state.deletionConfirmationClosed();
    state.skillDeletionFinished(QStringLiteral("Disk full"));
    inputs.conversationID = QStringLiteral("elsewhere");
    state.setInputs(inputs);
    EXPECT_EQ(state.skillManagementErrorMessage(), QStringLiteral("Disk full"));
    state.addSkillRequested();
    EXPECT_FALSE(state.skillManagementErrorMessage());
    EXPECT_TRUE(state.isSkillGalleryPresented());
    state.galleryDismissed();
    EXPECT_FALSE(state.isSkillGalleryPresented());
}

} // namespace
} // namespace corvel
