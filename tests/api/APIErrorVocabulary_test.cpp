/*
 * Pins the vocabulary of API errors: the raw codes exchanged with the server, the text key for
 * each error and the flags that steer a caller. Tables cover the server codes first and then the
 * other kinds of error, such as transport failures. Later tests read texts in several languages
 * and follow JSON envelopes through decoding into an `APIError`. Decoding and mapping are separate
 * steps, so an envelope with a broken shape throws before any error is made, whereas an unfamiliar
 * code still becomes a usable error.
 */
#include "api/APIDecodingError.h"
#include "api/APIError.h"
#include "api/APIErrorEnvelope.h"
#include "foundation/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvel;

namespace {

// Text that is not valid JSON yields an empty object here, without a complaint from the parser. A
// typo in a refusal case could therefore pass for the wrong reason, so check that such a literal
// parses.
APIErrorEnvelope envelope(const char* json) {
    return APIErrorEnvelope::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

} // namespace

TEST(APIErrorVocabularyTest, EveryCodeHasItsRawValueTextKeyAndFlags) {
    struct Case {
        APIErrorCode code;
        // The spelling the server uses. It is tested in both directions below, since a code that
        // reads but does not write back correctly would go unnoticed otherwise.
        const char* raw;
        // Several codes share a text on purpose, for example `epoch_mismatch` with
        // `upload_mismatch`, so a key cannot be traced back to one code.
        const char* key;
    } const cases[] = {
        {APIErrorCode::invalidRequest, "invalid_request", "error_server_generic"},
        {APIErrorCode::unauthorized, "unauthorized", "error_unauthorized"},
        {APIErrorCode::verificationRequired, "verification_required", "error_verification_required"},
        {APIErrorCode::deviceRevoked, "device_revoked", "error_device_revoked"},
        {APIErrorCode::forbidden, "forbidden", "error_server_generic"},
        {APIErrorCode::notFound, "not_found", "error_not_found"},
        {APIErrorCode::conflict, "conflict", "error_conflict"},
        {APIErrorCode::quotaExceeded, "quota_exceeded", "error_quota_exceeded_month"},
        {APIErrorCode::planRequired, "plan_required", "error_plan_required"},
        {APIErrorCode::rateLimited, "rate_limited", "error_rate_limit_generic"},
        {APIErrorCode::uploadMismatch, "upload_mismatch", "error_upload_mismatch"},
        {APIErrorCode::epochMismatch, "epoch_mismatch", "error_upload_mismatch"},
        {APIErrorCode::internalError, "internal_error", "error_server_generic"},
        {APIErrorCode::signupDisabled, "signup_disabled", "error_signup_disabled"},
        {APIErrorCode::duplicateChangeID, "duplicate_change_id", "error_server_generic"},
        {APIErrorCode::paymentRequired, "payment_required", "error_plan_required"},
        {APIErrorCode::providerError, "provider_error", "error_provider_unavailable"},
        {APIErrorCode::billingUnavailable, "billing_unavailable", "error_billing_unavailable"},
        {APIErrorCode::invalidSignature, "invalid_signature", "error_server_generic"},
        {APIErrorCode::amountMismatch, "amount_mismatch", "error_server_generic"},
        {APIErrorCode::connectorNotConnected, "connector_not_connected", "error_connector_not_connected"},
        {APIErrorCode::connectorReauthRequired, "connector_reauth_required",
         "error_connector_reauth_required"},
        {APIErrorCode::destinationNotFound, "destination_not_found", "error_connector_destination_missing"},
        {APIErrorCode::upgradeRequired, "upgrade_required", "error_upgrade_required"},
        {APIErrorCode::unknown, "unknown", "error_server_generic"},
    };
    // A code added to the enumeration fails here until it gets a row. The check compares numbers
    // only, so a duplicated row could still hide a missing one.
    ASSERT_EQ(std::size(cases), static_cast<std::size_t>(kAPIErrorCodeCount));
    for (const Case& testCase : cases) {
        const QString raw = QString::fromLatin1(testCase.raw);
        EXPECT_EQ(apiErrorCodeRawValue(testCase.code), raw);
        EXPECT_EQ(apiErrorCodeFromRawValue(raw), testCase.code);
        // Both values are tried because the flag is taken as given and not derived from the code.
        for (const bool retryable : {false, true}) {
            const APIError error = APIError::api(testCase.code, QStringLiteral("m"), retryable);
            EXPECT_EQ(error.textKey(), QString::fromLatin1(testCase.key)) << testCase.raw;
            EXPECT_EQ(error.code(), testCase.code);
            EXPECT_EQ(error.isRetryable(), retryable);
            // Two codes demand a new sign-in, and `unauthorized` is not one of them, although its
            // name may suggest it.
            EXPECT_EQ(error.requiresSignIn(), testCase.code == APIErrorCode::verificationRequired ||
                                                  testCase.code == APIErrorCode::deviceRevoked)
                << testCase.raw;
            EXPECT_EQ(APIError::isUpgradeRequired(error), testCase.code == APIErrorCode::upgradeRequired);
            // Even the `upgrade_required` code carries no requirement when it is built this way,
            // because no version or update address came with it.
            EXPECT_FALSE(error.upgradeRequirement());
        }
    }
    // Matching is case-sensitive, and an unmatched text gives no value rather than `unknown`.
    // Turning it into `unknown` is left to the envelope mapping.
    EXPECT_EQ(apiErrorCodeFromRawValue(QStringLiteral("Not_Found")), std::nullopt);
}

TEST(APIErrorVocabularyTest, OtherKindsHaveTheirKeysAndFlags) {
    // Among these kinds a transport failure alone may be retried. A device conflict still reports
    // the code `conflict` but has its own text, while the dedicated upgrade kind reports no code,
    // so a check on `code()` alone would miss it.
    struct Case {
        APIError error;
        const char* key;
        bool retryable;
        std::optional<APIErrorCode> code;
    } const cases[] = {
        {APIError::deviceConflict(QStringLiteral("m")), "error_device_conflict", false,
         APIErrorCode::conflict},
        {APIError::transport(QStringLiteral("offline")), "error_network_offline", true, std::nullopt},
        {APIError::malformedResponse(QStringLiteral("x")), "error_unexpected_response", false, std::nullopt},
        {APIError::upgradeRequired(QStringLiteral("2.0"), std::nullopt, QStringLiteral("m")),
         "error_upgrade_required", false, std::nullopt},
        {APIError::notAuthenticated(), "error_signed_out", false, std::nullopt},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(testCase.error.textKey(), QString::fromLatin1(testCase.key));
        EXPECT_EQ(testCase.error.isRetryable(), testCase.retryable) << testCase.key;
        EXPECT_EQ(testCase.error.code(), testCase.code) << testCase.key;
        EXPECT_FALSE(testCase.error.requiresSignIn());
    }
}

TEST(APIErrorVocabularyTest, QuotaAndRateLimitTextsDependOnWindowAndRetryAfter) {
    // The window selects the text. An error without one gets the month text, as the
    // `quota_exceeded` row in the code table shows.
    EXPECT_EQ(APIError::api(APIErrorCode::quotaExceeded, {}, false, {}, APIQuotaWindow::day).textKey(),
              QStringLiteral("error_quota_exceeded_today"));
    EXPECT_EQ(APIError::api(APIErrorCode::quotaExceeded, {}, false, {}, APIQuotaWindow::month).textKey(),
              QStringLiteral("error_quota_exceeded_month"));
    // A retry time switches from the generic rate-limit text to the one that mentions seconds.
    EXPECT_EQ(APIError::api(APIErrorCode::rateLimited, {}, true, 30.0).textKey(),
              QStringLiteral("error_rate_limit_seconds"));

    // The fraction is cut towards zero, so 12.9 gives 12 and -3.7 gives -3. Converting a double
    // that is out of range or not a number to an integer is undefined in C++, so those inputs need
    // fixed results: the nearest limit, or 0.
    struct Case {
        double seconds;
        qint64 whole;
    } const cases[] = {{12.9, 12},
                       {0.4, 0},
                       {-3.7, -3},
                       {30, 30},
                       {1e300, std::numeric_limits<qint64>::max()},
                       {-1e300, std::numeric_limits<qint64>::min()},
                       {std::nan(""), 0}};
    for (const Case& testCase : cases) {
        EXPECT_EQ(APIError::wholeRetrySeconds(testCase.seconds), testCase.whole) << testCase.seconds;
    }
    // Any size of retry-after still yields a text.
    UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    EXPECT_FALSE(
        APIError::api(APIErrorCode::rateLimited, {}, true, 1e300).errorDescription(defaults).isEmpty());
    // The text shows the whole seconds from the conversion above, 12 for 12.9.
    EXPECT_TRUE(APIError::api(APIErrorCode::rateLimited, {}, true, 12.9)
                    .errorDescription(defaults)
                    .contains(QStringLiteral("12")));
}

TEST(APIErrorVocabularyTest, TextsFollowTheLanguageChosenAtEachRead) {
    UserDefaults defaults;
    // One error object is read under three languages, which works only if it does not store a
    // finished text when it is created.
    const APIError offline = APIError::transport(QStringLiteral("no route"));
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    EXPECT_EQ(offline.errorDescription(defaults),
              QStringLiteral("Corvel cannot reach the service. Check your internet connection."));
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    EXPECT_EQ(offline.errorDescription(defaults),
              QStringLiteral("Corvel tidak dapat menjangkau layanan. Periksa koneksi internet Anda."));
    // The technical detail given to `transport` must stay out of the text shown to the user.
    EXPECT_FALSE(offline.errorDescription(defaults).contains(QStringLiteral("no route")));
    // Whatever language ends up being used for this setting, the user must not see the bare key.
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("fr"));
    EXPECT_NE(offline.errorDescription(defaults), QStringLiteral("error_network_offline"));
}

