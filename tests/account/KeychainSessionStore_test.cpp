/*
 * Checks that account records outlive the store that wrote them: what one store saves, a newly
 * opened one must read back. The first tests run a coordinator and the session store over a real
 * keyring, the next holds writes back in memory to separate opening from saving, and the last
 * check the record formats with no keychain. Writes are carried out behind the caller on a serial
 * worker, so a test flushes a store before it relies on what the keychain holds.
 */
#include "account/AccountStandInFixture.h"
#include "account/KeychainSessionStore.h"
#include "foundation/SerialWorker.h"
#include "platform/SecretServiceKeychainBackend.h"
#include "support/InMemoryKeychainBackend.h"

#include <QJsonDocument>

#include <QUuid>

#include <condition_variable>
#include <mutex>

namespace corvel {
namespace {

// Against the Secret Service (gnome-keyring) of the private session bus that scripts/test starts,
// under a keychain service of these tests' own.
class KeychainSessionStoreTest : public test::AccountStandInFixture {
protected:
    void SetUp() override {
        // Skipping returns from here before the base fixture is set up, and the test body is not
        // run. TearDown still is, which works because it touches none of the objects SetUp makes.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus: run through scripts/test";
        AccountStandInFixture::SetUp();
        // The keyring outlives a test, so all three items an earlier one may have left are deleted
        // first. The lambda takes its own copy of the keychain to the worker.
        test::runSync(worker_.run([keychain = keychain_] {
            keychain.deleteSession();
            keychain.deleteCachedEntitlement();
            keychain.deleteItem(KeychainStore::kDeviceIDKey);
        }));
    }

    // Stands for a new start of the app: a fresh store with nothing in memory, over the same
    // keychain and worker.
    std::shared_ptr<KeychainSessionStore> open() {
        return test::runSync(KeychainSessionStore::open(keychain_, worker_));
    }

