/*
 * Checks the sign-in form's decisions as plain functions, without building a form, a model or a
 * service. Each test holds a table of inputs with the expected answer and sends the rows through
 * one or two static functions of `AuthFormView`. Non-fatal expectations let the remaining rows run
 * after a failure, and the text added to them tells which row failed. The rows share no state, so
 * their order does not matter.
 */
#include "ui/onboarding/AuthFormView.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

using Mode = AuthFormView::Mode;

// The address needs an at sign that is neither its first nor its last character. The password must
// not be empty for signing in and needs at least ten perceived characters for registering. A busy
// form refuses whatever is typed.
TEST(AuthFormRulesTest, CanSubmitChecksTheAddressAsTypedAndCountsPerceivedCharacters) {
    struct Case {
        const char* name;
        bool busy;
        QString email;
        QString password;
        Mode mode;
        bool expected;
    };
    const QString emoji = QStringLiteral("\U0001F600");          // one perceived character, two code units
    const QString flag = QStringLiteral("\U0001F1EE\U0001F1E9"); // one flag, four code units
    // Blanks count as typed: " @ " passes, though trimmed it would be a lone at sign and fail.
    // Eight digits and an emoji make ten code units but nine characters, so they are refused. An
    // emoji, a flag and seven digits make thirteen code units and ten code points, yet only nine
    // characters; this row fails if either of those is counted instead.
    const Case cases[] = {
        {"one letter either side", false, QStringLiteral("a@b"), QStringLiteral("x"), Mode::signIn, true},
        {"busy", true, QStringLiteral("a@b"), QStringLiteral("x"), Mode::signIn, false},
        {"no at sign", false, QStringLiteral("ab"), QStringLiteral("x"), Mode::signIn, false},
        {"begins with the at sign", false, QStringLiteral("@b"), QStringLiteral("x"), Mode::signIn, false},
        {"ends with the at sign", false, QStringLiteral("a@"), QStringLiteral("x"), Mode::signIn, false},
        {"blanks around a lone at sign", false, QStringLiteral(" @ "), QStringLiteral("x"), Mode::signIn,
         true},
        {"blanks around an address", false, QStringLiteral("  a@b.c "), QStringLiteral("x"), Mode::signIn,
         true},
        {"empty password", false, QStringLiteral("a@b"), QString(), Mode::signIn, false},
        {"register, 9 characters", false, QStringLiteral("a@b"), QStringLiteral("123456789"),
         Mode::registerAccount, false},
        {"register, 10 characters", false, QStringLiteral("a@b"), QStringLiteral("1234567890"),
         Mode::registerAccount, true},
        {"register, 8 and an emoji", false, QStringLiteral("a@b"), QStringLiteral("12345678") + emoji,
         Mode::registerAccount, false},
        {"register, 9 and an emoji", false, QStringLiteral("a@b"), QStringLiteral("123456789") + emoji,
         Mode::registerAccount, true},
        {"register, an emoji then a flag and 7", false, QStringLiteral("a@b"),
         emoji + flag + QStringLiteral("1234567"), Mode::registerAccount, false},
        {"register, an emoji then a flag and 8", false, QStringLiteral("a@b"),
         emoji + flag + QStringLiteral("12345678"), Mode::registerAccount, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AuthFormView::canSubmit(c.busy, c.email, c.password, c.mode), c.expected) << c.name;
    }
}

