/*
 * Checks three banners: the recording stop notice, the silence warning and the transient notice.
 * They are laid out at a chosen width, with the height taken from heightForWidth, and then
 * examined for geometry, texts, colours, signals and what assistive technology is told. Clicking
 * dismiss only emits a signal; the stop and silence banners stay visible until something else
 * removes them. The texts come from a UserDefaults and change with its language while a banner is
 * alive. The last test changes the desktop's animation setting through a fake portal and looks at
 * which animations the transient banner returns.
 */
#include "DesignTestSupport.h"
#include "FakeDesktopPortal.h"

#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelSymbolButton.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/TransientNoticeBanner.h"
#include "ui/shared/RecordingStopNoticeBanner.h"
#include "ui/shared/SilenceWarningBanner.h"

#include "foundation/UserDefaults.h"
#include "platform/DesktopReduceMotion.h"
#include "support/Coro.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAnimationGroup>
#include <QLabel>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>

using namespace corvel;
using corvel::test::blended;
using corvel::test::Host;
using corvel::test::near;
using Role = CorvelTheme::Role;

namespace {

// Stores the language at construction, so the English literals in the tests do not depend on the
// system's language. A test can still change it later, as with an ordinary UserDefaults.
class EnglishDefaults : public UserDefaults {
public:
    EnglishDefaults() { setString(QStringLiteral("appLanguage"), QStringLiteral("en")); }
};

const QString kLongText = QStringLiteral(
    "The recording stopped because something happened that needs quite a long explanation, long enough "
    "that it cannot fit on one line of a narrow banner and has to wrap onto several lines instead.");

// Assistive technology skips it: no role or invisible.
bool isHiddenFromAccessibility(QWidget* widget) {
    // Both the missing role and the invisible state are required here. A widget without an
    // interface gives false, so it fails the check instead of passing as hidden.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    return node != nullptr && node->role() == QAccessible::NoRole && node->state().invisible;
}

} // namespace

TEST(RecordingStopNoticeBannerTest, OnlyASessionMaximumOffersANewRecordingBelowTheMessage) {
    EnglishDefaults english;
    // The flag tells whether a button for a new recording is expected; of these reasons only the
    // session maximum has it.
    const QList<std::pair<RecordingStopReason, bool>> cases{
        {RecordingStopReason::allowanceReached(APIQuotaWindow::month, 600), false},
        {RecordingStopReason::sessionMaximum(7200), true},
        {RecordingStopReason::transcriptionFailed(QDateTime::currentDateTime()), false},
        {RecordingStopReason::systemSleep(QDateTime::currentDateTime()), false},
        {RecordingStopReason::meetingEndedUnanswered(MeetingDetectionApp{}, 600), false},
    };
    for (const auto& [reason, offersNew] : cases) {
        const RecordingStopNotice notice{reason};
        SCOPED_TRACE(notice.messageKey().toStdString());
        RecordingStopNoticeBanner banner(notice, english);
        // The message wraps, so the height depends on the width and has to be asked for at the
        // width actually used.
        banner.resize(320, banner.heightForWidth(320));
        banner.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(banner.message()->text(), notice.message(english));
        EXPECT_EQ(banner.message()->textFormat(), Qt::PlainText);
        // The button is a null pointer where it is not offered. Asserting stops the test before
        // the block below could dereference it.
        ASSERT_EQ(banner.startNewRecordingButton() != nullptr, offersNew);
        if (offersNew) {
            CorvelButton* start = banner.startNewRecordingButton();
            EXPECT_EQ(start->text(), QStringLiteral("Start new recording"));
            EXPECT_TRUE(start->isCompact());
            EXPECT_EQ(start->variant(), CorvelButtonVariant::secondary);
            // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the first
            // row below the message, and 7 is the gap after that.
            EXPECT_EQ(start->y(), banner.message()->geometry().bottom() + 1 + 7);
            QSignalSpy started(&banner, &RecordingStopNoticeBanner::startNewRecordingRequested);
            QTest::mouseClick(start, Qt::LeftButton, {}, QPoint(5, 5));
            EXPECT_EQ(started.count(), 1);
        }
    }
}