    SerialWorker worker_{QStringLiteral("keychain-session-test")};
    KeychainStore keychain_{std::make_shared<SecretServiceKeychainBackend>(),
                            QStringLiteral("corvel-account-tests")};
};

TEST_F(KeychainSessionStoreTest, SessionAndEntitlementSurviveARestart) {
    auto first = open();
    // Taken before anyone signs in; the same id must come back after the restart and after the
    // sign-out.
    const QString deviceID = first->loadOrCreateDeviceID();
    EXPECT_FALSE(deviceID.isEmpty());
    {
        // The inner scope ends this coordinator before the restart, so nothing of it can carry
        // over to the second one.
        SessionCoordinator coordinator(client_, first, clock_);
        test::runSync(coordinator.signIn(kEmail, QStringLiteral("corvel-demo")));
        clock_->advance(0.25); // a verification time with a fraction
        test::runSync(coordinator.refreshEntitlement());
    }
    // Waits for the queued writes, so that the second store finds them in the keyring.
    test::runSync(first->flush());
    const StoredSession written = *first->loadSession();
    const CachedEntitlement cached = *first->loadCachedEntitlement();

    auto second = open();
    EXPECT_EQ(second->loadSession(), written); // the expiry to the millisecond
    EXPECT_EQ(second->loadOrCreateDeviceID(), deviceID);
    ASSERT_TRUE(second->loadCachedEntitlement().has_value());
    // Compared apart from its verification time, which loses its fraction when stored and so may
    // be up to 999 ms earlier.
    EXPECT_EQ(second->loadCachedEntitlement()->entitlement, cached.entitlement);
    // Stored without fractional seconds.
    EXPECT_LT(std::abs(second->loadCachedEntitlement()->lastVerifiedAt.msecsTo(cached.lastVerifiedAt)), 1000);

    // No sign-in call here: the coordinator has to be signed in from the stored session as soon as
    // it is built.
    SessionCoordinator restored(client_, second, clock_);
    EXPECT_TRUE(restored.isSignedIn());
    EXPECT_EQ(restored.currentSession(), written);

    test::runSync(restored.signOut());
    // The removals are queued like the writes and must be done before the third store reads.
    test::runSync(second->flush());
    auto third = open();
    EXPECT_FALSE(third->loadSession().has_value());
    EXPECT_FALSE(third->loadCachedEntitlement().has_value());
    // Signing out clears the session and the entitlement but not the device id, which stays the
    // same for whoever signs in next.
    EXPECT_EQ(third->loadOrCreateDeviceID(), deviceID);
}

TEST_F(KeychainSessionStoreTest, SessionItemWithAnISODateRestoresSignedOut) {
    // Every field is present, and the expiry is a text date where the store's own format has a
    // number, so the date is what makes the record unreadable.
    const QJsonObject json{{QStringLiteral("accessToken"), QStringLiteral("a")},
                           {QStringLiteral("refreshToken"), QStringLiteral("r")},
                           {QStringLiteral("accessTokenExpiresAt"), QStringLiteral("2026-01-01T00:00:00Z")},
                           {QStringLiteral("deviceID"), QStringLiteral("D")},
                           {QStringLiteral("userID"), QStringLiteral("u")},
                           {QStringLiteral("email"), QStringLiteral("e@example.com")}};
    ASSERT_TRUE(test::runSync(worker_.run([keychain = keychain_, data = QJsonDocument(json).toJson()] {
        return keychain.saveSessionData(data);
    })));
    // An unreadable record counts as no session: opening does not fail, and recording is refused
    // as for a user who is signed out.
    SessionCoordinator coordinator(client_, open(), clock_);
    EXPECT_FALSE(coordinator.isSignedIn());
    EXPECT_EQ(coordinator.recordingAuthorization(clock_->now()), RecordingAuthorization::signedOut());
}

// A keychain in memory whose writes wait until the test lets them through, so a test sees what
// completes without any write.
class HeldWritesKeychain final : public KeychainBackend {
public:
    // Reads are not held, which lets a store open while its writes are stuck.
    std::optional<QByteArray> read(const QString& service, const QString& account) override {
        return items_.read(service, account);
    }
    // Waits before touching the items, so a held write leaves no trace in them. The wait blocks
    // the calling thread, here the worker.
    Status update(const QString& service, const QString& account, const QByteArray& data) override {
        waitForRelease();
        return items_.update(service, account, data);
    }
    Status add(const QString& service, const QString& account, const QByteArray& data) override {
        waitForRelease();
        return items_.add(service, account, data);
    }
    void remove(const QString& service, const QString& account) override { items_.remove(service, account); }

    // One way only: released_ never goes back to false, so later writes pass straight through.
    // Setting it under the lock keeps a writer from missing the signal between its check and its
    // sleep.
    void release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        releasedChanged_.notify_all();
    }
    // Goes round the gate, so a test can seed items from its own thread, where add() would block
    // for ever before the release.
    test::InMemoryKeychainBackend& items() { return items_; }

private:
    void waitForRelease() {
        std::unique_lock lock(mutex_);
        // The condition covers spurious wake-ups and a release that came before the wait.
        releasedChanged_.wait(lock, [this] { return released_; });
    }

