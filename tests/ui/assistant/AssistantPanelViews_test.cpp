/*
 * Drives the assistant panel as a user would, through clicks, keys, focus and scrolling, and
 * checks what it shows and which calls reach the recording side. The fixture owns a meeting, a
 * skill store and a hand-moved clock; a test changes the meeting, passes it to the panel with show
 * or setMeeting, lets events run and then reads the widgets. Calls made by the panel end up as
 * text lines in ViewsRecordedActions. The panel must exist before show, content or card is used,
 * and anything it points to must outlive it. A few plain tests cover static rules that need no
 * panel.
 */
#include "../FakeDesktopPortal.h"
#include "AssistantPanelTexts.h"
#include "support/AccessibilityWalk.h"
#include "support/ClippedText.h"
#include "support/Coro.h"
#include "support/FakeAnnouncer.h"
#include "support/FocusIndicatorWalk.h"
#include "support/OffscreenScreenRun.h"
#include "support/Screenshots.h"

#include "assistant/SummaryMarkdownFormatter.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "platform/DesktopReduceMotion.h"
#include "prompts/NuvraQuickActions.h"
#include "prompts/NuvraSkillStore.h"
#include "prompts/NuvraSkillTemplate.h"
#include "support/ManualClock.h"
#include "ui/assistant/AssistantActiveRequestView.h"
#include "ui/assistant/AssistantChatBubble.h"
#include "ui/assistant/AssistantEmptyHistoryView.h"
#include "ui/assistant/AssistantExampleQuestion.h"
#include "ui/assistant/AssistantIconButton.h"
#include "ui/assistant/AssistantInlineNotice.h"
#include "ui/assistant/AssistantInputBar.h"
#include "ui/assistant/AssistantManagedPromptShortcut.h"
#include "ui/assistant/AssistantPromptShortcutsView.h"
#include "ui/assistant/AssistantRetry.h"
#include "ui/assistant/AssistantSidecarContentView.h"
#include "ui/assistant/AssistantSidecarInputs.h"
#include "ui/assistant/AssistantSkillPill.h"
#include "ui/assistant/AssistantTypingIndicator.h"
#include "ui/assistant/NuvraSkillGallerySheet.h"
#include "ui/assistant/NuvraSkillTemplateCard.h"
#include "ui/assistant/PendingAssistantActions.h"
#include "ui/assistant/PendingAssistantSidecarView.h"
#include "ui/design/CorvelOverlayScrollers.h"
#include "ui/design/CorvelScrollEdgeFades.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/ReturnPressesButtons.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <functional>
#include <set>

namespace corvel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The recording side as the meeting panel reaches it, each call as one line.
class ViewsRecordedActions final : public PendingAssistantActions {
public:
    QStringList calls;
    // Filled by runs alone, so its indexes match those of calls only while no question or
    // cancellation has been recorded.
    QList<NuvraContextProfile> profiles;
    // Keeps the title and the context profile, the two things a retry could get wrong unnoticed.
    // The budget, latency policy, colour and meeting identifier are ignored, so no test here can
    // rely on them.
    void runPendingNuvra(const NuvraRequestKind& kind, NuvraContextProfile profile, NuvraResponseBudget,
                         NuvraLatencyPolicy, const std::optional<AssistantSkillColor>&,
                         const QUuid&) override {
        calls.append(QStringLiteral("run ") + kind.title());
        profiles.append(profile);
    }
    void runPendingMeetingQuestion(const QString& question, const QUuid&) override {
        calls.append(QStringLiteral("ask ") + question);
    }
    void cancelPendingNuvraRequest(const QUuid& requestID, const QUuid&) override {
        calls.append(QStringLiteral("cancel ") + text::uuidText(requestID));
    }
    // Left empty so that typing in the composer adds no line to calls; tests that type and then
    // expect no calls depend on this.
    void updateAssistantDraft(const QString&, const QUuid&) override {}
};

// Members are destroyed in reverse order of declaration, so the order of the fields below matters:
// the store uses the defaults and the clock, and the panel uses nearly all of them. A new field
// that the panel refers to belongs above panel_.
class AssistantPanelViewsTest : public ::testing::Test {
protected:
    AssistantPanelViewsTest() {
        // Fixes the language before the store or a panel reads it, so expected texts do not depend
        // on the machine's locale.
        defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        skillsPath_ = folder_.filePath(QStringLiteral("nuvra-skills.json"));
        // The store receives its path and its time through callbacks. A test can therefore point
        // skillsPath_ somewhere else later, and the next write goes there without a new store.
        skills_ = std::make_unique<NuvraSkillStore>(
            defaults_, [this] { return skillsPath_; }, [this] { return clock_.now(); },
            [] { return std::optional<QString>(); });
        meeting_.id = QUuid(QStringLiteral("abcdef00-0000-4000-8000-000000000044"));
        meeting_.state = PendingMeetingState::recording;
        // A transcript with some text is what makes the panel ready for questions; one test
        // removes it to see the example questions lose their buttons.
        meeting_.transcriptContent = PendingMeetingTranscript{QStringLiteral("Ann: we ship Friday"), {}, {}};
    }

    ~AssistantPanelViewsTest() override {
        // The panel goes first, so restoring the application palette does not reach its widgets
        // while the fixture is being taken down.
        panel_.reset();
        QApplication::setPalette(savedPalette_);
    }

    // The fourth entry is the reduced-motion source and is null here. Tests about motion build
    // their panel by hand to pass a real one, instead of going through makePanel.
    AssistantPanelServices services() { return {&defaults_, &clock_, &announcer_, nullptr, nullptr}; }

    // Replaces any earlier panel, so widget pointers taken from content() or card() before the
    // call are dangling after it. The meeting is passed as it stands now; later changes to
    // meeting_ need show or setMeeting. Events are processed once so that the panel is laid out
    // before a test measures it.
    PendingAssistantSidecarView&
    makePanel(const std::optional<AssistantMessageAllowance>& allowance = std::nullopt) {
        panel_ = std::make_unique<PendingAssistantSidecarView>(meeting_, true, allowance, std::nullopt,
                                                               *skills_, actions_, services());
        panel_->resize(360, 640);
        panel_->show();
        QApplication::processEvents();
        return *panel_;
    }

    // Replaces the whole request list, so an omitted request counts as gone and an empty list
    // clears them all. It needs a panel, and keeps the rest of meeting_, such as saved runs and
    // the error message.
    void show(const QList<PendingNuvraRequest>& requests) {
        meeting_.nuvraRequests = requests;
        panel_->setMeeting(meeting_);
        QApplication::processEvents();
    }

    AssistantSidecarContentView& content() const { return panel_->content(); }

    // Finds the row by its key, built from the request's identifier, and gives null when there is
    // no such row or it is another kind of widget. The phase plays no part, so a request copied
    // and moved to a new phase still finds its card.
    AssistantActiveRequestView* card(const PendingNuvraRequest& request) const {
        return qobject_cast<AssistantActiveRequestView*>(
            content().historyRow(QStringLiteral("request-") + text::uuidText(request.id)));
    }

    // Makes a question whose identifier, text and sequence come from the number: 7 gives an
    // identifier ending in 000000000107, the text "Question 7?" and sequence 7. Numbers must
    // differ within one list and fit two digits, since a third would make the identifier
    // malformed.
    PendingNuvraRequest request(int number, PendingNuvraPhase phase, const QString& partial = {}) const {
        PendingNuvraRequest made;
        made.id = QUuid(
            QStringLiteral("abcdef00-0000-4000-8000-0000000001%1").arg(number, 2, 10, QLatin1Char('0')));
        made.promptTitle = text("assistant_question_title");
        made.prompt = QStringLiteral("Question %1?").arg(number);
        made.isQuestion = true;
        made.submittedAt = clock_.now();
        made.submissionSequence = static_cast<quint64>(number);
        made.partialResponse = partial;
        made.phase = std::move(phase);
        return made;
    }

    // A request for `prompt` as the chips and the retry recognise it.
    PendingNuvraRequest requestFor(const ReusablePrompt& prompt, PendingNuvraPhase phase) const {
        // The number is fixed, so two requests made here share an identifier and cannot stand in
        // the same list.
        PendingNuvraRequest made = request(50, std::move(phase));
        made.isQuestion = false;
        made.promptTitle = prompt.title;
        made.prompt = prompt.prompt;
        made.skillColor = prompt.skillColor;
        return made;
    }

    // Saves the catalog's draft as a skill, then returns the prompt made from it, recognised by an
    // identifier that ends in the skill's UUID. If the template is unknown, or no prompt appears
    // for it, the test is marked as failed and carries on with an empty prompt.
    ReusablePrompt installSkill(const QString& templateID) {
        for (const NuvraSkillTemplate& entry : NuvraSkillTemplate::catalog(defaults_)) {
            if (entry.id == templateID) {
                const StoredNuvraSkill skill = skills_->save(entry.draft);
                for (const ReusablePrompt& prompt : skills_->prompts()) {
                    if (prompt.id.endsWith(text::uuidText(skill.id))) {
                        return prompt;
                    }
                }
            }
        }
        ADD_FAILURE() << "no template " << templateID.toStdString();
        return {};
    }

