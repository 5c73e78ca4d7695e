/*
 * Maps the list form of a note to and from JSON under the same member names in both directions. A
 * name changed in one method has to change in the other, or written records lose that member when
 * read again. Optional fields that are unset are left out rather than written as null.
 */
#include "api/APINoteSummary.h"

#include "api/APIDateCoding.h"
#include "api/APIJsonReader.h"

namespace corvel {

APINoteSummary APINoteSummary::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APINoteSummary summary;
    summary.id = reader.string(QStringLiteral("id"));
    summary.title = reader.string(QStringLiteral("title"));
    summary.archived = reader.optionalBoolean(QStringLiteral("archived"));
    summary.clientID = reader.optionalString(QStringLiteral("client_id"));
    summary.startedAt = reader.date(QStringLiteral("started_at"));
    summary.durationSeconds = reader.number(QStringLiteral("duration_seconds"));
    summary.updatedAt = reader.date(QStringLiteral("updated_at"));
    summary.hasSummary = reader.optionalBoolean(QStringLiteral("has_summary"));
    // The status has a decoder of its own, which is called just when the member has a value;
    // otherwise the field stays empty and `toJson` omits it.
    if (reader.hasValue(QStringLiteral("summary_status"))) {
        summary.summaryStatus = decodeAPISummaryStatus(reader.raw(QStringLiteral("summary_status")),
                                                       reader.pathOf(QStringLiteral("summary_status")));
    }
    summary.groupID = reader.optionalString(QStringLiteral("group_id"));
    return summary;
}

QJsonObject APINoteSummary::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("title"), title);
    // Tests whether the optional is set, not the flag inside: an `archived` of false is still
    // written as false, and an unset one is omitted. `has_summary` below works alike.
    if (archived) {
        json.insert(QStringLiteral("archived"), *archived);
    }
    if (clientID) {
        json.insert(QStringLiteral("client_id"), *clientID);
    }
    json.insert(QStringLiteral("started_at"), APIDateCoding::encodePrecise(startedAt));
    json.insert(QStringLiteral("duration_seconds"), durationSeconds);
    json.insert(QStringLiteral("updated_at"), APIDateCoding::encodePrecise(updatedAt));
    if (hasSummary) {
        json.insert(QStringLiteral("has_summary"), *hasSummary);
    }
    if (summaryStatus) {
        json.insert(QStringLiteral("summary_status"), apiSummaryStatusRawValue(*summaryStatus));
    }
    if (groupID) {
        json.insert(QStringLiteral("group_id"), *groupID);
    }
    return json;
}

} // namespace corvel