    test::InMemoryKeychainBackend items_;
    std::mutex mutex_;
    std::condition_variable releasedChanged_;
    bool released_ = false;
};

// A first start waits for the reads alone: the device id it makes is used at once and stored after.
TEST(KeychainSessionStoreOpenTest, AFirstStartMakesItsDeviceIDWithoutWaitingForItsWrite) {
    const QString service = QStringLiteral("corvel-open-tests");
    // The device id has a space on each side; the first case below that uses it expects it
    // trimmed.
    const StoredSession carrying{QStringLiteral("a"),
                                 QStringLiteral("r"),
                                 QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC),
                                 QStringLiteral(" SESSION-DEVICE "),
                                 QStringLiteral("u"),
                                 QStringLiteral("e@example.com")};
    struct Case {
        const char* name;
        std::optional<QByteArray> sessionItem;
        std::optional<QString> expectedID; // none: a new upper-case UUID
    };
    // The damaged item is JSON cut off after its first key. It is handled like no session at all,
    // so a new id is made instead of an error.
    const Case cases[] = {
        {"no session", std::nullopt, std::nullopt},
        {"a session that carries a device id", carrying.encoded(), QStringLiteral("SESSION-DEVICE")},
        {"a damaged session", QByteArray("{\"accessToken\":"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto backend = std::make_shared<HeldWritesKeychain>();
        if (c.sessionItem) {
            backend->items().add(service, KeychainStore::kSessionKey.toString(), *c.sessionItem);
        }
        // Each case gets its own backend and worker, so neither a released gate nor a stored id
        // reaches the next case.
        SerialWorker worker(QStringLiteral("keychain-open-test"));
        const KeychainStore keychain(backend, service);

        // Completes while every write is held.
        const std::shared_ptr<KeychainSessionStore> store =
            test::runSync(KeychainSessionStore::open(keychain, worker));
        const QString deviceID = store->loadOrCreateDeviceID();
        if (c.expectedID) {
            EXPECT_EQ(deviceID, *c.expectedID);
        } else {
            EXPECT_FALSE(QUuid::fromString(deviceID).isNull()) << deviceID.toStdString();
            EXPECT_EQ(deviceID, deviceID.toUpper());
        }
        // The id is already in use above while the keychain still lacks it, which shows that
        // nobody waited for the write.
        EXPECT_FALSE(backend->items().contains(service, KeychainStore::kDeviceIDKey.toString()));

        // Has to come before the flush, which would otherwise wait for a write that is never let
        // through.
        backend->release();
        test::runSync(store->flush());
        EXPECT_EQ(backend->read(service, KeychainStore::kDeviceIDKey.toString()), deviceID.toUtf8());
        // The next start reads it back and writes nothing.
        const int writes = backend->items().writeCount();
        // The same id alone could also come from a store that saves it again, so the write count
        // is compared too.
        EXPECT_EQ(test::runSync(KeychainSessionStore::open(keychain, worker))->loadOrCreateDeviceID(),
                  deviceID);
        EXPECT_EQ(backend->items().writeCount(), writes);
    }
}

TEST(StoredRecordFormatTest, EntitlementDatesWithFractionsDecodeAndMissingVerificationFails) {
    const QByteArray withFractions =
        R"({"lastVerifiedAt":"2025-03-01T12:00:00.250Z","entitlement":{"plan":"pro",
        "limits":{"transcription_seconds":3600,"realtime_enabled":true},
        "usage":{"transcription_seconds":0,"assistant_messages":0},"period_end":"2025-03-31T00:00:00.5Z"}})";
    // Both fraction lengths must be accepted, three digits in lastVerifiedAt and one in
    // period_end.
    const auto decoded = CachedEntitlement::decode(withFractions);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->lastVerifiedAt, QDateTime(QDate(2025, 3, 1), QTime(12, 0, 0, 250), Qt::UTC));
    // Written back without fractions, in UTC.
    EXPECT_EQ(decoded->toJson().value(QStringLiteral("lastVerifiedAt")).toString(),
              QStringLiteral("2025-03-01T12:00:00Z"));

    QJsonObject missing = QJsonDocument::fromJson(withFractions).object();
    missing.remove(QStringLiteral("lastVerifiedAt"));
    // Without a verification time the whole record is refused; no time is filled in for it.
    EXPECT_FALSE(CachedEntitlement::decode(QJsonDocument(missing).toJson()).has_value());
}

TEST(StoredRecordFormatTest, SessionExpiryIsSecondsSince2001) {
    StoredSession session{
        QStringLiteral("a"), QStringLiteral("r"), QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0, 500), Qt::UTC),
        QStringLiteral("D"), QStringLiteral("u"), QStringLiteral("e")};
    const QJsonObject json = session.toJson();
    // From the start of 2001 to the start of 2025 are 24 years with 6 leap days, 8766 days of
    // 86400 seconds, which is 757382400; the 500 ms add the .5.
    EXPECT_DOUBLE_EQ(json.value(QStringLiteral("accessTokenExpiresAt")).toDouble(), 757382400.5);
    // The fraction survives encoding, unlike that of the entitlement's dates, so the session
    // compares equal to the millisecond.
    EXPECT_EQ(StoredSession::decode(session.encoded()), session);
}

} // namespace
} // namespace corvel