    // Looks the text up when called, so after a language switch the same key gives the new
    // language. Although this member is also named text, calls such as text::uuidText still reach
    // the namespace, because a name before :: is looked up only among namespaces, types and
    // templates.
    QString text(const char* key) const {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
    }

    QString retryIn(int seconds) const {
        return text::fillPlaceholders(text("nuvra_retry_in_format"), {qint64{seconds}});
    }

    // The panel's states, each arranged on a panel just made.
    struct State {
        const char* name;
        std::function<void()> arrange;
    };
    // Gives recipes, not panels: each arrange runs later, on the panel that exists then, and reads
    // the clock at that moment. So makePanel has to come before arrange, and a rate limit here
    // always starts three seconds ahead of the current test time.
    QList<State> states() {
        return {
            {"empty", [] {}},
            {"streaming",
             [this] {
                 show({request(1, PendingNuvraPhase::streaming(),
                               QStringLiteral("We ship on **Friday**; Ann checks QA."))});
             }},
            {"waiting", [this] { show({request(1, PendingNuvraPhase::buildingContext())}); }},
            {"rate-limited",
             [this] {
                 show({request(1, PendingNuvraPhase::rateLimited(QStringLiteral("Nuvra is busy."),
                                                                 clock_.now().addSecs(3)))});
             }},
            {"failed",
             [this] {
                 show({request(1, PendingNuvraPhase::failed(QStringLiteral("The answer broke off.")))});
             }},
            {"blocked",
             [this] {
                 // Five is the number of requests on their way at which the panel stops taking
                 // more; with four this state would look like an ordinary busy one.
                 QList<PendingNuvraRequest> five;
                 for (int index = 1; index <= 5; ++index) {
                     five.append(request(index, PendingNuvraPhase::queued()));
                 }
                 show(five);
             }},
        };
    }

    // Read while the fixture is being built, before a test can switch between the light and dark
    // palettes, so the destructor can put back what was there.
    QPalette savedPalette_ = QApplication::palette();
    QTemporaryDir folder_;
    QString skillsPath_;
    ManualClock clock_;
    UserDefaults defaults_;
    test::FakeAnnouncer announcer_;
    std::unique_ptr<NuvraSkillStore> skills_;
    PendingMeeting meeting_;
    ViewsRecordedActions actions_;
    std::unique_ptr<PendingAssistantSidecarView> panel_;
};

TEST_F(AssistantPanelViewsTest, CaretBlinksOnTheClockDotsWaitForTextAndCopyGivesTheRawAnswer) {
    makePanel();
    const PendingNuvraRequest waiting = request(1, PendingNuvraPhase::connecting());
    show({waiting});
    AssistantActiveRequestView* live = card(waiting);
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->typingIndicator()->isVisibleTo(live));
    EXPECT_FALSE(live->copyButton()->isEnabled());
    // The starting dot is read rather than assumed, since only the step matters: half a second
    // moves one dot on, and the remainder by 3 lets the last dot lead to the first.
    const int firstDot = live->typingIndicator()->activeIndex();
    clock_.advance(0.5);
    EXPECT_EQ(live->typingIndicator()->activeIndex(), (firstDot + 1) % 3);

    PendingNuvraRequest streaming = waiting;
    // Copying the waiting request keeps its identifier, and this is what makes the panel update
    // the existing card instead of making another.
    streaming.phase = PendingNuvraPhase::streaming();
    streaming.partialResponse = QStringLiteral("We ship **Friday**");
    show({streaming});
    // The same card takes the new text.
    EXPECT_EQ(card(streaming), live);
    EXPECT_FALSE(live->typingIndicator()->isVisibleTo(live));
    clock_.advance(9.5); // 10.0 s after a whole second: an even half-second count.
    EXPECT_EQ(live->shownBody(), streaming.partialResponse + AssistantActiveRequestView::kCaret);
    // Half a second later the count is odd and the caret is gone. The body then equals the raw
    // text exactly, Markdown stars included.
    clock_.advance(0.5);
    EXPECT_EQ(live->shownBody(), streaming.partialResponse);

    live->copyButton()->click();
    // The clipboard gets the answer as it was received, with its stars and without the caret, and
    // as plain text only, so pasting elsewhere brings no styling along.
    EXPECT_EQ(QApplication::clipboard()->text(), streaming.partialResponse);
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasHtml());

    // A halted card keeps no timers.
    streaming.phase = PendingNuvraPhase::cancelled();
    show({streaming});
    // The cancelled card stays in the history, so a timer left running would go on for as long as
    // the row exists.
    EXPECT_FALSE(live->isTicking());
    EXPECT_TRUE(live->phaseLine()->isVisibleTo(live));
}

TEST_F(AssistantPanelViewsTest, CopyPressesASecondApartKeepTheCheckmarkUntilOneAndAHalfSecondsAfterTheLast) {
    makePanel();
    const PendingNuvraRequest streaming =
        request(1, PendingNuvraPhase::streaming(), QStringLiteral("Answer"));
    show({streaming});
    AssistantIconButton* copy = card(streaming)->copyButton();
    // The presses fall at 0 s and 1 s. At 2 s the mark must still show, which it would not if the
    // first press's time, ending at 1.5 s, still counted; at 2.5 s the second press's one and a
    // half seconds are over. Each press is announced, even while the mark is already showing.
    copy->click();
    clock_.advance(1.0);
    copy->click();
    clock_.advance(1.0);
    EXPECT_TRUE(copy->isConfirmingCopy());
    clock_.advance(0.5);
    EXPECT_FALSE(copy->isConfirmingCopy());
    EXPECT_THAT(announcer_.spoken, ElementsAre(text("copied"), text("copied")));
}

TEST_F(AssistantPanelViewsTest, CancelShowsUnderThePointerOrFocusAndSendsTheRequestsIdentifier) {
    makePanel();
    const PendingNuvraRequest streaming = request(7, PendingNuvraPhase::streaming(), QStringLiteral("Hi"));
    show({streaming});
    AssistantActiveRequestView* live = card(streaming);
    // Nothing points at the card or focuses it yet, so the button starts unrevealed. This test
    // then reveals it through focus, the way a keyboard user would.
    EXPECT_FALSE(live->isCancelRevealed());
    panel_->activateWindow();
    live->cancelButton()->setFocus();
    // On X focus arrives once the window is active.
    EXPECT_TRUE(QTest::qWaitFor([&] { return live->isCancelRevealed(); }));
    live->cancelButton()->click();
    // The line carries the request's own identifier, so a card that cancelled some other request
    // would fail here.
    EXPECT_THAT(actions_.calls, ElementsAre(QStringLiteral("cancel ") + text::uuidText(streaming.id)));
}

TEST_F(AssistantPanelViewsTest, ARateLimitOnTheMeetingMutesTheChipCountsDownThenRetriesAsTheSkill) {
    // A skill about the current topic of a meeting being recorded: a retry built afresh would ask
    // about the whole meeting instead.
    const ReusablePrompt respond = installSkill(QStringLiteral("help-me-respond"));
    ASSERT_EQ(respond.contextScope, NuvraContextScope::CurrentTopic);
    // The model starts from a copy of the fixture's meeting. From here on the panel follows the
    // model, so this test must change requests through it and not through show, which would send
    // the fixture's older copy.
    PendingMeetingsModel meetings(clock_, defaults_, {meeting_}, meeting_.id);
    makePanel();
    // The panel follows the meetings as the window has it do.
    QObject::connect(&meetings, &PendingMeetingsModel::meetingsChanged, panel_.get(),
                     [this, &meetings] { panel_->setMeeting(*meetings.meeting(meeting_.id)); });
    // Takes an optional because that is what startPromptRun returns. Without a value it looks for
    // the null identifier, finds no row and gives null, which the assertions below then report.
    const auto cardOf = [this](const std::optional<QUuid>& id) {
        return qobject_cast<AssistantActiveRequestView*>(
            content().historyRow(QStringLiteral("request-") + text::uuidText(id.value_or(QUuid()))));
    };

    // The recording side lists the request, then the service answers 429 naming three seconds.
    const std::optional<QUuid> limited =
        meetings.startPromptRun(respond.title, respond.prompt, false, respond.latencyPolicy,
                                respond.skillColor, 1, clock_.now(), clock_.now(), meeting_.id);
    ASSERT_TRUE(limited);
    meetings.rateLimitPromptRun(QStringLiteral("Busy"), 3.0, *limited, meeting_.id);
    // Lets the panel take in the change before its widgets are read; the same is done after the
    // failure further down.
    QApplication::processEvents();
    AssistantSkillPill* chip = content().chips()->chip(respond.id);
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->isMuted());
    EXPECT_FALSE(chip->isEnabled());
    // The skill's menu still works while its chip is muted.
    EXPECT_TRUE(content().chips()->skillChip(respond.id)->managementButton()->isEnabled());
    ASSERT_NE(cardOf(limited), nullptr);
    QToolButton* retry = cardOf(limited)->retryButton();
    QStringList shown;
    // The label is read before the clock moves, so the three readings are taken at 0, 1 and 2
    // seconds and say 3, 2 and 1. The last advance reaches the retry time itself, when the plain
    // label returns and the button works.
    for (int second = 0; second < 3; ++second) {
        shown.append(retry->text());
        EXPECT_FALSE(retry->isEnabled());
        clock_.advance(1.0);
    }
    EXPECT_THAT(shown, ElementsAre(retryIn(3), retryIn(2), retryIn(1)));
    EXPECT_EQ(retry->text(), text("retry"));
    ASSERT_TRUE(retry->isEnabled());
    retry->click();
    EXPECT_THAT(actions_.calls, ElementsAre(QStringLiteral("run ") + respond.title));
    // The quick profile shows that the retry found the installed skill with its current-topic
    // scope. A prompt put together from the request's title and text alone would still give the
    // right title in the line above, so the title is not enough proof.
    EXPECT_THAT(actions_.profiles, ElementsAre(NuvraContextProfile::quick));

    // A failed question is asked again as a question.
    actions_.calls.clear();
    const std::optional<QUuid> failed = meetings.startPromptRun(
        text("assistant_question_title"), QStringLiteral("Who owns QA?"), true,
        NuvraLatencyPolicy::Contextual, std::nullopt, 1, clock_.now(), clock_.now(), meeting_.id);
    ASSERT_TRUE(failed);
    meetings.failPromptRun(QStringLiteral("Lost"), failed, meeting_.id);
    QApplication::processEvents();
    ASSERT_NE(cardOf(failed), nullptr);
    // A failure names no time to wait for, so its retry button can be pressed at once, without
    // moving the clock.
    EXPECT_FALSE(cardOf(failed)->isCountingDown());
    cardOf(failed)->retryButton()->click();
    EXPECT_THAT(actions_.calls, ElementsAre(QStringLiteral("ask Who owns QA?")));
}

