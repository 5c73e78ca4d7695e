/*
 * Checks how stored provider lists are loaded from the keychain, and what loading does to the
 * stored items. Each test seeds an in-memory backend, loads through a store on top of it, then
 * looks at the result, the items left behind and the count of writes. The transcription tests
 * cover older forms that are rewritten on load, and the summary tests cover moving a single
 * retired key into a list.
 */
#include "transcription/StoredProviderConfigs.h"

#include "foundation/KeychainStore.h"
#include "support/InMemoryKeychainBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

using namespace corvel;

namespace {

const QString kService = QStringLiteral("divuzororedar");
const QUuid kFirst(QStringLiteral("11111111-1111-4111-8111-111111111111"));
const QUuid kSecond(QStringLiteral("22222222-2222-4222-8222-222222222222"));

// Seeding and inspection go straight to the backend, while the code under test sees only the
// store, so both must use the same backend and service. The backend is declared first because
// members are initialised in order and the store is built from it.
class StoredProviderConfigsTest : public ::testing::Test {
protected:
    void put(QStringView account, const QByteArray& data) {
        backend_->add(kService, account.toString(), data);
    }
    // An absent item gives no value, which differs from an item holding no bytes.
    std::optional<QByteArray> item(QStringView account) const {
        return backend_->read(kService, account.toString());
    }

    // The default output of toJson() is indented, so an untouched item keeps that layout byte for
    // byte.
    static QByteArray json(const QJsonArray& array) { return QJsonDocument(array).toJson(); }

    std::shared_ptr<test::InMemoryKeychainBackend> backend_ =
        std::make_shared<test::InMemoryKeychainBackend>();
    KeychainStore store_{backend_, kService};
};

// Builds one stored record. A model left null is omitted as a key rather than stored as null, and
// the API key is derived from the name so that soniox() can expect the same one.
QJsonObject entry(const QUuid& id, const char* type, const char* name, const char* model = nullptr,
                  const char* realtimeModel = nullptr) {
    QJsonObject object{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("type"), QString::fromLatin1(type)},
        {QStringLiteral("displayName"), QString::fromLatin1(name)},
        {QStringLiteral("apiKey"), QString(QStringLiteral("key-") + QString::fromLatin1(name))}};
    if (model != nullptr) {
        object.insert(QStringLiteral("model"), QString::fromLatin1(model));
    }
    if (realtimeModel != nullptr) {
        object.insert(QStringLiteral("realtimeModel"), QString::fromLatin1(realtimeModel));
    }
    return object;
}

// The decoded counterpart of entry(): equal names give equal API keys, "key-A" for "A".
TranscriptionProviderConfig soniox(const QUuid& id, const char* name, std::optional<QString> model,
                                   std::optional<QString> realtimeModel) {
    return {id,
            TranscriptionProviderType::Soniox,
            QString::fromLatin1(name),
            QStringLiteral("key-") + QString::fromLatin1(name),
            std::move(model),
            std::move(realtimeModel)};
}

} // namespace

