/*
 * Checks the notes window's decision and arithmetic rules with plain values, without building a
 * window or sharing mutable state between tests, so the tests can run in any order. Most tests are
 * tables: a loop feeds a row's inputs to a static function, compares the result with the row's
 * expectation and prints the row's name or inputs on failure. They run from the outside in: which
 * gate covers the window, which page and assistant column it shows, how its width is divided, then
 * the message allowance, the reading column and growth to the minimum size. The expected pixel
 * numbers are written out by hand, so changing a pane width or margin means reworking the rows.
 */
#include "assistant/AssistantMessageAllowance.h"
#include "meetingnotes/MeetingNotesWindowGate.h"
#include "ui/shared/MeetingNotesReadingColumn.h"
#include "ui/window/MeetingNotesDetailPage.h"
#include "ui/window/MeetingNotesPaneWidths.h"
#include "ui/window/MeetingNotesWindowSizeGuard.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvel;

namespace {

using Gate = MeetingNotesWindowGate::Kind;
using Page = MeetingNotesDetailPage::Kind;
using Column = MeetingNotesDetailPage::AssistantColumn;
using Widths = MeetingNotesPaneWidths;

// The two requirements differ only in their source, so rows that use one or the other show that
// the source alone decides whether the layout can be blocked.
const UpdateRequirement kRefused{UpdateRequirementSource::refused, std::nullopt};
const UpdateRequirement kAdvertised{UpdateRequirementSource::advertised, std::nullopt};

// One row feeds both gate calls: the first three inputs decide whether an update blocks, and the
// account status and onboarding flag are then weighed with that answer. An empty step means that
// no welcome step may be set.
struct GateCase {
    const char* name;
    std::optional<UpdateRequirement> requirement;
    RecordingState state;
    int transcriptions;
    AccountStatusKind status;
    bool onboarded;
    Gate expected;
    std::optional<WelcomeStep> step;
};

// A refusal gives way to work in progress: recording, or a transcription count above zero, keeps
// the layout. The transcribing state with a count of -1 still blocks, so the count decides there
// and not the state. Without a blocking update, signed out leads to the sign-in step and signed in
// without onboarding to the appearance step, while an account still being checked keeps the
// layout.
TEST(WindowShellGate, ChoosesUpdatePageWelcomeOrLayout) {
    const GateCase cases[] = {
        {"refused while idle", kRefused, RecordingState::idle, 0, AccountStatusKind::signedIn, true,
         Gate::updateRequired, std::nullopt},
        {"refused wins over welcome", kRefused, RecordingState::error, 0, AccountStatusKind::signedOut, false,
         Gate::updateRequired, std::nullopt},
        {"refused while recording", kRefused, RecordingState::recording, 0, AccountStatusKind::signedIn, true,
         Gate::layout, std::nullopt},
        {"refused while transcribing", kRefused, RecordingState::idle, 1, AccountStatusKind::signedIn, true,
         Gate::layout, std::nullopt},
        {"refused, count below zero", kRefused, RecordingState::transcribing, -1, AccountStatusKind::signedIn,
         true, Gate::updateRequired, std::nullopt},
        {"advertised never blocks", kAdvertised, RecordingState::idle, 0, AccountStatusKind::signedIn, true,
         Gate::layout, std::nullopt},
        {"signed out, onboarded", std::nullopt, RecordingState::idle, 0, AccountStatusKind::signedOut, true,
         Gate::welcome, WelcomeStep::signIn},
        {"checking, onboarded", std::nullopt, RecordingState::idle, 0, AccountStatusKind::checking, true,
         Gate::layout, std::nullopt},
        {"signed in, not onboarded", std::nullopt, RecordingState::idle, 0, AccountStatusKind::signedIn,
         false, Gate::welcome, WelcomeStep::appearance},
        {"signed in, onboarded", std::nullopt, RecordingState::idle, 0, AccountStatusKind::signedIn, true,
         Gate::layout, std::nullopt},
    };
    for (const GateCase& c : cases) {
        const auto blocking =
            MeetingNotesWindowGate::blockingUpdateRequirement(c.requirement, c.state, c.transcriptions);
        // The chooser sees only the filtered requirement, so a refusal held back by a recording
        // reaches it as no requirement at all.
        const MeetingNotesWindowGate gate = MeetingNotesWindowGate::choose(blocking, c.status, c.onboarded);
        EXPECT_EQ(gate.kind, c.expected) << c.name;
        EXPECT_EQ(gate.welcomeStep, c.step) << c.name;
        // The gate carries a requirement exactly when it shows the update page; a leftover one on
        // the layout or welcome gate fails here.
        EXPECT_EQ(gate.requirement.has_value(), c.expected == Gate::updateRequired) << c.name;
    }
}

// The inputs are filled by position, and five of the six are booleans, so reordering the fields of
// Inputs would still compile while changing what the rows mean.
struct PageCase {
    const char* name;
    MeetingNotesDetailPage::Inputs inputs;
    Page expected;
};

// The rows fix the precedence: settings, then a meeting that is both selected and listed, then a
// note whose detail is present, then loading for a note that is listed but has no detail yet. Home
// is the fallback, also for a selected id that matches nothing.
TEST(WindowShellDetailPage, FollowsTheSelectionInOrder) {
    using D = MeetingNotesDestination;
    // destination, meeting id, meeting listed, note id, detail, note listed
    const PageCase cases[] = {
        {"settings over a selected note and meeting",
         {D::Settings, true, true, true, true, true},
         Page::settings},
        {"nothing selected", {D::Notes, false, false, false, false, false}, Page::home},
        {"meeting wins over note", {D::Notes, true, true, true, true, true}, Page::pendingMeeting},
        {"unlisted meeting falls to the note", {D::Notes, true, false, true, true, true}, Page::note},
        {"note loading", {D::Notes, false, false, true, false, true}, Page::loading},
        {"note matching nothing", {D::Notes, false, false, true, false, false}, Page::home},
        {"unlisted meeting and nothing else", {D::Notes, true, false, false, false, false}, Page::home},
    };
    for (const PageCase& c : cases) {
        EXPECT_EQ(MeetingNotesDetailPage::choose(c.inputs), c.expected) << c.name;
    }
}

// A note or a loading page needs the open panel to get a column, and loading also needs the load
// to be running. The pending meeting has its column even with the panel closed, and home and
// settings have none even with both flags set.
TEST(WindowShellDetailPage, PlacesTheAssistantColumnBesideFocusedPages) {
    struct ColumnCase {
        const char* name;
        Page page;
        bool panelOpen;
        bool loading;
        Column expected;
    };
    const ColumnCase cases[] = {
        {"note, panel open", Page::note, true, false, Column::noteAssistant},
        {"note, panel closed", Page::note, false, false, Column::none},
        {"loading note, panel open", Page::loading, true, true, Column::loadingPlaceholder},
        {"loading note, panel closed", Page::loading, false, true, Column::none},
        // The load ended without the note: its text stands alone, without a pulsing placeholder.
        {"load ended, panel open", Page::loading, true, false, Column::none},
        {"pending meeting, panel closed", Page::pendingMeeting, false, false, Column::pendingAssistant},
        {"home, panel open", Page::home, true, true, Column::none},
        {"settings, panel open", Page::settings, true, true, Column::none},
    };
    for (const ColumnCase& c : cases) {
        EXPECT_EQ(MeetingNotesDetailPage::assistantColumn(c.page, c.panelOpen, c.loading), c.expected)
            << c.name;
    }
}

// Window, chosen sidebar and chosen assistant widths go in; the assistant width really shown comes
// out.
struct AssistantCase {
    int window;
    int sidebar;
    int assistant;
    int expected;
};

// R is the width right of the sidebar and its 7 pixel divider, and 527 is the note's minimum of
// 520 plus the second divider. At 1100 with a 250 sidebar, R is 843, so the assistant gets at most
// 316. When less than 260 would remain, the sidebar shrinks instead: at 994 it goes from 340 to
// 200, which makes R 787 and leaves exactly 260.
TEST(WindowShellPaneWidths, AssistantGivesWayToTheNote) {
    const AssistantCase cases[] = {
        {994, 340, 370, 260},  // R = 787, R - 527 = 260
        {994, 340, 380, 260},  //
        {1600, 250, 370, 370}, // R = 1343: the chosen width
        {1600, 250, 500, 380}, // clamped to the maximum
        {1600, 250, 100, 260}, // and the minimum
        {1200, 250, 380, 380}, // R = 943, 943 - 527 = 416
        {1100, 250, 380, 316}, // R = 843, 843 - 527 = 316
        {1100, 600, 380, 260}, // the chosen sidebar is clamped to 340 first: 753 -> R = 787
    };
    for (const AssistantCase& c : cases) {
        EXPECT_EQ(Widths::displayedAssistant(c.window, c.sidebar, c.assistant), c.expected)
            << c.window << " " << c.sidebar << " " << c.assistant;
    }
}

TEST(WindowShellPaneWidths, GeometryKeepsTheMinimaSideBySide) {
    // A wide window: sidebar 250, divider, note, divider, assistant 370.
    const Widths::Geometry wide = Widths::geometry(1600, 1000, 250, 370, true, true);
    // The parts must meet without gap or overlap: 250 + 7 + 966 + 7 + 370 = 1600.
    EXPECT_EQ(wide.sidebar, QRect(0, 0, 250, 1000));
    EXPECT_EQ(wide.sidebarDivider, QRect(250, 0, 7, 1000));
    EXPECT_EQ(wide.detail, QRect(257, 0, 1600 - 257 - 7 - 370, 1000));
    EXPECT_EQ(wide.assistantDivider.width(), 7);
    EXPECT_EQ(wide.assistant, QRect(1600 - 370, 0, 370, 1000));

    // The narrowest window with the widest sidebar: the sidebar yields so that nothing is cut off.
    const Widths::Geometry narrow = Widths::geometry(994, 620, 340, 370, true, true);
    EXPECT_EQ(narrow.sidebar.width(), 200);
    EXPECT_EQ(narrow.detail.width(), 520);
    EXPECT_EQ(narrow.assistant.width(), 260);
    // QRect::right() is left plus width minus one, so 993 is the last column of a 994 pixel
    // window.
    EXPECT_EQ(narrow.assistant.right(), 993);

    // Collapsed sidebar: same assistant limit, the page takes the rest.
    const Widths::Geometry collapsed = Widths::geometry(994, 620, 340, 380, false, true);
    // With the sidebar gone, 994 - 527 = 467 would have room for the chosen 380, yet the assistant
    // stays at 260, the limit it has beside a sidebar of minimum width. The page starts at 0
    // because the sidebar's divider goes too.
    EXPECT_TRUE(collapsed.sidebar.isEmpty());
    EXPECT_EQ(collapsed.assistant.width(), 260);
    EXPECT_EQ(collapsed.detail, QRect(0, 0, 994 - 7 - 260, 620));

    // No assistant: the page takes the whole column.
    const Widths::Geometry alone = Widths::geometry(1200, 700, 250, 370, true, false);
    // The assistant's chosen 370 is passed but must not take any width while it is hidden: 1200 -
    // 257 = 943.
    EXPECT_EQ(alone.detail, QRect(257, 0, 943, 700));
    EXPECT_TRUE(alone.assistant.isEmpty());
}

// Results are clamped to 200..340 for the sidebar and 260..380 for the assistant. The assistant
// lies right of its divider, so its drag counts with the opposite sign: 370 with -100 would be 470
// and stops at 380.
TEST(WindowShellPaneWidths, DragsAndStepsStayInRange) {
    EXPECT_EQ(Widths::sidebarAfterDrag(250, 60), 310);
    EXPECT_EQ(Widths::sidebarAfterDrag(250, 200), 340);
    EXPECT_EQ(Widths::sidebarAfterDrag(250, -200), 200);
    EXPECT_EQ(Widths::assistantAfterDrag(260, -40), 300); // left widens
    EXPECT_EQ(Widths::assistantAfterDrag(370, 40), 330);
    EXPECT_EQ(Widths::assistantAfterDrag(370, -100), 380);
    // A drag that starts while the panel is squeezed starts from what is shown.
    const int shown = Widths::displayedAssistant(994, 340, 380);
    // Shown is 260 here. Starting from the stored 380 instead, a one pixel drag to the left would
    // stay at the maximum and the panel would jump.
    EXPECT_EQ(Widths::assistantAfterDrag(shown, -1), shown + 1);

    // A sidebar step is 20 pixels and is cut short at the limits: 335 + 20 = 355 becomes 340.
    EXPECT_EQ(Widths::sidebarAfterStep(335, +1), 340);
    EXPECT_EQ(Widths::sidebarAfterStep(210, -1), 200);
    EXPECT_EQ(Widths::sidebarAfterStep(250, +1), 270);
    EXPECT_EQ(Widths::assistantAfterStep(370, +1), 380);
    EXPECT_EQ(Widths::assistantAfterStep(270, -1), 260);
}

TEST(WindowShellAllowance, CountsWhatIsLeft) {
    // No entitlement gives no allowance, which is distinct from an entitlement without a limit,
    // which gives an unlimited one.
    EXPECT_EQ(AssistantMessageAllowance::from(std::nullopt), std::nullopt);

    APIEntitlement entitlement;
    entitlement.limits.assistantMessages = std::nullopt;
    EXPECT_EQ(AssistantMessageAllowance::from(entitlement), AssistantMessageAllowance::unlimited());

    struct Case {
        qint64 limit;
        qint64 used;
        qint64 left;
    };
    // What is left never drops below zero: 12 used of 10 leaves 0. The last two rows would
    // overflow a plain limit minus used, at the top and at the bottom of the range, and must end
    // at the maximum and at 0.
    const Case cases[] = {
        {10, 12, 0},
        {10, 10, 0},
        {10, 3, 7},
        {0, 0, 0},
        {std::numeric_limits<qint64>::max(), -5, std::numeric_limits<qint64>::max()},
        {std::numeric_limits<qint64>::min(), 5, 0},
    };
    for (const Case& c : cases) {
        entitlement.limits.assistantMessages = c.limit;
        entitlement.usage.assistantMessages = c.used;
        EXPECT_EQ(AssistantMessageAllowance::from(entitlement),
                  AssistantMessageAllowance::remaining(c.left, c.limit))
            << c.limit << " " << c.used;
    }
}

// The width is the smaller of the maximum and the room between the margins, and never negative;
// the left edge is half of what remains. For 1200 that is (1200 - 760) / 2 = 220, for 700 it is
// 700 - 2 * 44 = 612, and for 20 the room is negative, so an empty column sits at 10.
TEST(WindowShellReadingColumn, CentresAColumnNoWiderThanItsMaximum) {
    using Reading = MeetingNotesReadingColumn;
    struct Case {
        int width;
        int maximum;
        int margin;
        QRect expected;
    };
    const Case cases[] = {
        {1200, Reading::kHomeMaximumWidth, Reading::kHomeMargin, QRect(220, 0, 760, 500)}, // wide: centred
        {848, Reading::kHomeMaximumWidth, Reading::kHomeMargin, QRect(44, 0, 760, 500)},   // exactly fits
        {700, Reading::kHomeMaximumWidth, Reading::kHomeMargin, QRect(44, 0, 612, 500)},   // narrower
        {520, Reading::kReadingMaximumWidth, Reading::kReadingMargin, QRect(14, 0, 492, 500)},
        {1000, Reading::kReadingMaximumWidth, Reading::kReadingMargin, QRect(140, 0, 720, 500)},
        {20, Reading::kReadingMaximumWidth, Reading::kReadingMargin, QRect(10, 0, 0, 500)}, // no room
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Reading::contentRect(c.width, 500, c.maximum, c.margin), c.expected) << c.width;
    }
}

