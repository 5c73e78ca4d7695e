/*
 * Checks a key-value store that keeps typed values in a JSON file, or only in memory when it is
 * built without a path. Setters change the values at once and the file follows later, so the tests
 * wait for it, call flush, or destroy the store before they read the file, mostly through a second
 * store on the same path. Files that are damaged, partly wrong or refused each have their own
 * outcome and log line. The tests without the fixture use in-memory stores for type rules, change
 * signals and reads from several threads.
 */
#include "foundation/UserDefaults.h"
#include "support/Coro.h"
#include "support/LogCapture.h"
#include "support/TempDirFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QPoint>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

#include <sys/stat.h>

using namespace corvel;

namespace {

class UserDefaultsTest : public test::TempDirFixture {
protected:
    QString file() const { return path(QStringLiteral("config/Corvel/user-defaults.json")); }

    // A file that cannot be opened gives empty bytes, so this can be polled before the first write
    // has landed.
    QByteArray fileBytes() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

const QDateTime kWhen(QDate(2025, 3, 1), QTime(12, 0, 0, 250), Qt::UTC);

} // namespace

TEST_F(UserDefaultsTest, KeepsEveryValueTypeAcrossAReload) {
    const QVariantMap nested{{QStringLiteral("count"), QVariant(qint64(2))},
                             {QStringLiteral("flags"), QVariantList{true, 1.5, QStringLiteral("x")}}};
    {
        // The inner scope destroys this store before the second one loads, so whatever is still
        // waiting to be written reaches the file first.
        UserDefaults defaults(file());
        defaults.setBool(QStringLiteral("flag"), true);
        defaults.setInteger(QStringLiteral("one"), 1);
        defaults.setDouble(QStringLiteral("oneDouble"), 1.0);
        defaults.setInteger(QStringLiteral("big"), std::numeric_limits<qint64>::min());
        defaults.setString(QStringLiteral("text"), QStringLiteral("Catatan “rapat”"));
        defaults.setValue(QStringLiteral("when"), kWhen);
        // The length is passed because the data starts with a zero byte; without it the array
        // would end up empty.
        defaults.setValue(QStringLiteral("blob"), QByteArray("\x00\xff\x10", 3));
        defaults.setStringArray(QStringLiteral("apps"), {QStringLiteral("a"), QStringLiteral("b")});
        defaults.setValue(QStringLiteral("nested"), nested);
    }
    UserDefaults reloaded(file());
    // The stored type matters as well as the value: true, 1 and 1.0 must come back as three
    // different types. A bare JSON number could not keep 1 and 1.0 apart, which is why the file
    // puts a type tag around each value, as in {"integer": 3}.
    const auto type = [&](const char* key) { return reloaded.value(QString::fromLatin1(key)).typeId(); };
    EXPECT_EQ(type("flag"), QMetaType::Bool);
    EXPECT_EQ(type("one"), QMetaType::LongLong);
    EXPECT_EQ(type("oneDouble"), QMetaType::Double);
    EXPECT_EQ(reloaded.value(QStringLiteral("big")).toLongLong(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(reloaded.string(QStringLiteral("text")), QStringLiteral("Catatan “rapat”"));
    EXPECT_EQ(reloaded.date(QStringLiteral("when")), kWhen);
    EXPECT_EQ(reloaded.data(QStringLiteral("blob")), QByteArray("\x00\xff\x10", 3));
    EXPECT_EQ(reloaded.stringArray(QStringLiteral("apps")),
              QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(reloaded.dictionary(QStringLiteral("nested")), nested);
    EXPECT_EQ(reloaded.keys().size(), 9);
}

TEST_F(UserDefaultsTest, WritesWithoutWaitingForDestructionAndKeepsTheLastValue) {
    UserDefaults defaults(file());
    for (int i = 0; i < 50; ++i)
        defaults.setInteger(QStringLiteral("counter"), i);
    // The fifty sets run without a turn of the event loop between them, so the first write seen on
    // disk must already hold the last value, 49. Waiting for the key alone is therefore enough.
    ASSERT_TRUE(test::spinUntil([&] { return fileBytes().contains("counter"); }));
    EXPECT_EQ(UserDefaults(file()).integerValue(QStringLiteral("counter")), 49);
}

TEST_F(UserDefaultsTest, FlushLandsAfterEveryWriteQueuedBeforeIt) {
    UserDefaults defaults(file());
    for (int i = 0; i < 20; ++i) {
        defaults.setInteger(QStringLiteral("counter"), i);
        QCoreApplication::processEvents(); // each turn queues a write of its own
    }
    defaults.setInteger(QStringLiteral("counter"), 99);
    // flush has to land behind the writes queued by the loop. If an older one finished after it,
    // the file would fall back to a count of 19 or less.
    EXPECT_TRUE(defaults.flush());
    EXPECT_EQ(UserDefaults(file()).integerValue(QStringLiteral("counter")), 99);
}

TEST_F(UserDefaultsTest, ALastChangeIsNotLostAtDestruction) {
    {
        UserDefaults defaults(file());
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
        // Set and removed before any write, the key must be absent from the file, while the change
        // made after it is kept.
        defaults.remove(QStringLiteral("appLanguage"));
        defaults.setString(QStringLiteral("appAppearance"), QStringLiteral("dark"));
    } // no event loop turn in between
    UserDefaults reloaded(file());
    EXPECT_FALSE(reloaded.contains(QStringLiteral("appLanguage")));
    EXPECT_EQ(reloaded.string(QStringLiteral("appAppearance")), QStringLiteral("dark"));
}

TEST_F(UserDefaultsTest, CorruptFileStartsEmptyLogsAndIsReplacedByTheNextWrite) {
    QDir().mkpath(QFileInfo(file()).absolutePath());
    // Three kinds of damage: JSON cut off in the middle, valid JSON that is an array and not an
    // object, and bytes that are no JSON at all. The last has an explicit length because it
    // contains a zero byte.
    for (const QByteArray& corrupt : {QByteArray("{\"flag\": {\"bool\": tr"), QByteArray("[1, 2]"),
                                      QByteArray("\xff\xfe\x00garbage", 10)}) {
        {
            QFile f(file());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(corrupt);
        }
        test::LogCapture log;
        UserDefaults defaults(file());
        EXPECT_TRUE(defaults.keys().isEmpty());
        const QStringList lines = log.matching(QStringLiteral("user_defaults.load_failed path=") + file());
        ASSERT_EQ(lines.size(), 1) << corrupt.toStdString();
        EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" \u2014 starting with empty defaults")));
    }
    {
        // The damaged file of the last round is still on disk here, and a single change is enough
        // to replace it.
        UserDefaults defaults(file());
        defaults.setBool(QStringLiteral("flag"), false);
    }
    // value is compared instead of boolValue, because boolValue also gives false for an absent key
    // and would hide a lost write.
    EXPECT_EQ(UserDefaults(file()).value(QStringLiteral("flag")), QVariant(false));
}

TEST_F(UserDefaultsTest, UnreadableValuesAreDroppedOneByOne) {
    QDir().mkpath(QFileInfo(file()).absolutePath());
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Only "good" has a known tag with a fitting value. The other four fail in different ways:
        // an unknown tag, no tag object at all, a fraction as an integer, and a word as a date.
        // Each costs its own entry and one log line, not the whole file.
        f.write(R"({"good": {"integer": 3}, "unknownTag": {"colour": "red"}, "wrongShape": 5,
                    "badInteger": {"integer": 1.5}, "badDate": {"date": "yesterday"}})");
    }
    test::LogCapture log;
    UserDefaults defaults(file());
    EXPECT_EQ(defaults.keys(), QStringList{QStringLiteral("good")});
    EXPECT_EQ(log.matching(QStringLiteral("user_defaults.value_dropped")).size(), 4);
}

