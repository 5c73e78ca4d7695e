/*
 * Pins the JSON form of a recording marker from both sides: the exact bytes it is written as, and
 * what a reader accepts beyond them. Tests start from the shared sample marker, change one aspect
 * and pass it through encoded() and decode(), comparing whole markers where they can so that a
 * lost field shows. One test builds its marker from a session instead.
 */
#include "recording/ActiveRecordingMarker.h"
#include "recording/MarkerSamples.h"
#include "recording/RecordingSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using corvel::ActiveRecordingMarker;
using corvel::AudioQuality;
using corvel::RecordingUploadIntent;

using corvel::test::fullMarker;
using corvel::test::meeting;
using corvel::test::withKey;

TEST(ActiveRecordingMarker, WritesSortedPrettyPrintedKeysWithEscapedSlashes) {
    // The match is byte for byte, so the four-space indent and the newline after the closing brace
    // count too. QJsonDocument sorts keys but leaves "/" alone, so the "\/" form has to come from
    // encoded() itself.
    const QByteArray expected = R"({
    "attendeeNames": [
        "Ana",
        "Budi"
    ],
    "audioPath": "\/home\/ana\/Recordings\/3f2504e0-4f89-41d3-9a0c-0305e82c3301.wav",
    "audioQuality": "high",
    "meetingID": "3F2504E0-4F89-41D3-9A0C-0305E82C3301",
    "microphoneDeviceName": "System Audio",
    "outputDeviceName": "System Audio",
    "ownerID": "user-7",
    "plannedTitle": "Planning été",
    "repairAttempts": 3,
    "repairJobID": "job-1",
    "repairUploadIntent": "reclaim",
    "serverNoteID": "note\/42",
    "startedAt": "2026-03-02T10:00:00Z",
    "systemDeviceName": "ScreenCaptureKit"
}
)";
    EXPECT_EQ(fullMarker().encoded(), expected);
    EXPECT_EQ(ActiveRecordingMarker::decode(expected), fullMarker());
    // meeting() is parsed from lower-case text and QUuid prints lower case, so the upper case has
    // to be produced by fileName().
    EXPECT_EQ(ActiveRecordingMarker::fileName(meeting()),
              QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301.json"));
}

TEST(ActiveRecordingMarker, OmitsAbsentOptionalsAndReadsAbsentKeysAsDefaults) {
    ActiveRecordingMarker marker = fullMarker();
    marker.ownerID.reset();
    marker.serverNoteID.reset();
    marker.repairJobID.reset();
    marker.repairUploadIntent.reset();
    marker.plannedTitle.reset();
    const QJsonObject written = QJsonDocument::fromJson(marker.encoded()).object();
    for (const char* key : {"ownerID", "serverNoteID", "repairJobID", "repairUploadIntent", "plannedTitle"})
        EXPECT_FALSE(written.contains(QLatin1String(key))) << key;
    EXPECT_EQ(ActiveRecordingMarker::decode(marker.encoded()), marker);

    QJsonObject bare = written;
    bare.remove(QLatin1String("repairAttempts"));
    bare.remove(QLatin1String("audioQuality"));
    // A null list has to read as an empty one, and the unknown key below must not make the whole
    // decode fail.
    bare.insert(QLatin1String("attendeeNames"), QJsonValue::Null);
    bare.insert(QLatin1String("somethingNewer"), 12);
    const auto read = ActiveRecordingMarker::decode(QJsonDocument(bare).toJson());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->repairAttempts, 0);
    EXPECT_EQ(read->audioQuality, AudioQuality::compact);
    EXPECT_TRUE(read->attendeeNames.isEmpty());
}

TEST(ActiveRecordingMarker, DropsTheFractionOfASecondWhenWritten) {
    ActiveRecordingMarker marker = fullMarker();
    // 10:00:00.700 has to come back as 10:00:00; rounding would give 10:00:01.
    marker.startedAt = QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0, 700), Qt::UTC);
    const auto read = ActiveRecordingMarker::decode(marker.encoded());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->startedAt, QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0), Qt::UTC));
    // Equality sees the 700 ms, so a marker still in memory can differ from its own copy read
    // back.
    EXPECT_NE(*read, marker);
    EXPECT_EQ(ActiveRecordingMarker::decode(read->encoded()), read)
        << "a marker read from disk rewrites equal";
}

TEST(ActiveRecordingMarker, IsBuiltFromTheSessionOfANewRecording) {
    const auto session = corvel::RecordingSession::make(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC),
                                                        QStringLiteral("/r/x.wav"), AudioQuality::compact,
                                                        std::nullopt, {QStringLiteral("Citra")});
    const auto marker = ActiveRecordingMarker::forSession(session, meeting(), QStringLiteral("owner"));
    // audioQuality is not set below, so matching the compact session also relies on compact being
    // the default. The note, repair and title fields likewise have to stay as a fresh marker has
    // them.
    ActiveRecordingMarker expected;
    expected.ownerID = QStringLiteral("owner");
    expected.meetingID = meeting();
    expected.audioPath = QStringLiteral("/r/x.wav");
    expected.startedAt = session.startedAt;
    expected.outputDeviceName = QStringLiteral("System Audio");
    expected.microphoneDeviceName = QStringLiteral("System Audio");
    expected.systemDeviceName = QStringLiteral("ScreenCaptureKit");
    expected.attendeeNames = {QStringLiteral("Citra")};
    EXPECT_EQ(marker, expected);
}

TEST(ActiveRecordingMarker, ReadsALowerCaseMeetingID) {
    const auto read = ActiveRecordingMarker::decode(
        withKey("meetingID", QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301")));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->meetingID, meeting());
}
