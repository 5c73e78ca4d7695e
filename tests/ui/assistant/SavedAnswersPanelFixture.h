/*
 * Gives scrolling tests a meeting in progress with as many saved answers as they ask for, and the
 * panel that shows them. The constructor fills the meeting but shows nothing; open() builds the
 * panel from it, and the accessors below work after that call. The panel borrows the skills,
 * actions, defaults and clock held here, so it has to be closed before they go.
 */
#pragma once

#include "support/IgnoredAssistantActions.h"

#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "prompts/NuvraSkillStore.h"
#include "support/ManualClock.h"
#include "ui/assistant/AssistantSidecarContentView.h"
#include "ui/assistant/PendingAssistantSidecarView.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <memory>

namespace corvel::test {

// A meeting in progress whose panel holds `runs` saved answers of one to `paragraphKinds` paragraphs,
// so an estimated row height is rarely the real one.
class SavedAnswersPanelFixture : public ::testing::Test {
protected:
    // Lengths repeat in a cycle: with three kinds, runs 0, 1, 2 and 3 get 1, 2, 3 and 1
    // paragraphs. paragraphKinds must be at least 1, as it is used as a divisor.
    SavedAnswersPanelFixture(int runs, int paragraphKinds) {
        defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        skills_ = std::make_unique<NuvraSkillStore>(
            defaults_, [this] { return folder_.filePath(QStringLiteral("nuvra-skills.json")); },
            [this] { return clock_.now(); }, [] { return std::optional<QString>(); });
        meeting_.id = QUuid(QStringLiteral("abcdef00-0000-4000-8000-000000000077"));
        meeting_.state = PendingMeetingState::recording;
        meeting_.transcriptContent = PendingMeetingTranscript{QStringLiteral("Ann: we ship Friday"), {}, {}};
        for (int index = 0; index < runs; ++index) {
            ReusablePromptRun run;
            // The ID is derived from the index, so run 5 has the same ID each time the test is
            // run, and so the same row key.
            run.id = QUuid::createUuidV5(QUuid(), QString::number(index));
            run.kind = NuvraRunKind::Question;
            run.promptTitle = QStringLiteral("Question");
            run.prompt = QStringLiteral("What did we decide about item %1?").arg(index);
            run.result = QStringLiteral("The launch moves a week and Ann tells the customers first.\n\n")
                             .repeated(1 + index % paragraphKinds);
            // Runs are 30 seconds apart with rising sequence numbers, so the list goes from oldest
            // to newest by both.
            run.createdAt = clock_.now().addSecs(index * 30);
            run.submissionSequence = static_cast<quint64>(index);
            meeting_.promptRuns.append(run);
        }
    }

    // Closes the panel while all the members it refers to are still alive, whatever order they are
    // declared in.
    ~SavedAnswersPanelFixture() override { panel_.reset(); }

    // Separate from the constructor, so a test can still change meeting_ first. Calling it again
    // replaces the earlier panel.
    void open() {
        panel_ = std::make_unique<PendingAssistantSidecarView>(
            meeting_, true, std::nullopt, std::nullopt, *skills_, actions_,
            AssistantPanelServices{&defaults_, &clock_, nullptr, nullptr, nullptr});
        panel_->resize(360, 640);
        panel_->show();
    }

    // Dereferences panel_, which is null until open() has run; bar() and runRow() go through here
    // too.
    AssistantSidecarContentView& content() const { return panel_->content(); }
    QScrollBar* bar() const { return content().historyScrollArea()->verticalScrollBar(); }
    // The row of a saved answer; absent while it waits to be made.
    QWidget* runRow(const ReusablePromptRun& run) const {
        // The key has to match the one the panel gives its rows: "run-" and the ID as
        // text::uuidText writes it.
        return content().historyRow(QStringLiteral("run-") + text::uuidText(run.id));
    }

    QTemporaryDir folder_;
    UserDefaults defaults_;
    ManualClock clock_;
    std::unique_ptr<NuvraSkillStore> skills_;
    PendingMeeting meeting_;
    IgnoredAssistantActions actions_;
    std::unique_ptr<PendingAssistantSidecarView> panel_;
};

} // namespace corvel::test
