/*
 * Checks how the store keeps a device identifier, session data and tokens in a keychain, using an
 * in-memory backend that counts writes and can be told to refuse them. A device identifier is
 * sought first in its own item, then inside the stored session, and is otherwise made as a new
 * UUID and saved. Tests seed and inspect items through the backend directly, so what the store
 * returns and what it has stored are checked separately. Items are addressed by a service and an
 * account name together.
 */
#include "foundation/KeychainStore.h"
#include "foundation/Text.h"
#include "support/InMemoryKeychainBackend.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace corvel;

namespace {

const QString kService = QStringLiteral("divuzororedar");

class KeychainStoreTest : public ::testing::Test {
protected:
    QByteArray item(QStringView account) const {
        return backend_->read(kService, account.toString()).value_or("<none>");
    }
    void put(QStringView account, const QByteArray& data) {
        backend_->add(kService, account.toString(), data);
    }

    // A session that decodes, with only the device identifier varying. The damaged variants are
    // made by replacing pieces of this text, so "757382400.5" and "email" must keep matching those
    // replacements; otherwise the replacement changes nothing and the session stays valid.
    static QByteArray session(const QString& deviceID) {
        return QStringLiteral(R"({"accessToken":"a","refreshToken":"r","accessTokenExpiresAt":757382400.5,)"
                              R"("deviceID":"%1","userID":"u1","email":"e@example.com"})")
            .arg(deviceID)
            .toUtf8();
    }

    // Must be declared before store_, whose initializer uses it. The test keeps its own share so
    // it can look behind the store.
    std::shared_ptr<test::InMemoryKeychainBackend> backend_ =
        std::make_shared<test::InMemoryKeychainBackend>();
    KeychainStore store_{backend_, kService};
};

} // namespace

TEST(KeychainServiceTest, FlavourSuffixOnlyAtTheEnd) {
    // The suffix is matched exactly, with case, and only at the end: "stagingx" and "Staging" give
    // the plain service, while ".dev.staging" yields ".staging" alone.
    const std::pair<std::optional<QString>, const char*> cases[] = {
        {std::nullopt, "divuzororedar"},
        {QStringLiteral("com.corvel.app"), "divuzororedar"},
        {QStringLiteral("com.corvel.app.dev"), "divuzororedar.dev"},
        {QStringLiteral("com.corvel.app.staging"), "divuzororedar.staging"},
        {QStringLiteral("com.corvel.app.stagingx"), "divuzororedar"},
        {QStringLiteral("com.corvel.app.dev.staging"), "divuzororedar.staging"},
        {QStringLiteral("com.corvel.app.Staging"), "divuzororedar"},
    };
    for (const auto& [identifier, expected] : cases)
        EXPECT_EQ(KeychainStore::service(identifier), QString::fromLatin1(expected));
}

TEST_F(KeychainStoreTest, StoredDeviceIDIsReturnedTrimmedAndNothingIsWritten) {
    put(u"DeviceID_v1", "  ABC\n");
    // Taken after the seeding, because put() goes through the same backend and its add is counted
    // as a write.
    const int writes = backend_->writeCount();
    EXPECT_EQ(store_.loadOrCreateDeviceID(), QStringLiteral("ABC"));
    EXPECT_EQ(backend_->writeCount(), writes);
    EXPECT_EQ(item(u"DeviceID_v1"), QByteArray("  ABC\n"));
}

TEST_F(KeychainStoreTest, DeviceIDComesFromAStoredSessionThatDecodes) {
    put(u"Session_v1", session(QStringLiteral(" D1 ")));
    EXPECT_EQ(store_.loadOrCreateDeviceID(), QStringLiteral("D1"));
    // The identifier found in the session is also saved, trimmed, under its own account.
    EXPECT_EQ(item(u"DeviceID_v1"), QByteArray("D1"));
}

TEST_F(KeychainStoreTest, DamagedSessionsOrBlankIdentifiersGiveAFreshUUID) {
    const QByteArray damaged[] = {
        "not json",
        QByteArray(session(QStringLiteral("D1"))).replace("757382400.5", "\"2025-01-01T00:00:00Z\""),
        QByteArray(session(QStringLiteral("D1"))).replace("\"email\"", "\"mail\""),
        // A number, but no date a session can carry: the session's own rule refuses it.
        QByteArray(session(QStringLiteral("D1"))).replace("757382400.5", "1e300"),
        session(QStringLiteral("   ")),
    };
    for (const QByteArray& data : damaged) {
        // The previous round saved a valid UUID here; left in place, it would be returned at once
        // and the next damaged session would not be tried.
        backend_->remove(kService, QStringLiteral("DeviceID_v1"));
        backend_->remove(kService, QStringLiteral("Session_v1"));
        put(u"Session_v1", data);
        // A blank stored identifier has to count as absent, and the new UUID then replaces it.
        put(u"DeviceID_v1", " \n");
        const QString deviceID = store_.loadOrCreateDeviceID();
        const auto uuid = text::parseUUID(deviceID);
        ASSERT_TRUE(uuid.has_value()) << deviceID.toStdString();
        EXPECT_EQ(deviceID, deviceID.toUpper());
        EXPECT_EQ(item(u"DeviceID_v1"), deviceID.toUtf8());
    }
}

