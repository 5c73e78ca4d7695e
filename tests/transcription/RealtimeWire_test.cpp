/*
 * Checks the data that crosses the realtime connection and the settings behind it. Requests are
 * turned into the JSON start message, server text is decoded into frames, and failures from the
 * transport, the upgrade, close codes and error frames are sorted into recoverable or terminal
 * session errors. Further tests cover the limits put on the context sent along with a request and
 * the clean-up of model names in a provider configuration. The tests need no connection, as they
 * call the conversion functions directly.
 */
#include "platform/websocket/WebSocketError.h"
#include "transcription/RealtimeFrame.h"
#include "transcription/RealtimeSessionErrors.h"
#include "transcription/RealtimeStartMessage.h"
#include "transcription/TranscriptionContext.h"
#include "transcription/TranscriptionProviderConfig.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// A request that yields no text becomes an empty object here, so checks for a missing member mean
// something only beside checks for members that are present.
QJsonObject startObject(const RealtimeTranscriptionRequest& request) {
    return QJsonDocument::fromJson(RealtimeStartMessage::text(request).value_or(QString()).toUtf8()).object();
}

TEST(RealtimeStartMessage, MembersFollowTheRequest) {
    RealtimeTranscriptionRequest request;
    request.languageHints = {QStringLiteral("en"), QStringLiteral("id")};
    request.clientID = QUuid(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    request.resumeBytes = 0;
    // Spaces, a tab and a control character leave nothing to show, so the title counts as blank
    // and its member is left out.
    request.title = QStringLiteral("  \t\u0007 ");
    const QJsonObject object = startObject(request);
    EXPECT_EQ(object.value("client_id").toString(), QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    EXPECT_EQ(object.value("sample_rate").toInt(), 24000);
    EXPECT_TRUE(object.value("wants_tokens").toBool());
    EXPECT_FALSE(object.contains("resume_from")) << "0 is left out";
    // The default of -1 tells a member that was sent as 0 from one that is absent.
    EXPECT_EQ(object.value("resume_bytes").toInt(-1), 0) << "0 is sent";
    EXPECT_FALSE(object.contains("title"));
    EXPECT_FALSE(object.contains("context"));
    EXPECT_FALSE(object.contains("live_from_bytes"));

    // An overlong title is cut to its first 512 characters rather than dropped.
    request.title = QString(600, QLatin1Char('t'));
    request.resumeFrom = 12.5;
    request.context = TranscriptionContext{{}, QStringLiteral("  "), {}};
    const QJsonObject second = startObject(request);
    EXPECT_EQ(second.value("title").toString().size(), 512);
    EXPECT_EQ(second.value("resume_from").toDouble(), 12.5);
    EXPECT_EQ(second.value("context").toObject(), QJsonObject()) << "the unclamped context decides";
}

TEST(RealtimeStartMessage, FallbackIsBuiltFromTheRequest) {
    RealtimeTranscriptionRequest request;
    request.clientID = QUuid::createUuid();
    // JSON has no way to write infinity. Only resume_from is given up for it; the byte offset and
    // the client id still go out.
    request.resumeFrom = std::numeric_limits<double>::infinity();
    request.resumeBytes = 96000;
    const QJsonObject object = startObject(request);
    EXPECT_EQ(object.value("sample_rate").toInt(), 24000);
    EXPECT_EQ(object.value("resume_bytes").toInt(), 96000);
    EXPECT_TRUE(object.contains("client_id"));
    EXPECT_FALSE(object.contains("resume_from"));
}

// Wrong types are treated in two ways. Inside tokens, speaker turns, the error member and the
// recoverable flag they refuse the whole frame; in the counters and the error code they only leave
// that one field unset.
TEST(RealtimeFrame, Decoding) {
    EXPECT_FALSE(RealtimeFrame::decode("{}"));
    EXPECT_FALSE(RealtimeFrame::decode("not json"));
    EXPECT_FALSE(RealtimeFrame::decode(R"({"type":"tokens","tokens":[{"text":"a"}]})"))
        << "is_final is required";
    // A speaker given as a number spoils the frame, even though the token's text and is_final are
    // fine.
    EXPECT_FALSE(
        RealtimeFrame::decode(R"({"type":"tokens","tokens":[{"text":"a","is_final":true,"speaker":3}]})"));
    EXPECT_FALSE(RealtimeFrame::decode(R"({"type":"partial","speaker_turns":[{"speaker":"S"}]})"));
    // The error member has to be an object; a bare string is not taken as its message.
    EXPECT_FALSE(RealtimeFrame::decode(R"({"type":"error","error":"boom"})"));
    EXPECT_FALSE(RealtimeFrame::decode(R"({"type":"error","recoverable":"yes"})"));
    // A frame of mixed quality that still decodes: the byte count in quotes, the numeric error
    // code and the null tokens are left unset, while 4096, true and 2.5 come through.
    const auto frame = RealtimeFrame::decode(
        R"({"type":"fork_ack","accepted_bytes":"5000","stored_bytes":4096,"audio_stored":true,"max_catch_up_seconds":0,
            "error":{"code":7,"message":"m","retry_after":2.5},"tokens":null})");
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->acceptedBytes);
    EXPECT_EQ(frame->storedBytes, 4096);
    EXPECT_EQ(frame->audioStored, true);
    // A catch-up limit of 0 reads as no limit given, unlike the 600 below.
    EXPECT_FALSE(frame->maxCatchUpSeconds);
    EXPECT_FALSE(frame->tokens);
    EXPECT_FALSE(frame->error->code);
    EXPECT_EQ(frame->error->retryAfter, 2.5);
    EXPECT_EQ(RealtimeFrame::decode(R"({"type":"started","max_catch_up_seconds":600})")->maxCatchUpSeconds,
              600);
}

