/*
 * Tests the store that keeps one JSON file per meeting being recorded and lists them again by
 * start time. The tests follow a marker from write() through the file to markers() and remove(),
 * then cover files that must be skipped and the choice of folder when application support is not
 * available. A fallback folder that is a link or belongs to someone else must be refused for
 * reading and writing alike. The last test kills a child process in the middle of its writes and
 * checks that the marker files left behind still decode. Folder tests change environment
 * variables, which ScopedEnvironment puts back.
 */
#include "foundation/FilePaths.h"
#include "recording/ActiveRecordingMarkerStore.h"
#include "recording/MarkerSamples.h"
#include "support/Coro.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

using corvel::ActiveRecordingMarker;
using corvel::ActiveRecordingMarkerStore;
using corvel::test::fullMarker;
using corvel::test::withKey;

namespace {

// A fixed start time in whole seconds. Markers with fractional seconds are rejected on reading, as
// a case below shows, so a time with milliseconds would not suit here.
const QDateTime kNine(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Builds a readable, repeatable id by padding the number to twelve digits: 7 gives
// 00000000-0000-4000-8000-000000000007.
QUuid idNumber(int n) {
    return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// Writes raw bytes past the store, to place files it would not produce itself. The file is closed
// on return, so the bytes are there for the next reader. A failed assertion leaves just this
// helper, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QStringList jsonFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
}

// Sets an environment variable for one scope.
class ScopedEnvironment {
public:
    // The old value is saved before the new one is set. An unset variable is kept as nullopt,
    // apart from one set to an empty text, so that it can be unset again afterwards.
    ScopedEnvironment(const char* name, const std::optional<QByteArray>& value)
        : name_(name)
        , saved_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        set(value);
    }
    ~ScopedEnvironment() { set(saved_); }
    // A copy would restore the saved value a second time, possibly over a newer one.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void set(const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    // The pointer is kept without a copy of the text, so the name must outlive the object; the
    // string literals used here do.
    const char* name_;
    std::optional<QByteArray> saved_;
};

// Takes the place of the application support lookup and fails, which sends the store to its
// fallback folders.
QString noAppSupport() {
    throw corvel::FilePaths::FileError();
}

} // namespace

TEST(ActiveRecordingMarkerStore, ListsNothingForAMissingOrEmptyFolder) {
    QTemporaryDir dir;
    EXPECT_TRUE(ActiveRecordingMarkerStore(dir.filePath(QStringLiteral("absent"))).markers().isEmpty());
    EXPECT_TRUE(ActiveRecordingMarkerStore(dir.path()).markers().isEmpty());
}

TEST(ActiveRecordingMarkerStore, WritesOneFilePerMeetingAndListsThemByStartTime) {
    QTemporaryDir dir;
    // Neither level of this path exists yet, so the first write has to create both.
    const ActiveRecordingMarkerStore store(dir.filePath(QStringLiteral("nested/ActiveRecordings")));
    const auto late = fullMarker(idNumber(1), kNine.addSecs(120));
    const auto early = fullMarker(idNumber(2), kNine);
    auto rewritten = fullMarker(idNumber(3), kNine.addSecs(60));
    store.write(late);
    store.write(early);
    store.write(rewritten);
    rewritten.repairAttempts = 9;
    rewritten.serverNoteID = QStringLiteral("note-9");
    // Same meeting id as before, so this replaces the earlier file: four writes leave three files.
    store.write(rewritten);

    // Sorted by start, 9:00, 9:01 and 9:02, although the latest was written first. The middle one
    // must carry the rewritten values.
    EXPECT_EQ(store.markers(), (QList<ActiveRecordingMarker>{early, rewritten, late}));
    EXPECT_EQ(jsonFiles(store.directoryPath()).size(), 3);
    EXPECT_TRUE(
        QFile::exists(store.directoryPath() + QStringLiteral("/00000000-0000-4000-8000-000000000003.json")));

    // Capturing starts here so that it sees the messages of the removals and not those of the
    // writes.
    corvel::test::LogCapture log;
    store.remove(idNumber(3));
    store.remove(idNumber(3)); // a missing marker: silently nothing
    store.remove(idNumber(99));
    EXPECT_EQ(store.markers(), (QList<ActiveRecordingMarker>{early, late}));
    EXPECT_TRUE(log.matching(QStringLiteral("Active recording marker")).isEmpty());
}

