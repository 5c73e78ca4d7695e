/*
 * Renders a gallery window of the small shared views in the light and the dark look and checks
 * that each view draws something, is named for accessibility and has no cut text, then walks its
 * controls by keyboard. A temporary application folder and a manual clock stand in for the
 * desktop's own, so neither installed apps nor elapsed time decide the outcome. The palette is
 * application-wide state, set before each gallery is built and restored at the end.
 */
#include "DesignGallery.h"
#include "DesignTestSupport.h"

#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelThemePalettes.h"

#include "detection/MeetingDetectionApplicationResolver.h"
#include "foundation/UserDefaults.h"
#include "platform/DesktopApplicationRegistry.h"
#include "platform/DesktopReduceMotion.h"
#include "support/AccessibilityWalk.h"
#include "support/ClippedText.h"
#include "support/ManualClock.h"
#include "support/Screenshots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

using namespace corvel;

namespace {

// Pixels of `view`, as the window shows it, that stand out from the canvas.
int inkOfView(const QImage& image, const QWidget& window, const QWidget& view, const QColor& canvas) {
    const qreal ratio = image.devicePixelRatio();
    // Widget geometry is in logical pixels and the image in device pixels: at ratio 2 a view at
    // (10, 20) sized 100 by 30 covers (20, 40) sized 200 by 60. The intersection keeps the pixel
    // reads inside the image.
    const QRect area = QRect(view.mapTo(&window, QPoint(0, 0)) * ratio, view.size() * ratio) & image.rect();
    int count = 0;
    // QRect's bottom and right are the last row and column inside it, hence the inclusive loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel(image.pixel(x, y));
            // The three channel differences are summed. Four in each channel make 12 and still
            // count as canvas; five in each make 15 and count as ink.
            if (std::abs(pixel.red() - canvas.red()) + std::abs(pixel.green() - canvas.green()) +
                    std::abs(pixel.blue() - canvas.blue()) >
                12) {
                ++count;
            }
        }
    }
    return count;
}

// An application folder with Zoom installed, so one kind of tile shows an app's icon.
struct GalleryApplications {
    GalleryApplications() {
        QImage picture(64, 64, QImage::Format_ARGB32);
        picture.fill(QColor(0x2D, 0x8C, 0xFF));
        const QString icon = folder.filePath(QStringLiteral("zoom.png"));
        picture.save(icon);
        QDir().mkpath(folder.filePath(QStringLiteral("share/applications")));
        QFile entry(folder.filePath(QStringLiteral("share/applications/zoom.desktop")));
        if (entry.open(QIODevice::WriteOnly)) {
            // The icon is given as a full file path, so finding it needs no icon theme.
            entry.write("[Desktop Entry]\nType=Application\nName=Zoom\nIcon=" + icon.toUtf8() + "\n");
        }
    }
    DesktopApplicationRegistry::Folders folders() const {
        DesktopApplicationRegistry::Folders chosen;
        // This folder is never created, so processes running on the test machine do not enter the
        // registry.
        chosen.procRoot = folder.filePath(QStringLiteral("no-proc"));
        chosen.dataFolders = {folder.filePath(QStringLiteral("share"))};
        return chosen;
    }
    // Removes the whole tree when destroyed. The tests declare this struct before the registry
    // that reads it, so the registry goes first.
    QTemporaryDir folder;
};

} // namespace

TEST(SmallSharedViewsGalleryTest, EveryViewDrawsInBothLooksWithNamedControlsAndUncutTexts) {
    const QPalette saved = QApplication::palette();
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    DesktopReduceMotion motion(QDBusConnection::sessionBus());
    ManualClock clock;
    const GalleryApplications applications;
    const DesktopApplicationRegistry registry(applications.folders());
    const MeetingDetectionApplicationResolver resolver(registry, clock);
    const CorvelThemePalettes palettes;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(palettes.palette(dark));
        test::SmallSharedViewsGallery gallery(defaults, motion, clock, resolver);
        gallery.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
        const QImage image = gallery.grab().toImage();
        EXPECT_TRUE(test::Screenshots::save(image, QStringLiteral("sharedviews"),
                                            QStringLiteral("small-shared-views"), dark));

        const QColor canvas = CorvelTheme::color(CorvelTheme::Role::canvas, dark);
        for (const QWidget* view : gallery.views()) {
            SCOPED_TRACE(view->metaObject()->className());
            EXPECT_TRUE(view->isVisible());
            // A view squeezed below its minimum hint could still leave enough ink to pass the next
            // check, so the width is tested separately.
            EXPECT_GE(view->width(), view->minimumSizeHint().width());
            EXPECT_GT(inkOfView(image, gallery, *view, canvas), 20);
        }
        EXPECT_THAT(test::accessibilityFaults(gallery), ::testing::IsEmpty());
        EXPECT_THAT(test::clippedTextFaults(gallery), ::testing::IsEmpty());
    }
    QApplication::setPalette(saved);
}

TEST(SmallSharedViewsGalleryTest, TheKeyboardReachesTheBackButtonsAndTheCopyButtonConfirms) {
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    DesktopReduceMotion motion(QDBusConnection::sessionBus());
    ManualClock clock;
    const GalleryApplications applications;
    const DesktopApplicationRegistry registry(applications.folders());
    const MeetingDetectionApplicationResolver resolver(registry, clock);
    test::SmallSharedViewsGallery gallery(defaults, motion, clock, resolver);
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    gallery.activateWindow();
    // Key events and focusWidget depend on an active window, so the walk cannot start before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&gallery));

    QStringList visited;
    // Activation gives the first control the focus; without it, Tab does.
    if (QApplication::focusWidget() == nullptr) {
        QTest::keyClick(&gallery, Qt::Key_Tab);
    }
    // The walk ends at the copy button; the limit of six steps stops it if the tab order never
    // gets there.
    for (int step = 0; step < 6 && QApplication::focusWidget() != nullptr; ++step) {
        visited << QApplication::focusWidget()->accessibleName();
        if (QApplication::focusWidget() == gallery.copyButton()) {
            break;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_TRUE(visited.contains(QStringLiteral("Back"))) << visited.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(visited.contains(QStringLiteral("Back to meetings")));
    ASSERT_EQ(QApplication::focusWidget(), gallery.copyButton());
    QTest::keyClick(gallery.copyButton(), Qt::Key_Space);
    // The confirmation runs on the gallery's clock.
    EXPECT_EQ(clock.sleeperCount(), 1);
    clock.advance(1.5);
}
