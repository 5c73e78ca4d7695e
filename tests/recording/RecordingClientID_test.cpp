/*
 * Checks how a recording's identifier follows from its base name, that state strings parse back
 * strictly, and that a new session is filled in as expected. The identifier cases run from one
 * table of literal inputs and results, so any change to the derivation shows up against a fixed
 * value. The tests share no state and can run in any order.
 */
#include "recording/RecordingClientID.h"
#include "recording/RecordingSession.h"
#include "recording/RecordingState.h"

#include <QString>

#include <gtest/gtest.h>

#include <ostream>

using corvel::RecordingState;
namespace RecordingClientID = corvel::RecordingClientID;

namespace {

struct ClientIDCase {
    const char* baseName;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ClientIDCase. The quotes make an empty name or a leading space visible in the test output.
void PrintTo(const ClientIDCase& c, std::ostream* os) {
    *os << '"' << c.baseName << '"';
}

class RecordingClientIDTest : public ::testing::TestWithParam<ClientIDCase> {};

} // namespace

TEST_P(RecordingClientIDTest, DerivesTheIdentifierFromTheBaseName) {
    const auto& [baseName, expected] = GetParam();
    const QUuid id = RecordingClientID::clientID(QString::fromUtf8(baseName));
    // QUuid prints lower case while the table is in upper case.
    EXPECT_EQ(id.toString(QUuid::WithoutBraces).toUpper(), QString::fromLatin1(expected));
}

// For "abc" the digest starts BA7816BF 8F01CFEA 414140DE 5DAE2223, and those 16 bytes become the
// identifier. The version turns CFEA into 5FEA, and the variant sets the top two bits of 41 to 10,
// giving 81. The braced case matters because QUuid::fromString accepts braces, so a successful
// parse alone does not make a name canonical.
INSTANTIATE_TEST_SUITE_P(
    Vectors, RecordingClientIDTest,
    ::testing::Values(
        // A canonical UUID in either case is itself.
        ClientIDCase{"3f2504e0-4f89-41d3-9a0c-0305e82c3301", "3F2504E0-4F89-41D3-9A0C-0305E82C3301"},
        ClientIDCase{"3F2504E0-4F89-41D3-9A0C-0305E82C3301", "3F2504E0-4F89-41D3-9A0C-0305E82C3301"},
        // Anything else: SHA-256 of the bytes, version 5 and the RFC 4122 variant stamped in.
        ClientIDCase{"abc", "BA7816BF-8F01-5FEA-8141-40DE5DAE2223"},
        ClientIDCase{"", "E3B0C442-98FC-5C14-9AFB-F4C8996FB924"},
        // Not canonical: braces, spaces, no hyphens. Expected values are SHA-256 of those exact bytes.
        ClientIDCase{"{3f2504e0-4f89-41d3-9a0c-0305e82c3301}", "8841FFE7-F0FC-5A15-ACE6-D264AC2E4C11"},
        ClientIDCase{" 3f2504e0-4f89-41d3-9a0c-0305e82c3301", "CF1DE67B-0C30-562E-816D-53E7AC7E2F5F"},
        ClientIDCase{"3f2504e04f8941d39a0c0305e82c3301", "7EA9873B-B1AF-5EED-A23A-A0999C85998F"}));

TEST(RecordingClientID, UsesTheUnnormalisedUTF8Bytes) {
    // "é" composed and decomposed are different names, and so different recordings.
    const QString composed = QStringLiteral("r\u00e9union");
    // An "e" followed by a combining accent encodes as 65 CC 81, the composed letter as C3 A9, so
    // the hashed bytes differ although both look alike.
    const QString decomposed = QStringLiteral("re\u0301union");
    EXPECT_NE(RecordingClientID::clientID(composed), RecordingClientID::clientID(decomposed));
    EXPECT_EQ(RecordingClientID::clientID(composed),
              RecordingClientID::clientID(QStringLiteral("r\u00e9union")));
}

TEST(RecordingState, RawValuesRoundTripAndNothingElseParses) {
    // The states are listed by hand, so a new one is covered only once it is added here.
    for (const auto state : {RecordingState::idle, RecordingState::recording, RecordingState::transcribing,
                             RecordingState::error}) {
        EXPECT_EQ(corvel::recordingStateFromRawValue(corvel::rawValue(state)), state);
    }
    // A round trip would still pass if both directions changed together; the literal fixes the
    // text itself.
    EXPECT_EQ(corvel::rawValue(RecordingState::transcribing), QStringLiteral("transcribing"));
    EXPECT_EQ(corvel::recordingStateFromRawValue(QStringLiteral("Idle")), std::nullopt);
    EXPECT_EQ(corvel::recordingStateFromRawValue(QString()), std::nullopt);
}

TEST(RecordingSession, ANewSessionPointsBothPathsAtTheFileAndNamesTheFixedDevices) {
    const QDateTime start(QDate(2026, 3, 2), QTime(10, 0, 1), Qt::UTC);
    const auto session =
        corvel::RecordingSession::make(start, QStringLiteral("/r/a.wav"), corvel::AudioQuality::high,
                                       QStringLiteral("Weekly"), {QStringLiteral("Ana")});
    // The extra parentheses keep the macro from splitting the braced list at its commas. The
    // values are matched by position, so reordering the fields of RecordingSession affects this
    // list.
    EXPECT_EQ(session, (corvel::RecordingSession{start,
                                                 QStringLiteral("/r/a.wav"),
                                                 QStringLiteral("/r/a.wav"),
                                                 {0, QStringLiteral("System Audio")},
                                                 {0, QStringLiteral("System Audio")},
                                                 {0, QStringLiteral("ScreenCaptureKit")},
                                                 corvel::AudioQuality::high,
                                                 QStringLiteral("Weekly"),
                                                 {QStringLiteral("Ana")}}));
}
