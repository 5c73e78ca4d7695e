#include "WindowShellFixture.h"
#include "ui/FakeUpdaterBackend.h"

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

QString windowScreenshotFolder() {
    const QString configured = qEnvironmentVariable("CORVEL_SCREENSHOT_DIR");
    const QString root =
        configured.isEmpty()
            ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../screenshots"))
            : configured;
    const QString folder = QDir(root).filePath(QStringLiteral("window"));
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

QString windowShotSuffix() {
    return QGuiApplication::platformName() == QLatin1String("xcb") ? QStringLiteral("-xvfb") : QString();
}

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
        view_ = std::make_unique<MeetingNotesView>(shotEnvironment());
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

    void shoot(const QString& name) {
        // Let the page settle (a gate or page change repaints on the next turn).
        spinUntil([] { return false; }, 30);
        const QImage image = view_->grab().toImage();
        const QString file =
            QDir(windowScreenshotFolder()).filePath(name + windowShotSuffix() + QStringLiteral(".png"));
        EXPECT_TRUE(image.save(file)) << file.toStdString();
    }

    // Every control a keyboard reaches says what it is.
    void expectNamedControls(const char* state) {
        for (QWidget* widget : view_->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(view_.get()) || !(widget->focusPolicy() & Qt::TabFocus)) {
                continue;
            }
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(accessible, nullptr) << state;
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
                << state << ": " << widget->metaObject()->className() << " "
                << widget->objectName().toStdString();
        }
    }

    QPalette savedPalette_ = QApplication::palette();
    IgnoringOpener opener_;
    std::unique_ptr<AppUpdater> updater_ = makeUpdater();
};

TEST_F(WindowShellScreensTest, LayoutUpdatePageAndWelcomeInBothLooksAndLanguages) {
    const QString note = writeNote("note.md", "Quarterly review", "2026-01-01T09:00:00Z");
    seedSignedInSession();
    const CorvelThemePalettes palettes;
    for (const char* language : {"en", "id"}) {
        defaults_->setString(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        for (const bool dark : {false, true}) {
            QApplication::setPalette(palettes.palette(dark));
            const QString look =
                QString::fromLatin1(language) + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
            for (const QSize size : {QSize(994, 620), QSize(1600, 1000)}) {
                MeetingNotesView& view = open(size);
                ASSERT_TRUE(waitForSignedIn());
                ASSERT_TRUE(spinUntil([&] { return view.notesModel().notes().size() == 1; }));
                const QString at = QStringLiteral("-%1x%2-").arg(size.width()).arg(size.height()) + look;
                preferences_->setAssistantPanelOpen(true);
                view.openNote(note, false);
                ASSERT_TRUE(
                    spinUntil([&] { return view.detailPage() == MeetingNotesDetailPage::Kind::note; }));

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
                const QPoint canvas = panes.detail()->geometry().center();
                EXPECT_EQ(frame.pixelColor(canvas * frame.devicePixelRatio()),
                          CorvelTheme::color(CorvelTheme::Role::canvas, dark));
                expectNamedControls("note");
                shoot(QStringLiteral("layout-note") + at);

                view.showHome();
                preferences_->setSidebarCollapsed(true);
                shoot(QStringLiteral("layout-home-collapsed") + at);
                preferences_->setSidebarCollapsed(false);
                preferences_->setAssistantPanelOpen(false);

                view.presentGlobalSearch();
                expectNamedControls("search");
                shoot(QStringLiteral("search") + at);
                view.dismissGlobalSearch();

                account().recordUpgradeRefusal(APIError::upgradeRequired(QStringLiteral("9.0"), std::nullopt,
                                                                         QStringLiteral("too old")));
                ASSERT_EQ(view.gate().kind, MeetingNotesWindowGate::Kind::updateRequired);
                expectNamedControls("update");
                shoot(QStringLiteral("update-required") + at);
                view_.reset();
                account_.reset();
                seedSignedInSession();
            }
        }
    }
}

} // namespace
} // namespace corvel::test
