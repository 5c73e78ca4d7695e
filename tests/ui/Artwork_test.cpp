/*
 * Checks the artwork the design widgets draw: product icons, symbols, the brand mark and lockup,
 * and the Google logo. Most checks paint into a small transparent image and look at the amount and
 * colour of the ink, or compare two images for equality to prove which artwork was used. Resource
 * bundles made from temporary folders stand in for missing or undecodable files, which brings out
 * the fallbacks. Where a desktop icon theme could supply the picture instead, a scoped guard
 * switches it off first.
 */
#include "DesignTestSupport.h"

#include "ui/design/CorvelBrandLockup.h"
#include "ui/design/CorvelBrandMark.h"
#include "ui/design/CorvelProductIcon.h"
#include "ui/design/GoogleLogo.h"
#include "ui/design/SymbolImage.h"
#include "ui/design/TemplateImage.h"

#include "foundation/AppResourceLocator.h"
#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>

using namespace corvel;
using corvel::test::inkedPixels;
using corvel::test::near;

namespace {

// Runs the paint function over the full square of a transparent image, so whatever is not
// transparent afterwards came from it. The painter is ended before the image is returned, as it
// must not be active on an image that is handed on.
QImage drawn(const std::function<void(QPainter&, const QRectF&)>& paint, int side = 24) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, side, side));
    painter.end();
    return image;
}

// Only the colour of inked pixels matters: every opaque pixel is `color`.
::testing::AssertionResult inkedIn(const QImage& image, const QColor& color) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QColor pixel = argb.pixelColor(x, y);
            // Partly transparent pixels, such as smoothed edges, are skipped. An image with no
            // opaque pixel at all therefore passes, so the amount of ink has to be checked
            // separately.
            if (pixel.alpha() == 255 && !near(pixel, color)) {
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << pixel.name().toStdString();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Tests run without a desktop icon theme: our own artwork must carry every icon and symbol.
class NoIconTheme {
public:
    // The current name and paths are saved in the initialiser list, before the body replaces them.
    NoIconTheme()
        : name_(QIcon::themeName())
        , paths_(QIcon::themeSearchPaths()) {
        QIcon::setThemeSearchPaths({});
        QIcon::setThemeName(QStringLiteral("corvel-test-none"));
    }
    ~NoIconTheme() {
        // The icon theme is shared by the whole process, so leaving it changed would affect the
        // tests that run afterwards.
        QIcon::setThemeSearchPaths(paths_);
        QIcon::setThemeName(name_);
    }

private:
    QString name_;
    QStringList paths_;
};

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and the
// calling test goes on. The data is flushed when the file object goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(ArtworkTest, EveryProductIconAndSymbolDrawsTintedWithoutAnIconTheme) {
    const NoIconTheme noTheme;
    const QColor ink(0x17, 0x6B, 0x52);
    // Pins the size of the list, so adding or removing an icon means changing this number too.
    ASSERT_EQ(allProductIconNames().size(), 28);
    for (const CorvelProductIconName name : allProductIconNames()) {
        SCOPED_TRACE(rawValue(name).toStdString());
        // Checked apart from the painting, because an icon that fell back to its symbol would also
        // leave ink in the right colour.
        EXPECT_FALSE(CorvelProductIcon::artworkPath(name, AppResourceLocator::bundles()).isEmpty());
        const QImage image =
            drawn([&](QPainter& p, const QRectF& r) { CorvelProductIcon::paint(p, r, name, ink); });
        EXPECT_GT(inkedPixels(image), 20);
        EXPECT_TRUE(inkedIn(image, ink));
        EXPECT_EQ(productIconNameFromRawValue(rawValue(name)), name);
        // The fallback needs its own glyph as well, although it is not drawn here.
        EXPECT_FALSE(
            SymbolImage::glyphPath(fallbackSymbolName(name), AppResourceLocator::bundles()).isEmpty());
    }
    for (const QString& symbol : SymbolImage::names()) {
        SCOPED_TRACE(symbol.toStdString());
        const QImage image =
            drawn([&](QPainter& p, const QRectF& r) { EXPECT_TRUE(SymbolImage::paint(p, r, symbol, ink)); });
        EXPECT_GT(inkedPixels(image), 10);
        EXPECT_FALSE(SymbolImage::themeIconName(symbol).isEmpty());
    }
    // Raw values use hyphens, so the enumerator's own spelling is not accepted and gives an empty
    // result.
    EXPECT_FALSE(productIconNameFromRawValue(QStringLiteral("summaryTab")));
    EXPECT_EQ(rawValue(CorvelProductIconName::summaryTab), QStringLiteral("summary-tab"));
    EXPECT_EQ(fallbackSymbolName(CorvelProductIconName::deleteIcon), QStringLiteral("trash"));
    // A name is never a path out of the symbols folder.
    EXPECT_TRUE(
        SymbolImage::glyphPath(QStringLiteral("../icons/CorvelBrandMark"), AppResourceLocator::bundles())
            .isEmpty());
}

