/*
 * Checks how sign-in methods map to their raw text and how environment-style switches turn Apple
 * and Google sign-in on or off. A switch is read leniently, so an unclear value falls back to the
 * default, while raw values must match exactly.
 */
#include "account/AuthMethodAvailability.h"
#include "account/SignInMethod.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

TEST(SignInMethodTest, RawValuesBothWays) {
    // Runs over allSignInMethods(), so a method added there is covered without a change here.
    for (const SignInMethod method : allSignInMethods())
        EXPECT_EQ(signInMethodFromRawValue(signInMethodRawValue(method)), method);
    EXPECT_EQ(signInMethodFromRawValue(QStringLiteral("apple")), SignInMethod::apple);
    EXPECT_EQ(signInMethodFromRawValue(QStringLiteral("Apple")), std::nullopt);
    EXPECT_EQ(signInMethodFromRawValue(QStringLiteral("github")), std::nullopt);
}

TEST(AuthMethodAvailabilityTest, SwitchValues) {
    struct Case {
        std::optional<QString> value;
        bool expected;
    };
    // The default is true, so false can only come from a recognised "off" word. Case is ignored,
    // and spaces, tabs and the no-break space around the word are trimmed.
    const Case cases[] = {
        {std::nullopt, true},
        {QStringLiteral(""), true},
        {QStringLiteral("maybe"), true},
        {QStringLiteral("2"), true},
        {QStringLiteral("  OFF\t"), false},
        {QStringLiteral("No"), false},
        {QStringLiteral("0"), false},
        {QStringLiteral("0\n"), true}, // a line break is not trimmed, so the value is unrecognised
        {QString(QChar(0x00A0)) + QStringLiteral("false"), false},
        {QStringLiteral("FALSE"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AuthMethodAvailability::isEnabled(c.value, true), c.expected)
            << c.value.value_or(QStringLiteral("<unset>")).toStdString();
    // With the default turned to false, "yes" must be recognised to give true, while an unset
    // value gives the default.
    EXPECT_TRUE(AuthMethodAvailability::isEnabled(QStringLiteral("yes"), false));
    EXPECT_FALSE(AuthMethodAvailability::isEnabled(std::nullopt, false));
}

TEST(AuthMethodAvailabilityTest, ReadsBothVariables) {
    // Only one variable is set each time; the method whose variable is missing stays allowed.
    const AuthMethodAvailability availability(
        {{QStringLiteral("CORVEL_ENABLE_APPLE_SIGN_IN"), QStringLiteral("off")}});
    EXPECT_FALSE(availability.allowsApple);
    EXPECT_TRUE(availability.allowsGoogle);
    const AuthMethodAvailability google(
        {{QStringLiteral("CORVEL_ENABLE_GOOGLE_SIGN_IN"), QStringLiteral("0")}});
    EXPECT_TRUE(google.allowsApple);
    EXPECT_FALSE(google.allowsGoogle);
}

} // namespace
} // namespace corvel
