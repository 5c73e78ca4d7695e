/*
 * Checks that a saved answer in an open panel takes its title and colour from an installed skill
 * that matches it, and from the saved run otherwise. The run is added to the meeting before the
 * panel opens. The skill is then removed and installed again through the store, and the row is
 * read from the widgets after each step.
 */
#include "SavedAnswersPanelFixture.h"

#include "prompts/NuvraSkillTemplate.h"
#include "ui/assistant/AssistantChatBubble.h"

#include <gtest/gtest.h>

namespace corvel::test {
namespace {

// A meeting in progress with one saved answer of a skill prompt, whose skill comes and goes while
// the panel is open.
class AssistantSkillChangeTest : public SavedAnswersPanelFixture {
protected:
    AssistantSkillChangeTest()
        : SavedAnswersPanelFixture(0, 1) {}

    // The id is what the store needs for removal; the prompt holds the title, colour and text to
    // compare with the row.
    struct Installed {
        QUuid id;
        ReusablePrompt prompt;
    };

    Installed install(const QString& templateID) {
        for (const NuvraSkillTemplate& entry : NuvraSkillTemplate::catalog(defaults_)) {
            if (entry.id != templateID) {
                continue;
            }
            const QUuid id = skills_->save(entry.draft).id;
            for (const ReusablePrompt& prompt : skills_->prompts()) {
                if (prompt.id.endsWith(text::uuidText(id))) {
                    return {id, prompt};
                }
            }
        }
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and an empty result returned.
        ADD_FAILURE() << "no template " << templateID.toStdString();
        return {};
    }

    // The saved answer as shown: the question's title and the answer's colour.
    std::pair<QString, AssistantSkillColor> shownRun(const ReusablePromptRun& run) const {
        // A missing row or question gives a bracketed title, so the comparison fails with a
        // readable reason.
        QWidget* const row = runRow(run);
        if (row == nullptr) {
            return {QStringLiteral("(no row)"), AssistantSkillColor::Accent};
        }
        QString title = QStringLiteral("(no question)");
        AssistantSkillColor tint = AssistantSkillColor::Accent;
        for (const AssistantChatBubble* bubble : row->findChildren<AssistantChatBubble*>()) {
            if (bubble->role() == AssistantChatRole::user) {
                title = bubble->message();
            } else {
                tint = bubble->tint();
            }
        }
        return {title, tint};
    }
};

TEST_F(AssistantSkillChangeTest, ASavedAnswerFollowsItsSkillBeingRemovedAndAddedAgain) {
    const Installed skill = install(QStringLiteral("help-me-respond"));
    // Accent is the colour expected without a skill, so a skill of that colour would hide the
    // change.
    ASSERT_NE(skill.prompt.skillColor, AssistantSkillColor::Accent);
    ReusablePromptRun run;
    run.id = QUuid(QStringLiteral("abcdef00-0000-4000-8000-0000000000a1"));
    run.kind = NuvraRunKind::ReusablePrompt;
    run.promptTitle = QStringLiteral("Title it was saved with");
    // The run gets the skill's prompt text but no skill id, so the text is what can tie the two
    // together. The saved title differs on purpose, to show where a title came from.
    run.prompt = skill.prompt.prompt;
    run.result = QStringLiteral("Say the launch moves a week.");
    run.createdAt = clock_.now();
    meeting_.promptRuns.append(run);
    open();
    using Shown = std::pair<QString, AssistantSkillColor>;
    const Shown ofTheSkill{skill.prompt.title, skill.prompt.skillColor};
    const Shown asSaved{run.promptTitle, AssistantSkillColor::Accent};
    EXPECT_EQ(shownRun(run), ofTheSkill);

    skills_->remove(skill.id);
    // Read straight after the removal, without waiting, so the open panel must have updated by the
    // time remove() returns.
    EXPECT_EQ(shownRun(run), asSaved) << "a removed skill no longer names the answer";

    const Installed again = install(QStringLiteral("help-me-respond"));
    EXPECT_EQ(again.prompt.prompt, run.prompt);
    EXPECT_EQ(shownRun(run), ofTheSkill) << "a skill that matches again names it";
}

} // namespace
} // namespace corvel::test
