/*
 * Checks WebSocket framing in both directions: bytes are fed to a reader with append() and taken
 * out with next(), and frames built by the writer are taken apart by hand. Fixed cases come first,
 * covering joining of fragments, the length encodings and the faults with their reasons. Seeded
 * random streams follow, where a generator records the bytes and the items they should decode to
 * side by side. Each test relies on the same contract: next() returns nothing both when more bytes
 * are needed and after a fault, so fault() is what tells the two apart.
 */
#include "platform/WebSocketTestFrames.h"
#include "platform/websocket/WebSocketFrameParser.h"
#include "platform/websocket/WebSocketFrameWriter.h"
#include "platform/websocket/WebSocketReader.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace corvel {
namespace {

using test::serverFrame;
using Op = WebSocketOpcode;

// Drains the reader until next() comes back empty. An empty result alone does not prove a fault,
// so the fault tests check fault() as well.
std::vector<WebSocketIncoming> readAll(WebSocketReader& reader) {
    std::vector<WebSocketIncoming> items;
    while (auto item = reader.next()) {
        items.push_back(std::move(*item));
    }
    return items;
}

WebSocketIncoming text(const char* payload) {
    return {WebSocketMessage{WebSocketMessage::Kind::Text, payload}};
}

// The payload is built from a code even when the reason is empty, so a close frame without any
// code has to be made with serverFrame directly.
QByteArray closeFrame(quint16 code, const QByteArray& reason = {}) {
    return serverFrame(Op::Close, WebSocketFrameWriter::closePayload(code, reason));
}

TEST(WebSocketReader, JoinsFragmentsAroundInterleavedControlFrames) {
    WebSocketReader reader(1024, 1024);
    reader.append(QByteArray(serverFrame(Op::Text, "hel", false) + serverFrame(Op::Ping, "p") +
                             serverFrame(Op::Continuation, "lo", false) +
                             serverFrame(Op::Continuation, "!", true) + closeFrame(4408, "later")));
    // The ping arrives after "hel" but is expected first, because it is complete at once while the
    // text is only complete with its final fragment "!".
    const std::vector<WebSocketIncoming> expected{
        {WebSocketIncoming::Ping{"p"}},
        text("hello!"),
        {WebSocketIncoming::Close{4408, QStringLiteral("later")}},
    };
    EXPECT_EQ(readAll(reader), expected);
    EXPECT_FALSE(reader.fault());
}

TEST(WebSocketReader, EmptyCloseHasNoCode) {
    WebSocketReader reader(1024, 1024);
    reader.append(serverFrame(Op::Close, {}));
    // A close frame with no payload is legal and gives a default Close, unlike the one-byte
    // payload in the fault cases, which is too short for the two-byte code.
    const std::vector<WebSocketIncoming> expected{{WebSocketIncoming::Close{}}};
    EXPECT_EQ(readAll(reader), expected);
}

TEST(WebSocketReader, ReadsEveryLengthEncoding) {
    // The sizes sit on both sides of each switch in encoding: up to 125 the length fits in the
    // second header byte, 126 to 65535 takes two extra bytes, and from 65536 on it takes eight.
    for (const qsizetype size : {0, 125, 126, 65535, 65536, 200000}) {
        WebSocketReader reader(1 << 20, 1 << 20);
        const QByteArray payload(size, 'x');
        reader.append(serverFrame(Op::Binary, payload));
        const std::vector<WebSocketIncoming> expected{
            {WebSocketMessage{WebSocketMessage::Kind::Binary, payload}}};
        EXPECT_EQ(readAll(reader), expected) << size;
    }
}

struct FaultCase {
    const char* name;
    QByteArray bytes;
    WebSocketStreamFault fault;
};

TEST(WebSocketReader, BrokenStreamsFailWithTheirCloseReason) {
    QByteArray hugeLength = serverFrame(Op::Binary, {});
    // 127 announces an eight-byte length, and the bytes appended next supply one with its top bit
    // set, which the protocol forbids. The expected fault is therefore ProtocolViolation and not
    // TooLarge.
    hugeLength[1] = 127;
    hugeLength.append(QByteArray::fromHex("8000000000000000"));
    const std::vector<FaultCase> cases{
        {"masked server frame", serverFrame(Op::Text, "a", true, 0, true),
         WebSocketStreamFault::ProtocolViolation},
        {"reserved bit", serverFrame(Op::Text, "a", true, 4), WebSocketStreamFault::ProtocolViolation},
        {"reserved data opcode", serverFrame(static_cast<Op>(3), "a"),
         WebSocketStreamFault::ProtocolViolation},
        {"reserved control opcode", serverFrame(static_cast<Op>(0xB), "a"),
         WebSocketStreamFault::ProtocolViolation},
        {"long control frame", serverFrame(Op::Ping, QByteArray(126, 'p')),
         WebSocketStreamFault::ProtocolViolation},
        {"fragmented control frame", serverFrame(Op::Ping, "p", false),
         WebSocketStreamFault::ProtocolViolation},
        {"continuation without start", serverFrame(Op::Continuation, "a"),
         WebSocketStreamFault::ProtocolViolation},
        {"new message inside a message", serverFrame(Op::Text, "a", false) + serverFrame(Op::Binary, "b"),
         WebSocketStreamFault::ProtocolViolation},
        {"64-bit length with top bit", hugeLength, WebSocketStreamFault::ProtocolViolation},
        {"close with one byte", serverFrame(Op::Close, "\x03"), WebSocketStreamFault::ProtocolViolation},
        {"close with local-only code 1005", closeFrame(1005), WebSocketStreamFault::ProtocolViolation},
        {"close with code 999", closeFrame(999), WebSocketStreamFault::ProtocolViolation},
        {"close with code 5000", closeFrame(5000), WebSocketStreamFault::ProtocolViolation},
        {"close reason not UTF-8", closeFrame(1000, "\xff"), WebSocketStreamFault::InvalidText},
        {"text not UTF-8", serverFrame(Op::Text, "\xc3\x28"), WebSocketStreamFault::InvalidText},
        {"text with a lone surrogate", serverFrame(Op::Text, "\xed\xa0\x80"),
         WebSocketStreamFault::InvalidText},
        {"text split inside a character, truncated",
         serverFrame(Op::Text, "\xe2\x82", false) + serverFrame(Op::Continuation, "x"),
         WebSocketStreamFault::InvalidText},
        {"frame above the frame limit", serverFrame(Op::Binary, QByteArray(101, 'b')),
         WebSocketStreamFault::TooLarge},
        {"message above the message limit",
         serverFrame(Op::Binary, QByteArray(100, 'b'), false) +
             serverFrame(Op::Continuation, QByteArray(51, 'b')),
         WebSocketStreamFault::TooLarge},
    };
    for (const FaultCase& c : cases) {
        // The limits are 100 bytes per frame and 150 per message. A single frame of 101 breaks the
        // first; frames of 100 and 51 each pass it but add up to 151 and break the second. The
        // 126-byte ping is over the frame limit too, yet must be reported as ProtocolViolation, so
        // the control frame rule takes precedence.
        WebSocketReader reader(100, 150);
        // A valid frame follows the broken bytes to show that the reader does not resynchronise.
        // Nothing may come out before the fault either, so a started message is not handed over in
        // part.
        reader.append(QByteArray(c.bytes + serverFrame(Op::Text, "after")));
        EXPECT_TRUE(readAll(reader).empty()) << c.name;
        EXPECT_EQ(reader.fault(), c.fault) << c.name;
        reader.append(serverFrame(Op::Text, "more"));
        EXPECT_FALSE(reader.next()) << c.name << ": a broken stream stays broken";
    }
}

TEST(WebSocketReader, TextSplitInsideACharacterAcrossFramesIsValid) {
    WebSocketReader reader(100, 100);
    // The three bytes e2 82 ac form one character and the cut falls after the second. Checking
    // each frame's text as if it were complete would reject this, so an unfinished sequence at a
    // frame's end must carry over to the next.
    reader.append(
        QByteArray(serverFrame(Op::Text, "\xe2\x82", false) + serverFrame(Op::Continuation, "\xac")));
    const std::vector<WebSocketIncoming> expected{text("\xe2\x82\xac")};
    EXPECT_EQ(readAll(reader), expected);
}

TEST(WebSocketFrameWriter, MasksThePayloadAndEncodesTheLength) {
    const WebSocketFrameWriter::MaskKey mask{0x11, 0x22, 0x33, 0x44};
    struct Case {
        qsizetype size;
        QByteArray header;
    };
    // The first byte 82 is the final flag plus the binary opcode 2. The second is the mask flag 80
    // plus the length or its marker: 85 for 5, fe for 126 with two length bytes, ff for 127 with
    // eight.
    const std::vector<Case> cases{
        {5, QByteArray::fromHex("8285")},
        {126, QByteArray::fromHex("82fe007e")},
        {65536, QByteArray::fromHex("82ff0000000000010000")},
    };
    for (const Case& c : cases) {
        QByteArray payload(c.size, '\0');
        for (qsizetype i = 0; i < payload.size(); ++i) {
            payload[i] = static_cast<char>(i * 7);
        }
        const QByteArray frame = WebSocketFrameWriter::encode(Op::Binary, payload, mask);
        // Header, four mask bytes and payload must add up exactly, for example 10 + 4 + 65536 =
        // 65550. The assertion stops the test before the slices below are taken from a frame of
        // the wrong size.
        ASSERT_EQ(frame.size(), c.header.size() + 4 + c.size);
        EXPECT_EQ(frame.left(c.header.size()), c.header);
        EXPECT_EQ(frame.mid(c.header.size(), 4), QByteArray::fromHex("11223344"));
        QByteArray unmasked = frame.mid(c.header.size() + 4);
        // XOR with the same key byte undoes the masking. At index 5 the payload byte is 35 (0x23)
        // and the key byte is mask[1] = 0x22, so 0x01 is sent and 0x01 ^ 0x22 gives 0x23 again.
        for (qsizetype i = 0; i < unmasked.size(); ++i) {
            unmasked[i] =
                static_cast<char>(unmasked[i] ^ static_cast<char>(mask[static_cast<size_t>(i % 4)]));
        }
        EXPECT_EQ(unmasked, payload) << c.size;
    }
}

// Long randomized test of the parser: random valid streams cut at random
// points decode to what was encoded; random corruptions of them never crash,
// never read out of bounds (run under the sanitizers), and a fault is final.
class RandomStream {
public:
    // The seed fixes the content and also the later cuts and corruptions, since the tests keep
    // drawing from the same generator. The seed printed on failure is thus enough to repeat a run,
    // as long as the order of draws is unchanged.
    explicit RandomStream(quint32 seed)
        : random_(seed) {}

