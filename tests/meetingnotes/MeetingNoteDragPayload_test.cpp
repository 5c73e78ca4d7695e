/*
 * Checks how a dragged meeting note is written to and read from MIME data, and which dropped notes
 * a group then takes in. The payload is encoded to JSON and decoded again, including malformed
 * input, which must give no value. The resolver is fed lists of payloads with sets of known and
 * already grouped IDs, and its result is compared in order.
 */
#include "meetingnotes/MeetingNoteDragPayload.h"
#include "meetingnotes/MeetingNoteDropResolver.h"

#include <gtest/gtest.h>

#include <QMimeData>

using namespace corvel;

namespace {

QList<MeetingNoteDragPayload> payloads(const QStringList& ids) {
    QList<MeetingNoteDragPayload> list;
    for (const QString& id : ids) {
        list << MeetingNoteDragPayload{id};
    }
    return list;
}

QSet<QString> setOf(const QStringList& ids) {
    return {ids.begin(), ids.end()};
}

} // namespace

TEST(MeetingNoteDragPayloadTest, TravelsAsCompactJsonUnderItsOwnTypeOnly) {
    const MeetingNoteDragPayload payload{QStringLiteral("/home/ann/Corvel/2026/Weekly \"sync\".md")};
    EXPECT_EQ(payload.toJson(), QByteArray(R"({"noteID":"/home/ann/Corvel/2026/Weekly \"sync\".md"})"));

    const std::unique_ptr<QMimeData> data = payload.toMimeData();
    // Comparing the whole format list proves that no second format is offered, so a target that
    // accepts text or files finds nothing to take.
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("com.corvel.app.meeting-note")});
    EXPECT_FALSE(data->hasText());
    EXPECT_FALSE(data->hasUrls());
    EXPECT_EQ(MeetingNoteDragPayload::fromMimeData(*data), payload);

    // The body is valid payload JSON, so the refusal here comes from the MIME type and not from
    // the content.
    QMimeData text;
    text.setText(QStringLiteral(R"({"noteID":"workspace:1"})"));
    EXPECT_FALSE(MeetingNoteDragPayload::fromMimeData(text).has_value());
}

TEST(MeetingNoteDragPayloadTest, DecodesOnlyAnObjectWithAStringNoteID) {
    // nullopt means decoding must fail. An empty ID still decodes, the key is case-sensitive, and
    // the last row lacks its closing brace.
    const std::pair<const char*, std::optional<const char*>> cases[] = {
        {R"({"noteID":"workspace:abc"})", "workspace:abc"},
        {R"({"other":1,"noteID":"workspace:abc"})", "workspace:abc"},
        {R"({"noteID":""})", ""},
        {R"({"noteID":7})", std::nullopt},
        {R"({"noteId":"workspace:abc"})", std::nullopt},
        {R"(["workspace:abc"])", std::nullopt},
        {R"("workspace:abc")", std::nullopt},
        {"", std::nullopt},
        {R"({"noteID":"workspace:abc")", std::nullopt},
    };
    for (const auto& [json, expected] : cases) {
        SCOPED_TRACE(json);
        const std::optional<MeetingNoteDragPayload> decoded =
            MeetingNoteDragPayload::fromJson(QByteArray(json));
        // Fatal on purpose: the dereference of decoded below needs both sides to hold a value.
        ASSERT_EQ(decoded.has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ(decoded->noteID, QString::fromUtf8(*expected));
        }
    }
}

TEST(MeetingNoteDropResolverTest, KeepsDroppedOrderKnownNotesOnceAndNoneAlreadyInTheGroup) {
    const QString a = QStringLiteral("workspace:a");
    const QString b = QStringLiteral("/notes/b.md");
    const QString c = QStringLiteral("workspace:c");
    struct Case {
        QStringList dropped;
        QStringList known;
        QStringList inGroup;
        QStringList expected;
    };
    // Dropping b, a, b, a with a and b known gives b, a: the first appearance sets the order. In
    // the second row c is unknown and falls out; in the third b is already in the group.
    const Case cases[] = {
        {{a, b, a}, {a, b}, {}, {a, b}}, {{a, c}, {a}, {}, {a}}, {{a, b}, {a, b}, {b}, {a}},
        {{a, b, c}, {}, {}, {}},         {{}, {a}, {}, {}},      {{b, a, b, a}, {a, b, c}, {c}, {b, a}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.dropped.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(MeetingNoteDropResolver::noteIDsToAdd(payloads(row.dropped), setOf(row.known),
                                                        setOf(row.inGroup)),
                  row.expected);
    }
}
