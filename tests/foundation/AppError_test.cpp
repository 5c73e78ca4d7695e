/*
 * Checks the texts an AppError offers the user: a description, an optional recovery suggestion,
 * and the translation keys behind both. Some tests compare finished sentences, read through a
 * UserDefaults that holds the language, while others compare the keys alone. The table test walks
 * everyCase() against the bundled English and Indonesian JSON, so a case missing from that list
 * goes unchecked there.
 */
#include "foundation/AppError.h"
#include "foundation/UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace corvel;

namespace {

// One object serves the whole run, but the language is set again on each call, so a caller gets
// English whatever was stored there before.
UserDefaults& english() {
    static UserDefaults defaults;
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    return defaults;
}

// rateLimited appears twice because its text depends on whether a wait time is known. A new case
// has to be added here by hand, since nothing derives the list from AppError::Code.
QList<AppError> everyCase() {
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/notes/Meeting.md"));
    return {AppError::fileNotFound(file),
            AppError::fileWriteFailed(file, QStringLiteral("underlying")),
            AppError::audioDeviceNotFound(QStringLiteral("USB Mic")),
            AppError::audioCaptureFailed(QStringLiteral("tap gone")),
            AppError::networkError(QStringLiteral("offline")),
            AppError::apiError(503, QStringLiteral("m")),
            AppError::rateLimited(2.9),
            AppError::rateLimited(std::nullopt),
            AppError::transcriptionFailed(QStringLiteral("m")),
            AppError::missingTranscriptionProviderToken(QStringLiteral("t")),
            AppError::missingSummaryProviderToken(QStringLiteral("t")),
            AppError::documentsDirectoryNotFound(),
            AppError::diskFull(),
            AppError::audioPermissionDenied(),
            AppError::timeout(),
            AppError::invalidAudioFormat(),
            AppError::missingTranscriptionProvider(),
            AppError::missingOpenAIToken(),
            AppError::encodingFailed()};
}

} // namespace

