/*
 * Converts a note's summary to and from JSON. The Markdown and its generation time are required; a
 * missing title stays empty and is left out when written. The time is written with encodePrecise
 * rather than the encode that the repair claim uses for its start.
 */
#include "api/APISummary.h"

#include "api/APIDateCoding.h"
#include "api/APIJsonReader.h"

namespace corvel {

APISummary APISummary::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APISummary summary;
    summary.markdown = reader.string(QStringLiteral("markdown"));
    summary.generatedAt = reader.date(QStringLiteral("generated_at"));
    summary.title = reader.optionalString(QStringLiteral("title"));
    return summary;
}

QJsonObject APISummary::toJson() const {
    QJsonObject json{{QStringLiteral("markdown"), markdown},
                     {QStringLiteral("generated_at"), APIDateCoding::encodePrecise(generatedAt)}};
    if (title) {
        json.insert(QStringLiteral("title"), *title);
    }
    return json;
}

} // namespace corvel