TEST_F(AssistantPanelViewsTest, UnderReducedMotionTheJumpScrollsAtOnceAndTheCaretStays) {
    test::FakeDesktopPortal portal(0);
    ASSERT_TRUE(portal.registered());
    portal.setEnableAnimations(false);
    DesktopReduceMotion motion(QDBusConnection::sessionBus());
    // The setting has to be read to the end before the panel is made, and the assertion after it
    // stops the test if the fake portal's answer did not arrive; otherwise the checks below would
    // run with motion allowed.
    test::runSync(motion.refresh());
    ASSERT_TRUE(motion.reduceMotion());
    // Twelve answers of three sentences each are far taller than the 640-pixel panel, so there is
    // a real distance to jump.
    for (int index = 0; index < 12; ++index) {
        ReusablePromptRun run;
        run.id = QUuid::createUuid();
        run.kind = NuvraRunKind::Question;
        run.promptTitle = text("assistant_question_title");
        run.prompt = QStringLiteral("Question %1").arg(index);
        run.result = QStringLiteral("An answer long enough to take a few lines of the panel. ").repeated(3);
        run.createdAt = clock_.now().addSecs(index);
        run.submissionSequence = static_cast<quint64>(index);
        meeting_.promptRuns.append(run);
    }
    panel_ = std::make_unique<PendingAssistantSidecarView>(
        meeting_, true, std::nullopt, std::nullopt, *skills_, actions_,
        AssistantPanelServices{&defaults_, &clock_, &announcer_, &motion, nullptr});
    panel_->resize(360, 640);
    panel_->show();
    QScrollBar* bar = content().historyScrollArea()->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 300; }));
    // The range grows as rows are laid out, and the panel first follows to the end. Moving the bar
    // before that has settled could let the panel scroll it back down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }));
    // Going to the top counts as leaving the end, so the request that arrives next must raise the
    // jump button and leave the position alone.
    bar->setValue(0);
    const PendingNuvraRequest streaming =
        request(60, PendingNuvraPhase::streaming(), QStringLiteral("Hello"));
    show({streaming});
    ASSERT_TRUE(content().isJumpButtonShown());
    EXPECT_EQ(bar->value(), 0);
    // Under reduce motion the caret shows on every tick.
    EXPECT_TRUE(card(streaming)->shownBody().endsWith(AssistantActiveRequestView::kCaret));
    clock_.advance(0.5);
    EXPECT_TRUE(card(streaming)->shownBody().endsWith(AssistantActiveRequestView::kCaret));
    // Without motion the dots do not travel: half a second has passed, and the index is at 2, the
    // last of the three.
    EXPECT_EQ(card(streaming)->typingIndicator()->activeIndex(), 2);

    content().findChild<QAbstractButton*>(QStringLiteral("AssistantJumpToLatestButton"))->click();
    EXPECT_FALSE(content().isJumpButtonShown());
    // One round of events is all the jump gets. An animated scroll would still be on its way at
    // the next check.
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    // The panel points to motion, a local of this test. Left to the fixture's destructor, it would
    // outlive motion and hold a dangling pointer.
    panel_.reset();
}

TEST_F(AssistantPanelViewsTest, TheHistoryScrollsUnderAnOverlayBarAndFadesAtTheEdgesWithMoreBeyond) {
    for (int index = 0; index < 12; ++index) {
        ReusablePromptRun run;
        run.id = QUuid::createUuid();
        run.kind = NuvraRunKind::Question;
        run.promptTitle = text("assistant_question_title");
        run.prompt = QStringLiteral("Question %1").arg(index);
        run.result = QStringLiteral("An answer long enough to take a few lines of the panel. ").repeated(3);
        run.createdAt = clock_.now().addSecs(index);
        run.submissionSequence = static_cast<quint64>(index);
        meeting_.promptRuns.append(run);
    }
    makePanel();
    QScrollArea* area = content().historyScrollArea();
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 300; }));
    EXPECT_NE(qobject_cast<CorvelOverlayScrollStyle*>(bar->style()), nullptr);
    // The bar lies over the answers instead of taking a strip of their width.
    EXPECT_EQ(area->viewport()->width(), area->width());
    auto* fades = area->findChild<CorvelScrollEdgeFades*>();
    ASSERT_NE(fades, nullptr);
    struct Case {
        const char* name;
        // A std::function is needed rather than a plain function pointer, because two of the
        // positions capture the bar. The maximum is thus read when the case runs, not when the
        // table is made.
        std::function<int()> position;
        CorvelScrollEdgeOpacity expected;
    };
    // The pair is the top and bottom opacity. An edge is faded only where more content lies beyond
    // it, so at the end the top is 1 and the bottom 0, and in the middle both are 1.
    const QList<Case> cases = {
        {"at the end", [bar] { return bar->maximum(); }, {1, 0}},
        {"at the start", [] { return 0; }, {0, 1}},
        {"in the middle", [bar] { return bar->maximum() / 2; }, {1, 1}},
    };
    for (const Case& entry : cases) {
        bar->setValue(entry.position());
        // The opacity is waited for, since it need not reach its final value in the same call that
        // moves the bar; the message prints where it stopped.
        EXPECT_TRUE(QTest::qWaitFor([&] { return fades->opacity() == entry.expected; }))
            << entry.name << ' ' << fades->opacity().top << ' ' << fades->opacity().bottom;
    }
}

TEST_F(AssistantPanelViewsTest, TheKeyboardGoesComposerSendChipsThenTheSkillsMenu) {
    const ReusablePrompt skill = installSkill(QStringLiteral("clarify-this"));
    makePanel();
    panel_->activateWindow();
    QTextEdit* composer = content().composer();
    composer->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return composer->hasFocus(); }));
    // The draft is needed for the order below: Tab passes over disabled widgets, and the send
    // button is disabled while there is nothing to send.
    QTest::keyClicks(composer, QStringLiteral("Why?"));
    QStringList order;
    for (int step = 0; step < 7; ++step) {
        // The key goes to whatever has focus now, so the walk follows the real tab chain. Seven
        // steps cover send, add, three quick actions, the skill's chip and the skill's menu.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QWidget* focused = QApplication::focusWidget();
        order.append(focused != nullptr ? focused->objectName() : QString());
    }
    const QStringList expected = {QStringLiteral("AssistantSendButton"),
                                  QStringLiteral("AssistantAddSkillButton"),
                                  QStringLiteral("AssistantSkillPill"),
                                  QStringLiteral("AssistantSkillPill"),
                                  QStringLiteral("AssistantSkillPill"),
                                  QStringLiteral("AssistantSkillPill"),
                                  QStringLiteral("AssistantSkillManagementButton")};
    EXPECT_EQ(order, expected);
    // Three quick actions, then the skill's chip and its menu; focus on the menu button shows it.
    EXPECT_TRUE(content().chips()->skillChip(skill.id)->isManagementShown());
}

