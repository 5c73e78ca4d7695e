/*
 * Checks the JSON form of transcripts, speaker turns and tokens, along with their equality and
 * hashing. The main concern is optional fields: an absent one is left out when written, may be
 * missing or null when read, and never turns into zero. Required fields are strict, so one bad
 * nested record makes the whole transcript fail.
 */
#include "api/APIDecodingError.h"
#include "transcription/TranscriptionOutput.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// Text that is not a JSON object gives an empty object instead of an error.
QJsonObject parse(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Mixes fully timed entries with ones lacking times, and gives the first token a start and a
// confidence of 0.0, so a check for nonzero values in place of presence would lose data in the
// round trip.
TranscriptionOutput sampleOutput() {
    return {QStringLiteral("Hello there"),
            {{QStringLiteral("Speaker 1"), QStringLiteral("Hello there"), 0.0, 1.5},
             {QStringLiteral("Speaker 2"), QStringLiteral("Hm"), std::nullopt, std::nullopt}},
            {{QStringLiteral("Hello"), 0.0, 0.5, QStringLiteral("Speaker 1"), 0.0},
             {QStringLiteral(" there"), std::nullopt, std::nullopt, std::nullopt, std::nullopt}}};
}

TEST(TranscriptRecords, EncodeAndDecodeRoundTrip) {
    for (const TranscriptionOutput& output : {TranscriptionOutput{}, sampleOutput()}) {
        const QJsonObject json = output.toJson();
        EXPECT_EQ(TranscriptionOutput::fromJson(json), output);
        // Equal values must hash equally, or lookups in hashed containers would miss them.
        EXPECT_EQ(qHash(TranscriptionOutput::fromJson(json)), qHash(output));
    }
    // Empty text and empty lists are still written, because reading has no default for them.
    EXPECT_EQ(TranscriptionOutput{}.toJson(), parse(R"({"transcript":"","speakerTurns":[],"tokens":[]})"));
}

TEST(TranscriptRecords, AbsentFieldsAreLeftOutNeverNull) {
    const TranscriptToken textOnly{QStringLiteral("a"), {}, {}, {}, {}};
    EXPECT_EQ(textOnly.toJson(), parse(R"({"text":"a"})"));
    const SpeakerTurn untimed{QStringLiteral("S"), QStringLiteral("t"), {}, {}};
    EXPECT_EQ(untimed.toJson(), parse(R"({"speaker":"S","text":"t"})"));
    // Zeros are present values: the start time and the confidence must both appear as 0.
    EXPECT_EQ(sampleOutput().tokens.first().toJson(),
              parse(R"({"text":"Hello","startTime":0,"endTime":0.5,"speaker":"Speaker 1","confidence":0})"));
}

TEST(TranscriptRecords, NullAndUnknownKeysReadAsAbsent) {
    const SpeakerTurn turn =
        SpeakerTurn::fromJson(parse(R"({"speaker":"S","text":"t","startTime":null,"extra":1})"));
    EXPECT_EQ(turn, (SpeakerTurn{QStringLiteral("S"), QStringLiteral("t"), {}, {}}));
    // Of the four optional fields only the end time has a value, so a null must not spill over to
    // the fields around it.
    const TranscriptToken token = TranscriptToken::fromJson(
        parse(R"({"text":"x","speaker":null,"confidence":null,"startTime":null,"endTime":2})"));
    EXPECT_EQ(token, (TranscriptToken{QStringLiteral("x"), {}, 2.0, {}, {}}));
}

TEST(TranscriptRecords, MalformedRecordsFailAsAWhole) {
    // Each text has a single defect, so that no case passes because of another one.
    const char* cases[] = {
        R"({"transcript":"","speakerTurns":[],"tokens":[{"text":"a"},{"startTime":1}]})", // second token
                                                                                          // lacks text
        R"({"transcript":"","speakerTurns":[]})",                         // no default for tokens
        R"({"transcript":"","speakerTurns":[{"text":"t"}],"tokens":[]})", // turn without speaker
        R"({"transcript":1,"speakerTurns":[],"tokens":[]})",              // wrong type
        R"({"transcript":"","speakerTurns":null,"tokens":[]})",           // null list
        R"({"transcript":"","speakerTurns":[],"tokens":[{"text":"a","confidence":"high"}]})",
    };
    for (const char* text : cases)
        EXPECT_THROW(TranscriptionOutput::fromJson(parse(text)), APIDecodingError) << text;
    // The loop above already requires this text to throw. Here the message must name the place:
    // indexes count from zero, so the second token is tokens[1].
    try {
        TranscriptionOutput::fromJson(parse(cases[0]));
    } catch (const APIDecodingError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("tokens[1].text: missing"));
    }
}

TEST(TranscriptRecords, AbsentDiffersFromZero) {
    TranscriptionOutput zeroConfidence = sampleOutput();
    TranscriptionOutput noConfidence = sampleOutput();
    // The two outputs now differ only in a confidence of 0.0 against none.
    noConfidence.tokens[0].confidence.reset();
    EXPECT_NE(zeroConfidence, noConfidence);
    // Hashes may collide in general, but these must differ, so presence has to enter the hash and
    // not just the number.
    EXPECT_NE(qHash(zeroConfidence), qHash(noConfidence));
    const SpeakerTurn atZero{QStringLiteral("S"), QStringLiteral("t"), 0.0, {}};
    const SpeakerTurn untimed{QStringLiteral("S"), QStringLiteral("t"), {}, {}};
    EXPECT_NE(atZero, untimed);
    EXPECT_NE(qHash(atZero), qHash(untimed));
}

} // namespace
} // namespace corvel