TEST(RecordingStopNoticeBannerTest, ALongMessageGrowsTheBannerWithIconAndDismissAtTheTop) {
    EnglishDefaults english;
    RecordingStopNoticeBanner banner(RecordingStopNotice{RecordingStopReason::sessionMaximum(7200)}, english);
    // Set on the label itself, past the notice, so the banner's height has to follow the label's
    // present text.
    banner.message()->setText(kLongText);
    EXPECT_GT(banner.heightForWidth(220), banner.heightForWidth(900));
    banner.resize(220, banner.heightForWidth(220));
    banner.show();
    QCoreApplication::processEvents();
    // The whole message shows: its label is as tall as its wrapped text needs.
    EXPECT_GE(banner.message()->height(), banner.message()->heightForWidth(banner.message()->width()));
    // Confirms that the text really wrapped to more than three lines at this width, without which
    // the position checks below would prove little.
    EXPECT_GT(banner.message()->height(), 3 * banner.message()->fontMetrics().height());
    EXPECT_EQ(banner.icon()->geometry().topLeft(), QPoint(9, 10));
    // The left edge is at 193, and 193 + 18 leaves 9 up to the right edge at 220, the same inset
    // as the icon has on the left. The top stays at 9 however tall the message grows.
    EXPECT_EQ(banner.dismissButton()->geometry(), QRect(220 - 9 - 18, 9, 18, 18));
    EXPECT_EQ(banner.message()->x(), 9 + 12 + 8);
}

TEST(RecordingStopNoticeBannerTest, DismissRunsOncePerClickAndTextsFollowTheLanguage) {
    EnglishDefaults defaults;
    const RecordingStopNotice notice{RecordingStopReason::sessionMaximum(7200)};
    RecordingStopNoticeBanner banner(notice, defaults);
    banner.resize(320, banner.heightForWidth(320));
    banner.show();
    QSignalSpy dismissed(&banner, &RecordingStopNoticeBanner::dismissRequested);
    QTest::mouseClick(banner.dismissButton(), Qt::LeftButton, {}, QPoint(1, 1)); // a corner of the square
    EXPECT_EQ(dismissed.count(), 1);
    // Dismissing is only a request: the banner does not hide itself, so whoever listens to the
    // signal has to take it away.
    EXPECT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.dismissButton()->accessibleName(), QStringLiteral("Dismiss"));
    EXPECT_EQ(banner.dismissButton()->toolTip(), QStringLiteral("Dismiss"));
    EXPECT_EQ(banner.dismissButton()->cursor().shape(), Qt::PointingHandCursor);

    // Changed while the banner is showing. The texts below must follow without the banner being
    // built again.
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    EXPECT_EQ(banner.startNewRecordingButton()->text(), QStringLiteral("Mulai rekaman baru"));
    EXPECT_EQ(banner.dismissButton()->accessibleName(), QStringLiteral("Tutup"));
    EXPECT_EQ(banner.dismissButton()->toolTip(), QStringLiteral("Tutup"));
    // The expected text is asked from the notice again, so it is in the new language too.
    EXPECT_EQ(banner.message()->text(), notice.message(defaults));
    EXPECT_TRUE(isHiddenFromAccessibility(banner.icon()));
}

