#include "DesignGallery.h"
#include "DesignTestSupport.h"
#include "FakeDesktopPortal.h"
#include "FakeUpdaterBackend.h"

#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/design/MeetingNoteTextView.h"
#include "ui/design/RecordingStopNoticeBanner.h"
#include "ui/design/RichMarkdownContentView.h"
#include "ui/design/SelectableSummaryTextView.h"
#include "ui/design/UpdateRequiredView.h"

#include "assistant/SummaryMarkdownFormatter.h"
#include "foundation/ManualClock.h"
#include "foundation/UserDefaults.h"
#include "notices/AppUpdater.h"
#include "notices/CorvelApplicationAppearanceModifier.h"
#include "platform/DesktopColorScheme.h"
#include "platform/DesktopReduceMotion.h"
#include "platform/ExternalURLOpener.h"
#include "support/Coro.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <cstdlib>
#include <memory>

using namespace corvel;
using corvel::test::near;

namespace {

class NoOpener : public ExternalURLOpener {
public:
    bool open(const QUrl&) override { return true; }
};

QString screenshotFolder() {
    const QString configured = qEnvironmentVariable("CORVEL_SCREENSHOT_DIR");
    // The test program lives in <build>/tests/ui.
    const QString folder =
        configured.isEmpty()
            ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../screenshots"))
            : configured;
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

// Pictures taken on the test X server are told apart from offscreen ones by their names.
QString platformSuffix() {
    return QGuiApplication::platformName() == QLatin1String("xcb") ? QStringLiteral("-xvfb") : QString();
}

// Shows the gallery in both looks, saves each as a picture and checks samples of it.
void shootBothLooks(const QString& suffix) {
    const QPalette saved = QApplication::palette();
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    NoOpener opener;
    const CorvelThemePalettes palettes;
    for (const bool dark : {false, true}) {
        QApplication::setPalette(palettes.palette(dark));
        test::DesignGallery gallery(defaults, opener);
        gallery.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
        const QImage image = gallery.grab().toImage();
        const QString file =
            QDir(screenshotFolder())
                .filePath(QStringLiteral("design-gallery-%1%2.png")
                              .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), suffix));
        EXPECT_TRUE(image.save(file)) << file.toStdString();
        const qreal ratio = image.devicePixelRatio();
        EXPECT_TRUE(near(image.pixelColor(gallery.canvasPoint() * ratio),
                         CorvelTheme::color(CorvelTheme::Role::canvas, dark)));
        EXPECT_TRUE(near(image.pixelColor(gallery.primaryFillPoint() * ratio),
                         CorvelTheme::color(CorvelTheme::Role::accent, dark)));
    }
    QApplication::setPalette(saved);
}

// How a view's drawing stands out from the canvas under it: the pixels whose lightness is more than
// a third of the range away from the canvas's, and whether they are lighter on the whole.
struct Ink {
    int pixels = 0;
    bool lighter = false;
};

Ink inkOver(const QImage& image, const QWidget& window, const QWidget& view, const QColor& canvas) {
    const qreal ratio = image.devicePixelRatio();
    const QRect area = QRect(view.mapTo(&window, QPoint(0, 0)) * ratio, view.size() * ratio) & image.rect();
    const int base = canvas.lightness();
    Ink ink;
    qint64 sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int difference = QColor(image.pixel(x, y)).lightness() - base;
            if (std::abs(difference) > 85) {
                ++ink.pixels;
                sum += difference;
            }
        }
    }
    ink.lighter = sum > 0;
    return ink;
}

// The view is shown with some size and draws enough ink, dark on a light canvas and light on a dark one.
void expectDrawnForTheLook(const QImage& image, const QWidget& window, const QWidget* view, bool dark,
                           const char* name, int minimumInk) {
    SCOPED_TRACE(name);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(view->size().isEmpty());
    const Ink ink = inkOver(image, window, *view, CorvelTheme::color(CorvelTheme::Role::canvas, dark));
    EXPECT_GT(ink.pixels, minimumInk);
    EXPECT_EQ(ink.lighter, dark);
}