TEST(RealtimeSessionErrors, Classification) {
    // The localizer returns its key, so the messages compared below are the keys themselves.
    const RealtimeSessionErrors errors([](const QString& key) { return key; });
    const auto transport = [](WebSocketErrorKind kind) {
        return std::make_exception_ptr(WebSocketError(kind, QStringLiteral("x")));
    };
    const auto recoverable =
        RealtimeTranscriptionSessionError::recoverable(QStringLiteral("live_transcription_interrupted"));
    const auto stopped =
        RealtimeTranscriptionSessionError::terminal(QStringLiteral("live_transcription_stopped"));
    // Failures that a later attempt may get past are recoverable; the second loop holds those that
    // end the session.
    for (auto kind : {WebSocketErrorKind::ConnectionRefused, WebSocketErrorKind::ConnectionReset,
                      WebSocketErrorKind::TimedOut, WebSocketErrorKind::NetworkUnreachable})
        EXPECT_EQ(errors.sessionError(transport(kind)), recoverable) << int(kind);
    for (auto kind :
         {WebSocketErrorKind::HostNotFound, WebSocketErrorKind::TlsFailure, WebSocketErrorKind::Cancelled,
          WebSocketErrorKind::HandshakeRefused, WebSocketErrorKind::HandshakeInvalid})
        EXPECT_EQ(errors.sessionError(transport(kind)), stopped) << int(kind);
    const auto custom = RealtimeTranscriptionSessionError::terminal(QStringLiteral("own"));
    // An exception that already is a session error passes through unchanged, with its own message.
    EXPECT_EQ(errors.sessionError(std::make_exception_ptr(custom)), custom);

    for (int code : {1001, 1011, 4408, 4429})
        EXPECT_EQ(errors.sessionErrorForCloseCode(code), recoverable) << code;
    // RFC 6455 reserves 1005 and 1006 for local reporting, so they never arrive in a close frame;
    // here they end the session, just like a normal close with 1000.
    for (int code : {1000, 4400, 1006, 1005})
        EXPECT_EQ(errors.sessionErrorForCloseCode(code), stopped) << code;

    // A refused handshake is terminal by itself, as shown above, but the HTTP status can change
    // that: 503 and 429 make it recoverable.
    const auto refused = transport(WebSocketErrorKind::HandshakeRefused);
    EXPECT_EQ(errors.sessionErrorForUpgrade(refused, 503), recoverable);
    EXPECT_EQ(errors.sessionErrorForUpgrade(refused, 429), recoverable);
    EXPECT_EQ(errors.sessionErrorForUpgrade(refused, 401), stopped);
    // 600 lies beyond the 5xx range, so a status is not recoverable merely for being 500 or more.
    EXPECT_EQ(errors.sessionErrorForUpgrade(refused, 600), stopped);
    // With status 0 the transport error decides, and a reset connection is recoverable.
    EXPECT_EQ(errors.sessionErrorForUpgrade(transport(WebSocketErrorKind::ConnectionReset), 0), recoverable);

    using FE = RealtimeFrame::FrameError;
    const auto quota = [](std::optional<QString> window) {
        return FE{QStringLiteral("quota_exceeded"), std::nullopt, std::move(window), std::nullopt};
    };
    // A recoverable flag of true outweighs the quota code; without it the window picks the
    // message.
    EXPECT_EQ(errors.sessionErrorForFrame(quota(QStringLiteral("day")), true), recoverable);
    EXPECT_EQ(errors.sessionErrorForFrame(quota(QStringLiteral("day")), std::nullopt).message(),
              QStringLiteral("live_transcription_quota_stopped_today"));
    // Only the exact lower-case "day" gives the message for today. "Day", another window or none
    // at all falls back to the month.
    for (const auto& window : {std::optional<QString>(QStringLiteral("month")),
                               std::optional<QString>(QStringLiteral("Day")), std::optional<QString>()})
        EXPECT_EQ(errors.sessionErrorForFrame(quota(window), false).message(),
                  QStringLiteral("live_transcription_quota_stopped_month"));
    EXPECT_EQ(errors.sessionErrorForFrame(std::nullopt, std::nullopt), stopped);
    // Equality looks at the kind of error as well as its message.
    EXPECT_FALSE(recoverable == RealtimeTranscriptionSessionError::terminal(recoverable.message()));
}

