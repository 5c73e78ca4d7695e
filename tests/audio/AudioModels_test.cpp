/*
 * Exercises the small audio state models and the export helper that names and copies a recording.
 * The model tests attach a signal spy after construction, so it counts only what the later calls
 * publish. The export tests work in a temporary directory and drive saveCopy() through two
 * callbacks, one answering with a destination and one collecting failure messages. Those callbacks
 * capture locals by reference, so a test can change the answer between runs. Each saveCopy() run
 * goes through runSync(), and its effects are checked straight afterwards.
 */
#include "audio/AudioDeviceInfo.h"
#include "audio/AudioExport.h"
#include "audio/PermissionStatusModel.h"
#include "audio/RecordingLevelsModel.h"
#include "audio/RecordingSourceMuteModel.h"
#include "foundation/AppLanguage.h"
#include "foundation/UserDefaults.h"
#include "support/Coro.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

using corvel::AppLanguage;
using corvel::AudioExport;
using corvel::UserDefaults;

namespace {

// ASSERT_TRUE returns from the function it stands in, which is why this helper must return void; a
// failed open ends the helper but not the calling test. The QFile destructor closes the file, so
// the bytes can be read back once this returns.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// An unreadable file and an empty one both give an empty array, so compare the result with
// non-empty content when the file has to exist.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(RecordingLevelsModel, PublishesOnlyChanges) {
    corvel::RecordingLevelsModel model(0, 0);
    QSignalSpy spy(&model, &corvel::RecordingLevelsModel::snapshotChanged);
    model.update(0.5F, 0.25F);
    // The same pair again: the count stays at 1.
    model.update(0.5F, 0.25F);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(model.snapshot(), (corvel::RecordingLevelsModel::Snapshot{0.5F, 0.25F}));
    // NaN differs even from itself, so both calls signal: 1 + 2 = 3.
    model.update(NAN, 0.25F);
    model.update(NAN, 0.25F);
    EXPECT_EQ(spy.count(), 3) << "a NaN level never equals the last one";
}

TEST(RecordingSourceMuteModel, AbsentArgumentKeepsTheFlag) {
    corvel::RecordingSourceMuteModel model(false, false);
    QSignalSpy spy(&model, &corvel::RecordingSourceMuteModel::snapshotChanged);
    // Only this call changes anything, the second flag going from false to true. The repeat and
    // the explicit false both match what is already stored, so one signal is expected.
    model.update(std::nullopt, true);
    model.update(std::nullopt, true);
    model.update(false, std::nullopt);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(model.snapshot(), (corvel::RecordingSourceMuteModel::Snapshot{false, true}));
    // The first flag changes while the absent second argument leaves the earlier true in place.
    model.update(true, std::nullopt);
    EXPECT_EQ(model.snapshot(), (corvel::RecordingSourceMuteModel::Snapshot{true, true}));
}

TEST(PermissionStatusModel, SettersSignalOnlyChanges) {
    corvel::PermissionStatusModel model(false, true, false);
    QSignalSpy spy(&model, &corvel::PermissionStatusModel::hasMicrophonePermissionChanged);
    // This must be silent for the count to be 1, which shows that the middle constructor argument
    // is the microphone permission and starts out true.
    model.setHasMicrophonePermission(true);
    model.setHasMicrophonePermission(false);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(model.hasMicrophonePermission());
}

TEST(AudioDeviceInfo, EqualityUsesIdAndName) {
    // The extra parentheses keep the preprocessor from splitting the braced initializers at their
    // commas.
    EXPECT_NE((corvel::AudioDeviceInfo{3, QStringLiteral("USB")}),
              (corvel::AudioDeviceInfo{3, QStringLiteral("Jack")}));
    EXPECT_EQ((corvel::AudioDeviceInfo{3, QStringLiteral("USB")}),
              (corvel::AudioDeviceInfo{3, QStringLiteral("USB")}));
}

TEST(AudioExport, FileNameTable) {
    struct Case {
        QString title;
        QString extension;
        QString expected;
    };
    // Slashes, backslashes and colons each become a dash, and surrounding whitespace, including
    // newlines and tabs, is trimmed. A title of only spaces takes the fallback name, but "//"
    // turns into "--", which is not blank and stays. An empty extension adds no dot.
    const std::vector<Case> cases = {
        {QStringLiteral("Q3 plan: kickoff/notes"), QStringLiteral("wav"),
         QStringLiteral("Q3 plan- kickoff-notes.wav")},
        {QStringLiteral("   "), QStringLiteral("wav"), QStringLiteral("Meeting recording.wav")},
        {QStringLiteral("a\\b"), QString(), QStringLiteral("a-b")},
        {QStringLiteral("//"), QStringLiteral("wav"), QStringLiteral("--.wav")},
        {QStringLiteral("\n Weekly sync \t"), QStringLiteral("m4a"), QStringLiteral("Weekly sync.m4a")},
    };
    // The fallback title depends on the language held in these defaults; a newly made object is
    // expected to give the English one.
    const UserDefaults defaults;
    for (const Case& c : cases) {
        EXPECT_EQ(AudioExport::fileName(c.title, c.extension, defaults), c.expected) << c.title.toStdString();
    }
}