// The messages given to apiError, transcriptionFailed and fileWriteFailed must stay out of the
// text, and a file shows by its name without the folder. The 2.9 seconds come out as 2, cut rather
// than rounded. The device name holds a percent sign and a placeholder to show that inserted text
// is not itself read as a format.
TEST(AppErrorTest, DescriptionsFillOnlyTheArgumentTheyMayShow) {
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/notes/Meeting.md"));
    struct Case {
        AppError error;
        QString expected;
    };
    const Case cases[] = {
        {AppError::rateLimited(2.9),
         QStringLiteral("Too many requests. Please wait 2 seconds and try again.")},
        {AppError::rateLimited(std::nullopt),
         QStringLiteral("Too many requests. Please wait a moment and try again.")},
        {AppError::apiError(503, QStringLiteral("token=abc internal trace")),
         QStringLiteral("The Corvel service returned an error (status 503).")},
        {AppError::transcriptionFailed(QStringLiteral("raw service text")),
         QStringLiteral("Transcription failed. Please try again.")},
        {AppError::fileWriteFailed(file, QStringLiteral("Permission denied")),
         QStringLiteral("The file “Meeting.md” could not be saved.")},
        {AppError::networkError(QStringLiteral("The Internet connection appears to be offline.")),
         QStringLiteral("A network error occurred: The Internet connection appears to be offline.")},
        {AppError::audioDeviceNotFound(QStringLiteral("100% mic %@")),
         QStringLiteral("The audio device “100% mic %@” could not be found.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error.errorDescription(english()), c.expected) << c.error.what();
}

TEST(AppErrorTest, RecoverySuggestionsOnlyWhereTheCaseHasOne) {
    EXPECT_EQ(AppError::rateLimited(1.0).recoverySuggestion(english()),
              QStringLiteral("Wait a little, then try again."));
    EXPECT_EQ(AppError::rateLimited(std::nullopt).recoveryKey(), QStringLiteral("recovery_wait_retry"));
    // These cases differ in what is missing, yet lead the user to the same pair of texts; the
    // strings "a" and "b" have no influence on the keys.
    for (const AppError& provider :
         {AppError::missingTranscriptionProviderToken(QStringLiteral("a")),
          AppError::missingSummaryProviderToken(QStringLiteral("b")),
          AppError::missingTranscriptionProvider(), AppError::missingOpenAIToken()}) {
        EXPECT_EQ(provider.descriptionKey(), QStringLiteral("error_managed_service_unavailable"));
        EXPECT_EQ(provider.recoveryKey(), QStringLiteral("recovery_add_api_key"));
    }
    EXPECT_EQ(AppError::diskFull().recoveryKey(), QStringLiteral("recovery_free_disk_space"));
    EXPECT_EQ(AppError::audioPermissionDenied().recoveryKey(),
              QStringLiteral("recovery_microphone_settings"));
    // A case without advice gives std::nullopt rather than an empty string, so a caller can tell
    // that there is nothing to show.
    EXPECT_EQ(AppError::timeout().recoverySuggestion(english()), std::nullopt);
    EXPECT_EQ(AppError::fileNotFound(QUrl()).recoverySuggestion(english()), std::nullopt);
}

// One error object is read twice with the language switched in between, so a sentence cached at
// construction or at the first read would fail the second half.
TEST(AppErrorTest, TextsFollowTheLanguageChosenAtEachRead) {
    UserDefaults defaults;
    const AppError error = AppError::rateLimited(30);
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    EXPECT_EQ(error.errorDescription(defaults),
              QStringLiteral("Terlalu banyak permintaan. Tunggu 30 detik, lalu coba lagi."));
    EXPECT_EQ(error.recoverySuggestion(defaults), QStringLiteral("Tunggu sebentar, lalu coba lagi."));
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    EXPECT_EQ(error.errorDescription(defaults),
              QStringLiteral("Too many requests. Please wait 30 seconds and try again."));
}

TEST(AppErrorTest, EveryKeyIsTranslatedWithTheArgumentKindItsCaseGives) {
    for (const char* language : {"en", "id"}) {
        QFile f(QStringLiteral(":/l10n/%1/foundation.json").arg(QLatin1String(language)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QJsonObject table = QJsonDocument::fromJson(f.readAll()).object();
        for (const AppError& error : everyCase()) {
            QStringList keys{error.descriptionKey()};
            if (error.recoveryKey())
                keys.append(*error.recoveryKey());
            // This has to come before the placeholder counts: a missing key would read as an empty
            // format, and an empty format passes for a case that takes no argument.
            for (const QString& key : keys)
                ASSERT_TRUE(table.contains(key)) << language << " " << key.toStdString();
            const QString format = table.value(error.descriptionKey()).toString();
            const int code = static_cast<int>(error.code());
            // Relies on the order of AppError::Code: the cases whose text takes a string come
            // first, up to and including networkError. An enumerator inserted among them is
            // expected to have one %@ in its description.
            const bool textArgument = code <= static_cast<int>(AppError::Code::networkError);
            // rateLimited(2.9) needs one %lld and rateLimited(std::nullopt) needs none, so the two
            // forms cannot share a description key.
            const bool integerArgument = error.code() == AppError::Code::apiError ||
                                         (error.code() == AppError::Code::rateLimited && error.retryAfter());
            EXPECT_EQ(format.count(QStringLiteral("%@")), textArgument ? 1 : 0) << error.what();
            EXPECT_EQ(format.count(QStringLiteral("%lld")), integerArgument ? 1 : 0) << error.what();
        }
    }
}

// what() names the case and leaves out the path, which a handler reads through url() instead.
TEST(AppErrorTest, IsThrownAndCaughtAsItsType) {
    try {
        throw AppError::fileWriteFailed(QUrl::fromLocalFile(QStringLiteral("/x/Meeting.md")));
    } catch (const AppError& error) {
        EXPECT_EQ(error.code(), AppError::Code::fileWriteFailed);
        EXPECT_EQ(error.url().fileName(), QStringLiteral("Meeting.md"));
        EXPECT_STREQ(error.what(), "AppError.fileWriteFailed");
    }
}
