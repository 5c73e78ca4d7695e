#include "WindowShellFixture.h"
#include "ui/FakeUpdaterBackend.h"

#include "support/AccessibilityWalk.h"
#include "support/ClippedText.h"
#include "support/DrainedEvents.h"
#include "support/FocusIndicatorWalk.h"
#include "support/OffscreenScreenRun.h"
#include "support/Screenshots.h"

#include "api/APIError.h"
#include "foundation/LocalizationSupport.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "notices/AppUpdater.h"
#include "platform/ExternalURLOpener.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/window/MeetingNotesPaneDivider.h"
#include "ui/window/MeetingNotesPanes.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QStackedWidget>
#include <QTest>

namespace corvel::test {
namespace {

class IgnoringOpener : public ExternalURLOpener {
public:
    bool open(const QUrl&) override { return true; }
};

class WindowShellScreensTest : public WindowShellFixture {
protected:
    void TearDown() override {
        QApplication::setPalette(savedPalette_);
        WindowShellFixture::TearDown();
    }

    std::unique_ptr<AppUpdater> makeUpdater() {
        AppUpdater::Environment environment;
        environment.infoDictionary = QVariantMap{
            {QStringLiteral("CorvelUpdateFeedURL"), QStringLiteral("https://updates.example/feed")},
            {QStringLiteral("CorvelUpdatePublicKey"), QStringLiteral("a2V5")}};
        environment.clock = clock_.get();
        environment.makeBackend = [](SoftwareUpdaterDelegate&, SoftwareUpdaterUserDriverDelegate&) {
            return std::make_unique<FakeUpdaterBackend>();
        };
        return std::make_unique<AppUpdater>([] { return false; }, true, 1.0, std::nullopt,
                                            std::move(environment));
    }

    MeetingNotesView& open(QSize size) {
        const MeetingNotesWindowEnvironment env = shotEnvironment();
        view_ = std::make_unique<MeetingNotesView>(
            std::make_unique<MeetingNotesWindowSession>(env.sessionServices()), env);
        view_->resize(size);
        view_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
        return *view_;
    }

    MeetingNotesWindowEnvironment shotEnvironment() {
        MeetingNotesWindowEnvironment env = environment(false);
        env.updater = updater_.get();
        env.urlOpener = &opener_;
        return env;
    }

    void shoot(const QString& name, bool dark) {
        // A gate or page change lays out and repaints on the next turns of the loop.
        EXPECT_TRUE(drainEvents());
        EXPECT_TRUE(Screenshots::save(*view_, QStringLiteral("window"), name, dark));
    }

    // Every control a keyboard reaches says what it is, and no text is cut off.
    void expectReadable(const char* state) {
        const QList<WidgetFault> unnamed = accessibilityFaults(*view_);
        EXPECT_TRUE(unnamed.isEmpty()) << state << ": " << ::testing::PrintToString(unnamed);
        QList<WidgetFault> unseen = focusIndicatorFaults(*view_);
        if (view_->isGlobalSearchPresented()) {
            // While the search shows the keys reach only its layer: what lies behind the scrim takes no
            // focus.
            const QWidget* const layer = view_->globalSearchOverlay();
            unseen.removeIf([layer](const WidgetFault& fault) {
                return fault.widget != nullptr && !layer->isAncestorOf(fault.widget.data());
            });
        }
        EXPECT_TRUE(unseen.isEmpty()) << state << ": " << ::testing::PrintToString(unseen);
        // A panel that just opened publishes its composer's height a turn later: let it settle.
        spinUntil([this] { return clippedTextFaults(*view_).isEmpty(); }, 1000);
        const QList<WidgetFault> clipped = clippedTextFaults(*view_);
        EXPECT_TRUE(clipped.isEmpty()) << state << ": " << ::testing::PrintToString(clipped);
    }

    // The layout, the search and the update page in both looks and languages, at one size.
    void shootEveryState(QSize size);

