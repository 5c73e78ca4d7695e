/*
 * Tests the parser that cuts a byte stream into named events and the decoder that turns one
 * event's name and data into an assistant event. In the parser tests a sink copies what it is
 * given into a vector, while the body is fed in pieces and closed with finish(), which hands over
 * data still waiting. Running the same bodies at several piece sizes shows that the cuts between
 * pieces do not change the result. The decoder tests call decode() directly and expect no value
 * for names or payloads it cannot read.
 */
#include "api/APIAssistantEventDecoder.h"
#include "api/ServerSentEventParser.h"

#include <gtest/gtest.h>

#include <vector>

using namespace corvel;

namespace {

// An event as the sink saw it, kept beyond the sink's call.
struct Event {
    QByteArray name;
    QByteArray data;
    friend bool operator==(const Event&, const Event&) = default;
    // GoogleTest finds this function through the argument's type, so a mismatch prints readable
    // text instead of raw bytes.
    friend void PrintTo(const Event& event, std::ostream* out) {
        *out << '{' << event.name.toStdString() << ", " << event.data.toStdString() << '}';
    }
};

// The sink holds a reference, so the vector must outlive the parser that calls it.
ServerSentEventParser::Sink collectInto(std::vector<Event>& events) {
    return [&events](const ServerSentEvent& event) {
        // toByteArray() makes copies the vector owns, so they do not depend on the parser's buffer
        // after the call.
        events.push_back(Event{event.name.toByteArray(), event.data.toByteArray()});
    };
}

std::vector<Event> parse(const QByteArray& body, qsizetype chunk) {
    std::vector<Event> events;
    ServerSentEventParser parser(collectInto(events));
    for (qsizetype position = 0; position < body.size(); position += chunk) {
        // The last piece may be shorter, and sliced() must not reach past the end: 10 bytes in
        // pieces of 7 give 7 and then 3.
        parser.feed(QByteArrayView(body).sliced(position, std::min(chunk, body.size() - position)));
    }
    // Without this call, a body that ends in "data: last", with no line break, would lose its
    // event.
    parser.finish();
    return events;
}

Event event(const char* name, const char* data) {
    return Event{name, data};
}

} // namespace

TEST(ServerSentEventParserTest, GrammarTable) {
    // Some rows part from the browser rules for event streams: an event line and the end of the
    // body both dispatch waiting data, a name without data outlives an empty line, and blanks
    // around names and data are trimmed. A parser that followed the browser rules to the letter
    // would fail here.
    struct Case {
        const char* name;
        QByteArray body;
        std::vector<Event> expected;
    } const cases[] = {
        {"three events",
         "event: delta\ndata: {\"text\":\"Hel\"}\n\nevent: delta\ndata: {\"text\":\"lo\"}\n\nevent: "
         "done\ndata: {}\n\n",
         {event("delta", "{\"text\":\"Hel\"}"), event("delta", "{\"text\":\"lo\"}"), event("done", "{}")}},
        {"names are trimmed of spaces and tabs",
         "event:delta\ndata:a\n\nevent: \t delta \t\ndata: \tb \n\n",
         {event("delta", "a"), event("delta", "b")}},
        {"data lines join with a line feed",
         "event: done\ndata: {\"run\":\ndata: 1}\n\n",
         {event("done", "{\"run\":\n1}")}},
        {"data before any name has the empty name",
         "data: x\nevent: delta\ndata: y\n",
         {event("", "x"), event("delta", "y")}},
        {"a name without data survives an empty line", "event: delta\n\ndata: z\n\n", {event("delta", "z")}},
        {"the end of the body dispatches", "event: delta\ndata: last", {event("delta", "last")}},
        {"CR LF and lone CR break lines too",
         "event: delta\r\ndata: a\r\n\r\nevent: delta\rdata: b\r\r",
         {event("delta", "a"), event("delta", "b")}},
        {"comments, ids and retries change nothing",
         ": hi\nid: 7\nretry: 10\nevent: delta\nid: 8\ndata: q\n\n",
         {event("delta", "q")}},
        {"an event line dispatches what came before",
         "event: a\ndata: 1\nevent: b\ndata: 2\n",
         {event("a", "1"), event("b", "2")}},
        {"an empty data value is kept", "event: delta\ndata:\n\n", {event("delta", "")}},
        {"field names are case-sensitive", "Event: delta\nDATA: x\n\n", {}},
    };
    for (const Case& testCase : cases) {
        // Pieces of 1 split every CR LF pair and every field name; 65536 is longer than any of
        // these bodies, so it delivers them whole.
        for (const qsizetype chunk : {qsizetype(1), qsizetype(2), qsizetype(7), qsizetype(65536)}) {
            EXPECT_EQ(parse(testCase.body, chunk), testCase.expected)
                << testCase.name << " in chunks of " << chunk;
        }
    }
}

