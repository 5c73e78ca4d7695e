// A pull read straight from its bytes must give the records the general decoder gives, or leave the
// body to it: these tests hold the two side by side on the same bodies.
#include "api/APIError.h"
#include "api/APIJsonScanner.h"
#include "api/APIPipeline.h"
#include "api/APIWorkspacePull.h"
#include "support/LogCapture.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::test;

namespace {

// What the general decoder makes of a body: the pull, or none when it refuses it.
std::optional<APIWorkspacePull> generalDecode(const QByteArray& body) {
    try {
        return APIWorkspacePull::fromJson(APIPipeline::parseJson(body));
    } catch (const APIDecodingError&) {
        return std::nullopt;
    }
}

QString failureOf(const QByteArray& body) {
    try {
        APIWorkspacePull::fromJson(APIPipeline::parseJson(body));
    } catch (const APIDecodingError& error) {
        return error.description();
    }
    return {};
}

// The same records, down to how each value is held: whole numbers as parsed, times in UTC.
void expectSamePull(const APIWorkspacePull& read, const APIWorkspacePull& general, const QByteArray& body) {
    EXPECT_EQ(read, general) << body.constData();
    ASSERT_EQ(read.changes.size(), general.changes.size());
    for (qsizetype index = 0; index < read.changes.size(); ++index) {
        const APIWorkspaceChange& left = read.changes.at(index);
        const APIWorkspaceChange& right = general.changes.at(index);
        EXPECT_EQ(left.id, right.id);
        EXPECT_EQ(left.updatedAt.timeSpec(), right.updatedAt.timeSpec());
        EXPECT_EQ(left.updatedAt.toMSecsSinceEpoch(), right.updatedAt.toMSecsSinceEpoch());
        EXPECT_EQ(QJsonDocument(left.fields.json()).toJson(), QJsonDocument(right.fields.json()).toJson())
            << body.constData();
    }
}

// Whether the body was read directly; either way it agrees with the general decoder.
bool readsLikeTheGeneralDecoder(const QByteArray& body) {
    const std::optional<APIWorkspacePull> read = APIWorkspacePull::fromJsonBytes(body);
    const std::optional<APIWorkspacePull> general = generalDecode(body);
    if (!general) {
        EXPECT_FALSE(read) << "read a body the general decoder refuses: "
                           << body.toPercentEncoding().constData();
        return false;
    }
    if (read) {
        expectSamePull(*read, *general, body);
    }
    return read.has_value();
}

QByteArray pullOf(const QByteArray& changes) {
    return R"({"sync_token":"t","changes":[)" + changes + "]}";
}

const char* const kNote =
    R"({"entity":"note","id":"n1","deleted":false,"updated_at":"2024-05-01T10:00:00.5Z","fields":{"title":"T"}})";

// Every member kind the service sends, escapes and non-ASCII text included.
const QByteArray kVaried =
    QByteArray(R"({"sync_token":"s\/1","more":[1,{"x":null}],"changes":[)") + kNote +
    R"(,{"entity":"skill","id":"s\"\u00e9\ud83d\ude00","updated_at":"2024-05-01T10:00:00Z",)"
    R"("fields":{"name":"Caf)"
    "\xC3\xA9"
    R"(","n":-0.5e2,"big":9007199254740993,)"
    R"("list":[true,false,null,{"deep":["\u0000"]}],"":{}},"deleted":null},)"
    R"({"entity":"folder","id":7,"fields":[1,"x"]},)"
    R"({"entity":"group","id":"g","updated_at":"2024-05-01T10:00:00Z","fields":null,"v":2}]})";

} // namespace

