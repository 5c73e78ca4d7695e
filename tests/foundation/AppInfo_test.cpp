/*
 * Checks the table of app properties generated for this build, and how AppInfo's typed getters
 * treat a value of another type. The first test reads the real table through AppInfo::main(), so
 * it has to accept each of the three bundle identifiers; the second uses a hand-made map.
 */
#include "foundation/AppInfo.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace corvel;

TEST(AppInfoTest, GeneratedTableNamesThisBuild) {
    const AppInfo& info = AppInfo::main();
    const auto identifier = info.bundleIdentifier();
    ASSERT_TRUE(identifier.has_value());
    EXPECT_TRUE(*identifier == u"com.corvel.app" || *identifier == u"com.corvel.app.dev" ||
                *identifier == u"com.corvel.app.staging")
        << identifier->toStdString();
    ASSERT_TRUE(info.shortVersion().has_value());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(*info.shortVersion()).hasMatch());
    // Unconfigured service URLs are absent rather than empty text.
    for (QStringView key : {AppInfo::kAPIBaseURL, AppInfo::kWebBaseURL, AppInfo::kUpdateFeedURL}) {
        if (info.contains(key)) {
            EXPECT_FALSE(info.string(key).value_or(QString()).isEmpty());
        }
    }
    // The stored type matters because boolean() does not convert: a flag generated as text would
    // read as absent.
    EXPECT_EQ(info.value(AppInfo::kUpdateAutomaticChecks).typeId(), QMetaType::Bool);
    EXPECT_FALSE(info.contains(AppInfo::kUsesDataProtectionKeychain));
}

// QVariant by itself would turn 42 into "42" and the text "true" into true, so the getters have to
// look at the stored type first. An empty AppInfo gives std::nullopt in the same way.
TEST(AppInfoTest, ValuesOfAnotherTypeReadAsAbsent) {
    const AppInfo info(QVariantMap{{QStringLiteral("CorvelAPIBaseURL"), 42},
                                   {QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.corvel.app")},
                                   {QStringLiteral("CorvelUpdateAutomaticChecks"), QStringLiteral("true")}});
    EXPECT_EQ(info.string(AppInfo::kAPIBaseURL), std::nullopt);
    EXPECT_EQ(info.value(AppInfo::kAPIBaseURL), QVariant(42)); // still visible as what it is
    EXPECT_EQ(info.bundleIdentifier(), QStringLiteral("com.corvel.app"));
    EXPECT_EQ(info.boolean(AppInfo::kUpdateAutomaticChecks), std::nullopt);
    EXPECT_EQ(AppInfo().shortVersion(), std::nullopt);
}