TEST(ServerSentEventParserTest, EventsArriveBeforeTheBodyEnds) {
    std::vector<Event> events;
    ServerSentEventParser parser(collectInto(events));
    parser.feed("event: delta\ndata: a\n");
    // The data line is complete, but no empty line has followed, so the event is still waiting.
    EXPECT_TRUE(events.empty());
    parser.feed("\n");
    EXPECT_EQ(events.size(), 1u);
    // A lone CR ends its line at once; the LF of the next chunk does not make a second line.
    parser.feed("event: delta\rdata: b\r");
    // This LF finishes the CR LF pair that the last piece began. Taken as a line of its own it
    // would be empty and dispatch the second event too early.
    parser.feed("\n");
    EXPECT_EQ(events.size(), 1u);
    // Now the pair stands at the start of a line, so it is an empty line and sends the event.
    parser.feed("\r\n");
    EXPECT_EQ(events.size(), 2u);
}

TEST(ServerSentEventParserTest, DecodingTable) {
    const char* const run =
        R"({"run":{"id":"r1","kind":"question","question":"q","answer":"a","created_at":"2024-05-01T10:00:00Z"}})";
    struct Case {
        const char* name;
        const char* payload;
        // Without a value, decode() must give nothing. An empty text is still a delta while a null
        // one is not, a run needs its answer and a readable date, an error needs its retryable
        // flag, and "Delta" does not match "delta".
        std::optional<APIAssistantEvent::Kind> kind;
    } const cases[] = {
        {"delta", R"({"text":"hi"})", APIAssistantEvent::Kind::delta},
        {"delta", R"({"text":""})", APIAssistantEvent::Kind::delta},
        {"delta", R"({"text":null})", std::nullopt},
        {"delta", R"({"text":5})", std::nullopt},
        {"delta", R"({})", std::nullopt},
        {"delta", "", std::nullopt},
        {"delta", "not json", std::nullopt},
        {"done", run, APIAssistantEvent::Kind::done},
        {"done",
         R"({"run":{"id":"r1","kind":"question","question":"q","answer":"a","created_at":"yesterday"}})",
         std::nullopt},
        {"done",
         R"({"run":{"id":"r1","kind":"question","question":"q","created_at":"2024-05-01T10:00:00Z"}})",
         std::nullopt},
        {"error",
         R"({"error":{"code":"quota_exceeded","message":"m","retryable":false,"quota_window":"day"}})",
         APIAssistantEvent::Kind::failed},
        {"error", R"({"error":{"code":"quota_exceeded","message":"m"}})", std::nullopt},
        {"ping", R"({"text":"hi"})", std::nullopt},
        {"", R"({"text":"hi"})", std::nullopt},
        {"Delta", R"({"text":"hi"})", std::nullopt},
    };
    for (const Case& testCase : cases) {
        const std::optional<APIAssistantEvent> decoded =
            APIAssistantEventDecoder::decode(testCase.name, testCase.payload);
        EXPECT_EQ(decoded ? std::optional(decoded->kind()) : std::nullopt, testCase.kind)
            << testCase.name << " " << testCase.payload;
    }
}

