/*
 * Reads the three members as optional values; the braces fill the fields by position, so the reads
 * must keep the struct's declaration order.
 */
#include "api/APIPreSummary.h"

#include "api/APIJsonReader.h"

namespace corvel {

APIPreSummary APIPreSummary::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    return APIPreSummary{reader.optionalString(QStringLiteral("summary")),
                         reader.optionalBoolean(QStringLiteral("provisional")),
                         reader.optionalString(QStringLiteral("reason"))};
}

} // namespace corvel
