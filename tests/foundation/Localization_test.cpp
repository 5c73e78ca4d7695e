/*
 * Checks how texts are looked up in JSON tables grouped by bundle and language, how the language
 * choice is stored, and whether the shipped tables are complete. A lookup goes through the bundles
 * in order and returns the key itself when no text is found. An explicit language falls back to
 * English for a single missing key, whereas the system setting picks one language per bundle and
 * stays with it. The stored choice is a short code in UserDefaults, and its absence means the
 * system setting.
 */
#include "foundation/AppLanguage.h"
#include "foundation/AppResourceLocator.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace corvel;

namespace {

// Writes one table to root/l10n/language/file. ASSERT_TRUE needs a function returning void, and on
// failure it leaves only this helper, not the caller.
void writeTable(const QString& root, const QString& language, const QString& file, const QJsonObject& table) {
    const QString folder = root + QStringLiteral("/l10n/") + language;
    QDir().mkpath(folder);
    QFile f(folder + u'/' + file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(table).toJson());
}

// A main bundle with English, Indonesian and French tables and a package bundle with English and
// Indonesian ones.
class LocalizationFallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const QString main = dir_.filePath(QStringLiteral("main"));
        const QString package = dir_.filePath(QStringLiteral("package"));
        writeTable(main, QStringLiteral("en"), QStringLiteral("a.json"),
                   {{"both", "EN both"}, {"only_en", "EN only"}, {"same", "same"}});
        writeTable(main, QStringLiteral("en"), QStringLiteral("b.json"), {{"second_file", "EN second"}});
        writeTable(main, QStringLiteral("id"), QStringLiteral("a.json"), {{"both", "ID both"}});
        writeTable(main, QStringLiteral("fr"), QStringLiteral("a.json"),
                   {{"both", "FR both"}, {"only_fr", "FR only"}});
        writeTable(package, QStringLiteral("en"), QStringLiteral("x.json"),
                   {{"only_package", "package EN"}, {"same", "package same"}});
        writeTable(package, QStringLiteral("id"), QStringLiteral("x.json"), {{"package_id", "paket ID"}});
        bundles_ = AppResourceLocator::uniqueBundles({main, package});
    }

    // The default system language is German, for which no bundle has a table, so a lookup in an
    // explicit language cannot succeed by way of the system language.
    QString resolve(const char* key, AppLanguage language,
                    const QStringList& system = {QStringLiteral("de-DE")}) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), language, bundles_, system);
    }

    QTemporaryDir dir_;
    QList<ResourceBundle> bundles_;
};

} // namespace

TEST_F(LocalizationFallbackTest, ExplicitLanguagesFallBackToEnglishThenToTheKey) {
    struct Case {
        AppLanguage language;
        const char* key;
        const char* expected;
    };
    // For Indonesian, "only_en" is missing from the Indonesian table and comes from the English
    // one, while "only_fr" is in neither and comes back as the key. For English, "package_id" is
    // in an Indonesian table only, so that table is not consulted and the key is returned.
    const Case cases[] = {
        {AppLanguage::Indonesian, "both", "ID both"},
        {AppLanguage::Indonesian, "only_en", "EN only"},
        {AppLanguage::Indonesian, "only_fr", "only_fr"},     // only the system language's table has it
        {AppLanguage::Indonesian, "package_id", "paket ID"}, // next bundle, its Indonesian table
        {AppLanguage::Indonesian, "only_package", "package EN"},
        {AppLanguage::Indonesian, "nowhere", "nowhere"},
        {AppLanguage::English, "both", "EN both"},
        {AppLanguage::English, "package_id", "package_id"},
        {AppLanguage::English, "second_file", "EN second"}, // every file of the folder counts
        {AppLanguage::English, "same", "package same"},     // a text equal to its key counts as missing
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve(c.key, c.language), QString::fromUtf8(c.expected)) << c.key;
}