TEST(AudioExport, CopyReplacesAnotherFileButNeverTouchesTheSource) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("rec.wav"));
    const QString target = dir.filePath(QStringLiteral("copy.wav"));
    // The two files differ in both length and content, so a copy that only overwrote the start of
    // the target or left an old tail would show.
    writeFile(source, QByteArray(100000, 'a'));
    writeFile(target, QByteArray(10, 'b'));
    EXPECT_EQ(AudioExport::copyReplacing(source, target), 0);
    EXPECT_EQ(readFile(target), QByteArray(100000, 'a'));

    // The source chosen as destination, directly, through a symbolic link or a hard link.
    const QString symlink = dir.filePath(QStringLiteral("link.wav"));
    const QString hardlink = dir.filePath(QStringLiteral("hard.wav"));
    ASSERT_TRUE(QFile::link(source, symlink));
    // A hard link is a second name for the same file, and resolving links in the path does not
    // reveal that. Opening it for writing with truncation would empty the source.
    ASSERT_EQ(::link(QFile::encodeName(source).constData(), QFile::encodeName(hardlink).constData()), 0);
    for (const QString& same : {source, symlink, hardlink}) {
        EXPECT_EQ(AudioExport::copyReplacing(source, same), 0);
        EXPECT_EQ(readFile(source), QByteArray(100000, 'a'));
    }
    EXPECT_NE(AudioExport::copyReplacing(source, dir.filePath(QStringLiteral("no/such/folder/x.wav"))), 0);
    // The target still holds the first copy, so the check below shows that a missing source is
    // noticed before the old destination is lost.
    EXPECT_NE(AudioExport::copyReplacing(dir.filePath(QStringLiteral("missing.wav")), target), 0);
    EXPECT_EQ(readFile(target), QByteArray(100000, 'a')) << "a failed copy leaves the old destination whole";
}

TEST(AudioExport, SaveCopyAsksReportsAndCopies) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("0f0e.wav"));
    writeFile(source, QByteArray("RIFF"));
    QString suggested;
    QString filter;
    std::vector<QString> failures;
    // Empty at first, which stands for a cancelled dialog; later steps assign a path and the
    // callback returns the new value.
    std::optional<QString> answer;
    AudioExport::Prompts prompts{[&](const QString& name, const QString& nameFilter) {
                                     suggested = name;
                                     filter = nameFilter;
                                     return answer;
                                 },
                                 [&](const QString& message) { failures.push_back(message); }};
    const auto defaults = std::make_shared<const UserDefaults>();

    corvel::test::runSync(AudioExport::saveCopy(source, QStringLiteral("Design: review"), prompts, defaults));
    // The colon becomes a dash, and the suffix matches that of the source file, not its base name.
    EXPECT_EQ(suggested, QStringLiteral("Design- review.wav"));
    EXPECT_TRUE(filter.contains(QStringLiteral("*.wav")));
    EXPECT_TRUE(failures.empty()) << "cancelling is no failure";

    answer = dir.filePath(QStringLiteral("out.wav"));
    corvel::test::runSync(AudioExport::saveCopy(source, QStringLiteral("x"), prompts, defaults));
    EXPECT_EQ(readFile(*answer), QByteArray("RIFF"));

    // Created after the cancelled and the successful run, so the single match below belongs to the
    // failing one.
    corvel::test::LogCapture log;
    answer = dir.filePath(QStringLiteral("missing/out.wav"));
    corvel::test::runSync(AudioExport::saveCopy(source, QStringLiteral("x"), prompts, defaults));
    // Exactly one message also proves that the successful export before it reported nothing. The
    // assertion must stop the test here, because front() on an empty vector is undefined.
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_EQ(failures.front(),
              QStringLiteral("The audio file could not be saved. Check that the folder is writable "
                             "and has enough free space, then try again."));
    EXPECT_EQ(log.matching(QStringLiteral("audio_export.failed error=")).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(source));
}

// A blank title forces the fallback name and a missing folder forces the failure message, so each
// run shows both translated texts. Running it in two languages shows that the choice is read for
// each export rather than kept from the first.
TEST(AudioExport, TextsFollowTheLanguageChosenInTheApp) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("0f0e.wav"));
    writeFile(source, QByteArray("RIFF"));
    QString suggested;
    std::vector<QString> failures;
    AudioExport::Prompts prompts{[&](const QString& name, const QString&) -> std::optional<QString> {
                                     suggested = name;
                                     return dir.filePath(QStringLiteral("missing/out.wav"));
                                 },
                                 [&](const QString& message) { failures.push_back(message); }};
    // Not const here, because persist() writes the language into the very object that saveCopy()
    // reads.
    const auto defaults = std::make_shared<UserDefaults>();
    const auto chooseAppLanguage = [&](AppLanguage language) { language.persist(*defaults); };

    chooseAppLanguage(AppLanguage::Indonesian);
    corvel::test::runSync(AudioExport::saveCopy(source, QStringLiteral(" "), prompts, defaults));
    EXPECT_EQ(suggested, QStringLiteral("Rekaman rapat.wav"));
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_EQ(failures.back(), QStringLiteral("Berkas audio tidak dapat disimpan. Pastikan folder dapat "
                                              "ditulisi dan ruang kosongnya cukup, lalu coba lagi."));

    chooseAppLanguage(AppLanguage::English);
    corvel::test::runSync(AudioExport::saveCopy(source, QStringLiteral(" "), prompts, defaults));
    EXPECT_EQ(suggested, QStringLiteral("Meeting recording.wav"));
    // The list keeps growing across runs, so the second message is the last of two.
    ASSERT_EQ(failures.size(), 2U);
    EXPECT_EQ(failures.back(), QStringLiteral("The audio file could not be saved. Check that the folder is "
                                              "writable and has enough free space, then try again."));
}
