/*
 * Checks the stored JSON form of a summary provider config: what round-trips, what is refused, and
 * that neither errors nor debug output reveal the API key. A minimal valid record is the base, and
 * the tests add, replace or remove single keys so that each failure has one cause. The provider
 * type names are checked separately, in both directions.
 */
#include "api/APIDecodingError.h"
#include "transcription/SummaryProviderConfig.h"

#include <QDebug>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace corvel;

namespace {

// The identifier is in upper case without braces because toJson() is compared with this object
// exactly and must write it that way.
QJsonObject minimal() {
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("5A1C3E2B-7D4F-4A6B-9C8D-0E1F2A3B4C5D")},
                       {QStringLiteral("type"), QStringLiteral("Claude Code Subscription")},
                       {QStringLiteral("displayName"), QStringLiteral("My Claude")},
                       {QStringLiteral("apiKey"), QStringLiteral("sk-secret-123")}};
}

} // namespace

TEST(SummaryProviderConfigTest, TheFourRequiredKeysRoundTripAlone) {
    const SummaryProviderConfig config = SummaryProviderConfig::fromJson(minimal());
    EXPECT_EQ(config.type, SummaryProviderType::claudeCodeSubscription);
    EXPECT_EQ(config.displayName, QStringLiteral("My Claude"));
    EXPECT_EQ(config.apiKey, QStringLiteral("sk-secret-123"));
    // Each operand tests whether an optional holds a value, so a fast mode stored as false would
    // fail here too.
    EXPECT_FALSE(config.customEndpoint || config.customModel || config.executablePath ||
                 config.reasoningEffort || config.fastModeEnabled || config.codexPerformanceProfile ||
                 config.codexCustomSpeedMode);
    EXPECT_EQ(config.toJson(), minimal());
}

TEST(SummaryProviderConfigTest, OptionsArePassedThroughAndFalseStaysFalse) {
    QJsonObject json = minimal();
    json.insert(QStringLiteral("fastModeEnabled"), false);
    json.insert(QStringLiteral("customModel"), QStringLiteral("model-x"));
    json.insert(QStringLiteral("codexCustomSpeedMode"), QStringLiteral("fast"));
    json.insert(QStringLiteral("unknownKey"), 3);
    const SummaryProviderConfig config = SummaryProviderConfig::fromJson(json);
    // An optional equals false only when it holds false, so an absent value would not pass.
    EXPECT_EQ(config.fastModeEnabled, false);
    // Unknown keys are accepted on reading but not kept, so the expected output is the input
    // without this one.
    json.remove(QStringLiteral("unknownKey"));
    EXPECT_EQ(config.toJson(), json);
    EXPECT_EQ(SummaryProviderConfig::fromJson(config.toJson()), config);
}

TEST(SummaryProviderConfigTest, BadRecordsFailWithoutShowingTheCredential) {
    // An undefined value stands for removing the key, which lets one helper make both missing and
    // wrong values.
    const auto with = [](const QString& key, const QJsonValue& value) {
        QJsonObject json = minimal();
        if (value.isUndefined()) {
            json.remove(key);
        } else {
            json.insert(key, value);
        }
        return json;
    };
    // The first case differs from the valid type only in letter case. The last two have the right
    // key with the wrong JSON type.
    const QJsonObject cases[] = {
        with(QStringLiteral("type"), QStringLiteral("claude code subscription")),
        with(QStringLiteral("type"), QStringLiteral("Mistral")),
        with(QStringLiteral("id"), QStringLiteral("not-a-uuid")),
        with(QStringLiteral("displayName"), QJsonValue(QJsonValue::Undefined)),
        with(QStringLiteral("apiKey"), QJsonValue(QJsonValue::Undefined)),
        with(QStringLiteral("apiKey"), 42),
        with(QStringLiteral("fastModeEnabled"), QStringLiteral("yes")),
    };
    for (const QJsonObject& json : cases) {
        try {
            SummaryProviderConfig::fromJson(json);
            // Reached only when the record was accepted. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << QJsonDocument(json).toJson().toStdString();
        } catch (const APIDecodingError& error) {
            // Searching for the start of the key also catches a message that shows it cut short.
            EXPECT_FALSE(error.description().contains(QStringLiteral("sk-secret"))) << error.what();
        }
    }

    QString shown;
    // The temporary QDebug is destroyed at the end of this statement, which completes the text
    // before it is examined.
    QDebug(&shown) << SummaryProviderConfig::fromJson(minimal());
    EXPECT_FALSE(shown.contains(QStringLiteral("sk-secret"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("My Claude")));
}

TEST(SummaryProviderTypeTest, RawValuesAreExact) {
    const QStringList raws{QStringLiteral("OpenAI"),
                           QStringLiteral("Claude"),
                           QStringLiteral("Gemini"),
                           QStringLiteral("Custom"),
                           QStringLiteral("Codex Subscription"),
                           QStringLiteral("Claude Code Subscription")};
    QStringList seen;
    for (const SummaryProviderType type : allSummaryProviderTypes()) {
        seen.append(rawValue(type));
        EXPECT_EQ(summaryProviderType(rawValue(type)), type);
    }
    // Comparing whole lists fixes the order and the number of types as well as the spelling.
    EXPECT_EQ(seen, raws);
    EXPECT_EQ(summaryProviderType(QStringLiteral("openai")), std::nullopt);
}