TEST_F(LocalizationFallbackTest, SystemUsesEachBundlesChoiceOfThePreferredLanguages) {
    struct Case {
        QStringList system;
        const char* key;
        const char* expected;
    };
    // Each bundle takes the first preferred language it has: "fr-FR" finds "fr", "id_ID.UTF-8"
    // finds "id", and with German then Indonesian the second one is used. The choice is made per
    // bundle, not per key, so "only_en" fails under French although Indonesian chosen explicitly
    // gets "EN only".
    const Case cases[] = {
        {{QStringLiteral("fr-FR"), QStringLiteral("en")}, "both", "FR both"},
        {{QStringLiteral("id_ID.UTF-8")}, "both", "ID both"},
        {{QStringLiteral("de-DE"), QStringLiteral("id")}, "both", "ID both"},
        {{QStringLiteral("de-DE")}, "both", "EN both"}, // nothing offered: the development language
        {{QStringLiteral("C")}, "both", "EN both"},
        {{QStringLiteral("de-DE")}, "only_package", "package EN"}, // only the package bundle has it
        // French in the main bundle has no "only_en"; the package offers no French, so it answers in
        // English and has no such key either.
        {{QStringLiteral("fr")}, "only_en", "only_en"},
        {{QStringLiteral("fr")}, "nowhere", "nowhere"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve(c.key, AppLanguage::System, c.system), QString::fromUtf8(c.expected))
            << c.key << " " << c.system.join(u',').toStdString();
}

TEST_F(LocalizationFallbackTest, NoBundlesGiveTheKey) {
    EXPECT_EQ(LocalizationSupport::localizedString(QStringLiteral("both"), AppLanguage::English, {}, {}),
              QStringLiteral("both"));
}

TEST_F(LocalizationFallbackTest, TheSameFolderIsListedOnce) {
    const QString main = dir_.filePath(QStringLiteral("main"));
    QFile::link(main, dir_.filePath(QStringLiteral("alias")));
    const auto bundles = AppResourceLocator::uniqueBundles(
        {main, dir_.filePath(QStringLiteral("alias")), main + QStringLiteral("/./"), QStringLiteral(":/")});
    // Four paths become two: the link and the path with "/./" both lead to the main folder, and
    // ":/" is the root of Qt's compiled-in resources, separate from any folder on disk.
    ASSERT_EQ(bundles.size(), 2);
    EXPECT_EQ(bundles.at(1).rootPath(), QStringLiteral(":/"));
}

TEST(AppLanguageTest, RawValuesAndTheStoredChoice) {
    EXPECT_EQ(AppLanguage::fromRawValue(u"system"), AppLanguage(AppLanguage::System));
    EXPECT_EQ(AppLanguage::fromRawValue(u"en"), AppLanguage(AppLanguage::English));
    EXPECT_EQ(AppLanguage::fromRawValue(u"id"), AppLanguage(AppLanguage::Indonesian));
    // Codes must match exactly: other case, a region suffix, a leading space and the empty text
    // are all refused.
    for (QStringView other : {u"fr", u"EN", u"", u"en-US", u" id"})
        EXPECT_EQ(AppLanguage::fromRawValue(other), std::nullopt);

    UserDefaults defaults;
    EXPECT_EQ(AppLanguage::current(defaults), AppLanguage::System);
    // Unknown codes and values that are not text read as the system setting. The number follows
    // "id" on purpose of order: an answer left over from the previous round would be Indonesian
    // and fail.
    for (const auto& [stored, expected] :
         {std::pair<QVariant, AppLanguage>{QStringLiteral("fr"), AppLanguage::System},
          {QStringLiteral("system"), AppLanguage::System},
          {QStringLiteral("id"), AppLanguage::Indonesian},
          {qint64(1), AppLanguage::System},
          {QStringLiteral("en"), AppLanguage::English}}) {
        defaults.setValue(QStringLiteral("appLanguage"), stored);
        EXPECT_EQ(AppLanguage::current(defaults), expected) << stored.toString().toStdString();
    }
}

TEST(AppLanguageTest, PersistStoresTheCodeAndSystemRemovesTheKey) {
    UserDefaults defaults;
    AppLanguage(AppLanguage::English).persist(defaults);
    EXPECT_EQ(defaults.string(QStringLiteral("appLanguage")), QStringLiteral("en"));
    AppLanguage(AppLanguage::Indonesian).persist(defaults);
    EXPECT_EQ(defaults.string(QStringLiteral("appLanguage")), QStringLiteral("id"));
    // The system choice is stored as no key at all, which current() reads back as System. The key
    // is present from the step before, so its removal can be seen.
    AppLanguage(AppLanguage::System).persist(defaults);
    EXPECT_FALSE(defaults.contains(QStringLiteral("appLanguage")));
}

TEST(AppLanguageTest, DisplayNamesFollowTheChosenLanguageOnlyForSystem) {
    UserDefaults defaults;
    AppLanguage(AppLanguage::Indonesian).persist(defaults);
    // Only the name of the system entry is translated, following the stored choice. English and
    // Indonesian are shown by their own names, whichever language is active.
    EXPECT_EQ(AppLanguage(AppLanguage::System).displayName(defaults), QStringLiteral("Bawaan Sistem"));
    EXPECT_EQ(AppLanguage(AppLanguage::English).displayName(defaults), QStringLiteral("English"));
    AppLanguage(AppLanguage::English).persist(defaults);
    EXPECT_EQ(AppLanguage(AppLanguage::System).displayName(defaults), QStringLiteral("System Default"));
    EXPECT_EQ(AppLanguage(AppLanguage::Indonesian).displayName(defaults), QStringLiteral("Bahasa Indonesia"));
    EXPECT_EQ(AppLanguage::allCases(),
              (QList<AppLanguage>{AppLanguage::System, AppLanguage::English, AppLanguage::Indonesian}));
}

TEST(AppResourceLocatorTest, MainBundleComesFirstAndIsSharedByConcurrentFirstUses) {
    std::vector<std::thread> threads;
    // Sized before the threads start and not resized afterwards, so each thread can write its own
    // slot through the reference without a lock.
    std::vector<const QList<ResourceBundle>*> seen(8, nullptr);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[static_cast<size_t>(i)] = &AppResourceLocator::bundles(); });
    // All threads must be joined before seen is read, and destroying a thread that is still
    // joinable would end the process.
    for (auto& thread : threads)
        thread.join();
    // Comparing addresses shows that all eight calls got the same list object, not merely equal
    // lists.
    for (const auto* bundles : seen)
        EXPECT_EQ(bundles, seen.front());
    ASSERT_FALSE(seen.front()->isEmpty());
    EXPECT_EQ(seen.front()->constFirst().rootPath(), QStringLiteral(":/"));
    EXPECT_TRUE(seen.front()->constFirst().hasLocalization(u"en"));
    EXPECT_TRUE(seen.front()->constFirst().hasLocalization(u"id"));
}

