/*
 * Tests small widgets by their measures, their painted pixels and what they expose to assistive
 * technology. Tests of painting run once in the light and once in the dark look, each with a fresh
 * host window that the widgets are placed in. Expected colours are computed from theme roles for
 * that look, and sample points are picked to miss text and symbols, so moving a margin or inset
 * can invalidate a point. Rules that need no window, such as initials, icon metrics and banner
 * colours, are checked through static functions.
 */
#include "DesignTestSupport.h"

#include "ui/design/CorvelTypography.h"
#include "ui/shared/AccountAvatar.h"
#include "ui/shared/AuthBanner.h"
#include "ui/shared/MeetingDetectionAppIcon.h"
#include "ui/shared/MeetingNoteDragPreview.h"
#include "ui/shared/MeetingNotesBackButton.h"

#include "detection/MeetingDetectionApplicationResolver.h"
#include "platform/DesktopApplicationRegistry.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace corvel;
using corvel::test::near;

namespace {

using Role = CorvelTheme::Role;

// Any of three answers counts as absent: no interface at all, an interface without a role, or one
// whose state is invisible. Decorative widgets are checked with this.
bool isOutOfTheAccessibilityTree(QWidget* widget) {
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
    return element == nullptr || element->role() == QAccessible::NoRole || element->state().invisible;
}

// Sends the enter or leave event straight to the widget, so the result does not depend on where
// the real pointer is.
void hoverOver(QWidget* widget, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(widget->mapToGlobal(QPoint(2, 2))));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

} // namespace

TEST(AuthBannerTest, ToneChangesOnlyTheColoursAndALongMessageWrapsInsideTheWidth) {
    const QString message = QStringLiteral("Your session ended because you signed in on another computer. "
                                           "Sign in again to keep recording and to see your notes.");
    struct Case {
        AuthBanner::Tone tone;
        Role text;
        Role background;
    };
    const Case cases[] = {
        {AuthBanner::Tone::error, Role::error, Role::errorSurface},
        {AuthBanner::Tone::warning, Role::warning, Role::warningSurface},
        {AuthBanner::Tone::info, Role::text, Role::muted},
    };
    for (const bool dark : {false, true}) {
        // Collects one size per tone within a look, so the check after the inner loop can show
        // that the tone does not affect layout.
        QList<QSize> sizes;
        for (const Case& row : cases) {
            SCOPED_TRACE(static_cast<int>(row.tone));
            EXPECT_EQ(AuthBanner::colors(row.tone), (AuthBanner::Colors{row.text, row.background}));
            test::Host host(dark);
            auto* column = new QVBoxLayout(&host);
            column->setContentsMargins(10, 10, 10, 10);
            auto* banner = new AuthBanner(message, row.tone);
            column->addWidget(banner);
            column->addStretch(1);
            host.resize(260, 300);
            host.show();
            // Runs the layout now, so the geometry read below is final without waiting for the
            // event loop.
            column->activate();

            // The host's 260 less the column's margin of 10 on each side.
            EXPECT_EQ(banner->width(), 240);
            // Several lines, all inside the box with 10 points all round.
            EXPECT_GE(banner->label()->height(), 3 * banner->label()->fontMetrics().height());
            EXPECT_EQ(banner->label()->geometry(), banner->rect().adjusted(10, 10, -10, -10));
            // The label is exactly as high as its wrapped text needs: a smaller height would cut
            // the last line, a larger one would leave a gap.
            EXPECT_EQ(banner->label()->height(), banner->label()->heightForWidth(banner->label()->width()));
            EXPECT_EQ(banner->label()->palette().color(QPalette::WindowText),
                      CorvelTheme::color(row.text, dark));
            // Three below the top edge is inside the 10-point padding, so the sample holds
            // background and no text.
            EXPECT_TRUE(near(host.pixel(banner, QPoint(banner->width() / 2, 3)),
                             CorvelTheme::color(row.background, dark)));
            // Plain text makes any markup in a message appear literally instead of being
            // interpreted.
            EXPECT_EQ(banner->label()->textFormat(), Qt::PlainText);
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(banner);
            EXPECT_EQ(element->text(QAccessible::Name), message);
            // The banner speaks for its label. If the label were a child element too, a reader
            // could come across the same message twice.
            EXPECT_EQ(element->childCount(), 0);
            sizes << banner->size();
        }
        // Every collected size equals the first.
        EXPECT_EQ(sizes.count(sizes.first()), sizes.size());
    }
}