// The first `token` item of a link wins if it has a value, and is percent-decoded. In the other
// cases the whole text is used, trimmed, and text with nothing left after trimming gives no token.
TEST(AuthFormRulesTest, VerificationTokenTakesALinksTokenItemElseTheTrimmedText) {
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> expected;
    };
    // The scheme need not be a web one, as the `corvel:` row shows, but without a scheme the text
    // is not taken for a link and stays whole. The item's name must match in case. A space in the
    // host makes the address invalid, so that text is also kept as it is.
    const Case cases[] = {
        {"empty", QString(), std::nullopt},
        {"blanks and line breaks", QStringLiteral(" \n\t \r\n"), std::nullopt},
        {"bare code, trimmed", QStringLiteral("  abc123\n"), QStringLiteral("abc123")},
        {"link with a token", QStringLiteral("https://corvel.test/verify?x=1&token=tok-9&y=2"),
         QStringLiteral("tok-9")},
        {"percent-encoded token", QStringLiteral("https://corvel.test/verify?token=a%40b"),
         QStringLiteral("a@b")},
        {"first of two tokens", QStringLiteral("corvel://verify?token=first&token=second"),
         QStringLiteral("first")},
        {"empty token item", QStringLiteral("https://corvel.test/v?token="),
         QStringLiteral("https://corvel.test/v?token=")},
        {"token item without value", QStringLiteral("https://corvel.test/v?token"),
         QStringLiteral("https://corvel.test/v?token")},
        {"no query", QStringLiteral(" https://corvel.test/v \n"), QStringLiteral("https://corvel.test/v")},
        {"no token item", QStringLiteral("https://corvel.test/v?code=1"),
         QStringLiteral("https://corvel.test/v?code=1")},
        {"name differs in case", QStringLiteral("https://corvel.test/v?Token=abc"),
         QStringLiteral("https://corvel.test/v?Token=abc")},
        {"no scheme", QStringLiteral("verify?token=abc"), QStringLiteral("verify?token=abc")},
        {"does not parse", QStringLiteral("http://exa mple.test/?token=abc"),
         QStringLiteral("http://exa mple.test/?token=abc")},
    };
    for (const Case& c : cases) {
        // Compares optionals, so "no token" and an empty string are different results; a blank
        // input must give the former.
        EXPECT_EQ(AuthFormView::verificationToken(c.text), c.expected) << c.name;
    }
}

// One permitted provider is enough for the chooser when signing in. Registration goes straight to
// the e-mail step even when both are permitted.
TEST(AuthFormRulesTest, FirstStepIsTheEmailStepWithoutProvidersOrWhenRegistering) {
    struct Case {
        bool apple;
        bool google;
        Mode mode;
        AuthFormView::Step expected;
    };
    using Step = AuthFormView::Step;
    const Case cases[] = {
        {true, true, Mode::signIn, Step::chooser},        {true, false, Mode::signIn, Step::chooser},
        {false, true, Mode::signIn, Step::chooser},       {false, false, Mode::signIn, Step::email},
        {true, true, Mode::registerAccount, Step::email}, {false, false, Mode::registerAccount, Step::email},
    };
    for (const Case& c : cases) {
        // Both flags are overwritten right after construction, so the result does not depend on
        // what an empty argument gives them.
        AuthMethodAvailability methods({});
        methods.allowsApple = c.apple;
        methods.allowsGoogle = c.google;
        EXPECT_EQ(AuthFormView::initialStep(c.mode, methods), c.expected) << c.apple << c.google;
    }
}

// Two functions are checked on the same facts: which message wins, and whether there is anything
// to show at all.
TEST(AuthFormRulesTest, MessagePrecedenceIsBusyThenWarningThenErrorThenHint) {
    using Facts = AuthFormView::StatusFacts;
    struct Case {
        const char* name;
        Facts facts;
        AuthFormMessage message;
        bool shown;
    };
    // The facts are filled by position: busy, invalidation, error, hint, device conflict, provider
    // sign-in. "Invalidation over error" sets the second, third and fourth and still expects the
    // warning. The last two facts bring no message of their own but must keep the status area
    // shown, so `shown` cannot be derived from `message`.
    const Case cases[] = {
        {"nothing", Facts{}, AuthFormMessage::none, false},
        {"busy over everything", Facts{true, true, true, true, false, false}, AuthFormMessage::busy, true},
        {"invalidation over error", Facts{false, true, true, true, false, false}, AuthFormMessage::warning,
         true},
        {"error over hint", Facts{false, false, true, true, false, false}, AuthFormMessage::error, true},
        {"hint alone", Facts{false, false, false, true, false, false}, AuthFormMessage::info, true},
        {"conflict without a message", Facts{false, false, false, false, true, false}, AuthFormMessage::none,
         true},
        {"provider sign-in alone", Facts{false, false, false, false, false, true}, AuthFormMessage::none,
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AuthFormView::message(c.facts), c.message) << c.name;
        EXPECT_EQ(AuthFormView::hasStatusToShow(c.facts), c.shown) << c.name;
    }
}

} // namespace
} // namespace corvel