TEST(BannerLookTest, FillsBordersAndTextsFollowTheirRolesInBothLooks) {
    EnglishDefaults english;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        Host host(dark);
        // The reason carries an empty date, as only colours are looked at here.
        auto* stop = host.place(
            new RecordingStopNoticeBanner(RecordingStopNotice{RecordingStopReason::systemSleep({})}, english),
            QSize(300, 60));
        const QColor muted = CorvelTheme::color(Role::muted, dark);
        // Row 55 of 60 lies inside the banner close to its lower edge and shows the fill; row 0 is
        // the border.
        EXPECT_TRUE(near(host.pixel(stop, QPoint(150, 55)), muted));
        EXPECT_TRUE(near(host.pixel(stop, QPoint(150, 0)), CorvelTheme::color(Role::border, dark)));
        EXPECT_EQ(stop->message()->palette().color(QPalette::WindowText),
                  CorvelTheme::color(Role::text, dark));
        EXPECT_EQ(stop->icon()->color(), CorvelTheme::color(Role::warning, dark));
        EXPECT_EQ(stop->dismissButton()->color(), CorvelTheme::color(Role::textMuted, dark));

        auto* silence = host.place(new SilenceWarningBanner(english), QSize(300, 120));
        silence->move(10, 100);
        const QColor warning = CorvelTheme::color(Role::warning, dark);
        // Gives a theme colour at partial opacity. Such a colour cannot be compared with a pixel
        // directly, so the expected value is first blended over whatever lies beneath it.
        const auto faded = [dark](Role which, float opacity) {
            QColor color = CorvelTheme::color(which, dark);
            color.setAlphaF(opacity);
            return color;
        };
        EXPECT_TRUE(near(host.pixel(silence, QPoint(295, 60)),
                         blended(faded(Role::warning, 0.1F), host.background())));
        // The border lies over the fill.
        const QColor filled = blended(faded(Role::warning, 0.1F), host.background());
        // Two blends in sequence: the fill at 0.1 over the background, then the border at 0.25
        // over that. The background keeps 0.9 * 0.75 = 0.675 of the result, so leaving out the
        // fill would expect a different colour.
        EXPECT_TRUE(near(host.pixel(silence, QPoint(150, 0)), blended(faded(Role::warning, 0.25F), filled)));
        EXPECT_EQ(silence->title()->palette().color(QPalette::WindowText), warning);
        EXPECT_EQ(silence->message()->palette().color(QPalette::WindowText),
                  CorvelTheme::color(Role::textMuted, dark));
    }
}

TEST(SilenceWarningBannerTest, TextsComeFromTheKeysAndDismissRunsOncePerPress) {
    EnglishDefaults defaults;
    SilenceWarningBanner banner(defaults);
    banner.resize(280, banner.heightForWidth(280));
    banner.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(banner.title()->text(), QStringLiteral("No speech detected"));
    EXPECT_EQ(banner.title()->font().pixelSize(), 12);
    EXPECT_EQ(banner.message()->font().pixelSize(), 11);
    EXPECT_EQ(banner.dismissButton()->text(), QStringLiteral("Dismiss"));
    EXPECT_FALSE(banner.dismissButton()->isCompact());
    // The button sits at the leading edge, under the message.
    EXPECT_EQ(banner.dismissButton()->x(), 9);
    EXPECT_GT(banner.dismissButton()->y(), banner.message()->geometry().bottom());
    EXPECT_TRUE(isHiddenFromAccessibility(banner.icon()));

    QSignalSpy dismissed(&banner, &SilenceWarningBanner::dismissRequested);
    // Clicked twice on the same banner: dismissing neither disables the button nor merges
    // requests, so two signals are expected.
    QTest::mouseClick(banner.dismissButton(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(banner.dismissButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dismissed.count(), 2);
    EXPECT_TRUE(banner.isVisible());

    // The narrower width makes the message take more lines, and the height must grow with them.
    const int narrow = banner.heightForWidth(160);
    EXPECT_GT(narrow, banner.heightForWidth(600));
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    EXPECT_EQ(banner.title()->text(), QStringLiteral("Tidak ada suara terdeteksi"));
    EXPECT_EQ(banner.dismissButton()->text(), QStringLiteral("Tutup"));
}

TEST(TransientNoticeBannerTest, TheMessageIsPlainTextReadAsOneElementAndAnEmptyOneStillDraws) {
    DesktopReduceMotion motion(QDBusConnection::sessionBus());
    // The text contains tags and an ampersand on purpose. As plain text they have to show as
    // typed, where rich text would swallow the tags and draw bold.
    TransientNoticeBanner banner(QStringLiteral("<b>Saved</b> & synced"), motion);
    EXPECT_EQ(banner.message()->textFormat(), Qt::PlainText);
    EXPECT_EQ(banner.message()->text(), QStringLiteral("<b>Saved</b> & synced"));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&banner);
    ASSERT_NE(node, nullptr);
    // No children are reported, so the icon and the label are not read separately and the banner's
    // own name has to carry the whole message.
    EXPECT_EQ(node->childCount(), 0);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("<b>Saved</b> & synced"));

    banner.message()->setText(kLongText);
    EXPECT_GT(banner.heightForWidth(200), banner.heightForWidth(900));

    for (const bool dark : {false, true}) {
        Host host(dark);
        auto* empty = host.place(new TransientNoticeBanner(QString(), motion));
        // At least 29 high even with no text, so an empty message does not make the banner
        // collapse.
        EXPECT_GE(empty->height(), 9 + 11 + 9);
        // Sampled near the right end at half height, where an empty message leaves nothing but the
        // fill.
        EXPECT_TRUE(near(host.pixel(empty, QPoint(empty->width() - 12, empty->height() / 2)),
                         CorvelTheme::color(Role::muted, dark)));
        EXPECT_EQ(empty->icon()->color(), CorvelTheme::color(Role::textMuted, dark));
        EXPECT_TRUE(isHiddenFromAccessibility(empty->icon()));
    }
}