TEST(AccountAvatarTest, ShowsTheFirstCharacterUpperCasedOnAnAccentTile) {
    // "First character" means what a reader sees as one, not one QChar. The e followed by a
    // combining accent is two code points, the emoji is a surrogate pair in UTF-16, and both must
    // come out whole. An empty address gives an empty initial, and a digit stays as it is.
    const std::pair<const char*, const char*> initials[] = {
        {"ann@example.com", "A"},
        {"Ben@example.com", "B"},
        {"", ""},
        {"élodie@example.fr", "É"},
        {"e\u0301lodie@example.fr", "E\u0301"},
        {"\U0001F600@example.com", "\U0001F600"},
        {"9lives@example.com", "9"},
    };
    for (const auto& [email, initial] : initials) {
        EXPECT_EQ(AccountAvatar::initial(QString::fromUtf8(email)), QString::fromUtf8(initial)) << email;
    }
    // Both scale with the side: 28 × 0.28 = 7.84 for the corner and 28 × 0.4 = 11.2 for the
    // letter.
    EXPECT_DOUBLE_EQ(AccountAvatar::cornerRadius(28), 7.84);
    EXPECT_DOUBLE_EQ(AccountAvatar::letterSize(28), 11.2);

    for (const bool dark : {false, true}) {
        test::Host host(dark);
        auto* avatar = host.place(new AccountAvatar(QStringLiteral("ann@example.com"), 28));
        host.show();
        EXPECT_EQ(avatar->size(), QSize(28, 28));
        // The tile is the accent at 16 percent over the host, so the expected colour has to be
        // blended with the background before comparing.
        const QColor tile =
            test::blended(CorvelTheme::color(Role::accent, host.palette(), 0.16), host.background());
        // Close to the left edge at half height: inside the tile, but clear of the letter in the
        // middle.
        EXPECT_TRUE(near(host.pixel(avatar, QPoint(4, 14)), tile, 3));
        // The rounded corner lets the host show through.
        EXPECT_TRUE(near(host.pixel(avatar, QPoint(0, 0)), host.background(), 6));
        EXPECT_TRUE(isOutOfTheAccessibilityTree(avatar));
    }
}

TEST(MeetingNotesBackButtonTest, SizesHoverAndTheKeyboardPath) {
    // An empty title leaves a square button with only its symbol.
    MeetingNotesBackButton bare(QString(), QStringLiteral("Back to meetings"));
    EXPECT_EQ(bare.sizeHint(), QSize(32, 32));
    MeetingNotesBackButton titled(QStringLiteral("Meetings"), QStringLiteral("Back to meetings"));
    // Measured in the font the title is expected to use. The width hint must then lie between 38
    // and 40 above it, since 12 + 6 + 20 = 38, so a change of title font also moves this check.
    const int titleWidth =
        QFontMetrics(CorvelTypography::text(12, QFont::Medium)).horizontalAdvance(QStringLiteral("Meetings"));
    EXPECT_GE(titled.sizeHint().width(), 12 + 6 + titleWidth + 20);
    EXPECT_LE(titled.sizeHint().width(), 12 + 6 + titleWidth + 22);

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::Host host(dark);
        auto* field = host.place(new QLineEdit);
        auto* back = host.place(
            new MeetingNotesBackButton(QStringLiteral("Meetings"), QStringLiteral("Back to meetings")));
        back->move(10, 60);
        QSignalSpy clicks(back, &QAbstractButton::clicked);
        host.show();
        // Pixels and hover are checked only once the window is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

        EXPECT_EQ(back->toolTip(), QStringLiteral("Back to meetings"));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(back)->text(QAccessible::Name),
                  QStringLiteral("Back to meetings"));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(back)->role(), QAccessible::Button);
        EXPECT_EQ(back->foregroundColor(), CorvelTheme::color(Role::textMuted, dark));
        // At rest the button paints no fill of its own, so the host's background shows at its left
        // edge.
        EXPECT_TRUE(near(host.pixel(back, QPoint(3, back->height() / 2)), host.background()));
        hoverOver(back, true);
        EXPECT_EQ(back->foregroundColor(), CorvelTheme::color(Role::text, dark));
        EXPECT_TRUE(near(host.pixel(back, QPoint(3, back->height() / 2)),
                         CorvelTheme::color(Role::toolbarControlHover, dark)));
        hoverOver(back, false);
        EXPECT_EQ(back->foregroundColor(), CorvelTheme::color(Role::textMuted, dark));
        hoverOver(back, true);
        // No leave event is sent here, so the button itself has to drop its hover state when
        // hidden; otherwise it would come back highlighted with no pointer over it.
        back->hide();
        back->show();
        EXPECT_FALSE(back->isHovered());

        // A click does not take the focus; Tab does, and Space presses it.
        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_EQ(clicks.count(), 1);
        EXPECT_FALSE(back->hasFocus());
        // Tab moves focus only within an active window, so activation has to come before the key
        // presses.
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        field->setFocus(Qt::TabFocusReason);
        // The button was placed after the field, which makes it the next stop in the focus chain.
        QTest::keyClick(field, Qt::Key_Tab);
        ASSERT_TRUE(back->hasFocus());
        QTest::keyClick(back, Qt::Key_Space);
        // One click from the mouse and one from Space.
        EXPECT_EQ(clicks.count(), 2);
    }
}