// An empty available area stands for no known screen, and an empty expected value means that the
// window needs no change.
struct GuardCase {
    const char* name;
    QRect client;
    QMargins frame;
    std::optional<QRect> available;
    std::optional<QRect> expected;
};

// Only a dimension below the minimum grows: 900 to 994 adds 94, so x moves left by 47, from 500 to
// 453, while added height goes below the fixed top. The result is then pushed back onto the
// screen: 953 + 994 passes 1920, so x becomes 926. An axis on which the screen is smaller than the
// window is not clamped, hence the -37.
TEST(WindowShellSizeGuard, GrowsAboutTheCentreAndKeepsTheTop) {
    const QSize minimum(994, 620);
    const QMargins none;
    const QMargins decorated(1, 30, 1, 1);
    const GuardCase cases[] = {
        {"large enough", QRect(100, 100, 1200, 800), none, QRect(0, 0, 1920, 1080), std::nullopt},
        {"exactly the minimum", QRect(100, 100, 994, 620), none, QRect(0, 0, 1920, 1080), std::nullopt},
        {"narrow: centre x and top stay", QRect(500, 200, 900, 700), none, QRect(0, 0, 1920, 1080),
         QRect(453, 200, 994, 700)},
        {"narrow with a frame", QRect(500, 230, 900, 700), decorated, QRect(0, 0, 1920, 1080),
         QRect(453, 230, 994, 700)},
        {"would stick out on the right", QRect(1000, 100, 900, 700), none, QRect(0, 0, 1920, 1080),
         QRect(926, 100, 994, 700)},
        {"would stick out below", QRect(0, 700, 994, 500), none, QRect(0, 0, 1920, 1080),
         QRect(0, 460, 994, 620)},
        {"screen too narrow: only y is clamped", QRect(10, 900, 900, 500), none, QRect(0, 0, 800, 1080),
         QRect(-37, 460, 994, 620)},
        {"no screen: unclamped", QRect(1000, 900, 900, 500), none, std::nullopt, QRect(953, 900, 994, 620)},
    };
    for (const GuardCase& c : cases) {
        EXPECT_EQ(MeetingNotesWindowSizeGuard::grownGeometry(c.client, c.frame, minimum, c.available),
                  c.expected)
            << c.name;
    }
}

} // namespace
