/*
 * Checks the loading placeholders and the activity indicator as widgets in a shown window: bar
 * geometry, accessible text, drawn pixels and animation state. The pulse is driven by hand: a test
 * pauses its animation, sets the time, then reads the opacity or grabs the window. Reduce-motion
 * tests put a fake desktop portal on the session bus and refresh DesktopReduceMotion before the
 * widget exists. Later portal changes arrive asynchronously, so the tests spin until the motion
 * object reports them before they assert anything.
 */
#include "DesignTestSupport.h"
#include "FakeDesktopPortal.h"

#include "ui/design/CorvelActivityIndicator.h"
#include "ui/design/CorvelTheme.h"
#include "ui/shared/CachedOpacityEffect.h"
#include "ui/shared/MeetingNoteDetailSkeleton.h"
#include "ui/shared/MeetingNotesSkeleton.h"
#include "ui/shared/SkeletonBar.h"
#include "ui/shared/SkeletonPulse.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "platform/DesktopReduceMotion.h"
#include "support/Coro.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QAccessible>
#include <QEvent>

using namespace corvel;
using corvel::test::near;

namespace {

// Keeps the order in which findChildren walks the object tree, so comparing with an expected list
// checks the sequence of the bars as well as their sizes.
QList<QSize> barSizes(const QWidget& skeleton) {
    QList<QSize> sizes;
    for (const SkeletonBar* bar : skeleton.findChildren<SkeletonBar*>()) {
        sizes << bar->size();
    }
    return sizes;
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // The base implementation returns false, so the event still reaches the bar and it really
        // paints; the filter only observes.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TEST(SkeletonTest, ListRowsCycleThroughFourWidthPairs) {
    // Four pairs repeat by index: 4 gives the pair of 0 again, and 7 gives that of 3 (7 - 4).
    const std::pair<int, MeetingNotesSkeleton::RowWidths> cases[] = {
        {0, {186, 96}}, {1, {142, 124}}, {2, {214, 84}}, {3, {164, 108}}, {4, {186, 96}}, {7, {164, 108}},
    };
    for (const auto& [index, widths] : cases) {
        EXPECT_EQ(MeetingNotesSkeleton::rowWidths(index), widths) << index;
    }

    UserDefaults defaults;
    // Zero rows must still leave the header bar. Five rows go one past the cycle, so the last row
    // has the first pair again and the list holds 1 + 5 * 3 = 16 sizes.
    for (const int rows : {0, 5}) {
        SCOPED_TRACE(rows);
        test::Host host(false);
        auto* skeleton = host.place(new MeetingNotesSkeleton(rows, defaults, nullptr));
        host.show();
        QList<QSize> expected{QSize(68, 10)};
        for (int index = 0; index < rows; ++index) {
            const MeetingNotesSkeleton::RowWidths widths = MeetingNotesSkeleton::rowWidths(index);
            expected << QSize(36, 36) << QSize(widths.title, 11) << QSize(widths.subtitle, 9);
        }
        EXPECT_EQ(barSizes(*skeleton), expected);
    }
}

TEST(SkeletonTest, EachSkeletonIsOneElementReadAsTheLoadingText) {
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    for (const bool dark : {false, true}) {
        test::Host host(dark);
        auto* list = host.place(new MeetingNotesSkeleton(4, defaults, nullptr));
        auto* detail = host.place(new MeetingNoteDetailSkeleton(defaults, nullptr), QSize(520, 220));
        // The detail skeleton sits 20 below the list. With its height of 220 it ends at list
        // height + 240, inside the host height of list height + 260 set next, so neither covers
        // the other when pixels are read.
        detail->move(10, list->height() + 20);
        host.resize(560, list->height() + 260);
        host.show();
        for (QWidget* skeleton : {static_cast<QWidget*>(list), static_cast<QWidget*>(detail)}) {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(skeleton);
            ASSERT_NE(element, nullptr);
            // The bars are child widgets, yet none may appear as an accessible child: a screen
            // reader should meet one element with one name.
            EXPECT_EQ(element->childCount(), 0);
            EXPECT_EQ(element->text(QAccessible::Name),
                      LocalizationSupport::localizedString(QStringLiteral("meeting_notes_loading"),
                                                           AppLanguage::English));
        }
        // Bars are muted and round-ended; the detail skeleton draws three bullets.
        const SkeletonBar* header = list->findChildren<SkeletonBar*>().first();
        // The header bar is 68 by 10, so (34, 5) is its middle. Its corner at (0, 0) must show the
        // window behind it, which holds only while the ends are rounded.
        EXPECT_TRUE(
            near(host.pixel(header, QPoint(34, 5)), CorvelTheme::color(CorvelTheme::Role::muted, dark), 3));
        EXPECT_TRUE(near(host.pixel(header, QPoint(0, 0)), host.background(), 3));
        int bullets = 0;
        for (const SkeletonBar* bar : detail->findChildren<SkeletonBar*>()) {
            bullets += bar->size() == QSize(6, 6) ? 1 : 0;
        }
        EXPECT_EQ(bullets, 3);
    }
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    // Built after the language setting changed, so this covers what a new skeleton reads, not
    // whether an existing one follows the change.
    MeetingNoteDetailSkeleton indonesian(defaults, nullptr);
    EXPECT_EQ(indonesian.accessibleName(),
              LocalizationSupport::localizedString(QStringLiteral("meeting_notes_loading"),
                                                   AppLanguage::Indonesian));
}

TEST(SkeletonTest, PulseStartsFromFullOpacityEachTimeItIsShownAndHoldsUnderReduceMotion) {
    test::FakeDesktopPortal portal(0);
    ASSERT_TRUE(portal.registered());
    DesktopReduceMotion motion(QDBusConnection::sessionBus());
    // Blocks until the coroutine has read the setting, so the skeleton below starts from a known
    // motion state.
    test::runSync(motion.refresh());
    UserDefaults defaults;
    test::Host host(false);
    auto* skeleton = host.place(new MeetingNotesSkeleton(2, defaults, &motion));
    SkeletonPulse* pulse = skeleton->pulse();
    host.show();

    ASSERT_TRUE(pulse->isPulsing());
    EXPECT_EQ(pulse->opacity(), 1);
    // Half-way down after 0.55 s (the curve is symmetric), dimmed at 1.1 s, back up at 2.2 s, and again.
    QAbstractAnimation* cycle = pulse->animation();
    // Paused, the animation no longer advances with real time, so each opacity below belongs
    // exactly to the time that was set.
    cycle->pause();
    // The opacity moves between 1 and 0.55, so its middle is 1 - 0.45 / 2 = 0.775. 3300 lies 1100
    // into the second 2200 ms round and must be dimmed like the first 1100.
    const std::pair<int, qreal> steps[] = {{550, 0.775}, {1100, 0.55}, {2200, 1.0}, {3300, 0.55}};
    for (const auto& [ms, opacity] : steps) {
        cycle->setCurrentTime(ms);
        EXPECT_NEAR(pulse->opacity(), opacity, 0.01) << ms;
    }
    // Running again, so that hide has a live animation to stop.
    cycle->resume();

    // Leaving the screen stops the pulse at full opacity; coming back starts it from there.
    skeleton->hide();
    EXPECT_FALSE(pulse->isPulsing());
    EXPECT_EQ(pulse->opacity(), 1);
    skeleton->show();
    EXPECT_TRUE(pulse->isPulsing());
    // Zero proves a restart rather than a resume from the 3300 ms set above. The test runs no
    // event loop between show and this line, so time has not moved on.
    EXPECT_EQ(cycle->currentTime(), 0);

    portal.setEnableAnimations(false);
    ASSERT_TRUE(test::spinUntil([&] { return motion.reduceMotion(); }));
    // The pulse is checked over a fresh hide and show. The indicator's test below asks for more:
    // there the change must take effect while the widget stays shown.
    skeleton->hide();
    skeleton->show();
    EXPECT_FALSE(pulse->isPulsing());
    // At rest under reduced motion the bars stay dimmed, unlike the hidden state above, which
    // returns to full opacity.
    EXPECT_EQ(pulse->opacity(), SkeletonPulse::kDimmedOpacity);
    portal.setEnableAnimations(true);
    ASSERT_TRUE(test::spinUntil([&] { return !motion.reduceMotion(); }));
}

TEST(ActivityIndicatorTest, TurnsOnlyWhileShownAndHoldsStillUnderReduceMotion) {
    test::FakeDesktopPortal portal(0);
    ASSERT_TRUE(portal.registered());
    DesktopReduceMotion motion(QDBusConnection::sessionBus());
    test::runSync(motion.refresh());
    ASSERT_FALSE(motion.reduceMotion());
    test::Host host(false);
    auto* indicator =
        host.place(new CorvelActivityIndicator(16, CorvelTheme::Role::textMuted, &motion), QSize(16, 16));
    host.show();
    EXPECT_TRUE(indicator->isTurning());
    EXPECT_EQ(indicator->size(), QSize(16, 16));
    // It only decorates the text beside it.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(indicator)->state().invisible);

    indicator->hide();
    EXPECT_FALSE(indicator->isTurning());
    indicator->show();
    EXPECT_TRUE(indicator->isTurning());
    // The indicator is not hidden itself here; it loses visibility through its window, and must
    // stop and restart on that path too.
    host.hide();
    EXPECT_FALSE(indicator->isTurning()) << "a hidden window turns nothing";
    host.show();
    EXPECT_TRUE(indicator->isTurning());

    // Less motion holds the arc still with its gap at the top, while shown; more motion turns it again.
    portal.setEnableAnimations(false);
    ASSERT_TRUE(test::spinUntil([&] { return motion.reduceMotion(); }));
    EXPECT_FALSE(indicator->isTurning());
    EXPECT_EQ(indicator->angle(), 0);
    portal.setEnableAnimations(true);
    ASSERT_TRUE(test::spinUntil([&] { return !motion.reduceMotion(); }));
    EXPECT_TRUE(indicator->isTurning());
}

TEST(SkeletonTest, PulseBlendsOnePictureOfThePlaceholderAndFreesItWhenHidden) {
    UserDefaults defaults;
    test::Host host(false);
    host.resize(400, 300);
    auto* skeleton = host.place(new MeetingNotesSkeleton(3, defaults, nullptr), {320, 240});
    host.show();
    SkeletonPulse* pulse = skeleton->pulse();
    const CachedOpacityEffect* effect = pulse->effect();
    PaintCounter counter;
    const QList<SkeletonBar*> bars = skeleton->findChildren<SkeletonBar*>();
    ASSERT_EQ(bars.size(), 1 + 3 * 3); // the header's, and an icon, a title and a subtitle a row
    for (SkeletonBar* bar : bars) {
        bar->installEventFilter(&counter);
    }
    QAbstractAnimation* cycle = pulse->animation();
    cycle->pause();

    // A whole fade down and up, after a new size, paints the bars once, into the picture the steps blend.
    skeleton->resize(330, 240);
    // Read after the resize but before the first grab, because the new picture is due at that grab
    // and must fall inside the counted span.
    const int picturesBefore = effect->pictureCount();
    counter.paints = 0;
    // Seven grabs of ten bars would make 70 paints without the cached picture; with it the count
    // stays at 10.
    for (const int ms : {0, 275, 550, 825, 1100, 1650, 2200}) {
        cycle->setCurrentTime(ms);
        host.grab();
    }
    EXPECT_EQ(effect->pictureCount() - picturesBefore, 1);
    EXPECT_EQ(counter.paints, static_cast<int>(bars.size()));

    // What shows is the bar at the pulse's opacity over the window.
    cycle->setCurrentTime(SkeletonPulse::kHalfPeriodMs);
    const SkeletonBar* bar = bars.first();
    QColor muted = CorvelTheme::color(CorvelTheme::Role::muted, bar->palette());
    // The pulse multiplies whatever alpha the muted colour already has, so a translucent colour is
    // expected to come out fainter still.
    muted.setAlphaF(static_cast<float>(SkeletonPulse::kDimmedOpacity * muted.alphaF()));
    EXPECT_TRUE(near(host.pixel(bar, {bar->width() / 2, bar->height() / 2}),
                     test::blended(muted, host.background()), 3));

    // A new size is painted anew once, and a hidden skeleton keeps no picture of itself.
    skeleton->resize(300, 240);
    host.grab();
    EXPECT_EQ(effect->pictureCount() - picturesBefore, 2);
    EXPECT_TRUE(effect->holdsPicture());
    skeleton->hide();
    EXPECT_FALSE(effect->holdsPicture());
    EXPECT_FALSE(pulse->isPulsing());
}