TEST(ActiveRecordingMarkerStore, LivesInApplicationSupport) {
    // Without an explicit folder the store asks the given function for the base path and adds
    // ActiveRecordings to it.
    const ActiveRecordingMarkerStore store(std::nullopt,
                                           [] { return QStringLiteral("/data/DivuzoRoredar"); });
    EXPECT_EQ(store.directoryPath(), QStringLiteral("/data/DivuzoRoredar/ActiveRecordings"));
}

namespace {

struct SkippedFile {
    const char* name;
    QString fileName;
    QByteArray bytes;
};

// Lets GoogleTest print the case name in place of the raw bytes. It is found through the namespace
// of SkippedFile, so the two must stay together.
void PrintTo(const SkippedFile& c, std::ostream* os) {
    *os << c.name;
}

class MarkerStoreSkips : public ::testing::TestWithParam<SkippedFile> {};

} // namespace

// The bad file lies between two good writes, and both must still be listed. The later marker has
// the lower id, so listing by file name would give the wrong order and fail.
TEST_P(MarkerStoreSkips, AFileThatIsNoMarkerWhileTheOthersStillList) {
    QTemporaryDir dir;
    const ActiveRecordingMarkerStore store(dir.path());
    const auto second = fullMarker(idNumber(1), kNine.addSecs(30));
    const auto first = fullMarker(idNumber(2), kNine);
    store.write(second);
    writeFile(dir.filePath(GetParam().fileName), GetParam().bytes);
    store.write(first);
    EXPECT_EQ(store.markers(), (QList<ActiveRecordingMarker>{first, second}));
}

// The first three cases hold a complete marker, so the file name alone must rule them out. The
// others end in .json and must be turned down for their content. The case names become part of the
// test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Files, MarkerStoreSkips,
    ::testing::Values(
        SkippedFile{"TextExtension", QStringLiteral("00000000-0000-4000-8000-000000000005.txt"),
                    fullMarker(idNumber(5)).encoded()},
        SkippedFile{"CapitalExtension", QStringLiteral("00000000-0000-4000-8000-000000000006.JSON"),
                    fullMarker(idNumber(6)).encoded()},
        SkippedFile{"HalfWrittenTemporary",
                    QStringLiteral("00000000-0000-4000-8000-000000000007.json.Ab12Cd"),
                    fullMarker(idNumber(7)).encoded()},
        SkippedFile{"InvalidJSON", QStringLiteral("broken.json"), "{\"meetingID\": "},
        SkippedFile{"NotAnObject", QStringLiteral("list.json"), "[1, 2]"},
        SkippedFile{"Empty", QStringLiteral("empty.json"), ""},
        SkippedFile{"FractionalStartedAt", QStringLiteral("f.json"),
                    withKey("startedAt", QStringLiteral("2026-03-02T08:00:00.500Z"))},
        SkippedFile{"UnknownAudioQuality", QStringLiteral("q.json"),
                    withKey("audioQuality", QStringLiteral("lossless"))},
        SkippedFile{"UnknownUploadIntent", QStringLiteral("i.json"),
                    withKey("repairUploadIntent", QStringLiteral("Repair"))},
        SkippedFile{"MissingAudioPath", QStringLiteral("p.json"),
                    withKey("audioPath", QJsonValue::Undefined)},
        SkippedFile{"NullDeviceName", QStringLiteral("d.json"),
                    withKey("systemDeviceName", QJsonValue::Null)},
        SkippedFile{"NumericDeviceName", QStringLiteral("n.json"), withKey("outputDeviceName", 4)},
        SkippedFile{"BracedMeetingID", QStringLiteral("b.json"),
                    withKey("meetingID", QStringLiteral("{3F2504E0-4F89-41D3-9A0C-0305E82C3301}"))},
        SkippedFile{"FractionalRepairAttempts", QStringLiteral("r.json"), withKey("repairAttempts", 1.5)},
        SkippedFile{"NonTextAttendee", QStringLiteral("a.json"),
                    withKey("attendeeNames", QJsonArray{QStringLiteral("Ana"), 3})}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ActiveRecordingMarkerStore, FallsBackToAPrivateRuntimeFolder) {
    QTemporaryDir runtime;
    // Set before the store is built and kept until the test ends, so that all lookups of the
    // fallback folder see the same value.
    const ScopedEnvironment variable("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const ActiveRecordingMarkerStore store(std::nullopt, noAppSupport);
    EXPECT_EQ(store.directoryPath(), runtime.filePath(QStringLiteral("corvel-active-recordings")));
    EXPECT_FALSE(QFile::exists(store.directoryPath())) << "the store creates nothing until it writes";

    const auto marker = fullMarker(idNumber(1));
    store.write(marker);
    EXPECT_EQ(store.markers(), QList<ActiveRecordingMarker>{marker});
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(store.directoryPath()).constData(), &status), 0);
    // The mask drops the file type bits. What remains must be 0700, access for the owner alone,
    // because the runtime folder may not be the user's only protection.
    EXPECT_EQ(status.st_mode & 0777, 0700U);
}