TEST_F(StoredProviderConfigsTest, TranscriptionListsOfEachStoredForm) {
    struct Case {
        const char* name;
        std::optional<QByteArray> stored; // nothing: no item
        QList<TranscriptionProviderConfig> expected;
        bool writtenBack;
    };
    const QByteArray current = json({entry(kFirst, "Soniox", "A", "stt-async-v5", "stt-rt-v5")});
    // Retired model names move to the current one of their own kind. A "stt-rt-v3" stored as the
    // plain model comes back as the realtime model "stt-rt-v5" with no plain model, while
    // "stt-async-v3" stays in its place as "stt-async-v5". Entries of other types are dropped and
    // the shorter list counts as a change, even when nothing remains. One undecodable entry makes
    // the whole load empty, yet the stored item is left alone.
    const QList<Case> cases{
        {"no item", std::nullopt, {}, false},
        {"current and normalised",
         current,
         {soniox(kFirst, "A", QStringLiteral("stt-async-v5"), QStringLiteral("stt-rt-v5"))},
         false},
        {"the managed service and a retired model",
         json({entry(kFirst, "Corvel", "Managed"), entry(kSecond, "Soniox", "B", "stt-rt-v3")}),
         {soniox(kSecond, "B", std::nullopt, QStringLiteral("stt-rt-v5"))},
         true},
        {"the oldest form, with a provider type no longer known",
         json({entry(kFirst, "AssemblyAI", "Old"), entry(kSecond, "Soniox", "B", "stt-async-v3")}),
         {soniox(kSecond, "B", QStringLiteral("stt-async-v5"), std::nullopt)},
         true},
        {"the oldest form, type compared exactly", json({entry(kFirst, "soniox", "Lower")}), {}, true},
        {"an entry without its key decodes in neither form",
         json({entry(kFirst, "Soniox", "A"), QJsonObject{{QStringLiteral("id"), kSecond.toString()}}}),
         {},
         false},
        {"not a list", QByteArray("{\"id\":1}"), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend_ = std::make_shared<test::InMemoryKeychainBackend>();
        // The store still refers to the previous backend, so it has to be replaced together with
        // it or the case would read the data of the one before.
        store_ = KeychainStore(backend_, kService);
        if (c.stored) {
            put(KeychainStore::kTranscriptionProvidersKey, *c.stored);
        }
        // Taken after seeding, so that only writes made by the load are counted.
        const int writes = backend_->writeCount();
        EXPECT_EQ(StoredProviderConfigs::loadTranscriptionProviderConfigs(store_), c.expected);
        // Only whether a write happened matters here, not how many there were.
        EXPECT_EQ(backend_->writeCount() > writes, c.writtenBack);
        if (c.writtenBack) {
            // What was written back reads as it is, in the current form, and is not written again.
            const int rewrites = backend_->writeCount();
            EXPECT_EQ(StoredProviderConfigs::loadTranscriptionProviderConfigs(store_), c.expected);
            EXPECT_EQ(backend_->writeCount(), rewrites);
        } else {
            // Without a rewrite the item must keep its exact bytes, including data that could not
            // be decoded, and must still be absent if there was none.
            EXPECT_EQ(item(KeychainStore::kTranscriptionProvidersKey), c.stored);
        }
    }
}

TEST_F(StoredProviderConfigsTest, AStoredSummaryListIsReadAsItIs) {
    SummaryProviderConfig claude;
    claude.id = kFirst;
    claude.type = SummaryProviderType::claude;
    claude.displayName = QStringLiteral("Claude");
    claude.apiKey = QStringLiteral("claude-key");
    claude.customModel = QStringLiteral("model-x");
    put(KeychainStore::kSummaryProvidersKey, json({claude.toJson()}));
    // A retired key beside a readable list must be neither merged into it nor deleted: the list
    // alone decides the result.
    put(KeychainStore::kOpenAISummaryAccount, "openai-key");
    const int writes = backend_->writeCount();
    EXPECT_EQ(StoredProviderConfigs::loadSummaryProviderConfigs(store_),
              QList<SummaryProviderConfig>{claude});
    EXPECT_EQ(backend_->writeCount(), writes);
    EXPECT_EQ(item(KeychainStore::kOpenAISummaryAccount), QByteArray("openai-key"));
}

TEST_F(StoredProviderConfigsTest, TheRetiredSummaryKeyBecomesAOneEntryList) {
    struct Case {
        const char* name;
        QStringView account;
        std::optional<QByteArray> list;
    };
    // Each retired account is tried alone, once with no list and once with a list whose entry
    // lacks required keys. Both count as having no list, so the key is still carried over.
    const QList<Case> cases{
        {"the summary key, no list", KeychainStore::kOpenAISummaryAccount, std::nullopt},
        {"the gateway key, a list that does not decode", KeychainStore::kLegacyLLMGatewayAccount,
         QByteArray("[{\"id\":\"x\"}]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend_ = std::make_shared<test::InMemoryKeychainBackend>();
        store_ = KeychainStore(backend_, kService);
        put(c.account, "sk-retired");
        if (c.list) {
            put(KeychainStore::kSummaryProvidersKey, *c.list);
        }
        const QList<SummaryProviderConfig> configs =
            StoredProviderConfigs::loadSummaryProviderConfigs(store_);
        // An assertion that stops the test, because constFirst() must not be called on an empty
        // list.
        ASSERT_EQ(configs.size(), 1);
        const SummaryProviderConfig& config = configs.constFirst();
        // The identifier is created during the load, so its value cannot be predicted. The second
        // load below shows that it was stored.
        EXPECT_FALSE(config.id.isNull());
        EXPECT_EQ(config.type, SummaryProviderType::openAI);
        EXPECT_EQ(config.displayName, QStringLiteral("OpenAI"));
        EXPECT_EQ(config.apiKey, QStringLiteral("sk-retired"));
        EXPECT_EQ(config.customEndpoint, std::nullopt);
        EXPECT_EQ(config.fastModeEnabled, std::nullopt);
        // Neither account may remain after the move, whichever one held the key.
        EXPECT_FALSE(backend_->contains(kService, KeychainStore::kOpenAISummaryAccount.toString()));
        EXPECT_FALSE(backend_->contains(kService, KeychainStore::kLegacyLLMGatewayAccount.toString()));
        // The list now holds it, with the same identifier on the next read.
        EXPECT_EQ(StoredProviderConfigs::loadSummaryProviderConfigs(store_), configs);
    }
}

TEST_F(StoredProviderConfigsTest, ARetiredSummaryKeyStaysUntilTheListHoldsIt) {
    put(KeychainStore::kOpenAISummaryAccount, "sk-retired");
    // Set after seeding, since put() goes through the same backend. The load then meets a key it
    // can read but a list it cannot save.
    backend_->setWritesFail(true);
    const QList<SummaryProviderConfig> configs = StoredProviderConfigs::loadSummaryProviderConfigs(store_);
    ASSERT_EQ(configs.size(), 1);
    EXPECT_EQ(configs.constFirst().apiKey, QStringLiteral("sk-retired"));
    // The config is still returned for use, but the key stays in its old account. Deleting it
    // before the list was stored would lose the only copy.
    EXPECT_EQ(item(KeychainStore::kOpenAISummaryAccount), QByteArray("sk-retired"));
    EXPECT_FALSE(item(KeychainStore::kSummaryProvidersKey));
}

TEST_F(StoredProviderConfigsTest, NoSummaryListAndNoUsableKeyGivesNothing) {
    EXPECT_TRUE(StoredProviderConfigs::loadSummaryProviderConfigs(store_).isEmpty());
    // An item that exists but gives no config is treated like a missing one: it is not removed,
    // and no list is written for it.
    put(KeychainStore::kOpenAISummaryAccount, "");
    EXPECT_TRUE(StoredProviderConfigs::loadSummaryProviderConfigs(store_).isEmpty());
    EXPECT_EQ(item(KeychainStore::kOpenAISummaryAccount), QByteArray(""));
    EXPECT_FALSE(item(KeychainStore::kSummaryProvidersKey));
}
