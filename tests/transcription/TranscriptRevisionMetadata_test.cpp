/*
 * Checks the stored text of a transcript revision's metadata: its exact bytes, what decoding
 * accepts or refuses, and the precision of its date. The tests start from one fixed revision and
 * change a field at a time. Reading stored text reports bad data as no value, whereas decoding a
 * JSON value directly throws.
 */
#include "api/APIDecodingError.h"
#include "transcription/TranscriptRevisionMetadata.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// Every field is fixed, including a UTC time, so the stored bytes are the same on any machine. The
// two trailing optional identifiers are absent.
TranscriptRevisionMetadata firstRevision() {
    return {QUuid(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff")),
            1,
            TranscriptSource::realtimeProvisional,
            QDateTime(QDate(2025, 1, 31), QTime(9, 15), Qt::UTC),
            QStringLiteral("corvel"),
            QStringLiteral("managed"),
            2,
            false,
            TranscriptFinalizationStatus::pending,
            std::nullopt,
            std::nullopt};
}

// Edits the JSON after encoding, which allows values the typed struct could not hold. An undefined
// value removes the key.
QByteArray storedWith(const char* key, const QJsonValue& value) {
    QJsonObject json = firstRevision().toJson();
    if (value.isUndefined())
        json.remove(QLatin1String(key));
    else
        json.insert(QLatin1String(key), value);
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

TEST(TranscriptRevisionMetadata, StoredFormIsOneSortedCompactLine) {
    // The comparison is on bytes, so key order, spacing, the upper-case identifier and the date
    // format are all part of the stored form. Absent identifiers leave no key behind.
    EXPECT_EQ(
        firstRevision().storedText(),
        QByteArray(R"({"createdAt":"2025-01-31T09:15:00Z","distinctSpeakerCount":2,)"
                   R"("finalizationStatus":"pending","meetingID":"6F9619FF-8B86-D011-B42D-00C04FC964FF",)"
                   R"("model":"managed","providerType":"corvel","realtimeInterrupted":false,)"
                   R"("revision":1,"source":"realtimeProvisional"})"));
    TranscriptRevisionMetadata later = firstRevision();
    later.finalizationJobID = QUuid(QStringLiteral("00000000-0000-4000-8000-0000000000ab"));
    later.serverNoteID = QStringLiteral("notes/42");
    later.finalizationStatus = TranscriptFinalizationStatus::retryScheduled;
    const QByteArray stored = later.storedText();
    // The fragment includes its neighbours to show where the optional key is placed:
    // finalizationJobID sorts before finalizationStatus because J comes before S. The identifier
    // given in lower case is written in upper case.
    EXPECT_TRUE(stored.contains(
        R"("distinctSpeakerCount":2,"finalizationJobID":"00000000-0000-4000-8000-0000000000AB","finalizationStatus")"));
    EXPECT_TRUE(stored.contains(R"("revision":1,"serverNoteID":"notes/42","source")"));
    // Reading back gives an equal value, so the change of letter case does not alter the
    // identifier.
    EXPECT_EQ(TranscriptRevisionMetadata::fromStoredText(stored), later);
    EXPECT_EQ(qHash(*TranscriptRevisionMetadata::fromStoredText(stored)), qHash(later));
}

TEST(TranscriptRevisionMetadata, DecodingAcceptsAndRefuses) {
    struct Case {
        const char* key;
        QJsonValue value; // undefined: the key is removed
        bool decodes;
    };
    // Keys that occur twice mark out a limit. An identifier may be in lower case but must be a
    // UUID, and a date needs a time without fractions of a second. Optional fields may be missing
    // or null, though a present value must still be valid. Numbers are not taken from strings, nor
    // booleans from numbers.
    const Case cases[] = {
        {"source", QStringLiteral("realtime"), false},
        {"source", QStringLiteral("asyncFinal"), true},
        {"finalizationStatus", QStringLiteral("Complete"), false},
        {"model", QJsonValue::Undefined, false},
        {"revision", QStringLiteral("1"), false},
        {"realtimeInterrupted", 0, false},
        {"meetingID", QStringLiteral("not-a-uuid"), false},
        {"meetingID", QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"), true},
        {"createdAt", QStringLiteral("2025-01-31T09:15:00.250Z"), false},
        {"createdAt", QStringLiteral("2025-01-31"), false},
        {"serverNoteID", QJsonValue::Undefined, true},
        {"serverNoteID", QJsonValue::Null, true},
        {"finalizationJobID", QJsonValue::Null, true},
        {"finalizationJobID", QStringLiteral("x"), false},
        {"note", QStringLiteral("ignored"), true},
    };
    for (const Case& c : cases) {
        const std::optional<TranscriptRevisionMetadata> decoded =
            TranscriptRevisionMetadata::fromStoredText(storedWith(c.key, c.value));
        EXPECT_EQ(decoded.has_value(), c.decodes) << c.key << " " << c.value.toString().toStdString();
        if (decoded && QLatin1String(c.key) != QLatin1String("source")) {
            // Missing and null must both decode to no value, not to an empty string or a null
            // identifier.
            EXPECT_EQ(decoded->finalizationJobID, std::nullopt);
            EXPECT_EQ(decoded->serverNoteID, std::nullopt);
        }
    }
    // Unparsable text gives no value, while the next line expects an exception for JSON that is
    // not an object.
    EXPECT_EQ(TranscriptRevisionMetadata::fromStoredText("not json"), std::nullopt);
    EXPECT_THROW(TranscriptRevisionMetadata::fromJson(QJsonValue(3)), APIDecodingError);
}

TEST(TranscriptRevisionMetadata, StoredDateKeepsWholeSecondsOnly) {
    TranscriptRevisionMetadata precise = firstRevision();
    // The time becomes 09:15:00.250. Decoding refuses fractions, so writing has to drop them or
    // the revision could not be read back.
    precise.createdAt = precise.createdAt.addMSecs(250);
    const std::optional<TranscriptRevisionMetadata> readBack =
        TranscriptRevisionMetadata::fromStoredText(precise.storedText());
    ASSERT_TRUE(readBack);
    // Equal to the whole-second original and not to the precise value, so a revision can differ
    // from its own stored copy until its date is cut to seconds.
    EXPECT_EQ(*readBack, firstRevision());
}

TEST(TranscriptRevisionMetadata, EnumerationsMatchRawValuesExactly) {
    // The values are listed by hand here and below, so a new enumerator is covered only once it is
    // added.
    for (TranscriptSource source : {TranscriptSource::realtimeProvisional, TranscriptSource::asyncFinal,
                                    TranscriptSource::realtimeFallback})
        EXPECT_EQ(transcriptSource(rawValue(source)), source);
    for (TranscriptFinalizationStatus status :
         {TranscriptFinalizationStatus::pending, TranscriptFinalizationStatus::complete,
          TranscriptFinalizationStatus::retryScheduled, TranscriptFinalizationStatus::terminalFailure})
        EXPECT_EQ(transcriptFinalizationStatus(rawValue(status)), status);
    EXPECT_EQ(rawValue(TranscriptFinalizationStatus::terminalFailure), QStringLiteral("terminalFailure"));
    // Matching depends on letter case: the accepted form is "asyncFinal".
    EXPECT_EQ(transcriptSource(QStringLiteral("AsyncFinal")), std::nullopt);
    EXPECT_EQ(transcriptFinalizationStatus(QStringLiteral("")), std::nullopt);
}

} // namespace
} // namespace corvel
