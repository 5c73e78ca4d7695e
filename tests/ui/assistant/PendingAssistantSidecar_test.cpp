/*
 * Runs the assistant panel of a meeting still being recorded, then the skeleton shown while such a
 * panel loads. The fixture builds one recording meeting with twelve finished answers; tests copy
 * it, change its requests and hand the copy back through setMeeting, as a live update would. What
 * the user does in the panel comes back as text lines in the logged actions, so order and count
 * can be checked together. The skeleton tests need no meeting: they build the widget with their
 * own defaults and judge it by its children, sizes and painted pixels.
 */
#include "support/AccessibilityWalk.h"
#include "support/DrainedEvents.h"
#include "support/Screenshots.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "prompts/NuvraSkillStore.h"
#include "support/ManualClock.h"
#include "ui/assistant/AssistantSidecarContentView.h"
#include "ui/assistant/PendingAssistantActions.h"
#include "ui/assistant/PendingAssistantSidecarView.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelThemePalettes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>

#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <cstdlib>

namespace corvel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the meeting-in-progress panel asked of the recording side, as text lines.
class LoggedAssistantActions final : public PendingAssistantActions {
public:
    QStringList calls;
    // Logs the meeting's ID without braces and drops the kind, profile, budget, policy and colour,
    // so a test can tell which meeting was run but not how.
    void runPendingNuvra(const NuvraRequestKind&, NuvraContextProfile, NuvraResponseBudget,
                         NuvraLatencyPolicy, const std::optional<AssistantSkillColor>&,
                         const QUuid& meetingID) override {
        calls.append(QStringLiteral("run ") + meetingID.toString(QUuid::WithoutBraces));
    }
    // The question's text is kept and the meeting ID dropped. A retried question arrives here too,
    // and its line looks like that of a freshly typed one.
    void runPendingMeetingQuestion(const QString& question, const QUuid&) override {
        calls.append(QStringLiteral("ask ") + question);
    }
    void cancelPendingNuvraRequest(const QUuid&, const QUuid&) override {
        calls.append(QStringLiteral("cancel"));
    }
    // One line per call, so the log shows how often the panel reported a draft. A cleared composer
    // leaves "draft " with nothing after the space.
    void updateAssistantDraft(const QString& draft, const QUuid&) override {
        calls.append(QStringLiteral("draft ") + draft);
    }
};