TEST(MeetingDetectionAppIconTest, MetricsFollowTheTileSize) {
    struct Case {
        qreal size;
        MeetingDetectionAppIcon::Metrics expected;
    };
    // The radius is 0.23 of the size but at least 6, and the symbol 0.42 but at least 12. For 52
    // that gives 11.96 and 21.84; for 20 the products 4.6 and 8.4 fall below the minimums, so 6
    // and 12 apply. The inset is 8 from size 44 up and 2 below it, which the pair 44 and 43.9 pins
    // down.
    const Case cases[] = {
        {52, {11.96, 8, 21.84}}, {44, {10.12, 8, 18.48}}, {43.9, {10.097, 2, 18.438}},
        {20, {6, 2, 12}},        {10, {6, 2, 12}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.size);
        const MeetingDetectionAppIcon::Metrics metrics = MeetingDetectionAppIcon::metrics(row.size);
        // Radius and symbol size are floating-point products, so they get a tolerance; the inset
        // is one of two whole numbers and is compared exactly.
        EXPECT_NEAR(metrics.cornerRadius, row.expected.cornerRadius, 1e-9);
        EXPECT_EQ(metrics.imageInset, row.expected.imageInset);
        EXPECT_NEAR(metrics.symbolSize, row.expected.symbolSize, 1e-9);
    }
    EXPECT_EQ(MeetingDetectionAppIcon::fallbackSymbol(MeetingDetectionAppKind::browser),
              QStringLiteral("globe"));
    EXPECT_EQ(MeetingDetectionAppIcon::fallbackSymbol(MeetingDetectionAppKind::meeting),
              QStringLiteral("video.fill"));
}

