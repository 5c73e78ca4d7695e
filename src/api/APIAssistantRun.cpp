/*
 * Converts an assistant run to and from JSON. fromJson() and toJson() use the same five keys and
 * one table for the kind, so a renamed key or kind has to change for both directions.
 */
#include "api/APIAssistantRun.h"

#include "api/APIDateCoding.h"
#include "api/APIEnumTable.h"
#include "api/APIJsonReader.h"

namespace corvel {

namespace {

// The strings are the JSON spellings, and the 2 is the number of entries: a new kind needs a row
// here and a larger count.
const APIEnumTable<APIAssistantRun::Kind, 2>
    kKinds("Kind", {{{APIAssistantRun::Kind::question, "question"},
                     {APIAssistantRun::Kind::reusablePrompt, "reusable_prompt"}}});

} // namespace

QString APIAssistantRun::kindRawValue(Kind kind) {
    return kKinds.rawValue(kind);
}

APIAssistantRun APIAssistantRun::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APIAssistantRun run;
    run.id = reader.string(QStringLiteral("id"));
    // Decoded from the raw value together with its own path, since the table does not go through
    // the reader.
    run.kind = kKinds.decodeStrict(reader.raw(QStringLiteral("kind")), reader.pathOf(QStringLiteral("kind")));
    run.question = reader.string(QStringLiteral("question"));
    run.answer = reader.string(QStringLiteral("answer"));
    run.createdAt = reader.date(QStringLiteral("created_at"));
    return run;
}

QJsonObject APIAssistantRun::toJson() const {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("kind"), kindRawValue(kind)},
                       {QStringLiteral("question"), question},
                       {QStringLiteral("answer"), answer},
                       {QStringLiteral("created_at"), APIDateCoding::encodePrecise(createdAt)}};
}

} // namespace corvel
