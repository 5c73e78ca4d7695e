#include "APIStandInFixture.h"
#include "DecodeTable.h"

#include "api/APIEncodingError.h"
#include "support/LogCapture.h"

#include <cmath>

using namespace corvel;
using namespace corvel::test;

namespace {

class APIWorkspaceSyncTest : public APIStandInFixture {};

// The set deletion flag and the half second differ from what a missing member or a whole-second
// writer gives, so a test that sees false or 10:00:00Z knows the value did not come straight from
// here.
const char* const kChange =
    R"({"entity":"note","id":"n1","deleted":true,"updated_at":"2024-05-01T10:00:00.5Z","fields":{"title":"T"}})";

} // namespace

TEST(APIWorkspaceRecordsTest, JSONValuesKeepTheirKinds) {
    const QJsonObject fields =
        parsedObject(R"({"t":true,"one":1,"s":"1","n":null,"a":[],"o":{},"big":9007199254740993})");
    const APIJSONObject decoded = APIJSONValue::objectFromJson(fields, QString());
    // true, 1 and "1" must stay three different values; a decoder that converted between kinds
    // would fail one of these lines.
    EXPECT_EQ(decoded.value(QStringLiteral("t")), APIJSONValue::boolean(true));
    EXPECT_EQ(decoded.value(QStringLiteral("one")), APIJSONValue::number(1.0));
    EXPECT_EQ(decoded.value(QStringLiteral("s")), APIJSONValue::string(QStringLiteral("1")));
    EXPECT_EQ(decoded.value(QStringLiteral("n")), APIJSONValue::null());
    EXPECT_EQ(decoded.value(QStringLiteral("a")), APIJSONValue::array({}));
    EXPECT_EQ(decoded.value(QStringLiteral("o")), APIJSONValue::object({}));
    // This is 2^53 + 1, which a double cannot hold exactly, so the test checks the kind and makes
    // no claim about the value.
    EXPECT_EQ(decoded.value(QStringLiteral("big")).kind(), APIJSONValue::Kind::Number);
    // Equality follows the floating-point rule: a NaN is unequal even to itself, so two records
    // that hold one do not compare as equal.
    EXPECT_NE(APIJSONValue::number(std::nan("")), APIJSONValue::number(std::nan("")));
    EXPECT_EQ(APIJSONValue::objectToJson(decoded).value(QStringLiteral("one")).toDouble(), 1.0);
    // JSON has no form for infinity, so writing one has to raise an error instead of yielding some
    // other value.
    EXPECT_THROW(APIJSONValue::number(INFINITY).toJson(), APIEncodingError);
}

TEST(APIWorkspaceRecordsTest, ChangeDecodeTableAndWholeSecondEncoding) {
    // Every row starts again from the whole of kChange, so its result depends on one altered
    // member. "Note" fails because entity names match by exact case. A missing or null fields
    // member decodes, but an array there does not.
    expectDecodeTable<APIWorkspaceChange>(
        parsedObject(kChange), {
                                   {"entity", kSet, QStringLiteral("Note"), false},
                                   {"entity", kRemove, {}, false},
                                   {"deleted", kRemove, {}, true},
                                   {"deleted", kSet, QStringLiteral("yes"), false},
                                   {"fields", kNull, {}, true},
                                   {"fields", kRemove, {}, true},
                                   {"fields", kSet, QJsonArray(), false},
                                   {"updated_at", kRemove, {}, false},
                                   {"updated_at", kSet, QStringLiteral("2024-05-01T10:00:00Z"), true},
                               });
    QJsonObject bare = parsedObject(kChange);
    bare.remove(QStringLiteral("deleted"));
    bare.remove(QStringLiteral("fields"));
    const APIWorkspaceChange change = APIWorkspaceChange::fromJson(bare);
    EXPECT_FALSE(change.deleted);
    EXPECT_TRUE(change.fields.isEmpty());
    const QJsonObject written = change.toJson();
    // The fraction is cut, not rounded: 10:00:00.5Z goes in and 10:00:00Z comes out, not
    // 10:00:01Z.
    EXPECT_EQ(written.value(QStringLiteral("updated_at")),
              QJsonValue(QStringLiteral("2024-05-01T10:00:00Z")));
    // Defaults are written out. Had toJson left the member out, value() would give an undefined
    // value, which does not equal false.
    EXPECT_EQ(written.value(QStringLiteral("deleted")), QJsonValue(false));
    EXPECT_EQ(written.value(QStringLiteral("fields")), QJsonValue(QJsonObject()));
}