TEST_F(KeychainStoreTest, ANewDeviceIDIsKeptForTheNextCall) {
    const QString first = store_.loadOrCreateDeviceID();
    EXPECT_TRUE(text::parseUUID(first).has_value());
    EXPECT_EQ(first, first.toUpper());
    EXPECT_EQ(store_.loadOrCreateDeviceID(), first);
}

TEST_F(KeychainStoreTest, UnwritableDeviceIDIsReturnedLoggedAndNotKept) {
    backend_->setWritesFail(true);
    test::LogCapture log;
    const QString first = store_.loadOrCreateDeviceID();
    EXPECT_TRUE(text::parseUUID(first).has_value());
    const QStringList lines = log.messages(QStringLiteral("Network"));
    ASSERT_EQ(lines, QStringList{QStringLiteral(
                         "keychain.device_id_write_failed \u2014 next sign-in will register a new device")});
    EXPECT_EQ(log.lines().constFirst().type, QtWarningMsg); // error level
    // Nothing could be saved, so the second call finds no identifier and makes a different one.
    EXPECT_NE(store_.loadOrCreateDeviceID(), first);
}

TEST_F(KeychainStoreTest, RotationStoresANewIdentifierAndSaysSo) {
    const QString before = store_.loadOrCreateDeviceID();
    // Capturing starts after the first identifier exists, so the log holds only what the rotation
    // writes.
    test::LogCapture log;
    const QString after = store_.rotateDeviceID();
    EXPECT_NE(after, before);
    EXPECT_EQ(after, after.toUpper());
    EXPECT_EQ(store_.loadOrCreateDeviceID(), after);
    EXPECT_EQ(
        log.messages(QStringLiteral("Network")),
        QStringList{QStringLiteral("keychain.device_id_rotated \u2014 this install is now a new device")});
}

TEST_F(KeychainStoreTest, SavingUpdatesAnExistingItemElseAddsOne) {
    EXPECT_TRUE(store_.saveSessionData("first"));
    EXPECT_EQ(backend_->writeCount(), 2); // update found nothing, then add
    EXPECT_TRUE(store_.saveSessionData("second"));
    // The item exists now, so the update alone is enough: one more write, from 2 to 3.
    EXPECT_EQ(backend_->writeCount(), 3);
    EXPECT_EQ(store_.loadSessionData(), QByteArray("second"));
    backend_->setWritesFail(true);
    // Both cases must report a refused write: an item that does not exist yet and one that does.
    // The latter keeps its earlier data.
    EXPECT_FALSE(store_.saveCachedEntitlementData("{}"));
    EXPECT_FALSE(store_.saveSessionData("third"));
    EXPECT_EQ(store_.loadSessionData(), QByteArray("second"));
}

TEST_F(KeychainStoreTest, RetiredItemsArePurgedAndOthersStay) {
    for (QStringView account :
         {KeychainStore::kTranscriptionProvidersKey, KeychainStore::kSummaryProvidersKey,
          KeychainStore::kOpenAISummaryAccount, KeychainStore::kLegacyLLMGatewayAccount,
          KeychainStore::kNotionSyncConfigKey, KeychainStore::kSessionKey})
        put(account, "x");
    // The same kind of item under another service; the purge must stay within the store's own
    // service.
    backend_->add(QStringLiteral("divuzororedar.dev"), QStringLiteral("SummaryProviderConfigs_v2"),
                  "other flavour");

    store_.deleteRetiredProviderCredentials();
    // Seven items were added, six here and one under the other service. Four provider items go,
    // leaving the sync configuration, the session and the other service's item.
    EXPECT_EQ(backend_->itemCount(), 3);
    EXPECT_TRUE(backend_->contains(kService, QStringLiteral("NotionSyncConfig_v1")));
    store_.deleteRetiredNotionSyncConfig();
    EXPECT_FALSE(backend_->contains(kService, QStringLiteral("NotionSyncConfig_v1")));
    EXPECT_TRUE(backend_->contains(kService, QStringLiteral("Session_v1")));
    EXPECT_TRUE(
        backend_->contains(QStringLiteral("divuzororedar.dev"), QStringLiteral("SummaryProviderConfigs_v2")));
}

TEST_F(KeychainStoreTest, GatewayKeyMovesToTheSummaryKeyOnlyWhenTheCopyIsStored) {
    EXPECT_EQ(store_.loadOpenAISummaryToken(), std::nullopt);
    put(u"AssemblyAILLMGatewayAPIToken", "gw-key");
    // With writes refused, the old key's value is still returned but its item stays, since
    // deleting it without a stored copy would lose the token. Once writes work, the next load
    // stores the copy and removes the old item.
    backend_->setWritesFail(true);
    EXPECT_EQ(store_.loadOpenAISummaryToken(), QStringLiteral("gw-key"));
    EXPECT_TRUE(backend_->contains(kService, QStringLiteral("AssemblyAILLMGatewayAPIToken")));
    backend_->setWritesFail(false);
    EXPECT_EQ(store_.loadOpenAISummaryToken(), QStringLiteral("gw-key"));
    EXPECT_FALSE(backend_->contains(kService, QStringLiteral("AssemblyAILLMGatewayAPIToken")));
    EXPECT_EQ(item(u"OpenAISummaryAPIToken"), QByteArray("gw-key"));
    put(u"AssemblyAILLMGatewayAPIToken", "newer");
    EXPECT_EQ(store_.loadOpenAISummaryToken(), QStringLiteral("gw-key")); // the summary key wins
}
