/*
 * Checks how the assistant panel's inputs are worked out from a saved note or a meeting in
 * progress, and how a reusable prompt becomes a run request. The tests build plain values and
 * compare the results directly, with no view, model or service behind them. For the last part a
 * recording subclass stands in for the receiving side: runPrompt is called on it, and the
 * arguments that arrive at runPendingNuvra are compared with the prompt.
 */
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "ui/assistant/AssistantSidecarInputs.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

TEST(AssistantSidecarInputsTest, ASavedNoteIsReadyOnlyWithARealTranscriptWhateverLanguageItsPlaceholderIsIn) {
    // Both texts come from the localization table rather than being spelled out, so the cases
    // follow any rewording of the placeholder.
    const QString english = LocalizationSupport::localizedString(
        QStringLiteral("meeting_notes_transcript_unavailable"), AppLanguage::English);
    const QString indonesian = LocalizationSupport::localizedString(
        QStringLiteral("meeting_notes_transcript_unavailable"), AppLanguage::Indonesian);
    // With equal texts the Indonesian row would only repeat the English one and prove nothing
    // about language.
    ASSERT_NE(english, indonesian);
    struct Case {
        const char* name;
        QString transcript;
        bool ready;
    };
    // A transcript is not ready when it is blank, or when the whole text, apart from blanks around
    // it, is the placeholder. "Ann: " followed by the placeholder counts as ready, because the
    // placeholder is then only a part of what was said.
    const QList<Case> cases = {
        {"white space only", QStringLiteral(" \n\t "), false},
        {"English placeholder", english, false},
        {"placeholder with blanks", QStringLiteral("\n  ") + english + QStringLiteral(" \n"), false},
        {"placeholder inside more text", QStringLiteral("Ann: ") + english, true},
        {"Indonesian placeholder", indonesian, false},
        {"a transcript", QStringLiteral("Ann: hello"), true},
    };
    for (const Case& c : cases) {
        MeetingNoteDetail detail;
        detail.transcript = c.transcript;
        EXPECT_EQ(AssistantSidecarInputs::isTranscriptReady(detail), c.ready) << c.name;
    }
    // With no note selected the panel still gets a usable conversation identifier, a fixed one.
    // The chat is absent rather than empty.
    const AssistantPanelInputs none =
        AssistantSidecarInputs::forSavedNote(std::nullopt, QString(), {}, std::nullopt, true, false);
    EXPECT_EQ(none.conversationID, QStringLiteral("selected-note"));
    EXPECT_FALSE(none.isTranscriptReady);
    EXPECT_FALSE(none.chat);
    EXPECT_TRUE(none.runs.isEmpty());
}

TEST(AssistantSidecarInputsTest, ConversationIdentifiersNameTheWorkspaceNoteOrTheFile) {
    MeetingNoteDetail workspace;
    workspace.item.workspaceID = QStringLiteral("srv-1");
    // The URL is filled in as well, so the case shows that the workspace identifier decides the
    // result and the URL text is not used as it stands.
    workspace.item.url = QUrl(QStringLiteral("corvel-workspace:srv-1"));
    EXPECT_EQ(AssistantSidecarInputs::conversationID(workspace), QStringLiteral("workspace:srv-1"));
    MeetingNoteDetail local;
    // The blank in the path tells a file path from an encoded URL, which would read
    // "/notes/a%20b.md".
    local.item.url = QUrl::fromLocalFile(QStringLiteral("/notes/a b.md"));
    EXPECT_EQ(AssistantSidecarInputs::conversationID(local), QStringLiteral("/notes/a b.md"));
}