TEST(APIWorkspaceRecordsTest, PullSkipsUnknownEntitiesAndCountsThemOnce) {
    LogCapture log;
    // Two of the three changes have an entity the reader does not know. The second also has a
    // number as its id, yet it is skipped and raises no error, so an unknown entity has to be
    // settled before the other members are judged.
    const QByteArray body =
        QByteArray(R"({"sync_token":"t9","changes":[{"entity":"folder"},{"entity":"Note","id":5},)") +
        kChange + "]}";
    const APIWorkspacePull pull = APIWorkspacePull::fromJson(parsedObject(body.constData()));
    EXPECT_EQ(pull.changes.size(), 1);
    EXPECT_EQ(pull.syncToken, QStringLiteral("t9"));
    // One line reports the whole pull, with the number of skipped changes in it, rather than a
    // line for each of them.
    EXPECT_EQ(log.messages(QStringLiteral("Network")),
              QStringList{QStringLiteral("workspace.pull_skipped_unknown_entities count=2")});

    // Unlike an unknown entity, these fail the whole pull: a change with no entity, a change that
    // is not an object, null for the list, no sync_token, and a known entity with an unreadable
    // date.
    for (const char* broken :
         {R"({"sync_token":"t","changes":[{"id":"x"}]})", R"({"sync_token":"t","changes":[5]})",
          R"({"sync_token":"t","changes":null})", R"({"changes":[]})",
          R"({"sync_token":"t","changes":[{"entity":"note","id":"n","updated_at":"bad"}]})"}) {
        EXPECT_THROW(APIWorkspacePull::fromJson(parsedObject(broken)), APIDecodingError) << broken;
    }
    EXPECT_THROW(APIWorkspacePush::fromJson(parsedObject(R"({"applied":[],"sync_token":"t"})")),
                 APIDecodingError);
    // A pull passes over "folder", but a conflict that names it makes the push answer fail.
    EXPECT_THROW(
        APIWorkspacePush::fromJson(parsedObject(
            R"({"applied":[],"sync_token":"t","conflicts":[{"entity":"folder","id":"i","field":"f","winning_updated_at":"2024-05-01T10:00:00Z","preserved_revision_id":"r"}]})")),
        APIDecodingError);
}

// Each pulled change is read in one pass over its members; a failure still names the first bad
// member in the order entity, id, deleted, updated_at, fields, and a change with members this
// version does not read decodes.
TEST(APIWorkspaceRecordsTest, PullFailuresNameTheFirstBadMemberOfTheChange) {
    // QJsonObject keeps its members sorted by key, so fields comes before id and updated_at when
    // they are walked. A reader that reported the first bad member it met would name fields in the
    // fifth row, where updated_at is expected; failures must be ranked, not taken as found.
    const struct {
        const char* change;
        const char* failure; // none: the pull decodes
    } cases[] = {
        {R"({"entity":null,"id":"n"})", "changes[1].entity: null where a value is required"},
        {R"({"entity":7})", "changes[1].entity: expected a string, found a number"},
        {R"({"entity":"note","updated_at":"bad","deleted":"yes"})", "changes[1].id: missing"},
        {R"({"entity":"note","id":"n","updated_at":"bad","deleted":"yes"})",
         "changes[1].deleted: expected a Boolean, found a string"},
        {R"({"entity":"note","id":"n","fields":[],"updated_at":"bad"})",
         "changes[1].updated_at: Unrecognized date: bad"},
        {R"({"entity":"note","id":"n","updated_at":"2024-05-01T10:00:00Z","fields":[]})",
         "changes[1].fields: expected an object, found an array"},
        {R"({"z":1,"entity":"group","id":"g","updated_at":"2024-05-01T10:00:00Z","deleted":null,"a":2})",
         nullptr},
    };
    for (const auto& testCase : cases) {
        // The valid kChange goes first, so the change under test has index 1, and the expected
        // texts begin with changes[1].
        const QByteArray body =
            QByteArray(R"({"sync_token":"t","changes":[)") + kChange + ',' + testCase.change + "]}";
        try {
            const APIWorkspacePull pull = APIWorkspacePull::fromJson(parsedObject(body.constData()));
            // Reaching this line means the pull decoded, which is wrong for a row that has a
            // failure text.
            EXPECT_EQ(testCase.failure, nullptr) << testCase.change;
            ASSERT_EQ(pull.changes.size(), 2);
            EXPECT_EQ(pull.changes.at(1).entity, APIWorkspaceEntity::group);
            EXPECT_FALSE(pull.changes.at(1).deleted);
        } catch (const APIDecodingError& error) {
            // A row that should decode has no text, so an error there is compared with the empty
            // string and shows its description in the mismatch.
            EXPECT_EQ(error.description(), QString::fromLatin1(testCase.failure ? testCase.failure : ""))
                << testCase.change;
        }
    }
}

