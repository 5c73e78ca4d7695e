/*
 * Checks how an AppError is turned into the error shown to the user, and how the recovery actions
 * name themselves. A table of cases runs through one parameterised test: RecordingError::from
 * takes the AppError and the defaults, and the result is compared with the title key, retry flag
 * and action of the row, while its message and suggestion must equal what the AppError itself
 * gives. The defaults carry the app language, so it has to be set before a text is read.
 */
#include "foundation/AppError.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "recording/RecordingError.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <ostream>

using corvel::AppError;
using corvel::RecordingError;
using corvel::RecoveryAction;

namespace {

// One row of the table: the error that goes in and the parts of the result that depend on its
// case. The name becomes the test's suffix, so it must be unique and made of letters and digits.
struct ErrorCase {
    const char* name;
    AppError error;
    // A key and not the text itself, so the wording can change without touching the table.
    const char* titleKey;
    bool canRetry;
    // Empty when the error offers no button to the user.
    std::optional<RecoveryAction> action;
};

// GoogleTest finds this by argument lookup and uses it in failure output, where a row would
// otherwise appear as raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordingErrorFromAppError : public ::testing::TestWithParam<ErrorCase> {};

const QUrl kFile = QUrl::fromLocalFile(QStringLiteral("/r/a.wav"));

} // namespace

TEST_P(RecordingErrorFromAppError, TakesTitleRetryAndActionFromTheCase) {
    corvel::UserDefaults defaults;
    // Set before the conversion, so both sides of the comparisons below are looked up in English.
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    const ErrorCase& c = GetParam();
    const RecordingError error = RecordingError::from(c.error, defaults);
    EXPECT_EQ(error.title,
              corvel::LocalizationSupport::localizedString(QString::fromLatin1(c.titleKey), defaults));
    // Guards the comparison above. If a key without a text came back unchanged, both sides would
    // be equal although no title exists.
    EXPECT_NE(error.title, QString::fromLatin1(c.titleKey)) << "the title key has an English text";
    EXPECT_EQ(error.canRetry, c.canRetry);
    EXPECT_EQ(error.recoveryAction, c.action);
    EXPECT_EQ(error.message, c.error.errorDescription(defaults));
    EXPECT_EQ(error.recoverySuggestion, c.error.recoverySuggestion(defaults));
    // Has to be an ASSERT, as the next line dereferences the optional value.
    ASSERT_TRUE(error.underlyingError);
    EXPECT_EQ(error.underlyingError->code(), c.error.code());
}

