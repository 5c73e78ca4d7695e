// A note read straight from its bytes must give the record the general decoder gives, or leave the
// body to it: these tests hold the two side by side on the same bodies.
#include "api/APIError.h"
#include "api/APINote.h"
#include "api/APIPipeline.h"
#include "support/LogCapture.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace corvel;
using namespace corvel::test;

namespace {

std::optional<APINote> generalDecode(const QByteArray& body) {
    try {
        return APINote::fromJson(APIPipeline::parseJson(body));
    } catch (const APIDecodingError&) {
        return std::nullopt;
    }
}

QString failureOf(const QByteArray& body) {
    try {
        APINote::fromJson(APIPipeline::parseJson(body));
    } catch (const APIDecodingError& error) {
        return error.description();
    }
    return {};
}

bool sameBits(const std::optional<double>& left, const std::optional<double>& right) {
    if (left.has_value() != right.has_value()) {
        return false;
    }
    return !left || std::memcmp(&*left, &*right, sizeof(double)) == 0;
}

// The same record, down to how each time is held (a negative zero is not a zero) and to the stored
// form the notes library keeps.
void expectSameNote(const APINote& read, const APINote& general, const QByteArray& body) {
    EXPECT_EQ(read, general) << body.constData();
    EXPECT_EQ(QJsonDocument(read.toJson()).toJson(), QJsonDocument(general.toJson()).toJson());
    ASSERT_EQ(read.transcript.has_value(), general.transcript.has_value());
    if (!read.transcript) {
        return;
    }
    ASSERT_EQ(read.transcript->speakerTurns.size(), general.transcript->speakerTurns.size());
    for (qsizetype index = 0; index < read.transcript->speakerTurns.size(); ++index) {
        const APISpeakerTurn& left = read.transcript->speakerTurns.at(index);
        const APISpeakerTurn& right = general.transcript->speakerTurns.at(index);
        EXPECT_TRUE(sameBits(left.startTime, right.startTime)) << body.constData();
        EXPECT_TRUE(sameBits(left.endTime, right.endTime)) << body.constData();
    }
}

// Whether the body was read directly; either way it agrees with the general decoder.
bool readsLikeTheGeneralDecoder(const QByteArray& body) {
    const std::optional<APINote> read = APINote::fromJsonBytes(body);
    const std::optional<APINote> general = generalDecode(body);
    if (!general) {
        EXPECT_FALSE(read) << "read a body the general decoder refuses: "
                           << body.toPercentEncoding().constData();
        return false;
    }
    if (read) {
        expectSameNote(*read, *general, body);
    }
    return read.has_value();
}

const QByteArray kHead =
    R"({"id":"n","title":"All hands","started_at":"2024-05-01T10:00:00Z","duration_seconds":3600,)"
    R"("updated_at":"2024-05-01T11:00:00.250Z")";

QByteArray noteWithTranscript(const QByteArray& transcript) {
    return kHead + R"(,"transcript":)" + transcript + "}";
}

QByteArray noteWithTurns(const QByteArray& turns) {
    return noteWithTranscript(R"({"status":"final","speaker_turns":[)" + turns + "]}");
}

QByteArray turnStartingAt(const QByteArray& time) {
    return noteWithTurns(R"({"speaker":"A","text":"t","start_time":)" + time + "}");
}

// Every member a note has, escapes and non-ASCII text included, members this version does not read
// among them.
const QByteArray kVaried =
    QByteArray(R"({"id":"n\/1","title":"Caf)") + "\xC3\xA9" +
    R"(","client_id":null,"started_at":"2024-05-01T10:00:00Z","duration_seconds":12.5,)"
    R"("transcript":{"extra":[1,{"x":null}],"speaker_turns":[)"
    R"({"speaker":"Speaker 1","text":"We talked","start_time":0,"end_time":4.5},)"
    R"({"speaker":"S\u00e9b \ud83d\ude00","text":"line\nbreak \"quoted\"","start_time":null,"misc":true},)"
    R"({"text":"","speaker":"","end_time":-0.5e2,"start_time":-0}],"status":"provisional"},)"
    R"("summary":{"markdown":"## Summary","generated_at":"2024-05-01T11:00:00Z"},)"
    R"("chat":[],"updated_at":"2024-05-01T11:00:00Z","audio_url":"https://a.example/x.m4a",)"
    R"("group_id":"g","summary_status":"ready","future":{"deep":["\u0000"]}})";

} // namespace

