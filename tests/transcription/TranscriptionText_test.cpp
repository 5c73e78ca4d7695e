/*
 * Checks that live transcription messages exist in English and Indonesian and follow the language
 * stored under appLanguage.
 */
#include "transcription/TranscriptionText.h"

#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

TEST(TranscriptionText, MessagesFollowTheChosenLanguage) {
    UserDefaults defaults;
    // Built once, before a language is stored. Both expectations below use this same object, so
    // the localizer has to look at the store whenever a message is asked for.
    const RealtimeSessionErrors errors(TranscriptionText::localizer(defaults));
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    EXPECT_EQ(errors.stopped().message(),
              QStringLiteral("Transkripsi langsung berhenti. Rekaman Anda tetap berjalan."));
    defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
    EXPECT_EQ(errors.stopped().message(),
              QStringLiteral("Live transcription stopped. Your recording continues."));
    for (const char* key :
         {"live_transcription_interrupted", "live_transcription_stopped",
          "live_transcription_quota_stopped_today", "live_transcription_quota_stopped_month"}) {
        for (const char* language : {"en", "id"}) {
            defaults.setString(QStringLiteral("appLanguage"), QString::fromUtf8(language));
            // A result equal to the key counts as a missing translation, so each key needs a text
            // in both languages.
            EXPECT_NE(TranscriptionText::localizer(defaults)(QString::fromUtf8(key)), QString::fromUtf8(key))
                << key << " " << language;
        }
    }
}

} // namespace
} // namespace corvel