// An updater whose framework can check now, so the update page offers its install button.
std::unique_ptr<AppUpdater> checkingUpdater(const AsyncClock& clock) {
    AppUpdater::Environment environment;
    environment.infoDictionary = {
        {QStringLiteral("CorvelUpdateFeedURL"), QStringLiteral("https://updates.example/feed")},
        {QStringLiteral("CorvelUpdatePublicKey"), QStringLiteral("a2V5")}};
    environment.clock = &clock;
    environment.makeBackend = [](SoftwareUpdaterDelegate&, SoftwareUpdaterUserDriverDelegate&) {
        return std::make_unique<test::FakeUpdaterBackend>();
    };
    return std::make_unique<AppUpdater>(AppUpdater::BusyCheck{}, true, 1.0, std::nullopt,
                                        std::move(environment));
}

// Shows the shared views in both looks, the answer streaming in, saves each look as a picture and
// checks what each view drew.
void shootSharedViews(const QString& suffix) {
    const QPalette saved = QApplication::palette();
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    NoOpener opener;
    ManualClock clock;
    const auto updater = checkingUpdater(clock);
    DesktopReduceMotion motion(QDBusConnection::sessionBus());
    const CorvelThemePalettes palettes;
    const qsizetype answerBlocks =
        SummaryMarkdownFormatter::parseBlocks(test::SharedViewsGallery::answerMarkdown()).size();
    ASSERT_EQ(SummaryMarkdownFormatter::parseBlocks(test::SharedViewsGallery::summaryMarkdown()).size(),
              test::SharedViewsGallery::kSummaryBlocks);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(palettes.palette(dark));
        test::SharedViewsGallery gallery(defaults, opener, *updater, motion);
        gallery.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));

        // The answer grows step by step; the blocks already shown stay the same widgets.
        RichMarkdownContentView* answer = gallery.answer();
        QWidget* first = answer->blockWidget(0);
        ASSERT_NE(first, nullptr);
        while (gallery.streamAnswer()) {
            QCoreApplication::processEvents();
            EXPECT_EQ(answer->blockWidget(0), first);
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(answer->blockCount(), answerBlocks);
        // All of it fits: the last block ends inside the view.
        EXPECT_LE(answer->blockWidget(answer->blockCount() - 1)->geometry().bottom(), answer->height());
        // Every block is at least a line of text tall, one under the other.
        int previousBottom = -1;
        for (int i = 0; i < answer->blockCount(); ++i) {
            const QWidget* block = answer->blockWidget(i);
            EXPECT_GE(block->height(), block->fontMetrics().height()) << "block " << i;
            EXPECT_GT(block->y(), previousBottom) << "block " << i;
            previousBottom = block->geometry().bottom();
        }

        const QImage image = gallery.grab().toImage();
        const QString file =
            QDir(screenshotFolder())
                .filePath(QStringLiteral("shared-views-%1%2.png")
                              .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), suffix));
        EXPECT_TRUE(image.save(file)) << file.toStdString();

        const SelectableSummaryTextView* summary = gallery.summary();
        EXPECT_GE(summary->document()->blockCount(), test::SharedViewsGallery::kSummaryBlocks);
        EXPECT_GT(summary->verticalScrollBar()->maximum(), summary->viewport()->height());
        expectDrawnForTheLook(image, gallery, summary, dark, "summary", 2000);
        expectDrawnForTheLook(image, gallery, answer, dark, "answer", 1000);

        const MeetingNoteTextView* note = gallery.note();
        EXPECT_EQ(note->highlightCount(), test::SharedViewsGallery::kNoteMatches);
        expectDrawnForTheLook(image, gallery, note, dark, "note text", 1000);
        // Beside the reading column the canvas shows through: the view fills no background.
        const QPoint margin = note->mapTo(&gallery, QPoint(3, note->height() / 2)) * image.devicePixelRatio();
        EXPECT_TRUE(near(image.pixelColor(margin), CorvelTheme::color(CorvelTheme::Role::canvas, dark)));

        EXPECT_TRUE(gallery.stopBanner()->startNewRecordingButton()->isVisible());
        for (const QWidget* banner : gallery.banners()) {
            EXPECT_GE(banner->height(), banner->minimumSizeHint().height());
            expectDrawnForTheLook(image, gallery, banner, dark, banner->metaObject()->className(), 100);
        }

        const UpdateRequiredView* page = gallery.updatePage();
        EXPECT_TRUE(page->installButton()->isVisible());
        EXPECT_TRUE(page->downloadButton()->isVisible());
        expectDrawnForTheLook(image, gallery, page, dark, "update page", 500);
    }
    QApplication::setPalette(saved);
}

} // namespace

