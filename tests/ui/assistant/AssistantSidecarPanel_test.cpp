/*
 * Drives a real assistant panel with key presses and clicks, then compares what the view, the
 * model and the scripted service hold. A test first loads and selects a note in the model, then
 * builds the panel on that model, a skill store and the shared defaults and clock. Replies arrive
 * through the event loop and are waited for with spinUntil, while countdown time passes only when
 * the test advances the clock. Changing the language in the defaults must update the open panel in
 * place.
 */
#include "AssistantPanelTexts.h"
#include "meetingnotes/MeetingNotesViewModelFixture.h"
#include "support/AccessibilityWalk.h"
#include "support/ClippedText.h"
#include "support/Screenshots.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "prompts/NuvraSkillStore.h"
#include "prompts/NuvraSkillTemplate.h"
#include "standin/StandInFault.h"
#include "ui/assistant/AssistantActiveRequestView.h"
#include "ui/assistant/AssistantPromptShortcutsView.h"
#include "ui/assistant/AssistantSidecarContentView.h"
#include "ui/assistant/AssistantSidecarView.h"
#include "ui/assistant/AssistantSkillPill.h"
#include "ui/design/CorvelThemePalettes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonObject>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace corvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Owns the panel and its skill store on top of the model fixture. The model has to exist before
// makePanel is called, since the view is built on a reference to it.
class AssistantSidecarPanelTest : public MeetingNotesViewModelFixture {
protected:
    void TearDown() override {
        // The panel goes first because it was given references to the skill store and to the
        // model, which belongs to the base fixture.
        panel_.reset();
        skills_.reset();
        // The palette belongs to the whole application, so a dark one left by checkAndShoot would
        // carry over into later tests.
        QApplication::setPalette(savedPalette_);
        MeetingNotesViewModelFixture::TearDown();
    }

    // Registers the note twice, as a list entry and in full, because the list and the detail are
    // loaded in separate steps. It returns once the detail is there, so a panel built next starts
    // with a transcript.
    void openNote(const QString& id) {
        serviceNote(id, QStringLiteral("Standup"), at(50));
        syncCache();
        APINote note;
        note.id = id;
        note.title = QStringLiteral("Standup");
        note.startedAt = at(0);
        note.updatedAt = at(50);
        note.durationSeconds = 60;
        note.transcript =
            APITranscript{APITranscript::Status::final, {{"Ann", "We ship on Friday.", 1.0, 2.0}}};
        // Present but empty: the conversation exists and has no turns yet, so turns found later
        // come from the test itself.
        note.chat = QList<APINoteChatTurn>{};
        serviceFullNote(note);
        makeModel(true);
        model_->reloadNotes();
        ASSERT_TRUE(waitForList());
        // Notes of the service are selected with a prefix, so "srv-1" becomes "workspace:srv-1".
        model_->setSelectedNoteID(QStringLiteral("workspace:") + id);
        ASSERT_TRUE(waitForDetail());
        ASSERT_TRUE(model_->selectedDetail());
    }

    // Replaces the skill store before building the view, so a panel from an earlier call must be
    // reset first or it would refer to a destroyed store.
    AssistantSidecarView& makePanel() {
        // The store's callback copies this path, as it can be called after this function has
        // returned.
        const QString skillsFile = path(QStringLiteral("skills/nuvra-skills.json"));
        skills_ = std::make_unique<NuvraSkillStore>(
            *defaults_, [skillsFile] { return skillsFile; }, [this] { return clock_->now(); },
            [] { return std::optional<QString>(); });
        panel_ = makeView();
        // A fixed size keeps the clipping check and the screenshots comparable between runs.
        panel_->resize(360, 620);
        panel_->show();
        return *panel_;
    }