class PendingAssistantSidecarTest : public ::testing::Test {
protected:
    // The skill store takes *defaults_ at once and a function that reads folder_, so both members
    // have to be declared above skills_. The language is set in the body, after the store is built
    // but before a test can make a panel.
    PendingAssistantSidecarTest()
        : defaults_(std::make_unique<UserDefaults>())
        , skills_(
              *defaults_, [this] { return folder_.filePath(QStringLiteral("nuvra-skills.json")); },
              [] { return QDateTime::currentDateTimeUtc(); }, [] { return std::optional<QString>(); }) {
        defaults_->setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        meeting_.id = QUuid(QStringLiteral("abcdef00-0000-4000-8000-000000000009"));
        meeting_.state = PendingMeetingState::recording;
        meeting_.transcriptContent = PendingMeetingTranscript{QStringLiteral("Ann: we ship"), {}, {}};
        // Twelve answers of four sentences each make the history much taller than a 520 px panel,
        // which the scrolling test depends on. Time and sequence rise together, so run 11 is the
        // newest by either measure.
        for (int i = 0; i < 12; ++i) {
            ReusablePromptRun run;
            run.id = QUuid::createUuid();
            run.kind = NuvraRunKind::ReusablePrompt;
            run.promptTitle = QStringLiteral("Catch up %1").arg(i);
            run.prompt = run.promptTitle;
            run.result = QStringLiteral("A longer answer that fills a few lines of the panel. ").repeated(4);
            run.createdAt = QDateTime::fromSecsSinceEpoch(1'800'000'000 + i, Qt::UTC);
            run.submissionSequence = static_cast<quint64>(i);
            meeting_.promptRuns.append(run);
        }
    }

    // The ID is fixed, so two calls with different partial text describe one request that has
    // grown, not two requests. Its time offset and sequence are both 100, past the 0 to 11 of the
    // saved runs, which places it after them by either measure.
    PendingNuvraRequest streaming(const QString& partial) const {
        PendingNuvraRequest request;
        request.id = QUuid(QStringLiteral("abcdef00-0000-4000-8000-0000000000aa"));
        request.promptTitle = QStringLiteral("Question");
        request.prompt = QStringLiteral("What now?");
        request.isQuestion = true;
        request.submittedAt = QDateTime::fromSecsSinceEpoch(1'800'000'100, Qt::UTC);
        request.submissionSequence = 100;
        request.partialResponse = partial;
        request.phase = PendingNuvraPhase::streaming();
        return request;
    }

    // Hands out plain pointers to the fixture's own defaults and clock, so a panel built with them
    // must be gone before the fixture is. The other three services are left null.
    AssistantPanelServices services() const { return {defaults_.get(), &clock_, nullptr, nullptr, nullptr}; }

    // Members are built from the top down and destroyed from the bottom up. Moving skills_ above
    // folder_ or defaults_ would have it built from a member that does not exist yet.
    QTemporaryDir folder_;
    ManualClock clock_;
    std::unique_ptr<UserDefaults> defaults_;
    NuvraSkillStore skills_;
    PendingMeeting meeting_;
    LoggedAssistantActions actions_;
};

// First pins the distance at which the panel stops following, then sends two updates to a reader
// at the very top and checks that the bar stays put until the button is pressed.
TEST_F(PendingAssistantSidecarTest, AReaderScrolledUpGetsTheJumpButtonInsteadOfBeingMovedAndItTakesThemDown) {
    PendingAssistantSidecarView panel(meeting_, true, std::nullopt, std::nullopt, skills_, actions_,
                                      services());
    // The size is part of the setup: a much taller panel would leave too little to scroll for the
    // wait below to succeed.
    panel.resize(340, 520);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    AssistantSidecarContentView& content = panel.content();
    auto* scroll = content.findChild<QScrollArea*>(QStringLiteral("AssistantHistoryView"));
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    // The range grows as the rows are laid out, which may take several turns of the event loop.
    // Waiting for more than 200 px makes sure that both 56 and 57 px from the end are real
    // positions, well away from the top.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 200; }));

    // Within 56 pixels of the end still counts as following; 57 does not.
    bar->setValue(bar->maximum() - 56);
    // The state is read straight after setValue with no events run in between, so following has to
    // be worked out as the bar moves.
    EXPECT_TRUE(content.state().followState().isFollowingLatest);
    bar->setValue(bar->maximum() - 57);
    EXPECT_FALSE(content.state().followState().isFollowingLatest);

    // The far end of the range, so a pull towards the latest answer would show as a clear change
    // from 0.
    bar->setValue(0);
    PendingMeeting updated = meeting_;
    // The first update adds a row and the second lengthens the same row, as the request keeps its
    // ID. Both kinds of growth have to leave the reader's place alone.
    updated.nuvraRequests = {streaming(QStringLiteral("First"))};
    panel.setMeeting(updated);
    updated.nuvraRequests = {streaming(QStringLiteral("First words"))};
    panel.setMeeting(updated);
    // The longer history lays out (and would pull a follower to its end) on the next turns.
    ASSERT_TRUE(test::drainEvents());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(content.isJumpButtonShown());
    EXPECT_THAT(test::accessibilityFaults(panel), IsEmpty());
    EXPECT_TRUE(
        test::Screenshots::save(panel, QStringLiteral("assistant"), QStringLiteral("live-jump-en"), false));

    auto* jump = content.findChild<QAbstractButton*>(QStringLiteral("AssistantJumpToLatestButton"));
    ASSERT_NE(jump, nullptr);
    jump->click();
    // The button has to go at once, while the bar gets time to arrive. Each poll reads maximum()
    // afresh, because the range may still change while rows are laid out.
    EXPECT_FALSE(content.isJumpButtonShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }));
}