TEST(DesignGalleryTest, APortalSchemeChangeRepaintsTheShownGalleryWithoutRebuildingIt) {
    const QPalette saved = QApplication::palette();
    test::FakeDesktopPortal portal(2);
    ASSERT_TRUE(portal.registered());
    DesktopColorScheme desktop(QDBusConnection::sessionBus());
    test::runSync(desktop.refresh());
    const CorvelThemePalettes palettes;
    CorvelApplicationAppearanceModifier modifier(desktop, palettes);
    modifier.apply(AppAppearance::system);

    UserDefaults defaults;
    NoOpener opener;
    test::DesignGallery gallery(defaults, opener);
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    const CorvelButton* primary = gallery.primaryButton();
    const auto widgets = gallery.findChildren<QWidget*>().size();
    ASSERT_TRUE(test::spinUntil([&] { return !CorvelTheme::isDark(gallery.palette()); }));
    EXPECT_TRUE(near(gallery.grab().toImage().pixelColor(gallery.canvasPoint()),
                     CorvelTheme::color(CorvelTheme::Role::canvas, false)));

    portal.change(1);
    ASSERT_TRUE(test::spinUntil([&] { return desktop.prefersDark(); }));
    // The window takes the new application palette on a later turn.
    ASSERT_TRUE(test::spinUntil([&] { return CorvelTheme::isDark(gallery.palette()); }));
    const QImage dark = gallery.grab().toImage();
    EXPECT_TRUE(
        near(dark.pixelColor(gallery.canvasPoint()), CorvelTheme::color(CorvelTheme::Role::canvas, true)));
    EXPECT_TRUE(near(dark.pixelColor(gallery.primaryFillPoint()),
                     CorvelTheme::color(CorvelTheme::Role::accent, true)));
    EXPECT_EQ(gallery.primaryButton(), primary);
    EXPECT_EQ(gallery.findChildren<QWidget*>().size(), widgets);
    modifier.apply(AppAppearance::light);
    QApplication::setPalette(saved);
}

TEST(DesignGalleryTest, Screenshots) {
    shootBothLooks(platformSuffix());
}

TEST(DesignGalleryTest, SharedViews) {
    shootSharedViews(platformSuffix());
}

// Run in a child process on the X server of the test services.
TEST(DesignGalleryHelper, DISABLED_ScreenshotsOnX) {
    shootBothLooks(QStringLiteral("-xvfb"));
}

TEST(DesignGalleryHelper, DISABLED_SharedViewsOnX) {
    shootSharedViews(QStringLiteral("-xvfb"));
}

TEST(DesignGalleryTest, ScreenshotsOnTheTestXServer) {
    const QString display = qEnvironmentVariable("CORVEL_TEST_DISPLAY");
    if (display.isEmpty()) {
        GTEST_SKIP() << "no test X server (CORVEL_TEST_DISPLAY); run through scripts/test";
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        GTEST_SKIP() << "this run is on the test X server: the screenshots above were taken on it";
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("CORVEL_SCREENSHOT_DIR"), screenshotFolder());
    // libxkbcommon-x11 hands strndup a length past the end of its reply buffer while it reads the
    // keyboard map; the string itself ends inside the buffer, so only the sanitizer's strict check of
    // the whole length trips. Our own code in the child keeps every other check.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       sanitizer.isEmpty() ? QStringLiteral("intercept_strndup=0")
                                           : sanitizer + QStringLiteral(":intercept_strndup=0"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DesignGalleryHelper.*"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(child.waitForFinished(180000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}
