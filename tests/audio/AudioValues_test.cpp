/*
 * Checks that audio quality converts to and from JSON as its exact text, and that a recording
 * source can be an element of a QSet.
 */
#include "audio/AudioQuality.h"
#include "audio/RecordingAudioSource.h"

#include <QSet>

#include <gtest/gtest.h>

using corvel::AudioQuality;

TEST(AudioQuality, CodesAsItsRawText) {
    EXPECT_EQ(corvel::toJson(AudioQuality::high), QJsonValue(QStringLiteral("high")));
    EXPECT_EQ(corvel::toJson(AudioQuality::compact), QJsonValue(QStringLiteral("compact")));
    EXPECT_EQ(corvel::audioQualityFromJson(QJsonValue(QStringLiteral("compact"))), AudioQuality::compact);
    // Matching is case-sensitive, and a value of the wrong type throws as well instead of falling
    // back to a default.
    EXPECT_THROW(corvel::audioQualityFromJson(QJsonValue(QStringLiteral("High"))), std::invalid_argument);
    EXPECT_THROW(corvel::audioQualityFromJson(QJsonValue(1)), std::invalid_argument);
}

TEST(RecordingAudioSource, ServesAsSetKey) {
    QSet<corvel::RecordingAudioSource> muted{corvel::RecordingAudioSource::microphone};
    EXPECT_TRUE(muted.contains(corvel::RecordingAudioSource::microphone));
    EXPECT_FALSE(muted.contains(corvel::RecordingAudioSource::system));
}