TEST(APIErrorVocabularyTest, EnvelopeMapsToDeviceConflictUpgradeOrPlainError) {
    // The code alone would be an ordinary conflict. It is the `reason` that turns it into a device
    // conflict, and the server's message is carried over.
    const APIError conflict =
        envelope(
            R"({"error":{"code":"conflict","message":"taken","retryable":false,"reason":"device_owned_by_other_account"}})")
            .apiError();
    EXPECT_EQ(conflict, APIError::deviceConflict(QStringLiteral("taken")));

    // Different capitals in the reason are enough to lose the special meaning, so the result stays
    // a plain API error with the general conflict text.
    const APIError otherReason =
        envelope(
            R"({"error":{"code":"conflict","message":"m","retryable":false,"reason":"Device_Owned_By_Other_Account"}})")
            .apiError();
    EXPECT_EQ(otherReason.kind(), APIError::Kind::api);
    EXPECT_EQ(otherReason.textKey(), QStringLiteral("error_conflict"));

    // Either extra field is enough to produce the upgrade kind, and an empty `min_version` counts
    // too: its presence decides, not its content.
    for (
        const char* json :
        {R"({"error":{"code":"upgrade_required","message":"m","retryable":false,"min_version":""}})",
         R"({"error":{"code":"upgrade_required","message":"m","retryable":false,"update_url":"https://u.example"}})"}) {
        const APIError upgrade = envelope(json).apiError();
        EXPECT_EQ(upgrade.kind(), APIError::Kind::upgradeRequired) << json;
        EXPECT_TRUE(upgrade.upgradeRequirement());
        EXPECT_TRUE(APIError::isUpgradeRequired(upgrade));
        EXPECT_EQ(upgrade.code(), std::nullopt);
    }
    // With neither field, the error remains a plain API error that keeps its code.
    // `isUpgradeRequired` has to recognise both forms, so callers should ask it instead of
    // comparing kinds or codes.
    const APIError plainUpgrade =
        envelope(R"({"error":{"code":"upgrade_required","message":"m","retryable":false}})").apiError();
    EXPECT_EQ(plainUpgrade.code(), APIErrorCode::upgradeRequired);
    EXPECT_FALSE(plainUpgrade.upgradeRequirement());
    EXPECT_TRUE(APIError::isUpgradeRequired(plainUpgrade));
    // The check also accepts exceptions unrelated to the API and answers false for them.
    EXPECT_FALSE(APIError::isUpgradeRequired(std::runtime_error("other")));

    // An unfamiliar code does not make the envelope invalid. It maps to `unknown` with the message
    // kept, so a code the client does not know still gives the user the generic text.
    const APIError unknown =
        envelope(R"({"error":{"code":"brand_new","message":"m","retryable":false}})").apiError();
    EXPECT_EQ(unknown, APIError::api(APIErrorCode::unknown, QStringLiteral("m"), false));
    EXPECT_EQ(unknown.textKey(), QStringLiteral("error_server_generic"));

    // A null `retry_after` counts as absent and not as zero, while the quota window passes through
    // to the error.
    const APIError quota =
        envelope(
            R"({"error":{"code":"quota_exceeded","message":"m","retryable":false,"retry_after":null,"quota_window":"day"}})")
            .apiError();
    EXPECT_EQ(quota.quotaWindow(), APIQuotaWindow::day);
    EXPECT_EQ(quota.retryAfter(), std::nullopt);
}

TEST(APIErrorVocabularyTest, EnvelopeRefusesPayloadsThatBreakItsShape) {
    // `code`, `message` and `retryable` must be present with the right types. An unknown quota
    // window is refused although an unknown code is accepted, and an update address that cannot be
    // parsed fails the whole envelope instead of being dropped.
    const char* const refused[] = {
        R"({"error":{"code":"not_found","message":"m"}})",
        R"({"error":{"code":"not_found","retryable":false}})",
        R"({"error":{"message":"m","retryable":false}})",
        R"({"error":{"code":null,"message":"m","retryable":false}})",
        R"({"error":{"code":7,"message":"m","retryable":false}})",
        R"({"error":{"code":"not_found","message":"m","retryable":"no"}})",
        R"({"error":{"code":"quota_exceeded","message":"m","retryable":false,"quota_window":"week"}})",
        R"({"error":{"code":"upgrade_required","message":"m","retryable":false,"update_url":"not a url"}})",
        R"({"error":"not_found"})",
        R"({"message":"m"})",
    };
    for (const char* json : refused) {
        // The exception has to come from decoding: `apiError()` is not called here, so a payload
        // that failed only during mapping would not pass.
        EXPECT_THROW(envelope(json), APIDecodingError) << json;
    }
}