// Types and sends a question, then retries a failed one, and compares the whole log at the end, so
// a missing, extra or reordered call fails the test.
TEST_F(PendingAssistantSidecarTest, TheMeetingsDraftQuestionsAndRetriesGoToTheRecordingSide) {
    PendingAssistantSidecarView panel(meeting_, true, std::nullopt, std::nullopt, skills_, actions_,
                                      services());
    panel.show();
    QTextEdit* composer = panel.content().composer();
    composer->setFocus();
    // Keys are sent one by one, so the draft is reported after each: "H", then "Hi".
    QTest::keyClicks(composer, QStringLiteral("Hi"));
    // Key_Enter is the keypad's key in Qt; the main one is Key_Return. Sending empties the
    // composer, which logs "draft " before "ask Hi".
    QTest::keyClick(composer, Qt::Key_Enter);

    PendingMeeting failed = meeting_;
    // Starts from the streaming request and changes its phase, so the failed one is still a
    // question with the prompt "What now?" and has no partial answer.
    PendingNuvraRequest request = streaming(QString());
    request.phase = PendingNuvraPhase::failed(QStringLiteral("Lost"));
    failed.nuvraRequests = {request};
    panel.setMeeting(failed);
    QAbstractButton* retry = nullptr;
    // The button is found by its accessible name, looked up in the same defaults as the panel
    // uses, so the test does not depend on the English wording. If several match, the last one is
    // pressed.
    for (QAbstractButton* button : panel.findChildren<QAbstractButton*>()) {
        if (button->accessibleName() ==
            LocalizationSupport::localizedString(QStringLiteral("retry"), *defaults_)) {
            retry = button;
        }
    }
    ASSERT_NE(retry, nullptr);
    retry->click();
    // The retry sends the request's prompt, "What now?", and not its title, "Question". It adds no
    // draft line, so a retry leaves the composer's text alone.
    EXPECT_THAT(actions_.calls,
                ElementsAre(QStringLiteral("draft H"), QStringLiteral("draft Hi"), QStringLiteral("draft "),
                            QStringLiteral("ask Hi"), QStringLiteral("ask What now?")));
}

} // namespace
} // namespace corvel

#include "AssistantPanelTexts.h"
#include "ui/assistant/AssistantSidecarSkeleton.h"
#include "ui/shared/SkeletonBar.h"

#include <QApplication>