TEST(TranscriptionContext, BuildingAndClamping) {
    EXPECT_FALSE(TranscriptionContext::fromPlannedTitle(std::nullopt, {}));
    EXPECT_FALSE(TranscriptionContext::fromPlannedTitle(QStringLiteral("  "), {QStringLiteral(" ")}));
    // One blank and fifteen real names go in, Name00 to Name14, and the terms stop at twelve.
    QStringList names{QStringLiteral(" ")};
    for (int i = 0; i < 15; ++i)
        names.append(QStringLiteral("Name%1").arg(i, 2, 10, QLatin1Char('0')));
    const auto context = TranscriptionContext::fromPlannedTitle(QStringLiteral(" Plan "), names);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->terms.size(), 12);
    EXPECT_EQ(context->general.size(), 2);
    // The pairs have a fixed order, attendees before meeting, and the title has lost its outer
    // spaces.
    EXPECT_EQ(context->general[0].first, QStringLiteral("attendees"));
    EXPECT_EQ(context->general[1],
              (TranscriptionContext::Pair{QStringLiteral("meeting"), QStringLiteral("Plan")}));

    // Each item has 8 characters, so n items joined by ", " take 10n - 2. 25 items need 248 and
    // fit into 256, 26 would need 258, and so packing stops at a whole item.
    QStringList thirty;
    for (int i = 0; i < 30; ++i)
        thirty.append(QStringLiteral("abcdefg%1").arg(i % 10));
    EXPECT_EQ(TranscriptionContext::packed(thirty.join(QStringLiteral(", ")), 256),
              thirty.mid(0, 25).join(QStringLiteral(", ")));
    // A single item longer than the limit has no earlier boundary to stop at, so it is cut at 256.
    // The same happens to the 260 characters below, and the "y" after them is lost.
    EXPECT_EQ(TranscriptionContext::packed(QString(300, 'x'), 256), QString(256, 'x'));
    EXPECT_EQ(TranscriptionContext::packed(QString(256, 'x'), 256), QString(256, 'x'));
    EXPECT_EQ(TranscriptionContext::packed(QString(260, 'x') + ", y", 256), QString(256, 'x'));

    // A term over the limit is dropped, not cut: the 80 characters vanish while exactly 64 stay.
    // Keys of general pairs are cut to 64 instead, and a pair with a blank key is dropped.
    const QStringList terms =
        TranscriptionContext::clampTerms({QString(80, 't'), QString(64, 'u'), QStringLiteral(" ")});
    EXPECT_EQ(terms, QStringList{QString(64, 'u')});
    const auto general = TranscriptionContext::clampGeneral(
        {{QString(80, 'k'), QStringLiteral("v")}, {QStringLiteral(" "), QStringLiteral("v")}});
    ASSERT_EQ(general.size(), 1);
    EXPECT_EQ(general[0].first.size(), 64);

    // The payload holds only members that have content, so terms stand alone here and a blank text
    // below yields an empty object.
    const TranscriptionContext onlyTerms{{}, std::nullopt, {QStringLiteral("Ann")}};
    EXPECT_EQ(onlyTerms.payload(),
              (QJsonObject{{QStringLiteral("terms"), QJsonArray{QStringLiteral("Ann")}}}));
    const TranscriptionContext blank{{}, QStringLiteral("   "), {}};
    EXPECT_TRUE(blank.payload().isEmpty());
}