TEST(ActiveRecordingMarkerStore, WithoutARuntimeFolderFallsBackToAPerUserTemporaryFolder) {
    QTemporaryDir temporary;
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironment tmp("TMPDIR", temporary.path().toUtf8());
    const ActiveRecordingMarkerStore store(std::nullopt, noAppSupport);
    // With no runtime folder the name gains the effective user id, for example
    // corvel-active-recordings-1000, so users who share a temporary folder do not collide.
    EXPECT_EQ(store.directoryPath(),
              temporary.filePath(QStringLiteral("corvel-active-recordings-%1").arg(geteuid())));
    store.write(fullMarker(idNumber(1)));
    EXPECT_EQ(store.markers().size(), 1);
}

namespace {

enum class Planted { symlinkToFolder, foreignFolder };

class PlantedFallbackFolder : public ::testing::TestWithParam<Planted> {};

} // namespace

TEST_P(PlantedFallbackFolder, IsRefusedAndItsMarkersAreNeverRead) {
    QTemporaryDir runtime;
    QTemporaryDir elsewhere;
    const ScopedEnvironment variable("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString folder = runtime.filePath(QStringLiteral("corvel-active-recordings"));
    // Where the planted file really ends up: behind the link in one case, in the fallback folder
    // itself in the other.
    const QString plantedFolder = GetParam() == Planted::symlinkToFolder ? elsewhere.path() : folder;
    if (GetParam() == Planted::symlinkToFolder) {
        ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    } else {
        ASSERT_TRUE(QDir().mkdir(folder));
        // Set separately because the mode given by mkdir depends on the umask. With the folder
        // open to all, the refusal has to come from the store's own check and not from a denied
        // access.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    }
    // A marker whose audio path names one of this user's files, planted for recovery to upload.
    auto planted = fullMarker(idNumber(1));
    planted.audioPath = QStringLiteral("/home/victim/private.wav");
    // The file has a proper marker name and valid content, so it would be listed if the folder
    // were read at all.
    writeFile(QDir(plantedFolder).filePath(ActiveRecordingMarker::fileName(planted.meetingID)),
              planted.encoded());
    // Ownership changes last, after the marker is in place. Giving files to another user needs the
    // right to do so, and the test stops here if the command fails.
    if (GetParam() == Planted::foreignFolder) {
        const QByteArray command = "chown -R nobody " + QFile::encodeName(folder);
        ASSERT_EQ(std::system(command.constData()), 0); // NOLINT: a test-only shell-out
    }

    // Starts before the store is built, so messages from construction, reading and writing are all
    // counted below.
    corvel::test::LogCapture log;
    const ActiveRecordingMarkerStore store(std::nullopt, noAppSupport);
    EXPECT_TRUE(store.markers().isEmpty());
    store.write(fullMarker(idNumber(2)));
    // The second marker must be missing from the planted folder while the first is still there
    // untouched.
    EXPECT_EQ(jsonFiles(plantedFolder), QStringList{ActiveRecordingMarker::fileName(idNumber(1))})
        << "nothing is written into the planted folder";
    // One message in total, although both the listing and the write ran into the unusable folder.
    EXPECT_EQ(log.matching(QStringLiteral("Active recording marker folder unusable: ")).size(), 1);
    EXPECT_EQ(log.matching(QStringLiteral("Active recording marker write failed: ")).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Folders, PlantedFallbackFolder,
                         ::testing::Values(Planted::symlinkToFolder, Planted::foreignFolder));

namespace {

constexpr char kWriterVariable[] = "CORVEL_MARKER_WRITER_FOLDER";

} // namespace

// Not a test of its own: the body of the child process that the test below starts and kills.
TEST(MarkerWriterProcess, RewritesMarkersUntilKilled) {
    // The parent passes the folder through this variable. In an ordinary run it is unset and the
    // test skips itself, which matters because the loop below has no end.
    const QString folder = qEnvironmentVariable(kWriterVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the writer process of the test below";
    const ActiveRecordingMarkerStore store(folder);
    for (qint64 round = 0;; ++round) {
        for (int n = 0; n < 4; ++n) {
            auto marker = fullMarker(idNumber(n), kNine.addSecs(n));
            // The round number goes into the content, so successive writes of one meeting differ
            // and really replace the file.
            marker.repairAttempts = round;
            // Long enough that a write takes more than one system call.
            for (int i = 0; i < 200; ++i)
                marker.attendeeNames.append(QStringLiteral("Attendee %1 of round %2").arg(i).arg(round));
            store.write(marker);
        }
        // Reported after four markers have been written. The flush is needed because output to a
        // pipe is held in a buffer and this process never ends normally.
        if (round == 0) {
            std::fputs("rewriting\n", stdout);
            std::fflush(stdout);
        }
    }
}

TEST(ActiveRecordingMarkerStore, AKilledWriterNeverLeavesAHalfWrittenMarker) {
    QTemporaryDir dir;
    const ActiveRecordingMarkerStore store(dir.path());
    // All thirty children share one folder, so each new one starts on the files its killed
    // predecessor left.
    for (int kill = 0; kill < 30; ++kill) {
        QProcess writer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kWriterVariable), dir.path());
        // Matters for builds with AddressSanitizer, where it turns leak checking off in the child.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        writer.setProcessEnvironment(environment);
        // Passes the child's error output on to this process, while its standard output stays
        // readable for the wait below.
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=MarkerWriterProcess.RewritesMarkersUntilKilled")});
        ASSERT_TRUE(writer.waitForStarted());
        // Kill while it rewrites, at a different point of its loop each time.
        ASSERT_TRUE(writer.waitForReadyRead(60000));
        // Gives delays from 20 to 169 ms: 20 for the first kill, 57 for the second, and 55 for the
        // sixth, where 185 wraps to 35. The thirty values are all different.
        QThread::msleep(static_cast<unsigned long>(20 + (kill * 37) % 150));
        writer.kill(); // SIGKILL
        // The folder is examined only after the child is gone, so no write can change it during
        // the checks.
        ASSERT_TRUE(writer.waitForFinished(30000));

        const QStringList files = jsonFiles(dir.path());
        // markers() leaves out files it cannot decode, so equal counts mean that all the .json
        // files were read. Leftover temporaries with a further suffix are in neither count.
        EXPECT_EQ(store.markers().size(), files.size()) << "after kill " << kill;
        for (const QString& name : files) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // Decodes each file directly as well, so that a failure names the file and not just a
            // difference in counts.
            EXPECT_TRUE(ActiveRecordingMarker::decode(file.readAll()))
                << name.toStdString() << " after kill " << kill;
        }
    }
    // The child writes ids 0 to 3, so four markers must exist by the end; without this check an
    // always empty folder would pass the loop.
    EXPECT_EQ(store.markers().size(), 4) << "the writer got through at least one whole round";
}
