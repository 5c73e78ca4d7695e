/*
 * Tests the short confirmation a copy button shows, and the icon that follows it. confirm()
 * announces the copy, turns the confirming state on and starts a wait on a ManualClock, so tests
 * decide when the time is up. After advancing the clock or cancelling a wait they drain the event
 * queue, because a wait needs events to run to its end. The icon test adds a desktop portal on the
 * session bus to switch reduced motion on and off.
 */
#include "DesignTestSupport.h"
#include "FakeDesktopPortal.h"

#include "ui/shared/CopyConfirmation.h"
#include "ui/shared/CopyConfirmationIcon.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "platform/DesktopReduceMotion.h"
#include "support/Coro.h"
#include "support/DrainedEvents.h"
#include "support/FakeAnnouncer.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPushButton>
#include <QStringList>

#include <memory>

using namespace corvel;

namespace {

// Lets the cancelled and the finished waits of the confirmation run to their ends.
void settleCopyWaits() {
    // A failed drain is recorded against the running test without ending it.
    EXPECT_TRUE(corvel::test::drainEvents());
}

// Members are destroyed in reverse order, so the button goes while the clock, the announcer and
// the defaults still exist. Keep them declared before the button and the confirmation, which is
// built from their addresses and references.
struct CopyButtonFixture {
    CopyButtonFixture() {
        // Fixes the language, so the announcement can be compared with the English text. This body
        // runs after the confirmation has been built but before a test can call confirm().
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        // The button must be visible for a later hide() to be a real change.
        button.show();
    }
    ManualClock clock;
    test::FakeAnnouncer announcer;
    UserDefaults defaults;
    QPushButton button;
    CopyConfirmation* confirmation = new CopyConfirmation(&button, clock, &announcer, defaults);
};

} // namespace

TEST(CopyConfirmationTest, EachCopyAnnouncesAndTheCheckmarkStaysUntilOneAndAHalfSecondsAfterTheLast) {
    CopyButtonFixture copy;
    QStringList changes;
    QObject::connect(copy.confirmation, &CopyConfirmation::confirmingChanged, [&](bool confirming) {
        changes << (confirming ? QStringLiteral("on") : QStringLiteral("off"));
    });

    copy.confirmation->confirm();
    EXPECT_TRUE(copy.confirmation->isConfirming());
    copy.clock.advance(1.0);
    // The second copy starts the 1.5 s again. Had the first wait stayed in force, it would end at
    // 1.5 s, within the next advance of 1.4 s.
    copy.confirmation->confirm();
    settleCopyWaits();
    copy.clock.advance(1.4);
    settleCopyWaits();
    EXPECT_TRUE(copy.confirmation->isConfirming()) << "2.4 s after the first copy, 1.4 s after the second";
    // 1.4 + 0.1 brings the time since the second copy to the full 1.5 s.
    copy.clock.advance(0.1);
    settleCopyWaits();
    EXPECT_FALSE(copy.confirmation->isConfirming());
    // Confirming again while the checkmark is already on emits no second change, although it is
    // announced a second time.
    EXPECT_EQ(changes, (QStringList{QStringLiteral("on"), QStringLiteral("off")}));
    const QString copied =
        LocalizationSupport::localizedString(QStringLiteral("copied"), AppLanguage::English);
    // Rules out a lookup that merely hands back its key, which would make the comparison below
    // meaningless.
    EXPECT_NE(copied, QStringLiteral("copied"));
    EXPECT_EQ(copy.announcer.spoken, (QStringList{copied, copied}));
    // Both waits have ended, the one the second copy replaced as well as the one that ran out.
    EXPECT_EQ(copy.clock.sleeperCount(), 0);
}

TEST(CopyConfirmationTest, HidingTheButtonEndsTheConfirmationAndItComesBackWithoutIt) {
    CopyButtonFixture copy;
    copy.confirmation->confirm();
    copy.button.hide();
    // The state goes off within hide() itself, before any events are drained.
    EXPECT_FALSE(copy.confirmation->isConfirming());
    settleCopyWaits();
    EXPECT_EQ(copy.clock.sleeperCount(), 0);
    copy.button.show();
    EXPECT_FALSE(copy.confirmation->isConfirming());
    // The cancelled wait does not end a later confirmation early.
    copy.confirmation->confirm();
    copy.clock.advance(1.4);
    settleCopyWaits();
    EXPECT_TRUE(copy.confirmation->isConfirming());
}

TEST(CopyConfirmationTest, DestroyingTheButtonWhileConfirmingLeavesNothingBehind) {
    ManualClock clock;
    test::FakeAnnouncer announcer;
    UserDefaults defaults;
    // Held by a unique_ptr instead of the fixture, so the button can be destroyed while the clock
    // is still there to be asked.
    auto button = std::make_unique<QPushButton>();
    auto* confirmation = new CopyConfirmation(button.get(), clock, &announcer, defaults);
    confirmation->confirm();
    // The wait must exist before the button goes, or the count of zero below would prove nothing.
    ASSERT_EQ(clock.sleeperCount(), 1);

    button.reset();
    settleCopyWaits();
    EXPECT_EQ(clock.sleeperCount(), 0);
    // Moves past the 1.5 s to show that no leftover wait wakes up after the confirmation is gone.
    clock.advance(2);
    settleCopyWaits();
}

TEST(CopyConfirmationIconTest, CrossFadesToTheCheckmarkOrSwapsAtOnceUnderReduceMotion) {
    test::FakeDesktopPortal portal(0);
    ASSERT_TRUE(portal.registered());
    DesktopReduceMotion motion(QDBusConnection::sessionBus());
    test::runSync(motion.refresh());
    ASSERT_FALSE(motion.reduceMotion());

    // Declared after motion, so the button and the icon attached to it are destroyed before the
    // object the icon points to.
    CopyButtonFixture copy;
    auto* icon = new CopyConfirmationIcon(QStringLiteral("doc.on.doc"), CorvelTheme::Role::textMuted, 12,
                                          &motion, &copy.button);
    icon->follow(*copy.confirmation);
    icon->show();
    // The icon is decoration, since the announcer speaks the copy. Having no accessible interface
    // and having an invisible one are both accepted.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(icon) == nullptr ||
                QAccessible::queryAccessibleInterface(icon)->state().invisible);

    copy.confirmation->confirm();
    EXPECT_TRUE(icon->isConfirming());
    EXPECT_TRUE(icon->isAnimating());
    EXPECT_LT(icon->checkmarkOpacity(), 1);
    // The fade runs in real time, while the manual clock stands still, so the confirmation cannot
    // run out meanwhile.
    ASSERT_TRUE(test::spinUntil([&] { return !icon->isAnimating(); }));
    EXPECT_EQ(icon->checkmarkOpacity(), 1);

    portal.setEnableAnimations(false);
    // The setting travels over the bus, so the change arrives only after events have been
    // processed.
    ASSERT_TRUE(test::spinUntil([&] { return motion.reduceMotion(); }));
    copy.clock.advance(CopyConfirmation::kDurationSeconds);
    settleCopyWaits();
    EXPECT_FALSE(icon->isConfirming());
    EXPECT_FALSE(icon->isAnimating());
    // With reduced motion the opacity is already at its end value, with no animation in between.
    // The next confirm() checks the same for the way on.
    EXPECT_EQ(icon->checkmarkOpacity(), 0);
    copy.confirmation->confirm();
    EXPECT_EQ(icon->checkmarkOpacity(), 1);
    portal.setEnableAnimations(true);
    ASSERT_TRUE(test::spinUntil([&] { return !motion.reduceMotion(); }));
}
