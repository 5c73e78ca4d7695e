/*
 * Stores a transcription result, its full text with the speaker turns and tokens, as one JSON
 * object and reads it back. Each turn and token converts itself, and the lists keep their order.
 */
#include "transcription/TranscriptionOutput.h"

#include "api/APIJsonReader.h"

#include <QJsonArray>

namespace corvel {

namespace {

// Works for any record type whose toJson() result can be appended to a JSON array.
template <class T>
QJsonArray jsonArray(const QList<T>& records) {
    QJsonArray array;
    for (const T& record : records)
        array.append(record.toJson());
    return array;
}

} // namespace

QJsonObject TranscriptionOutput::toJson() const {
    // Empty lists are written as empty arrays, so the three keys are present in every stored
    // result.
    return {{QStringLiteral("transcript"), transcript},
            {QStringLiteral("speakerTurns"), jsonArray(speakerTurns)},
            {QStringLiteral("tokens"), jsonArray(tokens)}};
}

TranscriptionOutput TranscriptionOutput::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    return {reader.string(QStringLiteral("transcript")),
            reader.list<SpeakerTurn>(QStringLiteral("speakerTurns")),
            reader.list<TranscriptToken>(QStringLiteral("tokens"))};
}

// Mixes in both list sizes and then the elements in order, so the same tokens in another order
// normally give another hash.
size_t qHash(const TranscriptionOutput& output, size_t seed) noexcept {
    seed = qHashMulti(seed, output.transcript, output.speakerTurns.size(), output.tokens.size());
    for (const SpeakerTurn& turn : output.speakerTurns)
        seed = qHashMulti(seed, turn);
    for (const TranscriptToken& token : output.tokens)
        seed = qHashMulti(seed, token);
    return seed;
}

} // namespace corvel