// Status codes decide whether an API error can be retried: 408, 429, 500 and 503 can, 404 and 499
// cannot, so 499 just below the server range stays final. The way an error arises matters too:
// rateLimited gets the network title and button, while an API error with status 429 keeps the
// transcription title and has no button. A missing OpenAI token gets the generic title without an
// action, unlike the other missing tokens, which lead to the settings. A new AppError case needs a
// row here to be covered.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingErrorFromAppError,
    ::testing::Values(
        ErrorCase{"FileNotFound", AppError::fileNotFound(kFile), "error_title_generic", false, std::nullopt},
        ErrorCase{"FileWriteFailed", AppError::fileWriteFailed(kFile), "error_title_file_write", false,
                  RecoveryAction::openRecordingsFolder()},
        ErrorCase{"AudioDeviceNotFound", AppError::audioDeviceNotFound(QStringLiteral("mic")),
                  "error_title_recording", false, std::nullopt},
        ErrorCase{"AudioCaptureFailed", AppError::audioCaptureFailed(QStringLiteral("x")),
                  "error_title_recording", false, std::nullopt},
        ErrorCase{"Network", AppError::networkError(QStringLiteral("offline")), "error_title_network", true,
                  RecoveryAction::openNetworkPreferences()},
        ErrorCase{"Api500", AppError::apiError(500, {}), "error_title_transcription", true, std::nullopt},
        ErrorCase{"Api503", AppError::apiError(503, {}), "error_title_transcription", true, std::nullopt},
        ErrorCase{"Api408", AppError::apiError(408, {}), "error_title_transcription", true, std::nullopt},
        ErrorCase{"Api429", AppError::apiError(429, {}), "error_title_transcription", true, std::nullopt},
        ErrorCase{"Api404", AppError::apiError(404, {}), "error_title_transcription", false, std::nullopt},
        ErrorCase{"Api499", AppError::apiError(499, {}), "error_title_transcription", false, std::nullopt},
        ErrorCase{"RateLimited", AppError::rateLimited(30.0), "error_title_network", true,
                  RecoveryAction::openNetworkPreferences()},
        ErrorCase{"TranscriptionFailed", AppError::transcriptionFailed(QStringLiteral("x")),
                  "error_title_transcription", false, std::nullopt},
        ErrorCase{"MissingTranscriptionToken",
                  AppError::missingTranscriptionProviderToken(QStringLiteral("x")), "error_title_api_key",
                  false, RecoveryAction::openSettings()},
        ErrorCase{"MissingSummaryToken", AppError::missingSummaryProviderToken(QStringLiteral("x")),
                  "error_title_api_key", false, RecoveryAction::openSettings()},
        ErrorCase{"MissingProvider", AppError::missingTranscriptionProvider(), "error_title_api_key", false,
                  RecoveryAction::openSettings()},
        ErrorCase{"NoDocuments", AppError::documentsDirectoryNotFound(), "error_title_generic", false,
                  std::nullopt},
        ErrorCase{"InvalidAudio", AppError::invalidAudioFormat(), "error_title_generic", false, std::nullopt},
        ErrorCase{"MissingOpenAIToken", AppError::missingOpenAIToken(), "error_title_generic", false,
                  std::nullopt},
        ErrorCase{"EncodingFailed", AppError::encodingFailed(), "error_title_generic", false, std::nullopt},
        ErrorCase{"DiskFull", AppError::diskFull(), "error_title_disk_full", false, std::nullopt},
        ErrorCase{"PermissionDenied", AppError::audioPermissionDenied(), "error_title_permission", false,
                  RecoveryAction::openSystemPreferences(QStringLiteral("Privacy_Microphone"))},
        ErrorCase{"Timeout", AppError::timeout(), "error_title_network", true,
                  RecoveryAction::openNetworkPreferences()}),
    [](const auto& param) { return std::string(param.param.name); });

// The identifier belongs to the instance, not to its content. Two conversions of the same error
// differ, so an error shown twice counts as two, and identifiers cannot be used to spot
// duplicates.
TEST(RecordingError, EveryErrorHasItsOwnIdentifier) {
    corvel::UserDefaults defaults;
    EXPECT_NE(RecordingError::from(AppError::diskFull(), defaults).id,
              RecordingError::from(AppError::diskFull(), defaults).id);
}

// An action with an argument is identified by its case name, a colon and the argument; one without
// is identified by the bare name.
TEST(RecoveryAction, IdentifiersAndButtonTitlesReadNow) {
    corvel::UserDefaults defaults;
    // Made before a language is set, so the titles checked further down cannot have been fixed at
    // creation.
    const auto pane = RecoveryAction::openSystemPreferences(QStringLiteral("Privacy_Microphone"));
    EXPECT_EQ(pane.id(), QStringLiteral("openSystemPreferences:Privacy_Microphone"));
    // The argument goes in as it is: the space and the slash are not escaped.
    EXPECT_EQ(RecoveryAction::openSystemPreferences(QStringLiteral("a b/c")).id(),
              QStringLiteral("openSystemPreferences:a b/c"));
    EXPECT_EQ(RecoveryAction::openSettings().id(), QStringLiteral("openSettings"));
    EXPECT_EQ(RecoveryAction::openNetworkPreferences().id(), QStringLiteral("openNetworkPreferences"));
    EXPECT_EQ(RecoveryAction::openRecordingsFolder().id(), QStringLiteral("openRecordingsFolder"));

    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    EXPECT_EQ(pane.buttonTitle(defaults), QStringLiteral("Open System Settings"));
    // The same action object is read again after the switch, which shows that the title comes from
    // the defaults passed to the call.
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    EXPECT_EQ(pane.buttonTitle(defaults), QStringLiteral("Buka Pengaturan Sistem")) << "resolved when read";
    EXPECT_EQ(RecoveryAction::openRecordingsFolder().buttonTitle(defaults),
              QStringLiteral("Buka Folder Rekaman"));
}
