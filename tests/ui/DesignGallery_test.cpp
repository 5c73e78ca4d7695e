#include "DesignGallery.h"
#include "DesignTestSupport.h"
#include "FakeDesktopPortal.h"

#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelThemePalettes.h"

#include "foundation/UserDefaults.h"
#include "notices/CorvelApplicationAppearanceModifier.h"
#include "platform/DesktopColorScheme.h"
#include "platform/ExternalURLOpener.h"
#include "support/Coro.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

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

TEST(DesignGalleryTest, ScreenshotsOffscreen) {
    shootBothLooks(QString());
}

// Run in a child process on the X server of the test services.
TEST(DesignGalleryHelper, DISABLED_ScreenshotsOnX) {
    shootBothLooks(QStringLiteral("-xvfb"));
}

TEST(DesignGalleryTest, ScreenshotsOnTheTestXServer) {
    const QString display = qEnvironmentVariable("CORVEL_TEST_DISPLAY");
    if (display.isEmpty()) {
        GTEST_SKIP() << "no test X server (CORVEL_TEST_DISPLAY); run through scripts/test";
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
                {QStringLiteral("--gtest_filter=DesignGalleryHelper.DISABLED_ScreenshotsOnX"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(child.waitForFinished(180000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}