TEST(ArtworkTest, AnUndecodableIconGivesItsFallbackEvenWhenALaterBundleHasAGoodOne) {
    const NoIconTheme noTheme;
    QTemporaryDir broken;
    // The name is the one the lookup wants, but the contents cannot be decoded. This separates a
    // file that is found but unusable from one that is missing.
    writeFile(broken.filePath(QStringLiteral("CorvelProductIcon-stop.png")), "not an image");
    // Order matters: the broken folder is searched first, and the application's own resources with
    // the good icon come second.
    const QList<ResourceBundle> bundles{ResourceBundle(broken.path()), ResourceBundle(QStringLiteral(":/"))};
    const QColor ink(Qt::red);
    const QImage shown = drawn([&](QPainter& p, const QRectF& r) {
        CorvelProductIcon::paint(p, r, CorvelProductIconName::stop, ink, bundles);
    });
    const QImage fallback = drawn(
        [&](QPainter& p, const QRectF& r) { SymbolImage::paint(p, r, QStringLiteral("stop.fill"), ink); });
    const QImage product = drawn([&](QPainter& p, const QRectF& r) {
        CorvelProductIcon::paint(p, r, CorvelProductIconName::stop, ink);
    });
    // Both comparisons are needed. The second shows that fallback and real icon look different, so
    // the first cannot hold merely because they are alike.
    EXPECT_EQ(shown, fallback);
    EXPECT_NE(shown, product);
}

TEST(ArtworkTest, TheMarkKeepsItsArtworksAspectRatioAndFallsBackToTheWaveform) {
    QTemporaryDir dir;
    QImage wide(300, 100, QImage::Format_ARGB32);
    // 300 by 100 gives a ratio of 3.0, and a mark 20 high is then framed 60 wide.
    wide.fill(Qt::black);
    ASSERT_TRUE(wide.save(dir.filePath(QStringLiteral("CorvelBrandMark.png"))));
    const QString path = CorvelBrandMark::markPath({ResourceBundle(dir.path())});
    ASSERT_FALSE(path.isEmpty());
    EXPECT_DOUBLE_EQ(CorvelBrandMark::aspectRatio(path), 3.0);
    EXPECT_EQ(CorvelBrandMark::frameSize(20, 3.0), QSizeF(60, 20));

    QTemporaryDir empty;
    EXPECT_TRUE(CorvelBrandMark::markPath({ResourceBundle(empty.path())}).isEmpty());
    // An empty path gives the ratio of a square, and so does the undecodable file below, which
    // keeps the frame size usable without artwork.
    EXPECT_DOUBLE_EQ(CorvelBrandMark::aspectRatio(QString()), 1.0);
    writeFile(empty.filePath(QStringLiteral("broken.png")), "nope");
    EXPECT_DOUBLE_EQ(CorvelBrandMark::aspectRatio(empty.filePath(QStringLiteral("broken.png"))), 1.0);

    const QColor ink(0x58, 0xB5, 0x96);
    // An empty path stands for a missing mark. Both images use the same side of 20 and the same
    // ink, so they can be compared pixel for pixel.
    const QImage missing =
        drawn([&](QPainter& p, const QRectF& r) { CorvelBrandMark::paint(p, r, QString(), ink); }, 20);
    const QImage waveform = drawn(
        [&](QPainter& p, const QRectF& r) { SymbolImage::paint(p, r, QStringLiteral("waveform"), ink); }, 20);
    EXPECT_EQ(missing, waveform);
    EXPECT_GT(inkedPixels(missing), 10);

    // The shipped mark is an SVG whose view box gives the ratio.
    EXPECT_DOUBLE_EQ(CorvelBrandMark::applicationAspectRatio(), 32.0 / 24.0);
    const CorvelBrandMark mark(24, CorvelTheme::Role::accent, QStringLiteral("Corvel"));
    // The width follows from the ratio: 24 * 32 / 24 = 32.
    EXPECT_EQ(mark.size(), QSize(32, 24));
    EXPECT_EQ(mark.accessibleName(), QStringLiteral("Corvel"));
}

