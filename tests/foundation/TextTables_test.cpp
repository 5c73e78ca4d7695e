#include "foundation/ResourceBundle.h"

#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvel;

namespace {

const QString kTablesRoot = QStringLiteral(":/l10n");

QStringList tableFiles(const QString& language) {
    return QDir(kTablesRoot + u'/' + language).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
}

QJsonObject tableObject(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "unreadable " << path.toStdString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        ADD_FAILURE() << "not a JSON object: " << path.toStdString();
        return {};
    }
    return document.object();
}

// The printf-style placeholders of a text, sorted: a translation that drops or changes one loses an
// argument or reads the wrong one.
QStringList placeholders(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(R"(%(?:\d+\$)?(?:ll|l)?[@dus%])"));
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        found.append(it.next().captured());
    }
    found.sort();
    return found;
}

std::string joinedForMessage(QStringList keys) {
    keys.sort();
    return keys.join(QStringLiteral(", ")).toStdString();
}

} // namespace

// The bundled tables as a whole: both languages have the same files, each file the same keys in both
// with texts that keep the same placeholders, and no key is defined in two files of one language (the
// loader keeps only the first by file name, so the other text would silently never show).
TEST(TextTablesTest, BundledTablesAgreeAcrossLanguagesAndDefineEachKeyOnce) {
    const QStringList languages = QDir(kTablesRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_EQ(languages, (QStringList{QStringLiteral("en"), QStringLiteral("id")}));
    const QStringList files = tableFiles(QStringLiteral("en"));
    ASSERT_EQ(files, tableFiles(QStringLiteral("id")));
    for (const char* window : {"app", "menubar", "window", "home", "transcript", "detail", "sidebar",
                               "assistantpanel", "settings", "onboarding", "sharedviews"}) {
        EXPECT_TRUE(files.contains(QLatin1String(window) + QStringLiteral(".json"))) << window;
    }

    QHash<QString, QString> definingFile[2]; // per language: key -> table file
    for (const QString& file : files) {
        const QJsonObject en = tableObject(kTablesRoot + QStringLiteral("/en/") + file);
        const QJsonObject id = tableObject(kTablesRoot + QStringLiteral("/id/") + file);
        QStringList onlyEnglish;
        QStringList onlyIndonesian;
        for (const QString& key : en.keys()) {
            if (!id.contains(key)) {
                onlyEnglish.append(key);
            }
        }
        for (const QString& key : id.keys()) {
            if (!en.contains(key)) {
                onlyIndonesian.append(key);
            }
        }
        EXPECT_TRUE(onlyEnglish.isEmpty())
            << file.toStdString() << " lacks Indonesian for " << joinedForMessage(onlyEnglish);
        EXPECT_TRUE(onlyIndonesian.isEmpty())
            << file.toStdString() << " lacks English for " << joinedForMessage(onlyIndonesian);

        const QJsonObject tables[2] = {en, id};
        for (int language = 0; language < 2; ++language) {
            for (auto it = tables[language].begin(); it != tables[language].end(); ++it) {
                const std::string where = languages.at(language).toStdString() + '/' + file.toStdString() +
                                          ' ' + it.key().toStdString();
                EXPECT_TRUE(it.value().isString() && !it.value().toString().trimmed().isEmpty()) << where;
                const QString earlier = definingFile[language].value(it.key());
                EXPECT_TRUE(earlier.isEmpty()) << where << " is also defined in " << earlier.toStdString();
                definingFile[language].insert(it.key(), file);
            }
        }
        for (auto it = en.begin(); it != en.end(); ++it) {
            if (id.contains(it.key())) {
                EXPECT_EQ(placeholders(it.value().toString()), placeholders(id.value(it.key()).toString()))
                    << file.toStdString() << ' ' << it.key().toStdString();
            }
        }
    }
}

// A key defined twice keeps the text of the first file by name and names both files in the log, so a
// misplaced key is found from the log of a running app too.
TEST(TextTablesTest, LoaderKeepsTheFirstDefinitionAndLogsTheSecond) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("l10n/en"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto write = [&](const char* name, const QJsonObject& object) {
        QFile file(folder + u'/' + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(object).toJson());
    };
    write("b.json", {{"shared", "second"}, {"only_b", "B"}});
    write("a.json", {{"shared", "first"}});
    write("c.json", {});

    test::LogCapture capture;
    const ResourceBundle bundle(dir.path());
    EXPECT_EQ(bundle.string(QStringLiteral("shared"), u"en"), QStringLiteral("first"));
    EXPECT_EQ(bundle.string(QStringLiteral("only_b"), u"en"), QStringLiteral("B"));
    const QStringList lines = capture.matching(QStringLiteral("localization.key_duplicate"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().contains(QStringLiteral("key=shared")));
    EXPECT_TRUE(lines.front().contains(QStringLiteral("kept=a.json")));
    EXPECT_TRUE(lines.front().contains(QStringLiteral("b.json")));
    EXPECT_TRUE(capture.matching(QStringLiteral("localization.table_invalid")).isEmpty());
}
