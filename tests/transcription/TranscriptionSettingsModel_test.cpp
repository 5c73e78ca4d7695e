/*
 * Checks how TranscriptionSettingsModel settles its active provider ids and its quality tier at
 * construction, and how later assignments reach UserDefaults. Each test seeds a store under string
 * keys, builds the model from provider lists plus optional given values, then reads the getters or
 * the store. Seeding has to come before construction, because that is when the stored values are
 * expected to be picked up. The transcription and summary lists share the same two ids, so one
 * expected id serves both sides.
 */
#include "transcription/TranscriptionSettingsModel.h"

#include "foundation/UserDefaults.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvel {
namespace {

const QUuid kFirst(QStringLiteral("11111111-1111-4111-8111-111111111111"));
const QUuid kSecond(QStringLiteral("22222222-2222-4222-8222-222222222222"));
const QUuid kOther(QStringLiteral("99999999-9999-4999-8999-999999999999"));

// The second config is a copy of the first with another id, so a selection between the two can be
// told apart by id alone.
QList<TranscriptionProviderConfig> transcriptionConfigs() {
    TranscriptionProviderConfig first = TranscriptionProviderConfig::managedCorvel();
    first.id = kFirst;
    TranscriptionProviderConfig second = first;
    second.id = kSecond;
    return {first, second};
}

// Fields other than the id keep their defaults, which lets a test rebuild an entry of kSummaries
// from its id and compare the whole config.
SummaryProviderConfig summaryProvider(const QUuid& id) {
    SummaryProviderConfig config;
    config.id = id;
    return config;
}

// Must stay below kFirst and kSecond: namespace-scope objects in one source file are initialised
// in order of definition, and this list copies both ids.
const QList<SummaryProviderConfig> kSummaries{summaryProvider(kFirst), summaryProvider(kSecond)};

TEST(TranscriptionSettingsModel, ConstructionPicksTheActiveIdsWithoutWriting) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        std::optional<QUuid> given;
        // Line-up with the check on the whole summary config needs a value here, since it is
        // dereferenced; a row that expects no id would need a different check.
        std::optional<QUuid> expected;
    };
    // The rows fix the precedence: a given id, then the stored one, then the first in the list.
    // For example, kOther is in neither list and "second" does not parse as a UUID, so both rows
    // end at kFirst.
    const Case cases[] = {
        {"stored matches the second", QStringLiteral("22222222-2222-4222-8222-222222222222"), {}, kSecond},
        {"stored in lower case",
         QStringLiteral("22222222-2222-4222-8222-222222222222").toLower(),
         {},
         kSecond},
        {"given wins over stored", QStringLiteral("22222222-2222-4222-8222-222222222222"), kFirst, kFirst},
        {"given matches nothing", {}, kOther, kFirst},
        {"stored is not a UUID", QStringLiteral("second"), {}, kFirst},
        {"nothing stored", {}, {}, kFirst},
    };
    for (const Case& c : cases) {
        UserDefaults defaults;
        if (c.stored) {
            defaults.setString(QStringLiteral("activeTranscriptionProviderId"), *c.stored);
            defaults.setString(QStringLiteral("activeSummaryProviderId"), *c.stored);
        }
        // Attached after the seeding, so those writes are not counted. Zero then means that
        // construction left the store alone, even where it fell back to the first provider.
        QSignalSpy writes(&defaults, &UserDefaults::changed);
        const TranscriptionSettingsModel model(defaults, transcriptionConfigs(), c.given, kSummaries, c.given,
                                               {});
        EXPECT_EQ(model.activeTranscriptionProviderId(), c.expected) << c.name;
        EXPECT_EQ(model.activeSummaryProviderId(), c.expected) << c.name;
        EXPECT_EQ(model.activeSummaryProvider(), summaryProvider(*c.expected)) << c.name;
        EXPECT_EQ(writes.count(), 0) << c.name;
    }
}