TEST_F(AssistantPanelViewsTest, AtRatioTwoTheLiveCardAndTheGalleryKeepTheirSizes) {
    // The first pass only starts this same test again on a 994 by 700 screen at ratio 2, then
    // returns. The checks below run in that second pass, where current() holds a value.
    if (!test::OffscreenScreenRun::current()) {
        test::OffscreenScreenRun::runCurrentTest({{994, 700}, 2});
        return;
    }
    installSkill(QStringLiteral("help-me-respond"));
    makePanel(AssistantMessageAllowance::unlimited());
    const PendingNuvraRequest streaming =
        request(1, PendingNuvraPhase::streaming(), QStringLiteral("We ship on **Friday**; Ann checks QA."));
    show({streaming});
    // Samples at the drawn sizes, in logical pixels, with a pixel of tolerance.
    struct Sample {
        const char* name;
        QSize size;
        QSize expected;
    };
    // Sizes are compared one side at a time. The composer is given its own width as the expected
    // one, so only its height of 44 is really checked, as its width depends on the panel.
    const QList<Sample> samples = {
        {"composer", content().composer()->size(), {content().composer()->width(), 44}},
        {"send button", content().inputBar()->sendButton()->size(), {28, 28}},
        {"add chip", content().chips()->addSkillButton()->size(), {26, 26}},
        {"copy button", card(streaming)->copyButton()->size(), {20, 20}},
        {"typing dots", card(streaming)->typingIndicator()->size(), {28, 14}},
    };
    for (const Sample& sample : samples) {
        EXPECT_NEAR(sample.size.width(), sample.expected.width(), 1) << sample.name;
        EXPECT_NEAR(sample.size.height(), sample.expected.height(), 1) << sample.name;
    }
    const CorvelThemePalettes palettes;
    // The palette belongs to the application, so it changes the open panel in place; events are
    // run so that the widgets take the new colours before the picture is saved.
    for (const bool dark : {false, true}) {
        QApplication::setPalette(palettes.palette(dark));
        QApplication::processEvents();
        EXPECT_TRUE(test::Screenshots::save(*panel_, QStringLiteral("assistant"),
                                            QStringLiteral("streaming-en"), dark));
    }
    content().chips()->addSkillButton()->click();
    ASSERT_NE(content().gallery(), nullptr);
    // The gallery has a fixed size, so unlike the samples above it is compared exactly.
    EXPECT_EQ(content().gallery()->size(), QSize(680, 610));
    for (const bool dark : {false, true}) {
        QApplication::setPalette(palettes.palette(dark));
        QApplication::processEvents();
        EXPECT_TRUE(test::Screenshots::save(*content().gallery(), QStringLiteral("assistant"),
                                            QStringLiteral("gallery-en"), dark));
    }
    content().gallery()->reject();
}

TEST(AssistantCountdownTest, SecondsLeftRoundUpAndStayWithinRange) {
    const QDateTime now = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    struct Case {
        QDateTime retryAt;
        int expected;
    };
    // Part of a second counts as a whole one, so 2.3 s gives 3 and the button is not enabled
    // early. The present, the past and an invalid time give 0. Two hundred years are over six
    // billion seconds, more than an int holds, so the result stops at INT_MAX instead of wrapping
    // around.
    const Case cases[] = {
        {now.addMSecs(2300), 3},      {now, 0}, {now.addSecs(-5), 0}, {QDateTime(), 0},
        {now.addYears(200), INT_MAX},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(AssistantActiveRequestView::secondsUntil(entry.retryAt, now), entry.expected)
            << entry.retryAt.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(AssistantPanelViewsTest,
       AGalleryAddShowsAddedAndTheChipInItsPhaseOnlyAndAFailedRemovalShowsUntilTheNextAdd) {
    // The steps build on each other: two skills are added, one is removed, a third is added and
    // its removal is made to fail. Moving a step changes which prompt comes first and how many
    // skills the later checks find.
    makePanel();
    content().chips()->addSkillButton()->click();
    NuvraSkillGallerySheet* gallery = content().gallery();
    ASSERT_NE(gallery, nullptr);
    EXPECT_TRUE(gallery->isVisible());
    // The meeting is being recorded, so the gallery opens on the skills meant for that phase.
    EXPECT_EQ(gallery->selectedPhase(), NuvraMeetingPhase::DuringMeeting);
    EXPECT_THAT(test::accessibilityFaults(*gallery), IsEmpty());

    // During the meeting: added, and its chip appears.
    gallery->card(QStringLiteral("help-me-respond"))->button()->click();
    EXPECT_FALSE(gallery->errorMessage());
    // The card is looked up again after the click instead of being kept from before, so the check
    // holds even if adding a skill makes the cards anew.
    NuvraSkillTemplateCard* added = gallery->card(QStringLiteral("help-me-respond"));
    EXPECT_TRUE(added->isInstalled());
    EXPECT_EQ(added->button()->text(), text("nuvra_gallery_added"));
    EXPECT_FALSE(added->button()->isEnabled());
    // The newest skill comes first in the list. With one skill that makes no difference, but the
    // checks after the next two adds rely on it to find the skill just added.
    const QString duringID = skills_->prompts().first().id;
    EXPECT_NE(content().chips()->skillChip(duringID), nullptr);

    // After the meeting: stored, but no chip while the meeting records.
    gallery->phaseButton(NuvraMeetingPhase::AfterMeeting)->click();
    gallery->card(QStringLiteral("prd-draft"))->button()->click();
    // The size shows that the skill was stored, so the missing chip that follows comes from its
    // phase and not from a failed save.
    EXPECT_EQ(skills_->skills().size(), 2);
    EXPECT_EQ(content().chips()->skillChip(skills_->prompts().first().id), nullptr);
    QTest::keyClick(gallery, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return content().gallery() == nullptr; }));
    EXPECT_FALSE(content().state().isSkillGalleryPresented());

    // Removal through the chip's context menu, after confirming.
    AssistantManagedPromptShortcut* chip = content().chips()->skillChip(duringID);
    // The event carries the position twice, within the chip and on the screen, as a real right
    // click would; the menu opens from the second.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(4, 4), chip->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(chip, &menuEvent);
    EXPECT_TRUE(chip->managementMenu()->isVisible());
    // Triggering an action from code does not close the menu as a click would, so it is hidden by
    // hand afterwards.
    chip->managementMenu()->actions().first()->trigger();
    chip->managementMenu()->hide();
    QMessageBox* confirmation = content().removalConfirmation();
    ASSERT_NE(confirmation, nullptr);
    // The button is found by its text, because the order of buttons in a message box depends on
    // the platform's style.
    for (QAbstractButton* button : confirmation->buttons()) {
        if (button->text() == text("nuvra_skill_remove")) {
            button->click();
        }
    }
    EXPECT_EQ(skills_->skills().size(), 1);
    EXPECT_EQ(content().chips()->skillChip(duringID), nullptr);

    // A removal whose write fails shows why above the composer until the next add.
    content().chips()->addSkillButton()->click();
    content().gallery()->card(QStringLiteral("clarify-this"))->button()->click();
    content().gallery()->reject();
    EXPECT_TRUE(QTest::qWaitFor([&] { return content().gallery() == nullptr; }));
    // An ordinary file takes the place where the new path needs a folder, so writing below it
    // fails for any user, even one whom file permissions would not stop.
    QFile blocker(folder_.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The store asks for its path through the callback, so this takes effect at its next write,
    // with the skills already loaded still in place.
    skillsPath_ = folder_.filePath(QStringLiteral("blocker/nuvra-skills.json"));
    const QString clarifyID = skills_->prompts().first().id;
    AssistantManagedPromptShortcut* clarify = content().chips()->skillChip(clarifyID);
    ASSERT_NE(clarify, nullptr);
    clarify->managementMenu()->actions().first()->trigger();
    for (QAbstractButton* button : content().removalConfirmation()->buttons()) {
        if (button->text() == text("nuvra_skill_remove")) {
            button->click();
        }
    }
    // The chip's removal was confirmed as before; what differs is the failed write, and the line
    // above the composer is where the reader learns of it.
    EXPECT_TRUE(content().skillErrorLine()->isVisibleTo(panel_.get()));
    EXPECT_EQ(content().skillErrorLine()->symbol()->symbolName(), QStringLiteral("exclamationmark.circle"));
    const QString english = content().skillErrorLine()->text();
    EXPECT_FALSE(english.isEmpty());
    // It says why in the language chosen while it shows.
    defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    // The line must stay visible through the switch and change its words, then return to exactly
    // the same English text. A message stored as finished text when the error occurred would fail
    // this.
    EXPECT_TRUE(content().skillErrorLine()->isVisibleTo(panel_.get()));
    EXPECT_NE(content().skillErrorLine()->text(), english);
    defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    EXPECT_EQ(content().skillErrorLine()->text(), english);
    // Pressing the add button is already enough to clear the error; nothing has to be added.
    content().chips()->addSkillButton()->click();
    EXPECT_FALSE(content().skillErrorLine()->isVisibleTo(panel_.get()));
    content().gallery()->reject();
}

// Whether `object` or an object under it holds `words` in its text.
bool holdsText(QAccessibleInterface* object, const QString& words) {
    // Searches depth first and stops at the first match. A null object counts as holding nothing,
    // so callers can pass a child without checking it.
    if (object == nullptr) {
        return false;
    }
    // Objects without text have no text interface and are passed over, though their children are
    // still searched. The words must lie within one object's text: a sentence split over two
    // children is not found.
    if (QAccessibleTextInterface* textual = object->textInterface();
        textual != nullptr && textual->text(0, textual->characterCount()).contains(words)) {
        return true;
    }
    for (int index = 0; index < object->childCount(); ++index) {
        if (holdsText(object->child(index), words)) {
            return true;
        }
    }
    return false;
}

TEST_F(AssistantPanelViewsTest, AnswersAreFoundByTheTitleTheyShowReadAsTextAndTitledInTheLabelRole) {
    ReusablePromptRun run;
    run.id = QUuid::createUuid();
    run.kind = NuvraRunKind::Question;
    run.promptTitle = text("assistant_question_title");
    run.prompt = QStringLiteral("When do we ship?");
    run.result = QStringLiteral("We ship on **Friday**; Ann checks QA.");
    run.createdAt = clock_.now();
    // The saved answer gets sequence 0 and the live request 1, so the two are ordered although the
    // clock gives both the same time.
    run.submissionSequence = 0;
    meeting_.promptRuns.append(run);
    makePanel();
    const PendingNuvraRequest streaming =
        request(1, PendingNuvraPhase::streaming(), QStringLiteral("Ann checks **QA** first."));
    show({streaming});
    AssistantChatBubble* question = nullptr;
    AssistantChatBubble* answer = nullptr;
    // Bubbles are told apart by their raw message, stars included. The live card's own question
    // reads "Question 1?" and matches neither.
    for (AssistantChatBubble* bubble : content().findChildren<AssistantChatBubble*>()) {
        if (bubble->message() == run.prompt) {
            question = bubble;
        } else if (bubble->message() == run.result) {
            answer = bubble;
        }
    }
    ASSERT_NE(question, nullptr);
    ASSERT_NE(answer, nullptr);
    AssistantActiveRequestView* live = card(streaming);
    ASSERT_NE(live, nullptr);
    QLabel* liveTitle = nullptr;
    for (QLabel* label : live->card()->findChildren<QLabel*>()) {
        if (label->text() == text("nuvra_working_title")) {
            liveTitle = label;
        }
    }
    ASSERT_NE(liveTitle, nullptr);

    // Titles in the label role, the user's own words in the title role.
    struct Look {
        const char* name;
        QWidget* widget;
        CorvelTextRole role;
    };
    const QList<Look> looks = {
        {"question's title", question->titleLabel(), CorvelTextRole::label},
        {"answer's title", answer->titleLabel(), CorvelTextRole::label},
        {"live card's title", liveTitle, CorvelTextRole::label},
        {"question's text", question->userText(), CorvelTextRole::title},
        {"live question's text", live->questionBubble()->userText(), CorvelTextRole::title},
    };
    for (const Look& look : looks) {
        ASSERT_NE(look.widget, nullptr) << look.name;
        EXPECT_EQ(look.widget->font(), textRoleFont(look.role)) << look.name;
        // The colour is worked out from the widget's own palette, so the check follows whichever
        // look is active instead of fixing a colour value.
        EXPECT_EQ(look.widget->palette().color(QPalette::WindowText),
                  CorvelTheme::color(textRoleColor(look.role), look.widget->palette()))
            << look.name;
    }

    // A reader finds each answer by the title it shows, hears it as the description and can walk it
    // as text.
    QAccessibleInterface* saved = QAccessible::queryAccessibleInterface(answer);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->role(), QAccessible::Grouping);
    EXPECT_EQ(saved->text(QAccessible::Name), text("nuvra_working_title"));
    // The description is the answer with its Markdown marks taken out, so a screen reader does not
    // spell out the stars. The text walk after it reaches the same words through the child
    // objects.
    EXPECT_EQ(saved->text(QAccessible::Description), QStringLiteral("We ship on Friday; Ann checks QA."));
    EXPECT_TRUE(holdsText(saved, QStringLiteral("We ship on Friday")));
    QAccessibleInterface* asked = QAccessible::queryAccessibleInterface(question);
    EXPECT_EQ(asked->text(QAccessible::Name), text("assistant_you_title"));
    EXPECT_EQ(asked->text(QAccessible::Description), run.prompt);
    QAccessibleInterface* coming = QAccessible::queryAccessibleInterface(live->card());
    ASSERT_NE(coming, nullptr);
    EXPECT_EQ(coming->role(), QAccessible::Grouping);
    EXPECT_EQ(coming->text(QAccessible::Name), text("nuvra_working_title"));
    ASSERT_FALSE(live->shownBody().isEmpty());
    // The live body may end in the caret, depending on the clock, so the full comparison starts
    // from shownBody. The check after it then pins the beginning to known words, in case both
    // sides were wrong in the same way.
    EXPECT_EQ(coming->text(QAccessible::Description), SummaryMarkdownFormatter::plainText(live->shownBody()));
    EXPECT_TRUE(coming->text(QAccessible::Description).startsWith(QStringLiteral("Ann checks QA")));
}