// Builds a miniature installation in a temporary folder, with one desktop entry whose Icon key is
// the absolute path of a plain coloured picture. The outcome therefore does not depend on the
// applications of the machine running the test, and one sampled colour tells whether the picture
// was drawn.
TEST(MeetingDetectionAppIconTest, DrawsTheInstalledAppsIconInsideTheTileOrItsKindsSymbol) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(QColor(0xD0, 0x30, 0xC0));
    const QString iconFile = folder.filePath(QStringLiteral("zoom-icon.png"));
    ASSERT_TRUE(picture.save(iconFile));
    QDir().mkpath(folder.filePath(QStringLiteral("share/applications")));
    QFile entry(folder.filePath(QStringLiteral("share/applications/us.zoom.Zoom.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Zoom\nIcon=" + iconFile.toUtf8() + "\n");
    // Closing flushes the entry to disk, so it is complete before the registry is built.
    entry.close();
    DesktopApplicationRegistry::Folders folders;
    // This folder is never created, so no real process of the machine can play a part.
    folders.procRoot = folder.filePath(QStringLiteral("no-proc"));
    folders.dataFolders = {folder.filePath(QStringLiteral("share"))};
    const DesktopApplicationRegistry registry(folders);
    ManualClock clock;
    // Registry, clock and resolver are declared outside the loop and outlive each host, whose
    // icons are handed a pointer to the resolver.
    const MeetingDetectionApplicationResolver resolver(registry, clock);

    // The identifier differs from the name of the desktop entry, us.zoom.Zoom, so the resolver has
    // to connect the two before the icon can be found.
    const MeetingDetectionApp zoom{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"),
                                   MeetingDetectionAppKind::meeting};
    const MeetingDetectionApp arc{QStringLiteral("company.thebrowser.Browser"), QStringLiteral("Arc"),
                                  MeetingDetectionAppKind::browser};
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        test::Host host(dark);
        auto* large = host.place(new MeetingDetectionAppIcon(zoom, 52, &resolver));
        auto* small = host.place(new MeetingDetectionAppIcon(zoom, 20, &resolver));
        // With a null resolver no installed icon can be looked up, so this tile falls back to the
        // symbol for its kind.
        auto* fallback = host.place(new MeetingDetectionAppIcon(arc, 52, nullptr));
        small->move(80, 10);
        fallback->move(120, 10);
        host.show();

        EXPECT_EQ(large->size(), QSize(52, 52));
        const QColor icon(0xD0, 0x30, 0xC0);
        // The icon fills the tile but for the 8 point inset at 52 and 2 at 20.
        EXPECT_TRUE(near(host.pixel(large, QPoint(26, 26)), icon));
        // These two samples bracket the inset of 8: column 9 lies just inside the picture and
        // column 6 just outside it. For the small tile, column 3 is just inside its inset of 2.
        EXPECT_TRUE(near(host.pixel(large, QPoint(9, 26)), icon));
        EXPECT_FALSE(near(host.pixel(large, QPoint(6, 26)), icon, 30));
        EXPECT_TRUE(near(host.pixel(small, QPoint(3, 10)), icon));
        // Border inside the edge, host outside the rounded corner.
        EXPECT_TRUE(near(host.pixel(large, QPoint(0, 26)), CorvelTheme::color(Role::border, dark), 3));
        // The corner pixel lies outside the arc of radius 11.96, so nothing of the tile may be
        // painted there.
        EXPECT_TRUE(near(host.pixel(large, QPoint(0, 0)), host.background(), 3));
        EXPECT_TRUE(
            near(host.pixel(fallback, QPoint(4, 26)), CorvelTheme::color(Role::surfaceRaised, dark), 3));
        for (QWidget* tile :
             {static_cast<QWidget*>(large), static_cast<QWidget*>(small), static_cast<QWidget*>(fallback)}) {
            EXPECT_TRUE(isOutOfTheAccessibilityTree(tile));
        }
    }
}

// The title is cut in two places, the drawn pixmap and the live widget, and both must end up
// exactly at the maximum width.
TEST(MeetingNoteDragPreviewTest, ALongTitleIsCutToOneLineWithinTheWidth) {
    const QString title =
        QStringLiteral("Quarterly planning with the whole product, design and engineering group");
    for (const bool dark : {false, true}) {
        test::Host host(dark);
        // Drawn at a device pixel ratio of 2, so sizes are compared in device-independent units.
        const QPixmap picture = MeetingNoteDragPreview::pixmap(title, host.palette(), 2);
        EXPECT_EQ(picture.deviceIndependentSize().width(), MeetingNoteDragPreview::kMaximumWidth);
        EXPECT_LE(picture.deviceIndependentSize().height(), 40);
        const QImage image = picture.toImage();
        // Transparent outside the rounded corner, the overlay surface inside.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        // Image coordinates are device pixels: column 6 at ratio 2 is 3 points from the left edge,
        // at half height and so away from the rounded corners.
        EXPECT_TRUE(
            near(image.pixelColor(6, image.height() / 2), CorvelTheme::color(Role::surfaceOverlay, dark), 3));

        auto* preview = host.place(new MeetingNoteDragPreview(title));
        auto* shortOne = host.place(new MeetingNoteDragPreview(QStringLiteral("Standup")));
        shortOne->move(10, 60);
        host.show();
        EXPECT_EQ(preview->width(), MeetingNoteDragPreview::kMaximumWidth);
        // U+2026 is the single ellipsis character that marks a cut title.
        EXPECT_TRUE(preview->titleLabel()->text().endsWith(QChar(0x2026)));
        // The width is measured with the ellipsis included, so the shortened text fits the label
        // and is not clipped again.
        EXPECT_LE(preview->titleLabel()->fontMetrics().horizontalAdvance(preview->titleLabel()->text()),
                  preview->titleLabel()->width());
        // The maximum is a limit, not a fixed width: a short title keeps its full text in a
        // narrower preview.
        EXPECT_LT(shortOne->width(), MeetingNoteDragPreview::kMaximumWidth);
        EXPECT_EQ(shortOne->titleLabel()->text(), QStringLiteral("Standup"));
    }
}
