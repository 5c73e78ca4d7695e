/*
 * Pins down how the cooldown store keeps prompt expiries in UserDefaults: one dictionary under a
 * single key, from application id to seconds since 1970 as a double. The tests open defaults.json
 * under the fixture's folder, build a store over it, and check both what the store answers and
 * what lies under the key. Between them they fix when a write happens: a cleanup that finds
 * nothing expired leaves the stored value alone, while a real write keeps the numeric entries and
 * drops the rest.
 */
#include "detection/UserDefaultsMeetingDetectionPromptCooldownStore.h"

#include "foundation/UserDefaults.h"
#include "support/TempDirFixture.h"

#include <gtest/gtest.h>

using namespace corvel;

namespace {

// Has to match the key the store uses, because the tests read and plant raw values under it.
const QString kKey = QStringLiteral("meetingDetectionPromptCooldownExpirations");
const QString kZoom = QStringLiteral("us.zoom.xos");
const QString kTeams = QStringLiteral("com.microsoft.teams");
// A whole second, so expected values can be written out: t0 plus 900,250 ms is 1780000900.25.
const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC);

class PromptCooldownStoreTest : public test::TempDirFixture {
protected:
    void SetUp() override {
        test::TempDirFixture::SetUp();
        defaults_ = std::make_unique<UserDefaults>(path("defaults.json"));
    }
    std::unique_ptr<UserDefaults> defaults_;
};

} // namespace

TEST_F(PromptCooldownStoreTest, KeepsExpiriesAsSecondsSince1970AcrossStores) {
    UserDefaultsMeetingDetectionPromptCooldownStore store(*defaults_);
    EXPECT_FALSE(store.expiration(kZoom));
    store.setExpiration(t0.addMSecs(900'250), kZoom);
    store.setExpiration(t0.addSecs(60), kTeams);
    // Setting the same expiry again replaces the entry, so the dictionary still holds two.
    store.setExpiration(t0.addSecs(60), kTeams);

    const QVariantMap stored = defaults_->dictionary(kKey).value();
    EXPECT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.value(kZoom).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(stored.value(kZoom).toDouble(), 1'780'000'900.25);

    // A second store over the same database, and the database read back from its file, agree.
    ASSERT_TRUE(defaults_->flush());
    UserDefaults reopened(path("defaults.json"));
    const UserDefaultsMeetingDetectionPromptCooldownStore other(reopened);
    EXPECT_EQ(other.expiration(kZoom), t0.addMSecs(900'250));
    EXPECT_EQ(other.expiration(kTeams), t0.addSecs(60));
}

TEST_F(PromptCooldownStoreTest, RemoveExpiredDropsWhatIsNotStrictlyLater) {
    UserDefaultsMeetingDetectionPromptCooldownStore store(*defaults_);
    store.removeExpired(t0);
    EXPECT_FALSE(defaults_->contains(kKey)) << "nothing stored writes nothing";

    store.setExpiration(t0, kZoom);
    store.setExpiration(t0.addMSecs(1), kTeams);
    store.removeExpired(t0);
    EXPECT_FALSE(store.expiration(kZoom)) << "an expiry equal to the moment goes";
    EXPECT_EQ(store.expiration(kTeams), t0.addMSecs(1));

    store.removeExpired(t0.addSecs(1));
    EXPECT_FALSE(defaults_->contains(kKey)) << "the key goes rather than an empty dictionary";
}

TEST_F(PromptCooldownStoreTest, OnlyNumbersCountAndOtherEntriesGoAtTheNextWrite) {
    // A numeric string, a Bool and an integer: of these the integer alone reads as an expiry, 100
    // s after t0.
    defaults_->setValue(kKey, QVariantMap{{kZoom, QStringLiteral("1780000900")},
                                          {QStringLiteral("com.apple.FaceTime"), true},
                                          {kTeams, qint64(1'780'000'100)}});
    UserDefaultsMeetingDetectionPromptCooldownStore store(*defaults_);
    EXPECT_FALSE(store.expiration(kZoom));
    EXPECT_FALSE(store.expiration(QStringLiteral("com.apple.FaceTime"))) << "a Bool is no number";
    EXPECT_EQ(store.expiration(kTeams), t0.addSecs(100));

    // Nothing expired: nothing written, the odd entries stay.
    store.removeExpired(t0);
    EXPECT_EQ(defaults_->dictionary(kKey)->size(), 3);

    // One expired: the write drops them.
    store.removeExpired(t0.addSecs(100));
    // The Teams expiry equals the given moment and goes. No numeric entry is left, so the key is
    // removed and takes the string and the Bool with it.
    EXPECT_FALSE(defaults_->contains(kKey));

    defaults_->setValue(kKey, QVariantMap{{kZoom, QStringLiteral("soon")}, {kTeams, 1'780'000'100.0}});
    store.setExpiration(t0.addSecs(5), QStringLiteral("com.apple.Safari"));
    // The text entry is gone, the number written by hand survives, and QMap's key order puts
    // Safari before Teams.
    EXPECT_EQ(defaults_->dictionary(kKey)->keys(), (QStringList{"com.apple.Safari", kTeams}));
}

TEST_F(PromptCooldownStoreTest, AnotherTypeUnderTheKeyReadsAsEmptyAndIsReplaced) {
    defaults_->setValue(kKey, QVariantList{1.0, 2.0});
    UserDefaultsMeetingDetectionPromptCooldownStore store(*defaults_);
    EXPECT_FALSE(store.expiration(kZoom));
    store.removeExpired(t0);
    // The cleanup sees no entries and writes nothing, so the foreign list stays until
    // setExpiration() replaces it with a dictionary.
    EXPECT_EQ(defaults_->value(kKey).typeId(), QMetaType::QVariantList);
    store.setExpiration(t0, kZoom);
    EXPECT_EQ(store.expiration(kZoom), t0);
    EXPECT_EQ(defaults_->value(kKey).typeId(), QMetaType::QVariantMap);
}
