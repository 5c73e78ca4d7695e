#include "api/APIAssistantEventDecoder.h"

#include "api/APIDecodingError.h"
#include "api/APIErrorEnvelope.h"
#include "api/APIJsonReader.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace corvel {

namespace {

std::optional<QJsonObject> frameObject(QByteArrayView payload) {
    QJsonParseError error;
    // The parser only reads the bytes: no copy of the payload is needed.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(payload.data(), payload.size()), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// The text of a delta frame written exactly as {"text":"..."} with a string that needs no
// unescaping; none for any other frame, which the JSON parser then reads. Most frames of a long
// answer have this form, and reading them here costs a fraction of building a JSON document.
std::optional<QString> plainDeltaText(QByteArrayView payload) {
    constexpr QByteArrayView kOpening(R"({"text":")");
    constexpr QByteArrayView kClosing(R"("})");
    if (!payload.startsWith(kOpening) || !payload.endsWith(kClosing) ||
        payload.size() < kOpening.size() + kClosing.size()) {
        return std::nullopt;
    }
    const QByteArrayView text =
        payload.sliced(kOpening.size(), payload.size() - kOpening.size() - kClosing.size());
    for (const char byte : text) {
        // A quote or backslash needs the parser; a control character makes the frame invalid.
        if (byte == '"' || byte == '\\' || static_cast<unsigned char>(byte) < 0x20) {
            return std::nullopt;
        }
    }
    if (!text.isValidUtf8()) {
        return std::nullopt;
    }
    return QString::fromUtf8(text);
}

} // namespace

std::optional<APIAssistantEvent> APIAssistantEventDecoder::decode(QByteArrayView name,
                                                                  QByteArrayView payload) {
    if (payload.isEmpty()) {
        return std::nullopt;
    }
    const bool known = name == "delta" || name == "done" || name == "error";
    if (!known) {
        return std::nullopt;
    }
    if (name == "delta") {
        if (std::optional<QString> text = plainDeltaText(payload)) {
            return APIAssistantEvent::delta(*text);
        }
    }
    const std::optional<QJsonObject> frame = frameObject(payload);
    if (!frame) {
        return std::nullopt;
    }
    try {
        const APIJsonReader reader = APIJsonReader::object(*frame, QString());
        if (name == "delta") {
            const std::optional<QString> text = reader.optionalString(QStringLiteral("text"));
            return text ? std::optional(APIAssistantEvent::delta(*text)) : std::nullopt;
        }
        if (name == "done") {
            const std::optional<APIAssistantRun> run =
                reader.optionalRecord<APIAssistantRun>(QStringLiteral("run"));
            return run ? std::optional(APIAssistantEvent::done(*run)) : std::nullopt;
        }
        // The stream's error is the service's own report: no device-conflict or upgrade mapping,
        // and no quota window.
        const std::optional<APIErrorEnvelope::Payload> error =
            reader.optionalRecord<APIErrorEnvelope::Payload>(QStringLiteral("error"));
        if (!error) {
            return std::nullopt;
        }
        return APIAssistantEvent::failed(
            APIError::api(error->code, error->message, error->retryable, error->retryAfter, std::nullopt));
    } catch (const APIDecodingError&) {
        return std::nullopt;
    }
}

} // namespace corvel