TEST(APIWorkspaceRecordsTest, PullPathsEncodeTheTokenOnly) {
    // No token leaves since out altogether, while an empty token, as in the next check, still
    // sends "since=" with nothing after it.
    EXPECT_EQ(CorvelAPIClient::syncPullPath(std::nullopt),
              QStringLiteral("sync?entities=note,skill,group,recording"));
    EXPECT_EQ(CorvelAPIClient::syncPullPath(QString()),
              QStringLiteral("sync?since=&entities=note,skill,group,recording"));
    // The space and the ampersand are escaped, as a bare ampersand would end the value early;
    // plus, equals and slash stay as they are, and so do the commas of the fixed entity list.
    EXPECT_EQ(CorvelAPIClient::syncPullPath(QStringLiteral("a b&c+d=e/f")),
              QStringLiteral("sync?since=a%20b%26c+d=e/f&entities=note,skill,group,recording"));
}

TEST_F(APIWorkspaceSyncTest, PushSendsTheChangesInOrderAndPullReadsThemBack) {
    APIWorkspaceChange first;
    first.entity = APIWorkspaceEntity::skill;
    first.id = QStringLiteral("s1");
    first.updatedAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 900), Qt::UTC);
    first.fields.insert(QStringLiteral("name"), APIJSONValue::string(QStringLiteral("Recap")));
    // Copied before its own id and deletion flag are set, so the second change shares the entity,
    // time and fields of the first.
    APIWorkspaceChange second = first;
    second.id = QStringLiteral("s2");
    second.deleted = true;

    const APIWorkspacePush push = run(client().pushWorkspaceChanges({first, second}, token()));
    const standin::StandInRequest request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, QStringLiteral("/v1/sync"));
    const QJsonArray sent = request.jsonObject().value(QStringLiteral("changes")).toArray();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).toObject(), first.toJson());
    EXPECT_EQ(sent.at(1).toObject().value(QStringLiteral("id")), QJsonValue(QStringLiteral("s2")));
    EXPECT_EQ(push.applied, (QStringList{QStringLiteral("s1"), QStringLiteral("s2")}));

    // The push is still on record here; without this, the onlyRequest() calls below would have two
    // requests to deal with.
    service().clearRequests();
    const APIWorkspacePull pull = run(client().send<APIWorkspacePull>(
        APIRequest{CorvelAPIClient::syncPullPath(QStringLiteral("sync-3")), "GET", std::nullopt, token()}));
    EXPECT_EQ(onlyRequest().query, QStringLiteral("since=sync-3&entities=note,skill,group,recording"));
    EXPECT_EQ(onlyRequest().header("Authorization"), "Bearer " + token().toUtf8());
    ASSERT_EQ(pull.changes.size(), 2);
    EXPECT_EQ(pull.changes.at(0).id, QStringLiteral("s1"));
    // Nothing is written between the push and the pull, so both answers must carry the same token.
    EXPECT_EQ(pull.syncToken, push.syncToken);
}