// Every key of the foundation's own table has an English and an Indonesian text.
TEST(LocalizationTablesTest, FoundationKeysHaveEnglishAndIndonesianTexts) {
    // EXPECT_TRUE is used because ASSERT_TRUE cannot return from a lambda that yields a value. A
    // file that fails to open gives an empty object, and the checks below still run.
    auto load = [](const char* language) {
        QFile f(QStringLiteral(":/l10n/%1/foundation.json").arg(QLatin1String(language)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << language;
        return QJsonDocument::fromJson(f.readAll()).object();
    };
    const QJsonObject en = load("en");
    const QJsonObject id = load("id");
    // QJsonObject returns its keys sorted, so the order of entries in the two files does not
    // matter.
    EXPECT_EQ(en.keys(), id.keys());
    // Two empty tables would pass the comparison above and leave the loop with nothing to check;
    // the minimum size rules that out.
    EXPECT_GE(en.size(), 20);
    for (const QString& key : en.keys()) {
        // A value that is not a string becomes an empty text here and is reported as blank.
        for (const QString& text : {en.value(key).toString(), id.value(key).toString()}) {
            EXPECT_FALSE(text.trimmed().isEmpty()) << key.toStdString();
            // The lookup treats a text equal to its key as missing, so such an entry would not
            // count as a translation.
            EXPECT_NE(text, key);
        }
    }
}