TEST(APINoteBytesTest, ReadsTheTranscriptDirectlyAndLeavesTheRestToTheGeneralDecoder) {
    LogCapture log;
    enum class Expect { read, left };
    const struct {
        QByteArray body;
        Expect expect;
    } cases[] = {
        {kHead + "}", Expect::read},
        {kVaried, Expect::read},
        {noteWithTranscript("null"), Expect::read},
        {noteWithTurns(""), Expect::read},
        {" \r\n\t" + noteWithTurns(R"( { "speaker" : "A" , "text" : "b" } )") + " \n", Expect::read},
        {noteWithTranscript(R"({"speaker_turns":[],"status":"provisional"})"), Expect::read},
        // Valid, but not for this reading: the general decoder takes them.
        {noteWithTranscript(R"({"status":"final","speaker_turns":[],"status":"final"})"), Expect::left},
        {noteWithTurns(R"({"speaker":"A","speaker":"B","text":"t"})"), Expect::left},
        {kHead + R"(,"id":"again"})", Expect::left},
        {noteWithTranscript(R"({"st\u0061tus":"final","speaker_turns":[]})"), Expect::left},
        {"\xEF\xBB\xBF" + kHead + "}", Expect::left},
        // Refused by both: not JSON.
        {"", Expect::left},
        {noteWithTurns(R"({"speaker":"A","text":"t"},)"), Expect::left},
        {noteWithTurns(R"({"speaker":"A","text":"t",})"), Expect::left},
        {noteWithTurns("{\"speaker\":\"A\",\"text\":\"\xC3\x28\"}"), Expect::left},
        {noteWithTurns(R"({"speaker":"A","text":"t","x":[}]})"), Expect::left},
        {noteWithTurns(R"({"speaker":"A","text":"\u12"})"), Expect::left},
        {kHead + R"(,"summary":{"markdown":"x",}})", Expect::left},
        {kHead + "} {}", Expect::left},
        {kHead, Expect::left},
        // Refused by both: JSON, but not a note.
        {"[]", Expect::left},
        {R"({"id":"n"})", Expect::left},
        {noteWithTranscript("[]"), Expect::left},
        {noteWithTranscript(R"({"status":"done","speaker_turns":[]})"), Expect::left},
        {noteWithTranscript(R"({"status":"final"})"), Expect::left},
        {noteWithTranscript(R"({"status":"final","speaker_turns":null})"), Expect::left},
        {noteWithTurns("5"), Expect::left},
        {noteWithTurns(R"({"text":"t"})"), Expect::left},
        {noteWithTurns(R"({"speaker":null,"text":"t"})"), Expect::left},
        {noteWithTurns(R"({"speaker":"A","text":7})"), Expect::left},
        {noteWithTurns(R"({"speaker":"A","text":"t","end_time":"4"})"), Expect::left},
        {noteWithTurns(R"({"speaker":"A","text":"t","start_time":true})"), Expect::left},
        {kHead + R"(,"title":5})", Expect::left},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(readsLikeTheGeneralDecoder(testCase.body), testCase.expect == Expect::read)
            << testCase.body.toPercentEncoding().constData();
    }
}

// A turn's time is a double as the parser's document holds it: whole numbers within 64 bits as
// integers, the rest as the nearest double. Forms whose reading could differ are left.
TEST(APINoteBytesTest, ReadsEachNumberAsTheParserDoes) {
    enum class Expect { read, left, either };
    const struct {
        const char* number;
        Expect expect;
    } cases[] = {
        {"0", Expect::read},
        {"-0", Expect::read},
        {"-0.0", Expect::read},
        {"4.5", Expect::read},
        {"1e2", Expect::read},
        {"1E+2", Expect::read},
        {"25e-3", Expect::read},
        {"0.1", Expect::read},
        {"123456789.123456789", Expect::read},
        {"9007199254740993", Expect::read},
        {"-9223372036854775808", Expect::read},
        {"9223372036854775807", Expect::read},
        // Beyond 64 bits the parser reads a double, and beyond a double's range its reading is its
        // own; below the least normal double either reading may stand, as long as they agree.
        {"9223372036854775808", Expect::left},
        {"1e400", Expect::left},
        {"4e-320", Expect::either},
        // Not JSON numbers.
        {"01", Expect::left},
        {"1.", Expect::left},
        {".5", Expect::left},
        {"-", Expect::left},
        {"+1", Expect::left},
        {"1e", Expect::left},
        {"--1", Expect::left},
        {"0x10", Expect::left},
    };
    for (const auto& testCase : cases) {
        const bool read = readsLikeTheGeneralDecoder(turnStartingAt(testCase.number));
        if (testCase.expect != Expect::either) {
            EXPECT_EQ(read, testCase.expect == Expect::read) << testCase.number;
        }
    }
}

// Any byte of a varied note cut off, dropped or replaced: the direct reading agrees with the general
// decoder or leaves the body to it.
TEST(APINoteBytesTest, DamagedBodiesAgreeWithTheGeneralDecoder) {
    LogCapture log;
    const QByteArray replacements = QByteArray("\"\\{}[],: 0x-e.nt/u") + '\x01' + '\x80' + '\xC3';
    int read = 0;
    for (qsizetype index = 0; index < kVaried.size(); ++index) {
        read += readsLikeTheGeneralDecoder(kVaried.left(index));
        read += readsLikeTheGeneralDecoder(QByteArray(kVaried).remove(index, 1));
        for (const char replacement : replacements) {
            QByteArray damaged = kVaried;
            damaged[index] = replacement;
            read += readsLikeTheGeneralDecoder(damaged);
        }
        if (::testing::Test::HasFailure()) {
            FAIL() << "at byte " << index;
        }
    }
    EXPECT_GT(read, 0);
}

// Through the client's decode: the same record, and a refusal in the same words.
TEST(APINoteBytesTest, TheClientsDecodeReadsDirectlyAndWordsFailuresAsBefore) {
    LogCapture log;
    const APINote note = APIPipeline::decode<APINote>(kVaried, QStringLiteral("notes/n"));
    ASSERT_TRUE(note.transcript);
    EXPECT_EQ(note.transcript->speakerTurns.size(), 3);
    EXPECT_EQ(note.transcript->speakerTurns.at(1).speaker, QString::fromUtf8("S\u00e9b \U0001F600"));
    EXPECT_EQ(note.transcript->speakerTurns.at(2).endTime, -50.0);

    for (const QByteArray& body : {noteWithTurns(R"({"speaker":"A","text":7})"),
                                   noteWithTranscript(R"({"status":"done","speaker_turns":[]})"),
                                   QByteArray(R"({"id":"n","title":)")}) {
        try {
            APIPipeline::decode<APINote>(body, QStringLiteral("notes/n"));
            ADD_FAILURE() << body.constData();
        } catch (const APIError& error) {
            EXPECT_EQ(error.kind(), APIError::Kind::malformedResponse);
            EXPECT_EQ(error.message(), QStringLiteral("notes/n: ") + failureOf(body));
        }
    }
}