TEST(APIWorkspacePullBytesTest, ReadsThePlainShapeAndLeavesTheRestToTheGeneralDecoder) {
    LogCapture log; // the skipped-kinds lines
    enum class Expect { read, left };
    const auto deep = [](int depth) -> QByteArray {
        return pullOf(R"({"entity":"note","id":"n","updated_at":"2024-05-01T10:00:00Z","fields":{"a":)" +
                      QByteArray(depth, '[') + QByteArray(depth, ']') + "}}");
    };
    const struct {
        QByteArray body;
        Expect expect;
    } cases[] = {
        {R"({"sync_token":"t","changes":[]})", Expect::read},
        {" \r\n\t{ \"changes\" : [ ] , \"sync_token\" : \"t\" } \n", Expect::read},
        {pullOf(kNote), Expect::read},
        {kVaried, Expect::read},
        {pullOf(R"({"entity":"note","id":"n","updated_at":"2024-05-01T10:00:00Z","deleted":true})"),
         Expect::read},
        {pullOf(R"({"entity":"Note","id":5})"), Expect::read},
        {deep(APIJsonScanner::kMaxDepth - 1), Expect::read},
        // The parser's leniency is kept: an unknown escape is its letter.
        {pullOf(R"({"entity":"note","id":"\q","updated_at":"2024-05-01T10:00:00Z"})"), Expect::read},
        // Valid, but not for this reading: the general decoder takes them.
        {deep(APIJsonScanner::kMaxDepth + 1), Expect::left},
        {R"({"sync_\u0074oken":"t","changes":[]})", Expect::left},
        {R"({"sync_token":"t","sync_token":"u","changes":[]})", Expect::left},
        {pullOf(R"({"entity":"note","entity":"note","id":"n","updated_at":"2024-05-01T10:00:00Z"})"),
         Expect::left},
        {"\xEF\xBB\xBF"
         R"({"sync_token":"t","changes":[]})",
         Expect::left},
        // Refused by both: not JSON.
        {"", Expect::left},
        {R"({"sync_token":"t","changes":[],})", Expect::left},
        {pullOf(QByteArray(kNote) + ","), Expect::left},
        {pullOf(R"({"entity":"note","id":"n","updated_at":"2024-05-01T10:00:00Z","fields":{"a":1,}})"),
         Expect::left},
        {pullOf(R"({"entity":"note","id":"n","updated_at":"2024-05-01T10:00:00Z","fields":{"a":[}]}})"),
         Expect::left},
        {pullOf("{\"entity\":\"note\",\"id\":\"n\",\"updated_at\":\"2024-05-01T10:00:00Z\",\"fields\":{\"a\":"
                "\"\xC3\x28\"}}"),
         Expect::left},
        {pullOf("{\"entity\":\"folder\",\"x\":\"\xED\xA0\x80\"}"), Expect::left},
        {pullOf(R"({"entity":"folder","x":01})"), Expect::left},
        {pullOf(R"({"entity":"folder","x":nul})"), Expect::left},
        {pullOf(R"({"entity":"folder","id":"\u12"})"), Expect::left},
        {R"({"sync_token":"t","changes":[]} {})", Expect::left},
        {R"({"sync_token":"t","changes":[])", Expect::left},
        {deep(1100), Expect::left},
        // Refused by both: JSON, but not a pull.
        {R"([])", Expect::left},
        {R"({"changes":[]})", Expect::left},
        {R"({"sync_token":5,"changes":[]})", Expect::left},
        {R"({"sync_token":"t","changes":null})", Expect::left},
        {pullOf("5"), Expect::left},
        {pullOf(R"({"entity":"note"})"), Expect::left},
        {pullOf(R"({"entity":null})"), Expect::left},
        {pullOf(R"({"entity":"note","id":"n","updated_at":"2024-05-01T10:00:00Z","deleted":"yes"})"),
         Expect::left},
        {pullOf(R"({"entity":"note","id":"n","updated_at":"2024-05-01T25:00:00Z"})"), Expect::left},
        {pullOf(R"({"entity":"note","id":"n","updated_at":"2024-05-01T10:00:00Z","fields":[]})"),
         Expect::left},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(readsLikeTheGeneralDecoder(testCase.body), testCase.expect == Expect::read)
            << testCase.body.toPercentEncoding().constData();
    }
}

// Any byte of a varied pull cut off, dropped or replaced: the direct reading agrees with the general
// decoder or leaves the body to it.
TEST(APIWorkspacePullBytesTest, DamagedBodiesAgreeWithTheGeneralDecoder) {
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
    EXPECT_GT(read, 0); // some damage leaves a valid pull (a changed letter of a title)
}

// Through the client's decode: the same records and log line, and a refusal in the same words.
TEST(APIWorkspacePullBytesTest, TheClientsDecodeReadsDirectlyAndWordsFailuresAsBefore) {
    LogCapture log;
    const APIWorkspacePull pull =
        APIPipeline::decode<APIWorkspacePull>(kVaried, QStringLiteral("sync?since=x"));
    EXPECT_EQ(pull.changes.size(), 3);
    EXPECT_EQ(pull.syncToken, QStringLiteral("s/1"));
    EXPECT_EQ(log.messages(QStringLiteral("Network")),
              QStringList{QStringLiteral("workspace.pull_skipped_unknown_entities count=1")});

    for (const QByteArray& body :
         {pullOf(QByteArray(kNote) + R"(,{"entity":"note","id":"n","updated_at":"bad","deleted":"yes"})"),
          QByteArray(R"({"sync_token":"t","changes":[)"), pullOf(R"({"entity":7})")}) {
        try {
            APIPipeline::decode<APIWorkspacePull>(body, QStringLiteral("sync?since=x"));
            ADD_FAILURE() << body.constData();
        } catch (const APIError& error) {
            EXPECT_EQ(error.kind(), APIError::Kind::malformedResponse);
            EXPECT_EQ(error.message(), QStringLiteral("sync: ") + failureOf(body));
        }
    }
}