TEST(ServerSentEventParserTest, DeltaTextsReadAsJSONReadsThem) {
    // The escapes, the blank after the colon and the extra member show that reading must not
    // depend on one compact layout. A lone 0xff byte is not valid UTF-8, so that payload gives no
    // event, and neither does a string without its closing quote.
    struct Case {
        QByteArray payload;
        std::optional<QString> text;
    } const cases[] = {
        {R"({"text":"plain words"})", QStringLiteral("plain words")},
        {"{\"text\":\"caf\xc3\xa9\"}", QStringLiteral("caf\u00e9")},
        {R"({"text":"say \"hi\" \u00e9\n"})", QStringLiteral("say \"hi\" \u00e9\n")},
        {R"({"text": "spaced"})", QStringLiteral("spaced")},
        {R"({"text":"a","more":1})", QStringLiteral("a")},
        {R"({"text":""})", QString()},
        {"{\"text\":\"\xff\"}", std::nullopt},
        {R"({"text":"unterminated})", std::nullopt},
    };
    for (const Case& testCase : cases) {
        const std::optional<APIAssistantEvent> decoded =
            APIAssistantEventDecoder::decode("delta", testCase.payload);
        // Qt treats a null QString and an empty one as equal, so the empty-text row passes with
        // either. It does not equal nullopt, which stands for no event.
        EXPECT_EQ(decoded ? decoded->text() : std::nullopt, testCase.text) << testCase.payload.toStdString();
    }
}

TEST(ServerSentEventParserTest, StreamErrorsKeepTheirCodeButNotTheEnvelopeMapping) {
    const std::optional<APIAssistantEvent> quota = APIAssistantEventDecoder::decode(
        "error",
        R"({"error":{"code":"quota_exceeded","message":"m","retryable":false,"quota_window":"day"}})");
    ASSERT_TRUE(quota);
    // The payload says "day", but the error equals one built without any window, and its text key
    // is the one for the month.
    EXPECT_EQ(quota->error(), APIError::api(APIErrorCode::quotaExceeded, QStringLiteral("m"), false));
    EXPECT_EQ(quota->error()->textKey(), QStringLiteral("error_quota_exceeded_month"));

    const std::optional<APIAssistantEvent> conflict = APIAssistantEventDecoder::decode(
        "error",
        R"({"error":{"code":"conflict","message":"m","retryable":false,"reason":"device_owned_by_other_account"}})");
    ASSERT_TRUE(conflict);
    // The reason in the payload must not turn this into a more specific kind of error; it stays an
    // api error with the conflict code.
    EXPECT_EQ(conflict->error()->kind(), APIError::Kind::api);
    EXPECT_EQ(conflict->error()->code(), APIErrorCode::conflict);

    EXPECT_EQ(APIAssistantEvent::delta(QStringLiteral("x")), APIAssistantEvent::delta(QStringLiteral("x")));
}

TEST(ServerSentEventParserTest, ALineOverTheCapEndsTheParse) {
    // "data: " takes 6 bytes, so this value brings its line to exactly kMaxLineBytes.
    const QByteArray longest(ServerSentEventParser::kMaxLineBytes - 6, 'x');
    for (const qsizetype chunk : {qsizetype(7), qsizetype(65536), qsizetype(4 * 1024 * 1024)}) {
        // "data: " and the value: a line of exactly the cap still counts.
        const std::vector<Event> fits = parse("event: delta\ndata: " + longest + "\n\n", chunk);
        ASSERT_EQ(fits.size(), 1u) << chunk;
        EXPECT_EQ(fits.front().data.size(), longest.size());

        std::vector<Event> events;
        ServerSentEventParser parser(collectInto(events));
        // The added y makes the line one byte too long. The events before and after it show what
        // is kept and what is dropped.
        const QByteArray body =
            "event: delta\ndata: a\n\ndata: " + longest + "y\n\nevent: delta\ndata: b\n\n";
        bool accepted = true;
        for (qsizetype position = 0; position < body.size(); position += chunk) {
            accepted =
                parser.feed(QByteArrayView(body).sliced(position, std::min(chunk, body.size() - position)));
            // feed() answers false once the line is over the cap, and the caller is expected to
            // stop there.
            if (!accepted) {
                break;
            }
        }
        // Even after a refusal finish() may be called, and it must not hand over the part of the
        // long line read so far.
        parser.finish();
        EXPECT_FALSE(accepted) << chunk;
        // "a" was dispatched before the long line came, so it stays. "b" must not appear, even
        // when it arrives in the same piece as the long line.
        EXPECT_EQ(events, std::vector<Event>{event("delta", "a")}) << "nothing after the long line";
    }
}
