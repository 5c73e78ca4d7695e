/*
 * Pins down how version texts are parsed and ordered, and the decisions tested beside that: which
 * of two update requirements wins, when two sidebar rows count as equal, and which welcome step
 * comes first or next. The helpers turn short literals into versions and requirements, so the
 * tables below can state inputs and expected results side by side. Ordering matters to the gate as
 * well, because two requirements from the same source are ranked by their minimum. The tests share
 * no state, so they can run in any order.
 */
#include "notices/AppVersion.h"
#include "notices/MinimumVersionGate.h"
#include "notices/SidebarUpdateRowContent.h"
#include "notices/WelcomeFlowPolicy.h"
#include "notices/WelcomeStep.h"

#include <gtest/gtest.h>

#include <QVariantMap>

using namespace corvel;

namespace {

// The text must parse. EXPECT_TRUE records a failure but does not return, and ASSERT_TRUE cannot
// be used in a function that returns a value.
AppVersion version(const char* text) {
    auto parsed = AppVersion::parse(QString::fromUtf8(text));
    EXPECT_TRUE(parsed.has_value()) << text;
    return *parsed;
}

// Passing nullopt gives a requirement whose minimum is unknown. That differs from having no
// requirement, which the gate table writes as a bare std::nullopt.
UpdateRequirement advertised(std::optional<const char*> minimum) {
    return {UpdateRequirementSource::advertised,
            minimum ? std::optional<AppVersion>(version(*minimum)) : std::nullopt};
}

UpdateRequirement refused(std::optional<const char*> minimum) {
    return {UpdateRequirementSource::refused,
            minimum ? std::optional<AppVersion>(version(*minimum)) : std::nullopt};
}

} // namespace

TEST(AppVersionTest, ParsesTrimmedDottedDigits) {
    const auto parsed = AppVersion::parse(QStringLiteral(" 2.10.0\n"));
    ASSERT_TRUE(parsed);
    // Components are numbers, so "10" stays one component of ten, and the trailing zero is kept
    // rather than dropped.
    EXPECT_EQ(parsed->components(), (std::vector<std::int64_t>{2, 10, 0}));
    EXPECT_EQ(parsed->raw(), QStringLiteral("2.10.0"));
    EXPECT_EQ(parsed->description(), QStringLiteral("2.10.0"));
}

TEST(AppVersionTest, RejectsEverythingButPlainAsciiComponents) {
    // Trimming applies to the ends only, so "1. 2" still fails. The last two entries are numeric
    // but too large: 9223372036854775808 is one more than a signed 64-bit component can hold.
    const QStringList rejected{
        QString(),
        QStringLiteral("   "),
        QStringLiteral("1..2"),
        QStringLiteral("1.2."),
        QStringLiteral(".1"),
        QStringLiteral("v1.2"),
        QStringLiteral("1.2-beta"),
        QStringLiteral("+1"),
        QStringLiteral("-1"),
        QStringLiteral("1. 2"),
        QString::fromUtf8("1.\xd9\xa3"), // ARABIC-INDIC DIGIT THREE
        QStringLiteral("1.99999999999999999999"),
        QStringLiteral("9223372036854775808"),
    };
    for (const QString& text : rejected) {
        EXPECT_FALSE(AppVersion::parse(text)) << text.toStdString();
    }
    // The largest 64-bit value is still accepted, which fixes the overflow limit exactly between
    // this text and the last rejected one.
    const auto largest = AppVersion::parse(QStringLiteral("9223372036854775807"));
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->components().front(), std::numeric_limits<std::int64_t>::max());
}

TEST(AppVersionTest, ComparesComponentWiseWithMissingAsZero) {
    // The shorter version is padded with zeros, so 1.2 is compared as 1.2.0. The checks below hold
    // the ordering operators to the same answer, with neither side less than the other.
    EXPECT_EQ(version("1.2"), version("1.2.0"));
    EXPECT_FALSE(version("1.2") < version("1.2.0"));
    EXPECT_FALSE(version("1.2.0") < version("1.2"));
    EXPECT_TRUE(version("1.2") <= version("1.2.0"));
    EXPECT_TRUE(version("1.2") >= version("1.2.0"));
    // Compared as text, "1.10" would sort before "1.9"; as numbers, 10 is greater than 9.
    EXPECT_GT(version("1.10"), version("1.9"));
    EXPECT_GT(version("2"), version("1.99.99"));
    // The first differing component decides: 0 against 1 in third place, so the extra fourth
    // component is never reached.
    EXPECT_LT(version("1.2.0.1"), version("1.2.1"));
}

TEST(AppVersionTest, CurrentReadsTheShortVersionStringOnlyWhenItIsText) {
    EXPECT_EQ(AppVersion::current({{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("3.1.4")}}),
              version("3.1.4"));
    // A QVariant holding 3 would convert to the text "3", which is a valid version, so this passes
    // only if the stored type is checked before conversion.
    EXPECT_FALSE(AppVersion::current({{QStringLiteral("CFBundleShortVersionString"), 3}}));
    EXPECT_FALSE(AppVersion::current({}));
    EXPECT_FALSE(
        AppVersion::current({{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("dev")}}));
}