TEST(TransientNoticeBannerTest, TheDesktopsReduceMotionSettingTurnsTheSlideOff) {
    // Set up before the motion object that asks it. If it could not register on the bus there
    // would be no setting to read, so the test stops at the next line.
    test::FakeDesktopPortal portal(0);
    ASSERT_TRUE(portal.registered());
    DesktopReduceMotion motion(QDBusConnection::sessionBus());
    // A portal without the setting: motion is not reduced.
    test::runSync(motion.refresh());
    EXPECT_FALSE(motion.reduceMotion());

    TransientNoticeBanner banner(QStringLiteral("Copied"), motion);
    // The slide is worked out from the banner's position, so it needs a known one for the end
    // points checked below.
    banner.move(20, 40);
    const auto animationsOf = [](QAbstractAnimation* transition) {
        auto* group = qobject_cast<QAnimationGroup*>(transition);
        QList<QPropertyAnimation*> parts;
        // A transition that is not a group, or is null, gives an empty list, so the size
        // assertions fail instead of the indexing that follows them.
        for (int index = 0; group != nullptr && index < group->animationCount(); ++index) {
            parts.append(qobject_cast<QPropertyAnimation*>(group->animationAt(index)));
        }
        return parts;
    };
    const QList<QPropertyAnimation*> sliding = animationsOf(banner.insertion(200));
    // The order within the group matters below: opacity is expected first and position second.
    ASSERT_EQ(sliding.size(), 2);
    EXPECT_EQ(sliding[0]->propertyName(), QByteArray("opacity"));
    EXPECT_EQ(sliding[0]->startValue().toReal(), 0.0);
    EXPECT_EQ(sliding[1]->propertyName(), QByteArray("pos"));
    // Starts 6 above the resting place, 40 - 6 = 34, and slides down to it. The removal further
    // down ends at the same raised point.
    EXPECT_EQ(sliding[1]->startValue().toPoint(), QPoint(20, 34));
    EXPECT_EQ(sliding[1]->endValue().toPoint(), QPoint(20, 40));
    const QList<QPropertyAnimation*> leaving = animationsOf(banner.removal(200));
    ASSERT_EQ(leaving.size(), 2);
    EXPECT_EQ(leaving[1]->endValue().toPoint(), QPoint(20, 34));

    // The sense is reversed: animations switched off means reduced motion. The change arrives over
    // the bus, so the test has to wait until the motion object has seen it.
    portal.setEnableAnimations(false);
    ASSERT_TRUE(test::spinUntil([&] { return motion.reduceMotion(); }));
    // The same banner as before now only fades, so the setting is looked at when an animation is
    // requested and not fixed at construction.
    const QList<QPropertyAnimation*> fading = animationsOf(banner.insertion(200));
    ASSERT_EQ(fading.size(), 1);
    EXPECT_EQ(fading[0]->propertyName(), QByteArray("opacity"));
    EXPECT_EQ(animationsOf(banner.removal(200)).size(), 1);

    // Read at start-up too.
    DesktopReduceMotion later(QDBusConnection::sessionBus());
    // This object was created after the change and so got no signal for it; the value can only
    // come from the refresh.
    test::runSync(later.refresh());
    EXPECT_TRUE(later.reduceMotion());
    portal.setEnableAnimations(true);
    // Goes back to the first object, which must also follow the setting in the other direction.
    ASSERT_TRUE(test::spinUntil([&] { return !motion.reduceMotion(); }));
}
