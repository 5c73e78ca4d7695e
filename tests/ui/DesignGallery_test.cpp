#include "DesignGallery.h"
#include "DesignTestSupport.h"
#include "FakeDesktopPortal.h"
#include "FakeUpdaterBackend.h"

#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/design/RichMarkdownContentView.h"
#include "ui/design/SelectableSummaryTextView.h"
#include "ui/shared/LegalConsentSentence.h"
#include "ui/shared/MeetingNoteTextView.h"
#include "ui/shared/RecordingStopNoticeBanner.h"
#include "ui/shared/UpdateRequiredView.h"

#include "assistant/SummaryMarkdownFormatter.h"
#include "foundation/UserDefaults.h"
#include "notices/AppUpdater.h"
#include "notices/CorvelApplicationAppearanceModifier.h"
#include "platform/DesktopColorScheme.h"
#include "platform/DesktopReduceMotion.h"
#include "platform/ExternalURLOpener.h"
#include "support/ClippedText.h"
#include "support/Coro.h"
#include "support/DrainedEvents.h"
#include "support/ManualClock.h"
#include "support/PrivateXServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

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

// The window as the screen shows it: on the test X server a capture of the server's own pixels, so
// whatever the platform does to a window shows in the picture; offscreen the window's own drawing.
QImage picture(QWidget& window) {
    EXPECT_TRUE(corvel::test::drainEvents());
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return window.grab().toImage();
    }
    // The last paint reaches the server before it is read back: the round trip returns once the
    // server has handled every request sent before it.
    window.repaint();
    QGuiApplication::sync();
    QImage image = window.screen()->grabWindow(window.winId()).toImage();
    image.setDevicePixelRatio(1);
    return image;
}

// The rectangle of `widget` (its own coordinates) in the picture of `window`.
QRect inPicture(const QImage& image, const QWidget& window, const QWidget& widget, const QRect& rect) {
    const qreal ratio = image.devicePixelRatio();
    return QRect(widget.mapTo(&window, rect.topLeft()) * ratio, rect.size() * ratio) & image.rect();
}

// The pixel of `area` that stands out most from the canvas: the core of a glyph's stroke.
QColor inkiest(const QImage& image, const QRect& area, const QColor& canvas) {
    QColor found = canvas;
    int farthest = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int distance = std::abs(pixel.red() - canvas.red()) +
                                 std::abs(pixel.green() - canvas.green()) +
                                 std::abs(pixel.blue() - canvas.blue());
            if (distance > farthest) {
                farthest = distance;
                found = pixel;
            }
        }
    }
    return found;
}

// The colour most pixels of `area` have: a highlight's fill between its glyphs.
QColor commonest(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y) | 0xFF000000U];
        }
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

int colourDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// A drawn text's colour is its role's and not the other one's: its inkiest pixel is nearer the first.
void expectInkOfRole(const QImage& image, const QRect& area, const QColor& canvas, CorvelTheme::Role role,
                     CorvelTheme::Role other, bool dark, const char* name) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(area.isEmpty());
    const QColor ink = inkiest(image, area, canvas);
    EXPECT_GT(colourDistance(ink, canvas), 60) << "nothing drawn";
    EXPECT_LT(colourDistance(ink, CorvelTheme::color(role, dark)),
              colourDistance(ink, CorvelTheme::color(other, dark)))
        << ink.name().toStdString();
}

// The first character range of a document whose anchor satisfies `wanted`.
std::optional<std::pair<int, int>> anchorRange(const QTextDocument& document,
                                               const std::function<bool(const QString&)>& wanted) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() && wanted(format.anchorHref())) {
                return std::pair{it.fragment().position(), it.fragment().position() + it.fragment().length()};
            }
        }
    }
    return std::nullopt;
}