TEST_F(AssistantPanelViewsTest, TheErrorNoticeShowsWithItsWarningSymbolWhileNoRequestIsOnItsWay) {
    meeting_.promptErrorMessage = QStringLiteral("Nuvra could not be reached.");
    makePanel();
    AssistantInlineNotice* notice = content().notice();
    EXPECT_TRUE(notice->isVisibleTo(panel_.get()));
    EXPECT_EQ(notice->text(), *meeting_.promptErrorMessage);
    EXPECT_EQ(notice->symbol()->symbolName(), QStringLiteral("exclamationmark.circle"));
    EXPECT_EQ(notice->symbol()->color(), CorvelTheme::color(CorvelTheme::Role::error, notice->palette()));
    EXPECT_TRUE(notice->symbol()->isVisibleTo(notice));
    // A request on its way hides the notice without erasing the message. It is still in meeting_,
    // so the notice returns once the list is empty again.
    show({request(1, PendingNuvraPhase::streaming())});
    EXPECT_FALSE(notice->isVisibleTo(panel_.get()));
    show({});
    EXPECT_TRUE(notice->isVisibleTo(panel_.get()));
}

TEST_F(AssistantPanelViewsTest, TheLiveChipRowTakesWhatTheSendButtonLeavesScrollsAndFadesAtItsEnd) {
    makePanel(AssistantMessageAllowance::remaining(12, 50));
    // The assistant's width in a window of the default size.
    panel_->resize(370, 640);
    QApplication::processEvents();
    AssistantInputBar* bar = content().inputBar();
    AssistantPromptShortcutsView* strip = content().chips();
    // Both rectangles are brought into the input bar's coordinates. The row sits inside other
    // widgets, so its own geometry could not be compared with the button's.
    const QRect send = bar->sendButton()->geometry();
    const QRect row = QRect(strip->mapTo(bar, QPoint(0, 0)), strip->size());
    EXPECT_EQ(row.left(), 30);
    // QRect::right() is the last pixel inside, one less than the edge, hence the 1 beside the gap
    // of 8: a button starting at 300 would need a row whose right() is 291.
    EXPECT_EQ(row.right() + 1 + 8, send.left()) << "the row ends 8 px before the send button";
    EXPECT_EQ(row.center().y(), send.center().y());

    // Three quick actions and the add chip are wider than that: one line, scrolled by the reader only,
    // its end faded, and nothing of it drawn past its own width.
    auto* area = strip->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(area->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(strip->isFadeShown());
    const auto* fade = strip->findChild<QWidget*>(QStringLiteral("AssistantChipStripFade"));
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->geometry().right(), strip->width() - 1);
    const QList<QWidget*> chips = strip->focusOrder();
    // The four are the three quick actions and the add chip; no skill is installed in this test.
    ASSERT_EQ(chips.size(), 4);
    for (const QWidget* chip : chips) {
        EXPECT_EQ(chip->y(), chips.first()->y());
        // visibleRegion leaves out what the ancestors clip away. A chip scrolled wholly out of
        // view gives an empty region and is skipped; for the others the last visible pixel must
        // lie left of the send button.
        const QRect shown = chip->visibleRegion().boundingRect();
        if (!shown.isEmpty()) {
            EXPECT_LT(chip->mapTo(bar, shown.topRight()).x(), send.left())
                << chip->accessibleName().toStdString();
        }
    }
    // The reader scrolls to the end: the last chip shows whole, and the fade stays.
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    const QWidget* last = chips.last();
    EXPECT_EQ(last->visibleRegion().boundingRect(), last->rect());
    EXPECT_TRUE(strip->isFadeShown());
    const CorvelThemePalettes palettes;
    for (const bool dark : {false, true}) {
        QApplication::setPalette(palettes.palette(dark));
        QApplication::processEvents();
        EXPECT_TRUE(test::Screenshots::save(*panel_, QStringLiteral("assistant"),
                                            QStringLiteral("live-chips-scrolled-en"), dark));
    }
}