TEST(MinimumVersionGateTest, KeepsTheStrongerRequirement) {
    struct Case {
        const char* name;
        std::optional<UpdateRequirement> a;
        std::optional<UpdateRequirement> b;
        std::optional<UpdateRequirement> expected;
        bool expectFirst; // for ties, which argument must come back
    };
    // The rows give the order of precedence. A present requirement beats an absent one, a refusal
    // beats an advertisement whatever the minimums (1.0 wins over 9.0), and within one source a
    // known minimum beats an unknown one and the higher beats the lower.
    const std::vector<Case> cases{
        {"absent a", std::nullopt, advertised("1.5"), advertised("1.5"), false},
        {"absent b", refused("2.0"), std::nullopt, refused("2.0"), true},
        {"both absent", std::nullopt, std::nullopt, std::nullopt, true},
        {"refusal beats advertisement", advertised("1.5"), refused(std::nullopt), refused(std::nullopt),
         false},
        {"refusal beats higher advertisement", refused("1.0"), advertised("9.0"), refused("1.0"), true},
        {"higher advertised", advertised("1.5"), advertised("1.6"), advertised("1.6"), false},
        {"known beats unknown (b unknown)", advertised("1.5"), advertised(std::nullopt), advertised("1.5"),
         true},
        {"known beats unknown (a unknown)", advertised(std::nullopt), advertised("1.6"), advertised("1.6"),
         false},
        {"neither known keeps a", refused(std::nullopt), refused(std::nullopt), refused(std::nullopt), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MinimumVersionGate::stronger(c.a, c.b), c.expected) << c.name;
    }
    // Equal minimums keep the first argument, raw text included.
    const auto tie = MinimumVersionGate::stronger(refused("2.0"), refused("2.0.0"));
    // Versions 2.0 and 2.0.0 compare equal, so only the raw text can show which argument came
    // back.
    ASSERT_TRUE(tie && tie->minimum);
    EXPECT_EQ(tie->minimum->raw(), QStringLiteral("2.0"));
}

TEST(SidebarUpdateRowContentTest, EqualityComparesBothFields) {
    // The extra parentheses keep the commas inside the braces from being read as macro argument
    // separators.
    EXPECT_EQ((SidebarUpdateRowContent{true, QStringLiteral("2.0")}),
              (SidebarUpdateRowContent{true, QStringLiteral("2.0")}));
    EXPECT_NE((SidebarUpdateRowContent{true, std::nullopt}), (SidebarUpdateRowContent{false, std::nullopt}));
    EXPECT_NE((SidebarUpdateRowContent{true, std::nullopt}),
              (SidebarUpdateRowContent{true, QStringLiteral("2.0")}));
}

TEST(WelcomeStepTest, StepsFollowInOrderAndUnknownRawValuesGiveNone) {
    EXPECT_EQ(nextWelcomeStep(WelcomeStep::signIn), WelcomeStep::appearance);
    EXPECT_EQ(nextWelcomeStep(WelcomeStep::appearance), WelcomeStep::permissions);
    EXPECT_EQ(nextWelcomeStep(WelcomeStep::permissions), std::nullopt);
    EXPECT_EQ(welcomeStepFromRawValue(2), WelcomeStep::permissions);
    // Numbers outside the range give no step; they are not clamped to the nearest one.
    EXPECT_EQ(welcomeStepFromRawValue(5), std::nullopt);
    EXPECT_EQ(welcomeStepFromRawValue(-1), std::nullopt);
}

TEST(WelcomeFlowPolicyTest, StartingStepTable) {
    struct Case {
        AccountStatusKind status;
        // Expected result when startingStep gets false as its second argument; the next field is
        // for true. An empty value means there is no step to start at.
        std::optional<WelcomeStep> notCompleted;
        std::optional<WelcomeStep> completed;
    };
    // Checking and signedOut differ only in the last column: once the flow is completed, signedOut
    // still leads to signIn, while checking leads nowhere. SignedIn skips signIn and starts at
    // appearance.
    const std::vector<Case> cases{
        {AccountStatusKind::awaitingVerification, WelcomeStep::signIn, WelcomeStep::signIn},
        {AccountStatusKind::signedIn, WelcomeStep::appearance, std::nullopt},
        {AccountStatusKind::checking, WelcomeStep::signIn, std::nullopt},
        {AccountStatusKind::signedOut, WelcomeStep::signIn, WelcomeStep::signIn},
        {AccountStatusKind::awaitingEmailCompletion, WelcomeStep::signIn, WelcomeStep::signIn},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WelcomeFlowPolicy::startingStep(c.status, false), c.notCompleted)
            << static_cast<int>(c.status);
        EXPECT_EQ(WelcomeFlowPolicy::startingStep(c.status, true), c.completed) << static_cast<int>(c.status);
    }
}

TEST(AppVersionTest, ThisBuildKnowsItsOwnVersion) {
    // Called without a map, so the result depends on how the test program itself was built, not on
    // values given here.
    const auto current = AppVersion::current();
    ASSERT_TRUE(current);
    EXPECT_FALSE(current->components().empty());
}