TEST_F(UserDefaultsTest, InMemoryStoreWritesNoFile) {
    UserDefaults defaults;
    defaults.setBool(QStringLiteral("flag"), true);
    // With no file there is nothing to write, and flush still reports success, so callers need not
    // treat an in-memory store differently.
    EXPECT_TRUE(defaults.flush());
    EXPECT_TRUE(defaults.filePath().isEmpty());
    EXPECT_TRUE(QDir(root()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(QFile::exists(file()));
}

TEST(UserDefaultsTypes, TypedReadersRefuseOtherKinds) {
    UserDefaults defaults;
    defaults.setInteger(QStringLiteral("number"), 7);
    defaults.setValue(QStringLiteral("mixed"), QVariantList{QStringLiteral("a"), 1});
    EXPECT_EQ(defaults.string(QStringLiteral("number")), std::nullopt);
    // One element that is not a string makes the whole string list unavailable instead of giving
    // back a shortened one. array still returns both elements.
    EXPECT_EQ(defaults.stringArray(QStringLiteral("mixed")), std::nullopt);
    EXPECT_EQ(defaults.array(QStringLiteral("mixed"))->size(), 2);
    EXPECT_EQ(defaults.dictionary(QStringLiteral("number")), std::nullopt);
    EXPECT_EQ(defaults.string(QStringLiteral("absent")), std::nullopt);
}

TEST(UserDefaultsTypes, LooseReadingOfFlagsAndNumbers) {
    struct Case {
        QVariant stored;
        bool asBool;
        qint64 asInteger;
    };
    // Numbers are true unless zero, tested before the fraction is cut: 0.5 is true but reads as
    // integer 0, and -2.9 reads as -2. Text gives an integer from its leading spaces, sign and
    // digits and stops at the first other character, so "  +007 apples" is 7. As a flag, "YES" and
    // "true" count as true, as does a number other than zero, so "000" is false. Lists and absent
    // values read as false and 0.
    const Case cases[] = {
        {QVariant(), false, 0},
        {QVariant(true), true, 1},
        {QVariant(false), false, 0},
        {QVariant(qint64(2)), true, 2},
        {QVariant(qint64(0)), false, 0},
        {QVariant(0.5), true, 0},
        {QVariant(-2.9), true, -2},
        {QVariant(QStringLiteral("YES")), true, 0},
        {QVariant(QStringLiteral("true")), true, 0},
        {QVariant(QStringLiteral("no")), false, 0},
        {QVariant(QStringLiteral("  +007 apples")), true, 7},
        {QVariant(QStringLiteral("000")), false, 0},
        {QVariant(QStringLiteral("-12")), true, -12},
        {QVariant(QVariantList{true}), false, 0},
    };
    for (const Case& c : cases) {
        UserDefaults defaults;
        defaults.setValue(QStringLiteral("k"), c.stored);
        EXPECT_EQ(defaults.boolValue(QStringLiteral("k")), c.asBool) << c.stored.toString().toStdString();
        EXPECT_EQ(defaults.integerValue(QStringLiteral("k")), c.asInteger)
            << c.stored.toString().toStdString();
    }
}

TEST(UserDefaultsTypes, RefusesValuesItCannotKeep) {
    UserDefaults defaults;
    test::LogCapture log;
    EXPECT_FALSE(defaults.setValue(QStringLiteral("point"), QPoint(1, 2)));
    // One element that cannot be kept refuses the whole list, so no partial list is stored. The
    // value below is refused because it is larger than the signed 64-bit integers the store holds.
    EXPECT_FALSE(defaults.setValue(QStringLiteral("list"), QVariantList{1, QPoint(1, 2)}));
    EXPECT_FALSE(defaults.setValue(QStringLiteral("huge"), QVariant(std::numeric_limits<quint64>::max())));
    EXPECT_TRUE(defaults.keys().isEmpty());
    EXPECT_EQ(log.matching(QStringLiteral("user_defaults.unsupported_value key=")).size(), 3);
}

TEST(UserDefaultsTypes, ChangedFiresOnlyForRealChanges) {
    UserDefaults defaults;
    QSignalSpy spy(&defaults, &UserDefaults::changed);
    defaults.setBool(QStringLiteral("flag"), true);
    defaults.setBool(QStringLiteral("flag"), true); // same value
    defaults.setInteger(QStringLiteral("flag"), 1); // same number, other type: a change
    defaults.remove(QStringLiteral("flag"));
    defaults.remove(QStringLiteral("flag"));               // nothing to remove
    defaults.setValue(QStringLiteral("gone"), QVariant()); // removing an absent key
    // The three signals are the first set, the change of type and the first removal. The key
    // "gone" was not there to begin with, so it must not show up.
    ASSERT_EQ(spy.size(), 3);
    for (const auto& arguments : spy)
        EXPECT_EQ(arguments.at(0).toString(), QStringLiteral("flag"));
}

TEST(UserDefaultsTypes, ReadsFromOtherThreadsWhileTheMainThreadWrites) {
    UserDefaults defaults;
    // This must be set before the readers start, since they count an absent value as unexpected.
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    std::atomic<bool> stop{false};
    // The threads only count what they see, and the check is made once, after all of them have
    // been joined.
    std::atomic<int> unexpected{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const auto language = defaults.string(QStringLiteral("appLanguage"));
                if (!language || (*language != u"en" && *language != u"id"))
                    ++unexpected;
            }
        });
    }
    for (int i = 0; i < 2000; ++i)
        defaults.setString(QStringLiteral("appLanguage"),
                           i % 2 ? QStringLiteral("id") : QStringLiteral("en"));
    // The readers loop until they see this flag, so it must be set before the joins, which would
    // otherwise not return.
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(unexpected.load(), 0);
}