TEST(AssistantSidecarInputsTest, AMeetingInProgressIsLiveOnlyWhileRecordedHere) {
    struct Case {
        PendingMeetingState state;
        std::optional<PendingMeetingTranscript> transcript;
        bool live;
        bool ready;
    };
    // The second row keeps the two flags apart: a meeting recorded elsewhere with "Ann: hi" is
    // ready but not live. The last two rows cover a blank transcript and an absent one, and
    // neither is ready.
    const QList<Case> cases = {
        {PendingMeetingState::recording, PendingMeetingTranscript{QStringLiteral("Ann: hi"), {}, {}}, true,
         true},
        {PendingMeetingState::recordingElsewhere, PendingMeetingTranscript{QStringLiteral("Ann: hi"), {}, {}},
         false, true},
        {PendingMeetingState::awaitingServerNote, PendingMeetingTranscript{QStringLiteral(" \n"), {}, {}},
         false, false},
        {PendingMeetingState::failed, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        PendingMeeting meeting;
        meeting.id = QUuid(QStringLiteral("abcdef00-0000-4000-8000-000000000001"));
        meeting.state = c.state;
        meeting.transcriptContent = c.transcript;
        meeting.assistantDraft = QStringLiteral("draft");
        const AssistantPanelInputs inputs = AssistantSidecarInputs::forPendingMeeting(meeting, true);
        EXPECT_EQ(inputs.isLive, c.live);
        // The phase has to agree with the live flag: a meeting that is not live counts as after
        // the meeting, even while it is recorded elsewhere.
        EXPECT_EQ(inputs.phase, c.live ? NuvraMeetingPhase::DuringMeeting : NuvraMeetingPhase::AfterMeeting);
        EXPECT_EQ(inputs.isTranscriptReady, c.ready);
        // The identifier is written in lower case above and expected in upper case without braces,
        // which fixes its text form.
        EXPECT_EQ(inputs.conversationID, QStringLiteral("ABCDEF00-0000-4000-8000-000000000001"));
        EXPECT_FALSE(inputs.chat);
        EXPECT_EQ(inputs.draft, QStringLiteral("draft"));
    }
}

} // namespace
} // namespace corvel

#include "ui/assistant/PendingAssistantActions.h"

namespace corvel {
namespace {

// Records what the meeting-in-progress panel asks of the recording side.
class RecordedAssistantActions final : public PendingAssistantActions {
public:
    // One captured call. The fields stand in the order of the runPendingNuvra arguments, which the
    // brace initialization below relies on, and they are values, so a run stays readable after the
    // call's references are gone.
    struct Run {
        NuvraRequestKind kind;
        NuvraContextProfile profile;
        NuvraResponseBudget budget;
        NuvraLatencyPolicy latency;
        std::optional<AssistantSkillColor> color;
        QUuid meetingID;
    };
    QList<Run> runs;
    void runPendingNuvra(const NuvraRequestKind& kind, NuvraContextProfile contextProfile,
                         NuvraResponseBudget responseBudget, NuvraLatencyPolicy latencyPolicy,
                         const std::optional<AssistantSkillColor>& skillColor,
                         const QUuid& meetingID) override {
        runs.append({kind, contextProfile, responseBudget, latencyPolicy, skillColor, meetingID});
    }
    // The other requests leave no trace, so a prompt sent through one of them would leave the list
    // of runs empty and fail the size check.
    void runPendingMeetingQuestion(const QString&, const QUuid&) override {}
    void cancelPendingNuvraRequest(const QUuid&, const QUuid&) override {}
    void updateAssistantDraft(const QString&, const QUuid&) override {}
};

TEST(PendingAssistantActionsTest, APromptRunsWithTheContextOfItsScopeAndItsOwnBudgetLatencyAndColour) {
    // A name-based UUID is the same on each run of the test.
    const QUuid meeting = QUuid::createUuidV5(QUuid(), QStringLiteral("meeting"));
    struct Case {
        NuvraContextScope scope;
        NuvraContextProfile profile;
    };
    // The scope picks the profile: the current topic gives quick, the whole meeting gives
    // extended.
    for (const Case& c : QList<Case>{{NuvraContextScope::CurrentTopic, NuvraContextProfile::quick},
                                     {NuvraContextScope::WholeMeeting, NuvraContextProfile::extended}}) {
        ReusablePrompt prompt;
        prompt.id = QStringLiteral("three-point-summary");
        prompt.title = QStringLiteral("Three points");
        prompt.prompt = QStringLiteral("Summarise in three");
        prompt.contextScope = c.scope;
        prompt.latencyPolicy = NuvraLatencyPolicy::AlwaysFast;
        prompt.skillColor = AssistantSkillColor::Pink;
        RecordedAssistantActions actions;
        actions.runPrompt(prompt, meeting);
        // Fatal, because first() must not be called on an empty list.
        ASSERT_EQ(actions.runs.size(), 1);
        const RecordedAssistantActions::Run& run = actions.runs.first();
        EXPECT_EQ(run.kind, NuvraRequestKind::reusablePrompt(prompt.title, prompt.prompt));
        EXPECT_EQ(run.profile, c.profile);
        // Compared with what the prompt itself computes, so this checks that the budget is passed
        // on, not how large it is.
        EXPECT_EQ(run.budget, prompt.nuvraResponseBudget());
        EXPECT_EQ(run.latency, NuvraLatencyPolicy::AlwaysFast);
        EXPECT_EQ(run.color, AssistantSkillColor::Pink);
        EXPECT_EQ(run.meetingID, meeting);
    }
}

} // namespace
} // namespace corvel