TEST_F(AssistantPanelViewsTest, EscapeTheCloseButtonDoneAndReturnEachCloseTheGalleryAndAddNothing) {
    // As in the app, Return presses a focused button everywhere but in a dialog.
    ReturnPressesButtons::install();
    makePanel();
    struct Closer {
        const char* name;
        std::function<void(NuvraSkillGallerySheet&)> close;
    };
    // Return closes it even with an add button focused: Done is the default, and the focused button
    // is pressed with Space.
    const QList<Closer> closers = {
        {"escape", [](NuvraSkillGallerySheet& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); }},
        {"close button",
         [](NuvraSkillGallerySheet& sheet) {
             sheet.findChild<QAbstractButton*>(QStringLiteral("NuvraGalleryCloseButton"))->click();
         }},
        {"done", [](NuvraSkillGallerySheet& sheet) { sheet.doneButton()->click(); }},
        {"return on an add button",
         [](NuvraSkillGallerySheet& sheet) {
             QAbstractButton* add = sheet.card(QStringLiteral("help-me-respond"))->button();
             add->setFocus();
             QTest::keyClick(add, Qt::Key_Return);
         }},
        {"enter on the keypad",
         [](NuvraSkillGallerySheet& sheet) { QTest::keyClick(&sheet, Qt::Key_Enter, Qt::KeypadModifier); }},
    };
    for (const Closer& closer : closers) {
        content().chips()->addSkillButton()->click();
        // The QPointer turns null when the sheet is deleted, so the wait below proves that closing
        // destroys it and does not merely hide it. A plain pointer could not be tested after that.
        QPointer<NuvraSkillGallerySheet> sheet = content().gallery();
        ASSERT_NE(sheet, nullptr) << closer.name;
        // The keys are sent only once the window is on screen, since a sheet still opening might
        // not handle them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.data())) << closer.name;
        closer.close(*sheet);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); })) << closer.name;
        EXPECT_FALSE(content().state().isSkillGalleryPresented()) << closer.name;
    }
    // Checked after all five ways, one of which pressed Return on an add button: if Return had
    // pressed that button, a skill would be stored here.
    EXPECT_THAT(skills_->skills(), IsEmpty());
}

TEST_F(AssistantPanelViewsTest,
       FiveRequestsOnTheirWayDisableTheComposerAndChipsButNotTheAddChipOrSkillMenus) {
    const ReusablePrompt skill = installSkill(QStringLiteral("clarify-this"));
    makePanel();
    // One quick action stands for the chips that ask at once, as opposed to the add chip and the
    // skill menus, which stay usable.
    const ReusablePrompt quick =
        NuvraQuickActions::primaryActions(NuvraMeetingPhase::DuringMeeting, defaults_).first();
    struct Case {
        const char* name;
        QList<PendingNuvraPhase> phases;
        bool available;
    };
    // The limit counts requests on their way, not rows. The second case lists seven requests, but
    // only four are on their way, so asking stays possible; the third has five and blocks.
    const QList<Case> cases = {
        {"four on their way",
         {PendingNuvraPhase::queued(), PendingNuvraPhase::buildingContext(), PendingNuvraPhase::connecting(),
          PendingNuvraPhase::streaming()},
         true},
        {"four and three halted",
         {PendingNuvraPhase::queued(), PendingNuvraPhase::retrying(2), PendingNuvraPhase::connecting(),
          PendingNuvraPhase::streaming(), PendingNuvraPhase::failed(QStringLiteral("x")),
          PendingNuvraPhase::cancelled(),
          PendingNuvraPhase::rateLimited(QStringLiteral("y"), clock_.now().addSecs(9))},
         true},
        {"five on their way",
         {PendingNuvraPhase::queued(), PendingNuvraPhase::buildingContext(), PendingNuvraPhase::connecting(),
          PendingNuvraPhase::streaming(), PendingNuvraPhase::retrying(1)},
         false},
    };
    for (const Case& entry : cases) {
        QList<PendingNuvraRequest> requests;
        for (int index = 0; index < entry.phases.size(); ++index) {
            requests.append(request(index + 1, entry.phases.at(index), QStringLiteral("Part")));
        }
        show(requests);
        // The send button also needs text, so a draft is set to leave the number of requests as
        // the only reason for it to be disabled. It is set from code, which works on a read-only
        // editor too.
        content().composer()->setPlainText(QStringLiteral("Next?"));
        EXPECT_EQ(!content().composer()->isReadOnly(), entry.available) << entry.name;
        EXPECT_EQ(content().inputBar()->sendButton()->isEnabled(), entry.available) << entry.name;
        EXPECT_EQ(content().chips()->chip(quick.id)->isEnabled(), entry.available) << entry.name;
        EXPECT_TRUE(content().chips()->addSkillButton()->isEnabled()) << entry.name;
        EXPECT_TRUE(content().chips()->skillChip(skill.id)->managementButton()->isEnabled()) << entry.name;
        content().composer()->clear();
    }

    // The examples of an empty history ask only while a question may be sent.
    show({});
    ASSERT_NE(content().emptyHistory(), nullptr);
    EXPECT_EQ(content().emptyHistory()->findChildren<QAbstractButton*>().size(), 3);
    // Without a transcript no question can be sent, so the empty history remains but its three
    // example buttons go.
    meeting_.transcriptContent.reset();
    panel_->setMeeting(meeting_);
    ASSERT_NE(content().emptyHistory(), nullptr);
    EXPECT_THAT(content().emptyHistory()->findChildren<QAbstractButton*>(), IsEmpty());
}

TEST_F(AssistantPanelViewsTest, TheComposerGrowsLineByLineToItsCeilingAndTheObserverReportsOncePerCrossing) {
    // No messages remain out of 20, so the allowance line has a count to show; typing in the
    // composer still works.
    makePanel(AssistantMessageAllowance::remaining(0, 20));
    QTextEdit* composer = content().composer();
    EXPECT_EQ(composer->height(), AssistantInputBar::kMinimumComposerHeight);
    EXPECT_TRUE(content().inputBar()->allowanceLine()->isVisibleTo(panel_.get()));
    QList<int> heights;
    composer->setFocus();
    for (int line = 0; line < 12; ++line) {
        QTest::keyClicks(composer, QStringLiteral("Line %1").arg(line));
        // Shift with Return starts a new line where Return alone could send. That no call was
        // recorded after twelve of them is checked below.
        QTest::keyClick(composer, Qt::Key_Return, Qt::ShiftModifier);
        QApplication::processEvents();
        heights.append(composer->height());
    }
    EXPECT_EQ(heights.first(), AssistantInputBar::kMinimumComposerHeight);
    EXPECT_EQ(heights.last(), AssistantInputBar::kMaximumComposerHeight);
    // The height never shrinks as lines are added. More than two different values show that it
    // grows in steps between the floor and the ceiling rather than jumping from one to the other.
    EXPECT_TRUE(std::is_sorted(heights.begin(), heights.end()));
    EXPECT_GT(std::set<int>(heights.begin(), heights.end()).size(), 2U);
    EXPECT_THAT(actions_.calls, IsEmpty());

    // Many rows, then the reader moves within and across the 56 px band.
    QList<ReusablePromptRun> runs;
    for (int index = 0; index < 12; ++index) {
        ReusablePromptRun run;
        run.id = QUuid::createUuid();
        run.kind = NuvraRunKind::Question;
        run.promptTitle = text("assistant_question_title");
        run.prompt = QStringLiteral("Question %1").arg(index);
        run.result = QStringLiteral("An answer long enough to take a few lines of the panel. ").repeated(3);
        run.createdAt = clock_.now().addSecs(index);
        run.submissionSequence = static_cast<quint64>(index);
        runs.append(run);
    }
    meeting_.promptRuns = runs;
    panel_->setMeeting(meeting_);
    QScrollBar* bar = content().historyScrollArea()->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 300 && bar->value() == bar->maximum(); }));
    // Building the rows may already have caused reports, so the checks count from here.
    const int before = content().pinnedReports();
    // At 20 and at exactly 56 pixels from the end the reader still counts as being there, so
    // nothing is reported. At 57 the band is left, which is one report; moving on to 200 and to
    // the top adds none, and the return to the end is the second.
    bar->setValue(bar->maximum() - 20);
    bar->setValue(bar->maximum() - 56);
    EXPECT_EQ(content().pinnedReports(), before);
    bar->setValue(bar->maximum() - 57);
    bar->setValue(bar->maximum() - 200);
    bar->setValue(0);
    EXPECT_EQ(content().pinnedReports(), before + 1);
    bar->setValue(bar->maximum());
    EXPECT_EQ(content().pinnedReports(), before + 2);
}