TEST_F(UserDefaultsTest, StandardFileLivesInTheApplicationsConfigFolder) {
    // The added slash keeps a sibling folder whose name merely starts with "config" from passing.
    EXPECT_TRUE(UserDefaults::standardFilePath().startsWith(path(QStringLiteral("config")) + u'/'));
    EXPECT_TRUE(UserDefaults::standardFilePath().endsWith(QStringLiteral("/user-defaults.json")));
}

// A settings file that would hold the start (too large to read within a frame, or a pipe that would
// block the open) is refused unread, and the store writes nothing over it.
TEST_F(UserDefaultsTest, RefusedFilesStayOnDiskUntouched) {
    constexpr qint64 kLimit = 512 * 1024;
    QDir().mkpath(QFileInfo(file()).absolutePath());
    // Builds valid JSON of exactly the given size by filling the "pad" string, so only the length
    // decides whether the file is refused. The size must be at least that of the fixed parts, or
    // the fill length would be negative.
    const auto padded = [](qint64 size) -> QByteArray {
        QByteArray json = "{\"flag\": {\"bool\": true}, \"pad\": {\"string\": \"";
        const QByteArray end = "\"}}";
        json.append(QByteArray(size - json.size() - end.size(), 'x'));
        return json + end;
    };
    struct Case {
        const char* name;
        QByteArray bytes; // empty: a named pipe
        bool refused;
    };
    // The limit itself is still allowed: 524288 bytes load and 524289 are refused.
    for (const Case& each :
         {Case{"at the limit", padded(kLimit), false}, Case{"one byte over", padded(kLimit + 1), true},
          Case{"a named pipe", QByteArray(), true}}) {
        // The path must be free before each round, because mkfifo fails when something already
        // exists there.
        QFile::remove(file());
        if (each.bytes.isEmpty()) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
        } else {
            QFile f(file());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(each.bytes);
        }
        test::LogCapture log;
        {
            UserDefaults defaults(file());
            // The flag is in both padded files, so finding it tells whether the file was read.
            EXPECT_EQ(defaults.contains(QStringLiteral("flag")), !each.refused) << each.name;
            EXPECT_EQ(log.matching(QStringLiteral("user_defaults.file_refused path=") + file()).size(),
                      each.refused ? 1 : 0)
                << each.name;
            // A change after the refusal gives the store a reason to write. flush must still
            // report success, even though the refused file is left alone.
            defaults.setBool(QStringLiteral("other"), true);
            EXPECT_TRUE(defaults.flush()) << each.name;
        }
        if (each.refused) {
            // These checks run after the store is destroyed, so a write made at destruction would
            // be caught too. The pipe must still be a pipe and not a regular file; its content is
            // not read back, because opening a pipe with no writer would block the test.
            EXPECT_EQ(QFileInfo(file()).isFile(), !each.bytes.isEmpty()) << each.name;
            if (!each.bytes.isEmpty()) {
                EXPECT_EQ(fileBytes(), each.bytes) << each.name;
            }
        } else {
            EXPECT_TRUE(fileBytes().contains("\"other\"")) << each.name;
        }
    }
}