TEST(TranscriptionSettingsModel, AnEmptySummaryListHasNoActiveSummary) {
    UserDefaults defaults;
    defaults.setString(QStringLiteral("activeSummaryProviderId"),
                       QStringLiteral("11111111-1111-4111-8111-111111111111"));
    // kFirst is both stored and given for the summary side, yet with no summaries to match there
    // is nothing to select. The transcription side is independent and still takes its only config.
    const TranscriptionSettingsModel model(defaults, {TranscriptionProviderConfig::managedCorvel()}, {}, {},
                                           kFirst, {});
    EXPECT_EQ(model.activeSummaryProviderId(), std::nullopt);
    EXPECT_EQ(model.activeSummaryProvider(), std::nullopt);
    EXPECT_EQ(model.activeTranscriptionProviderId(), TranscriptionProviderConfig::managedCorvel().id);
}

TEST(TranscriptionSettingsModel, QualityTierComesFromTheArgumentOrTheDefaults) {
    struct Case {
        std::optional<QString> stored;
        std::optional<APIQualityTier> given;
        APIQualityTier expected;
    };
    // The stored text is matched with its case: "Thorough" is not recognised and gives balanced,
    // while "thorough" is. A given tier wins over a stored one.
    const Case cases[] = {
        {QStringLiteral("Thorough"), {}, APIQualityTier::balanced},
        {QStringLiteral("thorough"), {}, APIQualityTier::thorough},
        {QStringLiteral("thorough"), APIQualityTier::faster, APIQualityTier::faster},
        {{}, {}, APIQualityTier::balanced},
    };
    for (const Case& c : cases) {
        UserDefaults defaults;
        if (c.stored)
            defaults.setString(QStringLiteral("preferredAIQualityTier"), *c.stored);
        const TranscriptionSettingsModel model(defaults, {}, {}, {}, {}, c.given);
        EXPECT_EQ(model.preferredAIQualityTier(), c.expected);
        EXPECT_EQ(model.activeTranscriptionProviderId(), std::nullopt);
    }
}

TEST(TranscriptionSettingsModel, AssignmentsPersistTheIdsInUpperCase) {
    UserDefaults defaults;
    defaults.setString(QStringLiteral("activeSummaryProviderId"),
                       kSecond.toString(QUuid::WithoutBraces).toLower());
    TranscriptionSettingsModel model(defaults, transcriptionConfigs(), {}, kSummaries, {}, {});
    QSignalSpy notified(&model, &TranscriptionSettingsModel::activeSummaryProviderIdChanged);
    // The model already starts with kSecond from the store, and this equal assignment still
    // notifies. With the repeat and the clearing below, that makes the three notifications counted
    // at the end.
    model.setActiveSummaryProviderId(kSecond);
    EXPECT_EQ(defaults.string(QStringLiteral("activeSummaryProviderId")),
              QStringLiteral("22222222-2222-4222-8222-222222222222"));
    // With the key taken away behind the model's back, its return can only come from the next
    // assignment writing again.
    defaults.remove(QStringLiteral("activeSummaryProviderId"));
    model.setActiveSummaryProviderId(kSecond); // an equal value is written again
    EXPECT_TRUE(defaults.contains(QStringLiteral("activeSummaryProviderId")));
    // Clearing removes the key instead of storing an empty text, and it does not fall back to the
    // first provider as construction would.
    model.setActiveSummaryProviderId(std::nullopt);
    EXPECT_FALSE(defaults.contains(QStringLiteral("activeSummaryProviderId")));
    EXPECT_EQ(model.activeSummaryProvider(), std::nullopt);
    EXPECT_EQ(notified.count(), 3);

    model.setActiveTranscriptionProviderId(kSecond);
    EXPECT_EQ(defaults.string(QStringLiteral("activeTranscriptionProviderId")),
              QStringLiteral("22222222-2222-4222-8222-222222222222"));
    model.setActiveTranscriptionProviderId(std::nullopt);
    EXPECT_FALSE(defaults.contains(QStringLiteral("activeTranscriptionProviderId")));
}

} // namespace
} // namespace corvel
