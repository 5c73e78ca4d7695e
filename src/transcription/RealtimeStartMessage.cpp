/*
 * Builds the start frame of a realtime session from a transcription request. object() begins with
 * essentials() and adds language hints, resume position, title and context only where the request
 * gives them something to say. text() turns that object into compact JSON, or serialises the
 * essentials alone when the resume position is not finite.
 */
#include "transcription/RealtimeStartMessage.h"

#include "foundation/Text.h"
#include "transcription/GraphemeText.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace corvel {

namespace {

constexpr qsizetype maxTitleLength = 512;

bool isEmptyContext(const TranscriptionContext& context) {
    return context.general.isEmpty() && !context.text && context.terms.isEmpty();
}

// The members every start frame needs; all of them integers, texts or booleans.
QJsonObject essentials(const RealtimeTranscriptionRequest& request) {
    QJsonObject object{{QStringLiteral("type"), QStringLiteral("start")},
                       {QStringLiteral("audio_format"), request.audioFormat},
                       {QStringLiteral("sample_rate"), request.sampleRate},
                       {QStringLiteral("num_channels"), request.numChannels},
                       {QStringLiteral("speaker_diarization"), request.includeSpeakerDiarization},
                       {QStringLiteral("wants_tokens"), true}};
    if (request.clientID)
        object.insert(QStringLiteral("client_id"),
                      text::uuidText(*request.clientID, text::LetterCase::Lower));
    // Sent whenever set, so an offset of 0 reaches the service too, unlike resume_from, which is
    // left out at 0.
    if (request.resumeBytes)
        object.insert(QStringLiteral("resume_bytes"), *request.resumeBytes);
    if (request.liveFromBytes)
        object.insert(QStringLiteral("live_from_bytes"), *request.liveFromBytes);
    return object;
}

} // namespace

// Works on whole code points, so a character outside the BMP is judged once, not as two
// surrogates. Dropping comes before trimming, which lets spaces hidden behind a control character
// go too. A line break is a control character and no space replaces it, so one between "a" and "b"
// leaves "ab".
std::optional<QString> RealtimeStartMessage::cleanedTitle(const QString& title) {
    QString kept;
    kept.reserve(title.size());
    for (const char32_t scalar : title.toUcs4()) {
        const auto category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            continue;
        kept.append(QString::fromUcs4(&scalar, 1));
    }
    const std::optional<QString> trimmed = text::trimmedNonEmpty(QStringView(kept));
    if (!trimmed)
        return std::nullopt;
    return grapheme::left(*trimmed, maxTitleLength);
}

QJsonObject RealtimeStartMessage::object(const RealtimeTranscriptionRequest& request) {
    QJsonObject object = essentials(request);
    if (!request.languageHints.isEmpty())
        object.insert(QStringLiteral("language_hints"), QJsonArray::fromStringList(request.languageHints));
    if (request.resumeFrom > 0)
        object.insert(QStringLiteral("resume_from"), request.resumeFrom);
    if (request.title) {
        if (const auto title = cleanedTitle(*request.title))
            object.insert(QStringLiteral("title"), *title);
    }
    // The unclamped context decides, so a context of only blank text still sends an empty object.
    if (request.context && !isEmptyContext(*request.context))
        object.insert(QStringLiteral("context"), request.context->payload());
    return object;
}

std::optional<QString> RealtimeStartMessage::text(const RealtimeTranscriptionRequest& request) {
    // JSON has no infinity; Qt would quietly write null where the service expects a number.
    if (!std::isfinite(request.resumeFrom)) {
        // The fallback drops resume_from along with the hints, title and context, but keeps
        // resume_bytes and live_from_bytes, so the byte position survives.
        const QByteArray fallback = QJsonDocument(essentials(request)).toJson(QJsonDocument::Compact);
        return fallback.isEmpty() ? std::nullopt : std::optional(QString::fromUtf8(fallback));
    }
    return QString::fromUtf8(QJsonDocument(object(request)).toJson(QJsonDocument::Compact));
}

} // namespace corvel
