/*
 * Checks that lookups through APIJsonReader match a key exactly, in a small object and in one of
 * more than forty members. The same members go into both objects, so the same expectations hold
 * for each. Failures are compared as text, which also pins down the path that an error message
 * gives.
 */
#include "DecodeTable.h"

#include "api/APIJsonReader.h"

#include <QJsonObject>

#include <functional>

using namespace corvel;
using namespace corvel::test;

namespace {

// Returns an empty string when the read succeeds, so comparing with a message also fails if
// nothing was thrown. Exceptions of other types pass through to the test.
QString failureOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const APIDecodingError& error) {
        return error.description();
    }
    return {};
}

} // namespace

// Members are found by their exact key, whatever the keys' characters and order and however many
// members the object has; a null member reads as absent, or fails where a value is required.
TEST(APIJsonReaderTest, MembersAreFoundByTheirExactKey) {
    QJsonObject large;
    for (int index = 0; index < 40; ++index) {
        large.insert(QStringLiteral("member%1").arg(index), index);
    }
    const QJsonObject small = parsedObject(
        R"({"zeta":"z","id":"x","idx":"wrong","i":"wrong","na\u00efve":"n","\u65e5\u672c":"j","gap":null})");
    // Each object is a copy, so large still has just its forty numbered members after the loop.
    for (QJsonObject object : {small, large}) {
        object.insert(QStringLiteral("id"), QStringLiteral("x"));
        object.insert(QStringLiteral("idx"), QStringLiteral("wrong"));
        object.insert(QStringLiteral("na\u00efve"), QStringLiteral("n"));
        object.insert(QStringLiteral("\u65e5\u672c"), QStringLiteral("j"));
        object.insert(QStringLiteral("gap"), QJsonValue::Null);
        const APIJsonReader reader = APIJsonReader::object(object, QStringLiteral("top"));
        EXPECT_EQ(reader.string(QStringLiteral("id")), QStringLiteral("x"));
        EXPECT_EQ(reader.string(QStringLiteral("na\u00efve")), QStringLiteral("n"));
        EXPECT_EQ(reader.string(QStringLiteral("\u65e5\u672c")), QStringLiteral("j"));
        EXPECT_EQ(reader.optionalString(QStringLiteral("gap")), std::nullopt);
        EXPECT_EQ(reader.optionalString(QStringLiteral("absent")), std::nullopt);
        EXPECT_FALSE(reader.hasValue(QStringLiteral("gap")));
        // Case counts: ID does not find id, and the path joins the reader's name and the key as
        // top.ID.
        EXPECT_EQ(failureOf([&] { reader.string(QStringLiteral("ID")); }), QStringLiteral("top.ID: missing"));
        EXPECT_EQ(failureOf([&] { reader.string(QStringLiteral("gap")); }),
                  QStringLiteral("top.gap: null where a value is required"));
    }
    const APIJsonReader reader = APIJsonReader::object(large, QString());
    EXPECT_EQ(reader.integer(QStringLiteral("member39")), 39);
    EXPECT_EQ(reader.integer(QStringLiteral("member0")), 0);
}
