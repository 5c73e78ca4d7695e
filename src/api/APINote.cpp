#include "api/APINote.h"

#include "api/APIDateCoding.h"
#include "api/APIJsonReader.h"

#include <QJsonArray>

namespace corvel {

namespace {

template <class T>
QJsonArray arrayOf(const QList<T>& items) {
    QJsonArray array;
    for (const T& item : items) {
        array.append(item.toJson());
    }
    return array;
}

} // namespace

APINote APINote::fromJson(const QJsonValue& json, const QString& path) {
    // Members are read in the service's coding order, so the first failure reported is the one
    // its own decoder would report.
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APINote note;
    note.id = reader.string(QStringLiteral("id"));
    note.title = reader.string(QStringLiteral("title"));
    note.transcript = reader.optionalRecord<APITranscript>(QStringLiteral("transcript"));
    note.summary = reader.optionalRecord<APISummary>(QStringLiteral("summary"));
    note.chat = reader.optionalList<APINoteChatTurn>(QStringLiteral("chat"));
    note.clientID = reader.optionalString(QStringLiteral("client_id"));
    note.startedAt = reader.date(QStringLiteral("started_at"));
    note.durationSeconds = reader.number(QStringLiteral("duration_seconds"));
    note.updatedAt = reader.date(QStringLiteral("updated_at"));
    note.assistantRuns = reader.optionalList<APIAssistantRun>(QStringLiteral("assistant_runs"));
    note.audioURL = reader.optionalUrl(QStringLiteral("audio_url"));
    if (reader.hasValue(QStringLiteral("audio_format"))) {
        note.audioFormat = decodeAPIAudioFormat(reader.raw(QStringLiteral("audio_format")),
                                                reader.pathOf(QStringLiteral("audio_format")));
    }
    note.groupID = reader.optionalString(QStringLiteral("group_id"));
    if (reader.hasValue(QStringLiteral("summary_status"))) {
        note.summaryStatus = decodeAPISummaryStatus(reader.raw(QStringLiteral("summary_status")),
                                                    reader.pathOf(QStringLiteral("summary_status")));
    }
    return note;
}

QJsonObject APINote::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("title"), title);
    if (transcript) {
        json.insert(QStringLiteral("transcript"), transcript->toJson());
    }
    if (summary) {
        json.insert(QStringLiteral("summary"), summary->toJson());
    }
    if (chat) {
        json.insert(QStringLiteral("chat"), arrayOf(*chat));
    }
    if (clientID) {
        json.insert(QStringLiteral("client_id"), *clientID);
    }
    json.insert(QStringLiteral("started_at"), APIDateCoding::encodePrecise(startedAt));
    json.insert(QStringLiteral("duration_seconds"), durationSeconds);
    json.insert(QStringLiteral("updated_at"), APIDateCoding::encodePrecise(updatedAt));
    if (assistantRuns) {
        json.insert(QStringLiteral("assistant_runs"), arrayOf(*assistantRuns));
    }
    if (audioURL) {
        json.insert(QStringLiteral("audio_url"), audioURL->toString(QUrl::FullyEncoded));
    }
    if (audioFormat) {
        json.insert(QStringLiteral("audio_format"), apiAudioFormatRawValue(*audioFormat));
    }
    if (groupID) {
        json.insert(QStringLiteral("group_id"), *groupID);
    }
    if (summaryStatus) {
        json.insert(QStringLiteral("summary_status"), apiSummaryStatusRawValue(*summaryStatus));
    }
    return json;
}

} // namespace corvel