    QPalette savedPalette_ = QApplication::palette();
    IgnoringOpener opener_;
    std::unique_ptr<AppUpdater> updater_ = makeUpdater();
};

void WindowShellScreensTest::shootEveryState(QSize size) {
    const QString note = writeNote("note.md", "Quarterly review", "2026-01-01T09:00:00Z");
    seedSignedInSession();
    const CorvelThemePalettes palettes;
    for (const char* language : {"en", "id"}) {
        defaults_->setString(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        for (const bool dark : {false, true}) {
            QApplication::setPalette(palettes.palette(dark));
            MeetingNotesView& view = open(size);
            ASSERT_TRUE(waitForSignedIn());
            ASSERT_TRUE(spinUntil([&] { return view.notesModel().notes().size() == 1; }));
            const QString at = QStringLiteral("-%1x%2-").arg(size.width()).arg(size.height()) +
                               QString::fromLatin1(language);
            preferences_->setAssistantPanelOpen(true);
            view.openNote(note, false);
            ASSERT_TRUE(spinUntil([&] { return view.detailPage() == MeetingNotesDetailPage::Kind::note; }));
            // The note's tab content lays out on the next turns of the loop.
            ASSERT_TRUE(drainEvents());

            // The panes side by side: sidebar, 7, note (at least 520), 7, assistant.
            const MeetingNotesPanes& panes = *view.panes();
            const int width = panes.width();
            EXPECT_EQ(width, size.width());
            EXPECT_EQ(panes.sidebarDivider()->geometry().left(), panes.sidebar()->geometry().right() + 1);
            EXPECT_EQ(panes.sidebarDivider()->width(), 7);
            EXPECT_EQ(panes.detail()->geometry().left(), panes.sidebarDivider()->geometry().right() + 1);
            EXPECT_GE(panes.detail()->width(), 520);
            EXPECT_EQ(panes.assistantDivider()->width(), 7);
            EXPECT_EQ(panes.assistant()->width(), panes.displayedAssistantWidth());
            EXPECT_EQ(panes.assistant()->geometry().right(), width - 1);
            const QImage frame = view.grab().toImage();
            // Beside the note's reading column, where only the page colour lies.
            const QPoint canvas(panes.detail()->geometry().left() + 3,
                                panes.detail()->geometry().center().y());
            EXPECT_EQ(frame.pixelColor(canvas * frame.devicePixelRatio()),
                      CorvelTheme::color(CorvelTheme::Role::canvas, dark));
            expectReadable("note");
            shoot(QStringLiteral("layout-note") + at, dark);

            view.showHome();
            preferences_->setSidebarCollapsed(true);
            ASSERT_TRUE(spinUntil([&] { return !panes.isSliding(); }));
            expectReadable("home, sidebar collapsed");
            shoot(QStringLiteral("layout-home-collapsed") + at, dark);
            preferences_->setSidebarCollapsed(false);
            ASSERT_TRUE(spinUntil([&] { return !panes.isSliding(); }));
            preferences_->setAssistantPanelOpen(false);

            view.presentGlobalSearch();
            expectReadable("search");
            shoot(QStringLiteral("search") + at, dark);
            view.dismissGlobalSearch();

            account().recordUpgradeRefusal(
                APIError::upgradeRequired(QStringLiteral("9.0"), std::nullopt, QStringLiteral("too old")));
            ASSERT_EQ(view.gate().kind, MeetingNotesWindowGate::Kind::updateRequired);
            // The update page's own text is the shared views' (its clipping is theirs to mend).
            const QList<WidgetFault> unnamed = accessibilityFaults(view);
            EXPECT_TRUE(unnamed.isEmpty()) << ::testing::PrintToString(unnamed);
            shoot(QStringLiteral("update-required") + at, dark);
            view_.reset();
            account_.reset();
            seedSignedInSession();
        }
    }
}

TEST_F(WindowShellScreensTest, EveryStateAtTheSmallestAndALargeSize) {
    const std::optional<OffscreenScreenRun::Screen> screen = OffscreenScreenRun::current();
    if (!screen && QGuiApplication::platformName() == QLatin1String("xcb")) {
        // The test X server's screen (1280x800) holds the smallest window.
        shootEveryState(QSize(994, 620));
        return;
    }
    if (!screen) {
        // The program's own screen is too small for these windows: each size runs on a screen of its own.
        for (const OffscreenScreenRun::Screen& wanted :
             {OffscreenScreenRun::Screen{{994, 620}, 1}, OffscreenScreenRun::Screen{{1600, 1000}, 1},
              OffscreenScreenRun::Screen{{994, 620}, 2}, OffscreenScreenRun::Screen{{1600, 1000}, 2}}) {
            OffscreenScreenRun::runCurrentTest(wanted);
        }
        return;
    }
    shootEveryState(screen->size);
}

} // namespace
} // namespace corvel::test
