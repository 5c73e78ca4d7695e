/*
 * Checks that an https override replaces the site's privacy page, while file, javascript, ftp and
 * blank values fall back to it.
 */
#include "ui/shared/LegalLinksView.h"

#include <gtest/gtest.h>

using namespace corvel;

TEST(SettingsLegalOverridesTest, OnlyWebAddressesOverrideTheSitePages) {
    const QString key = QStringLiteral("CORVEL_PRIVACY_URL");
    const QString path = QStringLiteral("/legal/privacy");
    // With no overrides given, this is the fallback that each rejected value must return.
    // Asserting it valid first keeps an empty URL from passing as the fallback.
    const QUrl sitePage = LegalLinksView::legalPageURL(path, key, {});
    ASSERT_TRUE(sitePage.isValid());
    ASSERT_EQ(sitePage.path(), path);
    struct Case {
        const char* value;
        bool opensOverride;
    };
    const QList<Case> cases{
        {"https://legal.example/privacy", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://legal.example/privacy", false},
        {"   ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const QUrl chosen = LegalLinksView::legalPageURL(path, key, {{key, QString::fromLatin1(c.value)}});
        EXPECT_EQ(chosen, c.opensOverride ? QUrl(QString::fromLatin1(c.value)) : sitePage);
    }
}