    // Builds a view without showing or keeping it, so checkAndShoot can set a second one beside
    // the open panel on the same model and store. The store must already exist.
    std::unique_ptr<AssistantSidecarView> makeView() {
        return std::make_unique<AssistantSidecarView>(
            *model_, true, AssistantMessageAllowance::remaining(12, 50), std::nullopt, *skills_, [] {},
            [](const QUrl&) { return false; },
            AssistantPanelServices{defaults_.get(), clock_.get(), nullptr, nullptr, nullptr});
    }

    // Reads the language from the defaults at each call, so the same key gives another text after
    // a language switch.
    QString text(const char* key) const {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), *defaults_);
    }

    // Checks the current state in two languages and two palettes and saves an image of each.
    // "empty" yields four: empty-en and empty-id, both light and dark.
    void checkAndShoot(const QString& name) {
        const CorvelThemePalettes palettes;
        for (const char* language : {"en", "id"}) {
            defaults_->setString(QStringLiteral("appLanguage"), QString::fromLatin1(language));
            // The open panel changed language: it reads as one opened in that language.
            EXPECT_EQ(assistantPanelTexts(*panel_), assistantPanelTexts(*makeView()))
                << name.toStdString() << ' ' << language;
            for (const bool dark : {false, true}) {
                QApplication::setPalette(palettes.palette(dark));
                // Lets the palette change reach the widgets before they are inspected and
                // captured.
                QApplication::processEvents();
                EXPECT_THAT(accessibilityFaults(*panel_), IsEmpty()) << name.toStdString();
                EXPECT_THAT(clippedTextFaults(*panel_), IsEmpty()) << name.toStdString();
                EXPECT_TRUE(Screenshots::save(*panel_, QStringLiteral("assistant"),
                                              name + QLatin1Char('-') + QString::fromLatin1(language), dark));
            }
        }
        // Callers go on in English, and text() would otherwise return Indonesian.
        defaults_->setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    }

    QPalette savedPalette_ = QApplication::palette();
    // Declared before the panel, so that it is destroyed after it even without TearDown.
    std::unique_ptr<NuvraSkillStore> skills_;
    std::unique_ptr<AssistantSidecarView> panel_;
};