    void build(int items) {
        for (int i = 0; i < items; ++i) {
            // Two of the six outcomes are control frames, so about two thirds of the items are
            // messages.
            switch (random_.bounded(6)) {
            case 0:
                addControl(Op::Ping);
                break;
            case 1:
                addControl(Op::Pong);
                break;
            default:
                addMessage();
                break;
            }
        }
    }

    // Both grow together: whatever adds frames to bytes must add the decoded items to expected, in
    // the order in which they become complete.
    QByteArray bytes;
    std::vector<WebSocketIncoming> expected;
    QRandomGenerator random_;

private:
    QByteArray randomPayload(int maxSize, bool utf8) {
        const int size = static_cast<int>(random_.bounded(maxSize + 1));
        QByteArray payload;
        if (utf8) {
            static const char* pieces[] = {"a", "Z", " ", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
            // Whole characters are added until the size is reached, so the text can end up to
            // three bytes over it: 299 bytes plus a four-byte character gives 303. Binary payloads
            // keep the exact size, which control frames need.
            while (payload.size() < size) {
                payload.append(pieces[random_.bounded(6)]);
            }
            return payload;
        }
        payload.resize(size);
        for (auto& byte : payload) {
            byte = static_cast<char>(random_.bounded(256));
        }
        return payload;
    }

    void addControl(Op opcode) {
        // 125 bytes is the most a control frame may carry.
        const QByteArray payload = randomPayload(125, false);
        bytes += serverFrame(opcode, payload);
        if (opcode == Op::Ping) {
            expected.push_back({WebSocketIncoming::Ping{payload}});
        } else {
            expected.push_back({WebSocketIncoming::Pong{payload}});
        }
    }

    void addMessage() {
        const bool isText = random_.bounded(2) == 0;
        // About one message in eight may reach 70000 bytes, which takes at least 175 pieces of up
        // to 400 bytes and so exercises long reassembly.
        const QByteArray payload = randomPayload(random_.bounded(8) == 0 ? 70000 : 300, isText);
        // Cut anywhere, even inside a UTF-8 sequence; pings may sit between pieces.
        qsizetype at = 0;
        bool first = true;
        std::vector<WebSocketIncoming> controls;
        // The body runs once even for an empty payload, where piece is 0 and final is true, so an
        // empty message still gets its one frame.
        do {
            const qsizetype piece = std::min<qsizetype>(payload.size() - at, random_.bounded(400) + 1);
            const bool final = at + piece >= payload.size();
            bytes += serverFrame(first ? (isText ? Op::Text : Op::Binary) : Op::Continuation,
                                 payload.mid(at, piece), final);
            at += piece;
            first = false;
            // No ping is added after the last piece: it would be decoded after the message, while
            // the pings collected here are expected before it.
            if (!final && random_.bounded(4) == 0) {
                const QByteArray ping = randomPayload(10, false);
                bytes += serverFrame(Op::Ping, ping);
                controls.push_back({WebSocketIncoming::Ping{ping}});
            }
        } while (at < payload.size());
        expected.insert(expected.end(), controls.begin(), controls.end());
        expected.push_back({WebSocketMessage{
            isText ? WebSocketMessage::Kind::Text : WebSocketMessage::Kind::Binary, payload}});
    }
};

TEST(WebSocketReaderFuzz, RandomSplitsOfValidStreamsDecodeExactly) {
    for (quint32 seed = 1; seed <= 150; ++seed) {
        RandomStream stream(seed);
        stream.build(40);
        WebSocketReader reader(1 << 20, 1 << 20);
        std::vector<WebSocketIncoming> decoded;
        qsizetype at = 0;
        while (at < stream.bytes.size()) {
            const qsizetype piece =
                std::min<qsizetype>(stream.bytes.size() - at, stream.random_.bounded(3000) + 1);
            reader.append(QByteArrayView(stream.bytes).sliced(at, piece));
            at += piece;
            // Draining after every piece makes the reader stop and resume at arbitrary points,
            // including inside a header or a payload.
            for (auto item = reader.next(); item; item = reader.next()) {
                decoded.push_back(std::move(*item));
            }
        }
        ASSERT_FALSE(reader.fault()) << "seed " << seed;
        ASSERT_EQ(decoded, stream.expected) << "seed " << seed;
    }
}

TEST(WebSocketReaderFuzz, CorruptedStreamsNeverCrashAndFaultsAreFinal) {
    for (quint32 seed = 1; seed <= 2000; ++seed) {
        RandomStream stream(seed);
        stream.build(6);
        QByteArray bytes = stream.bytes;
        // One to seven bytes are overwritten. A position can repeat or receive its old value, and
        // a changed payload byte may still be valid, so the test does not demand a fault.
        const int flips = static_cast<int>(stream.random_.bounded(1, 8));
        for (int i = 0; i < flips && !bytes.isEmpty(); ++i) {
            const auto at =
                static_cast<qsizetype>(stream.random_.bounded(static_cast<quint32>(bytes.size())));
            bytes[at] = static_cast<char>(stream.random_.bounded(256));
        }
        if (stream.random_.bounded(3) == 0) {
            // The added 1 lets the cut keep the full length as well as leave nothing.
            bytes.truncate(stream.random_.bounded(static_cast<quint32>(bytes.size()) + 1));
        }
        WebSocketReader reader(1 << 16, 1 << 17);
        qsizetype at = 0;
        while (at < bytes.size()) {
            const qsizetype piece = std::min<qsizetype>(bytes.size() - at, stream.random_.bounded(64) + 1);
            reader.append(QByteArrayView(bytes).sliced(at, piece));
            at += piece;
            while (auto item = reader.next()) {
                if (const auto* message = std::get_if<WebSocketMessage>(&item->item)) {
                    // The bound equals the message limit given to the reader, so a corrupted
                    // length or fragment flag must not let a larger message through.
                    ASSERT_LE(message->payload.size(), 1 << 17);
                }
            }
            if (reader.fault()) {
                // A well-formed frame after the fault must yield nothing. The rest of the stream
                // is then skipped, as the reader is finished.
                reader.append(serverFrame(Op::Text, "ok"));
                ASSERT_FALSE(reader.next()) << "seed " << seed;
                break;
            }
        }
    }
}

} // namespace
} // namespace corvel