namespace corvel {
namespace {

// Follows one skeleton through its name, close button and composer placeholder, then switches the
// language under it and compares it with one made afterwards.
TEST(AssistantSidecarSkeletonTest, IsReadAsLoadingAndOffersTheCloseButtonOnlyWhenAsked) {
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    int collapsed = 0;
    // The callback holds a reference to the counter, so the counter is declared first and outlives
    // the skeleton. Passing a callback is also what makes the close button exist.
    AssistantSidecarSkeleton skeleton([&collapsed] { ++collapsed; }, defaults, nullptr);
    skeleton.resize(320, 480);
    skeleton.show();
    EXPECT_EQ(skeleton.accessibleName(),
              LocalizationSupport::localizedString(QStringLiteral("meeting_notes_loading"), defaults));
    auto* close = skeleton.findChild<QAbstractButton*>(QStringLiteral("AssistantSidecarCloseButton"));
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_EQ(collapsed, 1);
    EXPECT_THAT(test::accessibilityFaults(skeleton), IsEmpty());
    EXPECT_TRUE(
        test::Screenshots::save(skeleton, QStringLiteral("assistant"), QStringLiteral("skeleton-en"), false));
    // The composer's place: a full-width 46 px field in the surface colour inside a border, rounded.
    QWidget* input = skeleton.findChild<QWidget*>(QStringLiteral("AssistantSkeletonInputPlaceholder"));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->height(), 46);
    // The 32 px are a 16 px margin on each side, so a 320 px panel leaves a field 288 px wide.
    EXPECT_EQ(input->width(), skeleton.width() - 32);
    const CorvelThemePalettes palettes;
    for (const bool dark : {false, true}) {
        input->setPalette(palettes.palette(dark));
        // Drawn alone on a clear image, so what lies outside the shape stays clear.
        QImage image(input->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // The default flags also include DrawWindowBackground, which could fill the image behind
        // the field and hide the rounded corner.
        input->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const auto pixel = [&](int x, int y) { return image.pixelColor(x, y); };
        // Each colour channel may be off by up to 24, which leaves room for an edge pixel blended
        // with its neighbour. Alpha is not compared here; the corner check reads it separately.
        const auto near = [](const QColor& seen, const QColor& wanted) {
            return std::abs(seen.red() - wanted.red()) <= 24 &&
                   std::abs(seen.green() - wanted.green()) <= 24 &&
                   std::abs(seen.blue() - wanted.blue()) <= 24;
        };
        const QColor surface = CorvelTheme::color(CorvelTheme::Role::surface, dark);
        const QColor border = CorvelTheme::color(CorvelTheme::Role::border, dark);
        // For a 288 by 46 field the three points are the centre (144, 23), the middle of the top
        // edge (144, 0) and the middle of the left edge (0, 23), all clear of the rounded corners.
        EXPECT_TRUE(near(pixel(input->width() / 2, input->height() / 2), surface)) << dark;
        EXPECT_TRUE(near(pixel(input->width() / 2, 0), border)) << dark;
        EXPECT_TRUE(near(pixel(0, input->height() / 2), border)) << dark;
        // Rounded: the very corner lies outside the field.
        EXPECT_LT(pixel(0, 0).alpha(), 64) << dark;
    }
    // With an empty callback the button is not made at all. A hidden one would still be found by
    // findChild and fail this check.
    AssistantSidecarSkeleton plain({}, defaults, nullptr);
    EXPECT_EQ(plain.findChild<QAbstractButton*>(QStringLiteral("AssistantSidecarCloseButton")), nullptr);

    // Switched while shown, it reads as one made in Indonesian, title and close button included.
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    // Made after the switch, so it serves as the reference for what the older skeleton should now
    // say.
    AssistantSidecarSkeleton indonesian([] {}, defaults, nullptr);
    // No events are run between the switch and this check, so the name has to be right without
    // another turn of the event loop.
    EXPECT_EQ(skeleton.accessibleName(),
              LocalizationSupport::localizedString(QStringLiteral("meeting_notes_loading"), defaults));
    EXPECT_EQ(test::assistantPanelTexts(skeleton), test::assistantPanelTexts(indonesian));
    indonesian.resize(skeleton.size());
    indonesian.show();
    EXPECT_TRUE(test::Screenshots::save(indonesian, QStringLiteral("assistant"),
                                        QStringLiteral("skeleton-id"), false));
}

// Measures the chip row on both sides of the width where it just fits, then samples the empty
// middle of the skeleton in each look.
TEST(AssistantSidecarSkeletonTest, LiesOnTheCanvasAndItsChipsGiveWayOnlyInANarrowPanel) {
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    struct Case {
        int panelWidth;
        bool roomy;
    };
    // The row holds 96 + 104 + 112 and two 6 px gaps, 324 px, inside 16 px margins: 356 fits it.
    for (const Case& entry : {Case{420, true}, Case{356, true}, Case{355, false}, Case{260, false}}) {
        AssistantSidecarSkeleton skeleton({}, defaults, nullptr);
        skeleton.resize(entry.panelWidth, 480);
        skeleton.show();
        QApplication::processEvents();
        const QList<QWidget*> chips =
            skeleton.findChildren<QWidget*>(QStringLiteral("AssistantSkeletonChip"));
        ASSERT_EQ(chips.size(), 3);
        // Sum of the three chip widths. With the two gaps it has to fill the row exactly: 312 at
        // panel widths 420 and 356, 311 at 355 (323 less 12) and 216 at 260 (228 less 12).
        int used = 0;
        for (int index = 0; index < 3; ++index) {
            const int widest = AssistantSidecarSkeleton::kChipWidths[index];
            EXPECT_EQ(chips.at(index)->height(), 26) << entry.panelWidth;
            if (entry.roomy) {
                EXPECT_EQ(chips.at(index)->width(), widest) << entry.panelWidth << ' ' << index;
            } else {
                // How the shortage is shared among the chips is left open: each one may keep its
                // full width or shrink, but may not vanish or grow.
                EXPECT_LE(chips.at(index)->width(), widest) << entry.panelWidth << ' ' << index;
                EXPECT_GT(chips.at(index)->width(), 0) << entry.panelWidth << ' ' << index;
            }
            used += chips.at(index)->width();
        }
        // A narrow row shrinks them just enough to fit.
        EXPECT_EQ(used + 12, std::min(324, entry.panelWidth - 32)) << entry.panelWidth;
        // The title bars never give way.
        QList<int> bars;
        // Height is what tells the title bars from other bars in the skeleton. The list keeps the
        // order of the children, so the 168 px bar has to come before the 112 px one.
        for (const SkeletonBar* bar : skeleton.findChildren<SkeletonBar*>()) {
            if (bar->height() == 10) {
                bars.append(bar->width());
            }
        }
        EXPECT_THAT(bars, ElementsAre(168, 112)) << entry.panelWidth;
    }

    // Between the title bars and the chips lies the bare canvas, in either look.
    const CorvelThemePalettes palettes;
    for (const bool dark : {false, true}) {
        AssistantSidecarSkeleton skeleton({}, defaults, nullptr);
        skeleton.setPalette(palettes.palette(dark));
        skeleton.resize(360, 480);
        skeleton.show();
        QApplication::processEvents();
        const QImage image = skeleton.grab().toImage();
        // The point is taken from the image's size and not the widget's, as a grab on a
        // high-density screen has more pixels than the widget has units. The match is exact, which
        // suits a flat fill.
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).rgb(),
                  CorvelTheme::color(CorvelTheme::Role::canvas, dark).rgb())
            << dark;
    }
}

} // namespace
} // namespace corvel
