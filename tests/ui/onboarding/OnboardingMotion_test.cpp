/*
 * Checks how a permission row brings in its check mark when it turns granted, with and without the
 * desktop's request for less motion. A fake portal supplies the animation setting,
 * DesktopReduceMotion reads it over the session bus, and the row picks its entrance from that
 * source at the moment of the grant. The parameterised test looks at the start and the end of the
 * entrance under one setting; the other changes the setting between two grants of the same row.
 * The portal has to be registered before the motion source refreshes.
 */
#include "platform/DesktopReduceMotion.h"
#include "support/Coro.h"
#include "ui/FakeDesktopPortal.h"
#include "ui/onboarding/OnboardingPermissionRow.h"

#include <QDBusConnection>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <optional>

namespace corvel {
namespace {

// How a permission row's check mark enters once granted, by what the desktop says about motion.
struct GrantMotionCase {
    // Becomes the last part of the generated test name, so it has to be unique among the cases and
    // free of spaces and punctuation.
    const char* name;
    // The desktop's "enable-animations"; none: the portal does not know the setting.
    std::optional<bool> enableAnimations;
    // False hands the row a null source, which must give the full entrance.
    bool withMotionSource;
    bool fadesOnly;
};

class OnboardingGrantMotionTest : public ::testing::TestWithParam<GrantMotionCase> {};

TEST_P(OnboardingGrantMotionTest, TheCheckMarkGrowsInOrOnlyFadesUnderReducedMotion) {
    const GrantMotionCase& given = GetParam();
    test::FakeDesktopPortal portal(0);
    ASSERT_TRUE(portal.registered());
    if (given.enableAnimations) {
        portal.setEnableAnimations(*given.enableAnimations);
    }
    DesktopReduceMotion motion(QDBusConnection::sessionBus());
    // Finishes the first reading before the row exists, so the grant below cannot run on a setting
    // that has not arrived.
    test::runSync(motion.refresh());

    OnboardingPermissionRow row(QStringLiteral("mic.fill"), {}, false, [] {});
    row.setMotion(given.withMotionSource ? &motion : nullptr);
    row.resize(400, 60);
    row.show();
    row.setGranted(true);

    QVariantAnimation* const entrance = row.grantAnimation();
    // No event loop runs between the grant and the checks below, so they see the starting values:
    // under 1.0 for what animates, exactly 1.0 for what does not.
    ASSERT_EQ(entrance->state(), QAbstractAnimation::Running);
    if (given.fadesOnly) {
        EXPECT_EQ(entrance->duration(), OnboardingPermissionRow::kReducedGrantMs);
        EXPECT_EQ(row.checkScale(), 1.0) << "no growth";
        EXPECT_LT(row.checkOpacity(), 1.0) << "it fades in";
    } else {
        EXPECT_EQ(entrance->duration(), OnboardingPermissionRow::kGrantMs);
        EXPECT_LT(row.checkScale(), 1.0) << "it grows in";
        EXPECT_EQ(row.checkOpacity(), 1.0);
    }
    // Both entrances must come to rest in the same state, full size and opaque.
    ASSERT_TRUE(test::spinUntil([&] { return entrance->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(row.checkScale(), 1.0);
    EXPECT_EQ(row.checkOpacity(), 1.0);
}

// Only an explicit false shortens the entrance; an unknown setting and a missing source count as
// animations on.
INSTANTIATE_TEST_SUITE_P(Cases, OnboardingGrantMotionTest,
                         ::testing::Values(GrantMotionCase{"animationsOn", true, true, false},
                                           GrantMotionCase{"animationsOff", false, true, true},
                                           GrantMotionCase{"settingUnknown", std::nullopt, true, false},
                                           GrantMotionCase{"noMotionSource", false, false, false}),
                         [](const auto& generated) { return std::string(generated.param.name); });

TEST(OnboardingGrantMotionChangeTest, TheSettingIsReadAtEachGrant) {
    test::FakeDesktopPortal portal(0);
    ASSERT_TRUE(portal.registered());
    portal.setEnableAnimations(true);
    DesktopReduceMotion motion(QDBusConnection::sessionBus());
    test::runSync(motion.refresh());
    OnboardingPermissionRow row(QStringLiteral("waveform"), {}, false, [] {});
    row.setMotion(&motion);
    row.show();
    row.setGranted(true);
    EXPECT_EQ(row.grantAnimation()->duration(), OnboardingPermissionRow::kGrantMs);

    portal.setEnableAnimations(false);
    // The change reaches the source asynchronously; granting before it arrives would still use the
    // old setting.
    ASSERT_TRUE(test::spinUntil([&] { return motion.reduceMotion(); }));
    // Withdrawn first, so that the next call is a real change to granted and starts an entrance.
    row.setGranted(false);
    row.setGranted(true);
    EXPECT_EQ(row.grantAnimation()->duration(), OnboardingPermissionRow::kReducedGrantMs);
    EXPECT_EQ(row.checkScale(), 1.0);
}

} // namespace
} // namespace corvel