TEST(AssistantInputBarTextTest, AllowanceTextsAndTheTrimmedLine) {
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    ManualClock clock;
    // The texts need only the defaults and the clock, so the announcer and the services after it
    // can be null.
    const AssistantPanelServices services{&defaults, &clock, nullptr, nullptr, nullptr};
    EXPECT_EQ(AssistantInputBar::allowanceText(AssistantMessageAllowance::remaining(3, 20), services),
              text::fillPlaceholders(
                  LocalizationSupport::localizedString(QStringLiteral("nuvra_messages_remaining"), defaults),
                  {qint64{3}, qint64{20}}));
    EXPECT_EQ(AssistantInputBar::allowanceText(AssistantMessageAllowance::unlimited(), services),
              LocalizationSupport::localizedString(QStringLiteral("nuvra_messages_unlimited"), defaults));
    struct Case {
        NuvraConversationUsage usage;
        bool trimmed;
    };
    // Any one of the three flags is enough for the trimmed line, so each row sets a single one. A
    // default usage sets none and shows no line.
    const Case cases[] = {
        {{}, false},
        {{3, 0, 0, true, false, false}, true},
        {{3, 0, 0, false, true, false}, true},
        {{3, 0, 0, false, false, true}, true},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(AssistantInputBar::isHistoryTrimmed(entry.usage), entry.trimmed);
    }
    // Heights below the floor become 44 and those above the ceiling 132; between them a fraction
    // goes up, so 90.5 gives 91 and the last line is not cut off.
    for (const auto& [height, resolved] :
         {std::pair{18.0, 44}, {44.0, 44}, {90.5, 91}, {132.0, 132}, {400.0, 132}}) {
        EXPECT_EQ(AssistantInputBar::resolvedHeight(height), resolved) << height;
    }
}

TEST(AssistantChipRulesTest, OutstandingAndBlockedFollowThePhaseTable) {
    ReusablePrompt prompt;
    prompt.id = QStringLiteral("recap");
    prompt.title = QStringLiteral("Recap the meeting");
    prompt.shortTitle = QStringLiteral("Recap");
    prompt.prompt = QStringLiteral("Recap it.");
    struct Case {
        PendingNuvraPhase phase;
        bool outstanding;
        bool blocked;
    };
    const QDateTime later = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    // The two answers differ only for a rate limit: nothing is under way, so the prompt is not
    // outstanding, yet its chip stays blocked. After a failure or a cancellation it may be used
    // again at once.
    const Case cases[] = {
        {PendingNuvraPhase::queued(), true, true},
        {PendingNuvraPhase::buildingContext(), true, true},
        {PendingNuvraPhase::connecting(), true, true},
        {PendingNuvraPhase::streaming(), true, true},
        {PendingNuvraPhase::retrying(4), true, true},
        {PendingNuvraPhase::rateLimited(QStringLiteral("m"), later), false, true},
        {PendingNuvraPhase::failed(QStringLiteral("m")), false, false},
        {PendingNuvraPhase::cancelled(), false, false},
    };
    for (const Case& entry : cases) {
        PendingNuvraRequest request;
        request.promptTitle = prompt.title;
        request.prompt = prompt.prompt;
        request.phase = entry.phase;
        // The request carries no prompt identifier here; the title and the text together are what
        // link it to the prompt.
        EXPECT_EQ(AssistantPromptShortcutsView::isPromptOutstanding(prompt, {request}), entry.outstanding);
        EXPECT_EQ(AssistantPromptShortcutsView::isPromptBlocked(prompt, {request}), entry.blocked);
        // The short title or another text is another prompt.
        request.promptTitle = prompt.shortTitle;
        EXPECT_FALSE(AssistantPromptShortcutsView::isPromptBlocked(prompt, {request}));
    }
    // One pixel too many is treated as fitting, so rounding in the layout does not bring up a
    // fade; at 201.5 against 200 it shows.
    EXPECT_FALSE(AssistantPromptShortcutsView::showsFade(201, 200));
    EXPECT_TRUE(AssistantPromptShortcutsView::showsFade(201.5, 200));
}

TEST_F(AssistantPanelViewsTest, ARunningChipsSpinnerTurnsOnThePanelClockAndRestsUnderReducedMotion) {
    test::FakeDesktopPortal portal(1);
    ASSERT_TRUE(portal.registered());
    for (const bool reduced : {false, true}) {
        portal.setEnableAnimations(!reduced);
        DesktopReduceMotion motion(QDBusConnection::sessionBus());
        test::runSync(motion.refresh());
        ASSERT_EQ(motion.reduceMotion(), reduced);
        // Built by hand because makePanel passes no motion source. The panel of the first round
        // has been destroyed by then, at the end of the loop body.
        panel_ = std::make_unique<PendingAssistantSidecarView>(
            meeting_, true, std::nullopt, std::nullopt, *skills_, actions_,
            AssistantPanelServices{&defaults_, &clock_, &announcer_, &motion, nullptr});
        panel_->show();
        const ReusablePrompt quick =
            AssistantSidecarInputs::quickActions(NuvraMeetingPhase::DuringMeeting, AppLanguage::English)
                .first();
        // The request copies the chip's title and text, which is how the chip knows that the
        // running request is its own.
        show({requestFor(quick, PendingNuvraPhase::streaming())});
        AssistantSkillPill* chip = content().chips()->chip(quick.id);
        ASSERT_NE(chip, nullptr);
        ASSERT_TRUE(chip->showsSpinner());
        EXPECT_EQ(content().chips()->isSpinning(), !reduced) << reduced;
        // The set starts with the resting angle and gets one more per step. The steps add up to
        // one second, a full turn, so the last angle equals the first and the set holds as many
        // values as there are steps, not one more.
        std::set<int> angles{chip->spinnerAngle()};
        for (int step = 0; step < AssistantSkillPill::kSpinnerStepsPerTurn; ++step) {
            clock_.advance(1.0 / AssistantSkillPill::kSpinnerStepsPerTurn);
            angles.insert(chip->spinnerAngle());
        }
        if (reduced) {
            // The spinner is still shown under reduced motion, but it keeps its first angle
            // however far the clock moves.
            EXPECT_EQ(angles, std::set<int>{0});
        } else {
            EXPECT_EQ(angles.size(), static_cast<size_t>(AssistantSkillPill::kSpinnerStepsPerTurn));
        }
        // Once the request has gone, nothing keeps ticking.
        show({});
        EXPECT_FALSE(chip->showsSpinner());
        EXPECT_FALSE(content().chips()->isSpinning());
        // Motion belongs to this round of the loop, and the panel points to it, so the panel has
        // to be gone before the round ends.
        panel_.reset();
    }
}

TEST_F(AssistantPanelViewsTest, AnExampleRowFadesItsHoverColoursUnlessMotionIsReducedOrItIsHidden) {
    test::FakeDesktopPortal portal(1);
    ASSERT_TRUE(portal.registered());
    struct Case {
        const char* name;
        bool animations;
        bool shown;
        bool fades;
    };
    const QList<Case> cases = {
        {"motion allowed", true, true, true},
        {"reduced motion", false, true, false},
        {"hidden row", true, false, false},
    };
    for (const Case& entry : cases) {
        portal.setEnableAnimations(entry.animations);
        DesktopReduceMotion motion(QDBusConnection::sessionBus());
        test::runSync(motion.refresh());
        ASSERT_EQ(motion.reduceMotion(), !entry.animations) << entry.name;
        // The row stands alone, without a panel or the test clock, so its fade runs in real time
        // and has to be waited for. It is declared after motion and is thus destroyed before it.
        AssistantExampleQuestion row(QStringLiteral("What was decided?"), &motion);
        row.resize(300, 30);
        row.setVisible(entry.shown);
        // The leave round starts from the full hover colour that the enter round ended on, so the
        // order of the two cannot be swapped.
        for (const bool hovered : {true, false}) {
            const QPointF inside(10, 10);
            if (hovered) {
                QEnterEvent enter(inside, inside, row.mapToGlobal(inside));
                QApplication::sendEvent(&row, &enter);
            } else {
                QEvent leave(QEvent::Leave);
                QApplication::sendEvent(&row, &leave);
            }
            // The hover state changes at once; only the colour takes time to follow.
            EXPECT_EQ(row.isHovered(), hovered) << entry.name;
            EXPECT_EQ(row.isFading(), entry.fades) << entry.name << ' ' << hovered;
            const qreal target = hovered ? 1.0 : 0.0;
            if (entry.fades) {
                // Right after the event a fading row is not yet at its target. Without a fade the
                // check below finds it there with no waiting, which tells the two behaviours
                // apart.
                EXPECT_NE(row.hoverAmount(), target) << entry.name;
                EXPECT_TRUE(QTest::qWaitFor([&] { return !row.isFading(); })) << entry.name;
            }
            EXPECT_EQ(row.hoverAmount(), target) << entry.name << ' ' << hovered;
        }
    }
}

