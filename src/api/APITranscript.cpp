#include "api/APITranscript.h"

#include "api/APIEnumTable.h"
#include "api/APIJsonReader.h"

#include <QJsonArray>

namespace corvel {

namespace {

const APIEnumTable<APITranscript::Status, 2> kStatuses("Status",
                                                       {{{APITranscript::Status::provisional, "provisional"},
                                                         {APITranscript::Status::final, "final"}}});

} // namespace

QString APITranscript::statusRawValue(Status status) {
    return kStatuses.rawValue(status);
}

APITranscript APITranscript::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APITranscript transcript;
    transcript.status =
        kStatuses.decodeStrict(reader.raw(QStringLiteral("status")), reader.pathOf(QStringLiteral("status")));
    transcript.speakerTurns = reader.list<APISpeakerTurn>(QStringLiteral("speaker_turns"));
    return transcript;
}

QJsonObject APITranscript::toJson() const {
    QJsonArray turns;
    for (const APISpeakerTurn& turn : speakerTurns) {
        turns.append(turn.toJson());
    }
    return QJsonObject{{QStringLiteral("status"), statusRawValue(status)},
                       {QStringLiteral("speaker_turns"), turns}};
}

} // namespace corvel