// The box of the characters `from` to `to` of a text view, in its viewport; the two must be on one line
// (a link's first characters are, however its label wraps).
QRect textBox(const QTextEdit& view, int from, int to) {
    QTextCursor cursor(view.document());
    cursor.setPosition(from);
    const QRect start = view.cursorRect(cursor);
    cursor.setPosition(to);
    const QRect end = view.cursorRect(cursor);
    return QRect(QPoint(start.left(), start.top()), QPoint(end.right(), end.bottom()));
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
        const QImage image = picture(gallery);
        EXPECT_THAT(test::clippedTextFaults(gallery), ::testing::IsEmpty());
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
        // The consent sentence, links included, is in the muted text colour.
        const LegalConsentSentence* consent = gallery.consentSentence();
        expectInkOfRole(image, inPicture(image, gallery, *consent, consent->rect()),
                        CorvelTheme::color(CorvelTheme::Role::canvas, dark), CorvelTheme::Role::textMuted,
                        CorvelTheme::Role::accent, dark, "consent sentence");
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

// Links are drawn in their roles' colours (an internal link in the body colour, a web link in the
// accent) and search highlights in theirs, laid over the canvas.
void expectLinkAndHighlightColours(const QImage& image, const test::SharedViewsGallery& gallery, bool dark) {
    const QColor canvas = CorvelTheme::color(CorvelTheme::Role::canvas, dark);
    const SelectableSummaryTextView* summary = gallery.summary();
    const auto web = anchorRange(
        *summary->document(), [](const QString& href) { return href.startsWith(QLatin1String("https:")); });
    ASSERT_TRUE(web);
    expectInkOfRole(
        image, inPicture(image, gallery, *summary->viewport(), textBox(*summary, web->first, web->first + 2)),
        canvas, CorvelTheme::Role::accent, CorvelTheme::Role::textBody, dark, "summary web link");
    const auto evidence = anchorRange(
        *summary->document(), [](const QString& href) { return href.startsWith(QLatin1String("corvel:")); });
    ASSERT_TRUE(evidence);
    expectInkOfRole(image,
                    inPicture(image, gallery, *summary->viewport(),
                              textBox(*summary, evidence->first, evidence->first + 2)),
                    canvas, CorvelTheme::Role::textBody, CorvelTheme::Role::accent, dark,
                    "summary evidence link");

    const MeetingNoteTextView* note = gallery.note();
    const QList<QTextEdit::ExtraSelection> highlights = note->extraSelections();
    ASSERT_EQ(highlights.size(), test::SharedViewsGallery::kNoteMatches);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QTextCursor& match = highlights[i].cursor;
        const QRect box = inPicture(image, gallery, *note->viewport(),
                                    textBox(*note, match.selectionStart(), match.selectionEnd()));
        const QColor fill = i == 1 ? MeetingNoteTextView::selectedMatchColor(note->palette())
                                   : MeetingNoteTextView::matchColor(note->palette());
        EXPECT_TRUE(near(commonest(image, box), test::blended(fill, canvas), 3));
        expectInkOfRole(image, box, test::blended(fill, canvas), CorvelTheme::Role::text,
                        CorvelTheme::Role::textBody, dark, "matched text");
    }
}

// The summary scrolled to several places keeps both bands at its edges: the outer rows of its viewport
// are the canvas whatever text lies under them.
void expectBandsAtBothEdges(test::SharedViewsGallery& gallery, bool dark) {
    SelectableSummaryTextView* summary = gallery.summary();
    QScrollBar* bar = summary->verticalScrollBar();
    const QColor canvas = CorvelTheme::color(CorvelTheme::Role::canvas, dark);
    for (const int step : {1, 2, 3, 5, 8}) {
        SCOPED_TRACE(step);
        bar->setValue(bar->maximum() * step / 10);
        const QImage image = picture(gallery);
        const QRect viewport = inPicture(image, gallery, *summary->viewport(), summary->viewport()->rect());
        for (const int row : {viewport.top(), viewport.bottom()}) {
            const QColor ink = inkiest(image, QRect(viewport.left(), row, viewport.width(), 1), canvas);
            EXPECT_LE(colourDistance(ink, canvas), 24) << "row " << row << ": " << ink.name().toStdString();
        }
    }
    bar->setValue(0);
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

        const QImage image = picture(gallery);
        EXPECT_THAT(test::clippedTextFaults(gallery), ::testing::IsEmpty());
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

        expectLinkAndHighlightColours(image, gallery, dark);
        expectBandsAtBothEdges(gallery, dark);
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
    if (qEnvironmentVariableIsEmpty("CORVEL_TEST_DISPLAY")) {
        GTEST_SKIP() << "no test X server (CORVEL_TEST_DISPLAY); run through scripts/test";
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        GTEST_SKIP() << "this run is on the test X server: the screenshots above were taken on it";
    }
    // A server of the child's own: the pictures are captures of the screen, which another test
    // program's window must not cover.
    test::PrivateXServer xServer;
    ASSERT_TRUE(xServer.start()) << xServer.log().toStdString();
    const QString display = xServer.display();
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