TEST_F(AssistantPanelViewsTest, QuickActionChipsFollowALanguageSwitchAndTheirRetriesFindThem) {
    // The process-wide actions are first made in English, as at a start in English.
    (void)NuvraQuickActions::primaryActions(NuvraMeetingPhase::DuringMeeting, defaults_);
    makePanel();
    const QList<ReusablePrompt> english =
        AssistantSidecarInputs::quickActions(NuvraMeetingPhase::DuringMeeting, AppLanguage::English);
    const QList<ReusablePrompt> indonesian =
        AssistantSidecarInputs::quickActions(NuvraMeetingPhase::DuringMeeting, AppLanguage::Indonesian);
    ASSERT_EQ(english.size(), 3);
    struct Case {
        const char* language;
        // A reference, so the lists above must outlive the loop, as they do; each Case is only a
        // temporary.
        const QList<ReusablePrompt>& expected;
    };
    // The panel opens in English, so the first round is already a switch. Going back and then to
    // Indonesian again also catches titles that are kept from the language they were first made
    // in.
    for (const Case& entry : {Case{"id", indonesian}, Case{"en", english}, Case{"id", indonesian}}) {
        defaults_.setString(QStringLiteral("appLanguage"), QString::fromLatin1(entry.language));
        QApplication::processEvents();
        for (const ReusablePrompt& prompt : entry.expected) {
            AssistantSkillPill* pill = content().chips()->chip(prompt.id);
            ASSERT_NE(pill, nullptr) << entry.language << ' ' << prompt.id.toStdString();
            // The expected title is cut with the same font and maximum width as the pill's, so a
            // title too long for its chip is compared with its ellipsis and not reported as wrong.
            // The accessible name below is never cut.
            EXPECT_EQ(pill->shownTitle(), QFontMetrics(CorvelTypography::text(11, QFont::DemiBold))
                                              .elidedText(prompt.shortTitle, Qt::ElideRight,
                                                          AssistantSkillPill::kMaximumTitleWidth))
                << entry.language << ' ' << prompt.id.toStdString();
            // Heard by the title it shows, with what it does as the description.
            EXPECT_EQ(pill->accessibleName(), prompt.shortTitle) << entry.language;
            EXPECT_EQ(pill->accessibleDescription(), prompt.subtitle) << entry.language;
        }
    }
    // If both languages gave the same titles, the loop above would pass without any switch having
    // worked.
    for (int index = 0; index < english.size(); ++index) {
        EXPECT_NE(english.at(index).shortTitle, indonesian.at(index).shortTitle) << index;
    }

    // A chip run in Indonesian that fails retries as that same chip, its context and evidence kept.
    const QList<ReusablePrompt> known = AssistantSidecarInputs::historyPrompts(defaults_, *skills_);
    for (const ReusablePrompt& prompt : indonesian) {
        const AssistantRetry::Action retried =
            AssistantRetry::action(requestFor(prompt, PendingNuvraPhase::failed(QStringLiteral("x"))), known);
        // get_if gives null when the retry came out as another kind of action, such as asking the
        // text as a plain question, and that would lose the chip's context scope.
        const auto* again = std::get_if<ReusablePrompt>(&retried);
        ASSERT_NE(again, nullptr) << prompt.id.toStdString();
        EXPECT_EQ(again->id, prompt.id);
        EXPECT_EQ(again->contextScope, prompt.contextScope) << prompt.id.toStdString();
    }
}

TEST_F(AssistantPanelViewsTest, EveryStateLooksRightInBothLanguagesAndBothLooks) {
    installSkill(QStringLiteral("help-me-respond"));
    const CorvelThemePalettes palettes;
    // Language, state and look are combined, so the six states give 24 pictures and the gallery
    // four more. The language is set before the panel is made; the look is switched while it is
    // open.
    for (const char* language : {"en", "id"}) {
        defaults_.setString(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        for (const State& state : states()) {
            makePanel(AssistantMessageAllowance::remaining(12, 50));
            state.arrange();
            for (const bool dark : {false, true}) {
                QApplication::setPalette(palettes.palette(dark));
                QApplication::processEvents();
                // The name joins state and language, as in streaming-en; the look is passed to
                // save separately, so both looks of a state share this name.
                const QString name =
                    QString::fromLatin1(state.name) + QLatin1Char('-') + QString::fromLatin1(language);
                EXPECT_THAT(test::accessibilityFaults(*panel_), IsEmpty()) << name.toStdString();
                EXPECT_THAT(test::focusIndicatorFaults(*panel_), IsEmpty()) << name.toStdString();
                EXPECT_THAT(test::clippedTextFaults(*panel_), IsEmpty()) << name.toStdString();
                EXPECT_TRUE(test::Screenshots::save(*panel_, QStringLiteral("assistant"), name, dark));
            }
        }
        makePanel();
        content().chips()->addSkillButton()->click();
        NuvraSkillGallerySheet* gallery = content().gallery();
        ASSERT_NE(gallery, nullptr);
        for (const bool dark : {false, true}) {
            QApplication::setPalette(palettes.palette(dark));
            QApplication::processEvents();
            const QString name = QStringLiteral("gallery-") + QString::fromLatin1(language);
            EXPECT_THAT(test::accessibilityFaults(*gallery), IsEmpty()) << name.toStdString();
            EXPECT_THAT(test::focusIndicatorFaults(*gallery), IsEmpty()) << name.toStdString();
            EXPECT_THAT(test::clippedTextFaults(*gallery), IsEmpty()) << name.toStdString();
            EXPECT_TRUE(test::Screenshots::save(*gallery, QStringLiteral("assistant"), name, dark));
        }
        gallery->reject();
    }
}

TEST_F(AssistantPanelViewsTest, EveryTextFollowsALanguageSwitchWhileThePanelIsOpen) {
    const ReusablePrompt skill = installSkill(QStringLiteral("help-me-respond"));
    // A history with a saved quick action, a saved skill and a saved question, whose questions are
    // titled by the prompts they came from.
    ReusablePrompt catchUp = NuvraQuickActions::make(QStringLiteral("live-catch-up"), AppLanguage::English);
    int sequence = 0;
    const auto saved = [&](NuvraRunKind kind, const QString& title, const QString& prompt) {
        ReusablePromptRun run;
        // The counter keeps rising each time the history is arranged, so identifiers never repeat
        // within the test, while titles and texts do. It has two digits to fill, enough for the
        // six runs made here.
        run.id = QUuid(
            QStringLiteral("abcdef00-0000-4000-8000-0000000002%1").arg(++sequence, 2, 10, QLatin1Char('0')));
        run.kind = kind;
        run.promptTitle = title;
        run.prompt = prompt;
        // The same text each time the state is arranged: the answers are heard by it.
        run.result = QStringLiteral("Saved answer to ") + prompt;
        // Saved runs lie up to 100 seconds in the past, one second apart in the order they are
        // made, so they come before the live request, which is submitted at the current time.
        run.createdAt = clock_.now().addSecs(-100 + sequence);
        run.submissionSequence = static_cast<quint64>(sequence);
        return run;
    };
    QList<State> cases = states();
    cases.append({"history", [&] {
                      // The question's title is taken in the language of the moment, so the first
                      // panel holds an English one and the panel opened later an Indonesian one.
                      // After the switch both must read the same, so a saved title cannot simply
                      // be shown as it was stored.
                      meeting_.promptRuns = {
                          saved(NuvraRunKind::ReusablePrompt, catchUp.title, catchUp.prompt),
                          saved(NuvraRunKind::ReusablePrompt, skill.title, skill.prompt),
                          saved(NuvraRunKind::Question, text("assistant_question_title"),
                                QStringLiteral("Who checks QA?"))};
                      show({request(9, PendingNuvraPhase::streaming(), QStringLiteral("Ann"))});
                  }});
    for (const State& state : cases) {
        const std::string name = state.name;
        // Each panel opens on a meeting without requests or runs, then takes the state's.
        const auto open = [&] {
            // The fixture keeps meeting_ from one panel to the next, so requests and runs are
            // cleared before the state adds its own.
            meeting_.nuvraRequests.clear();
            meeting_.promptRuns.clear();
            makePanel(AssistantMessageAllowance::remaining(12, 50));
            state.arrange();
            // A history of more than a few rows is made over several turns; its texts count once whole.
            ASSERT_TRUE(QTest::qWaitFor([this] { return content().unbuiltRowCount() == 0; }, 10000)) << name;
        };
        defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        open();
        const QStringList english = test::assistantPanelTexts(*panel_);
        ASSERT_FALSE(english.isEmpty()) << name;

        // Switched while open, the panel says exactly what one opened in Indonesian says.
        defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
        QApplication::processEvents();
        const QStringList switched = test::assistantPanelTexts(*panel_);
        // Rows made again for the new language take their place in the history like any other.
        const QWidget* column = content().historyScrollArea()->widget();
        // A remade row could be a child of the column without being in its layout. It would still
        // add its texts to the comparison but lie in the wrong place, and indexOf gives -1 for
        // just that.
        for (const QWidget* row : column->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            EXPECT_NE(column->layout()->indexOf(row), -1) << name << ' ' << row->objectName().toStdString();
        }
        open();
        const QStringList indonesian = test::assistantPanelTexts(*panel_);
        // A text that is set once and never renewed shows up here as a line that differs between
        // the switched panel and the fresh one.
        EXPECT_EQ(switched, indonesian) << name;
        // Guards the comparison above: two panels that had both stayed English would also be
        // equal.
        EXPECT_NE(switched, english) << name;
        EXPECT_TRUE(indonesian.contains(QStringLiteral("AssistantComposerTextView placeholder ") +
                                        text("assistant_chat_placeholder")))
            << name;

        // And back.
        defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        QApplication::processEvents();
        // This is the second panel, opened in Indonesian and now switched to English, and it is
        // compared with the first, opened in English. So the switch is tested from both starting
        // languages.
        EXPECT_EQ(test::assistantPanelTexts(*panel_), english) << name;
    }
}

} // namespace
} // namespace corvel