TEST_F(AssistantSidecarPanelTest, ReturnShowsTheQuestionAtOnceAndTheSavedConversationReplacesIt) {
    openNote(QStringLiteral("srv-1"));
    AssistantSidecarView& panel = makePanel();
    AssistantSidecarContentView& content = panel.content();
    checkAndShoot(QStringLiteral("empty"));

    content.composer()->setFocus();
    QTest::keyClicks(content.composer(), QStringLiteral("  When do we ship?  "));
    // The draft reaches the model exactly as typed, blanks included.
    EXPECT_EQ(model_->reusablePromptDraft(), QStringLiteral("  When do we ship?  "));
    // Shift+Return is a new line, not a send.
    QTest::keyClick(content.composer(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(model_->nuvraRequests().isEmpty());
    QTest::keyClick(content.composer(), Qt::Key_Return);

    // Checked without spinning the event loop: the composer is emptied and the question shown
    // within the key press, before an answer can arrive.
    EXPECT_EQ(content.composer()->toPlainText(), QString());
    ASSERT_TRUE(content.state().pendingQuestion());
    // The composer held the typed blanks and the new line from Shift+Return. All of these are
    // trimmed at the ends when the question is sent.
    EXPECT_EQ(content.state().pendingQuestion()->question, QStringLiteral("When do we ship?"));
    // The request leaves the model and the allowance is refreshed before the pending question is
    // expected to give way to the saved turns.
    ASSERT_TRUE(spinUntil([&] { return model_->nuvraRequests().isEmpty() && entitlementRefreshes_ > 0; }));
    ASSERT_TRUE(spinUntil([&] { return !content.state().pendingQuestion(); }));

    // The note's conversation now holds the question and its answer, last in the history.
    const std::optional<QList<APINoteChatTurn>> chat = model_->selectedDetail()->chat;
    ASSERT_TRUE(chat);
    ASSERT_EQ(chat->size(), 2);
    EXPECT_NE(content.historyRow(QStringLiteral("chat-") + chat->at(0).id), nullptr);
    EXPECT_NE(content.historyRow(QStringLiteral("chat-") + chat->at(1).id), nullptr);
    checkAndShoot(QStringLiteral("answered"));

    // Reopened, the same conversation shows.
    panel_.reset();
    model_->setSelectedNoteID(QStringLiteral("workspace:srv-1"));
    AssistantSidecarView& reopened = makePanel();
    EXPECT_TRUE(spinUntil(
        [&] { return reopened.content().historyRow(QStringLiteral("chat-") + chat->at(1).id) != nullptr; }));
}

TEST_F(AssistantSidecarPanelTest,
       ARateLimitedSkillCountsDownThenRunsAgainAsItselfAndAFailedQuestionAsAQuestion) {
    openNote(QStringLiteral("srv-1"));
    AssistantSidecarView& panel = makePanel();
    AssistantSidecarContentView& content = panel.content();
    // A skill whose answers cite the transcript.
    std::optional<ReusablePrompt> risks;
    for (const NuvraSkillTemplate& entry : NuvraSkillTemplate::catalog(*defaults_)) {
        if (entry.id == QLatin1String("risks-and-blockers")) {
            // A saved skill appears among the prompts under this prefix and its own UUID, which is
            // how the prompt for the chip is found.
            const QString id = QStringLiteral("nuvra-skill-") + text::uuidText(skills_->save(entry.draft).id);
            for (const ReusablePrompt& prompt : skills_->prompts()) {
                if (prompt.id == id) {
                    risks = prompt;
                }
            }
        }
    }
    ASSERT_TRUE(risks);
    ASSERT_EQ(risks->evidencePolicy, NuvraEvidencePolicy::Cited);
    const QString route = QStringLiteral("/v1/notes/srv-1/assistant");
    const auto sent = [&] { return service_->requestsTo("POST", route); };
    // Looks the card up afresh at each call, because requests and their rows come and go. It gives
    // null while there is no request or its row is not built yet, so the waits below test for that
    // first.
    const auto card = [&] {
        const QList<PendingNuvraRequest> requests = model_->nuvraRequests();
        return requests.isEmpty() ? nullptr
                                  : qobject_cast<AssistantActiveRequestView*>(content.historyRow(
                                        QStringLiteral("request-") + text::uuidText(requests.first().id)));
    };

    // The service is busy and names three seconds.
    service_->scriptFault("POST", route,
                          standin::StandInFault::error(429, QStringLiteral("rate_limited"),
                                                       QStringLiteral("Busy"), true,
                                                       QJsonObject{{QStringLiteral("retry_after"), 3}}));
    AssistantSkillPill* chip = content.chips()->chip(risks->id);
    ASSERT_NE(chip, nullptr);
    chip->click();
    // The refresh count is part of the wait: a request turned away also refreshes the allowance,
    // once.
    ASSERT_TRUE(spinUntil(
        [&] { return card() != nullptr && card()->isCountingDown() && entitlementRefreshes_ == 1; }));
    EXPECT_TRUE(chip->isMuted());
    EXPECT_FALSE(chip->isEnabled());
    QToolButton* retry = card()->retryButton();
    QStringList shown;
    // The label is read before the clock moves, so the passes see 3, 2 and 1 seconds. The third
    // advance brings the wait to zero, and only then does the button offer a plain retry.
    for (int second = 0; second < 3; ++second) {
        shown.append(retry->text());
        EXPECT_FALSE(retry->isEnabled()) << second;
        clock_->advance(1.0);
        QApplication::processEvents();
    }
    const auto retryIn = [this](qint64 seconds) {
        // Before the scope operator the name means the namespace; the inner call is the fixture's
        // own text().
        return text::fillPlaceholders(text("nuvra_retry_in_format"), {seconds});
    };
    EXPECT_THAT(shown, ElementsAre(retryIn(3), retryIn(2), retryIn(1)));
    EXPECT_EQ(retry->text(), text("retry"));
    ASSERT_TRUE(retry->isEnabled());

    // Retried, it goes out as the same skill, its citations asked for as the first time.
    retry->click();
    ASSERT_TRUE(spinUntil([&] { return model_->nuvraRequests().isEmpty() && entitlementRefreshes_ == 2; }));
    ASSERT_EQ(sent().size(), 2);
    // Comparing the whole bodies covers the citation request along with the prompt.
    EXPECT_EQ(sent().at(1).jsonObject(), sent().at(0).jsonObject());
    EXPECT_TRUE(chip->isEnabled());

    // A question that fails is asked again as that question.
    service_->scriptFault(
        "POST", route,
        standin::StandInFault::error(500, QStringLiteral("internal"), QStringLiteral("Broke"), false));
    content.composer()->setFocus();
    QTest::keyClicks(content.composer(), QStringLiteral("Who owns the risks?"));
    QTest::keyClick(content.composer(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return card() != nullptr && card()->retryButton()->isVisible(); }));
    // This fault names no waiting time, so the retry is offered at once.
    EXPECT_FALSE(card()->isCountingDown());
    EXPECT_EQ(card()->retryButton()->text(), text("retry"));
    card()->retryButton()->click();
    // The skill accounts for requests 0 and 1, the failed question for 2 and its retry for 3.
    ASSERT_TRUE(spinUntil([&] { return model_->nuvraRequests().isEmpty() && sent().size() == 4; }));
    EXPECT_EQ(sent().at(3).jsonObject(), sent().at(2).jsonObject());
    const std::optional<QList<APINoteChatTurn>> chat = model_->selectedDetail()->chat;
    ASSERT_TRUE(chat);
    ASSERT_FALSE(chat->isEmpty());
    // The chat began empty, so the question being its first turn also shows that the skill run
    // added none.
    EXPECT_EQ(chat->first().content, QStringLiteral("Who owns the risks?"));
}

TEST_F(AssistantSidecarPanelTest, AMissingTranscriptStaysMissingAfterALanguageSwitch) {
    // A note without a transcript carries the placeholder of the language it was read in.
    writeNote("a.md", "Empty", "2026-01-01T09:00:00Z");
    makeModel(false);
    model_->reloadNotes();
    ASSERT_TRUE(waitForList());
    // A note read from a file is selected by its path, without the workspace prefix.
    model_->setSelectedNoteID(recordings_ + QStringLiteral("/a.md"));
    ASSERT_TRUE(waitForDetail());
    ASSERT_EQ(model_->selectedDetail()->transcript, text("meeting_notes_transcript_unavailable"));
    AssistantSidecarContentView& content = makePanel().content();
    EXPECT_FALSE(content.state().inputs().isTranscriptReady);
    // The pointer is kept across the language switches, so this same widget has to change its
    // text.
    const QWidget* warning = content.findChild<QWidget*>(QStringLiteral("AssistantUnavailableWarning"));
    ASSERT_NE(warning, nullptr);
    // isHidden() reflects the widget's own state, whether or not its parents are on screen.
    EXPECT_FALSE(warning->isHidden());
    EXPECT_EQ(warning->toolTip(), text("reusable_prompt_transcript_not_ready"));

    // The note still carries the English placeholder: in Indonesian it is no transcript either, and the
    // warning says so in Indonesian.
    defaults_->setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    // Shows that the note was not read again: its text is still the English placeholder while
    // text() now gives the Indonesian one.
    ASSERT_NE(model_->selectedDetail()->transcript, text("meeting_notes_transcript_unavailable"));
    EXPECT_FALSE(content.state().inputs().isTranscriptReady);
    EXPECT_FALSE(warning->isHidden());
    EXPECT_EQ(warning->toolTip(), text("reusable_prompt_transcript_not_ready"));
    defaults_->setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    EXPECT_FALSE(content.state().inputs().isTranscriptReady);
    EXPECT_EQ(warning->toolTip(), text("reusable_prompt_transcript_not_ready"));
}

} // namespace
} // namespace corvel::test