// Names are matched without regard to case or outer spaces. A recognised realtime or async name
// goes to the field for its kind, whichever field it came from, and is raised to the v5 name.
TEST(TranscriptionProviderConfig, ModelNormalisation) {
    struct Case {
        std::optional<QString> model, realtime, expectedModel, expectedRealtime;
    };
    const std::vector<Case> cases{
        {QStringLiteral("  STT-RT-V3 "), std::nullopt, std::nullopt, QStringLiteral("stt-rt-v5")},
        {QStringLiteral("stt-rt-preview"), QStringLiteral("stt-rt-v4"), std::nullopt,
         QStringLiteral("stt-rt-v5")},
        {std::nullopt, QStringLiteral("stt-async-preview-v1"), QStringLiteral("stt-async-v5"), std::nullopt},
        {QStringLiteral("STT-Async-V4"), std::nullopt, QStringLiteral("stt-async-v5"), std::nullopt},
        {QStringLiteral("Custom-Model"), std::nullopt, QStringLiteral("Custom-Model"), std::nullopt},
        {QStringLiteral("   "), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        TranscriptionProviderConfig config = TranscriptionProviderConfig::managedCorvel();
        config.type = TranscriptionProviderType::Soniox;
        config.model = c.model;
        config.realtimeModel = c.realtime;
        const auto normalized = config.normalizedForCurrentSonioxModels();
        EXPECT_EQ(normalized.model, c.expectedModel) << c.model.value_or("-").toStdString();
        EXPECT_EQ(normalized.realtimeModel, c.expectedRealtime) << c.model.value_or("-").toStdString();
    }
    const QJsonObject managed = TranscriptionProviderConfig::managedCorvel().toJson();
    EXPECT_EQ(managed.value("id").toString(), QStringLiteral("434F5256-454C-4000-8000-000000000001"));
    EXPECT_EQ(managed.value("apiKey").toString(QStringLiteral("missing")), QString());
    // An unset model is left out of the JSON, and reading that JSON back still gives an equal
    // configuration.
    EXPECT_FALSE(managed.contains("model"));
    EXPECT_EQ(TranscriptionProviderConfig::fromJson(managed), TranscriptionProviderConfig::managedCorvel());
    QJsonObject other = managed;
    // All other members stay as in the object that was just read successfully, so an unaccepted
    // type alone refuses the whole configuration.
    other.insert(QStringLiteral("type"), QStringLiteral("Whisper"));
    EXPECT_FALSE(TranscriptionProviderConfig::fromJson(other));
}

} // namespace
} // namespace corvel