TEST(ArtworkTest, TheLockupScalesSpacingAndWordmarkFromTheMarkHeight) {
    // The values do not grow in step with the height. At 40 they are 0.3 and 0.7 of it, 12 and 28,
    // but at 10 those shares would be 3 and 7, below the 6 and 12 expected.
    EXPECT_EQ(CorvelBrandLockup::spacing(10), 6);
    EXPECT_EQ(CorvelBrandLockup::wordmarkSize(10), 12);
    EXPECT_EQ(CorvelBrandLockup::spacing(40), 12);
    EXPECT_EQ(CorvelBrandLockup::wordmarkSize(40), 28);
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    CorvelBrandLockup lockup(40, defaults);
    EXPECT_EQ(lockup.wordmark()->font().pixelSize(), 28);
    // The drawn word is in lower case while the accessible name is capitalised, so the two are
    // checked separately.
    EXPECT_EQ(lockup.wordmark()->text(), QStringLiteral("corvel"));
    EXPECT_EQ(lockup.accessibleName(), QStringLiteral("Corvel"));
    EXPECT_EQ(lockup.mark()->height(), 40);
}

TEST(GoogleLogoTest, TheFourPathsParseWholeInsideTheirViewBoxAndShareOneScale) {
    // Starts as a null rectangle, which united() ignores, so the result covers just the segments
    // added in the loop.
    QRectF united;
    for (const GoogleLogo::Segment& segment : GoogleLogo::segments()) {
        const QPainterPath artwork = segment.shape.path(QRectF(0, 0, 24, 24));
        // Stops the test on a path that was cut short, before its first and last elements are
        // read.
        ASSERT_GT(artwork.elementCount(), 8);
        // Parsed to the closing z: the last point is the first again.
        const QPainterPath::Element first = artwork.elementAt(0);
        const QPainterPath::Element last = artwork.elementAt(artwork.elementCount() - 1);
        EXPECT_NEAR(first.x, last.x, 1e-9);
        EXPECT_NEAR(first.y, last.y, 1e-9);
        EXPECT_TRUE(QRectF(0, 0, 24, 24).contains(artwork.boundingRect()));
        united = united.united(artwork.boundingRect());
    }
    // Taken together the segments reach from 1 to 23 in the box of 24, a margin of one unit. A
    // segment parsed with a wrong offset would shift these edges.
    EXPECT_NEAR(united.left(), 1, 0.01);
    EXPECT_NEAR(united.top(), 1, 0.01);
    EXPECT_NEAR(united.bottom(), 23, 0.01);
    // At 16 every segment scales by 16 / 24 into the same square.
    const QPainterPath blue = GoogleLogo::segments()[0].shape.path(QRectF(0, 0, 16, 16));
    // That is 15.04 across and about 8.17 down, the start point of the blue segment at two thirds
    // of its size.
    EXPECT_NEAR(blue.elementAt(0).x, 22.56 * 16 / 24, 1e-9);
    EXPECT_NEAR(blue.elementAt(0).y, 12.25 * 16 / 24, 1e-9);

    test::Host host(false);
    auto* logo = host.place(new GoogleLogo(16), QSize(40, 16));
    // The logo keeps its own 16 by 16 although it was placed with a width of 40.
    EXPECT_EQ(logo->size(), QSize(16, 16));
    // Blue at the right of the bar, red at the top arc.
    EXPECT_TRUE(near(host.pixel(logo, QPoint(14, 8)), QColor(0x42, 0x85, 0xF4), 40));
    EXPECT_TRUE(near(host.pixel(logo, QPoint(8, 1)), QColor(0xEA, 0x43, 0x35), 40));
}
