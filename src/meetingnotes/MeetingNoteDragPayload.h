#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QMimeData;

namespace corvel {

// One dragged note, as drag sources (note rows) hand it to drop targets (sidebar groups). It travels
// under the app's own MIME type alone, as the compact JSON object {"noteID": "..."}; no plain text or
// file form is offered, so other applications take nothing from the drag. A plain value.
struct MeetingNoteDragPayload {
    // The note's list identifier ("workspace:<id>" or the local note file's path).
    QString noteID;

    static const QString& mimeType();

    QByteArray toJson() const;
    // None unless `json` is an object whose member "noteID" is a string; other members are ignored.
    static std::optional<MeetingNoteDragPayload> fromJson(const QByteArray& json);

    std::unique_ptr<QMimeData> toMimeData() const;
    // None when `data` lacks the type or its bytes do not decode.
    static std::optional<MeetingNoteDragPayload> fromMimeData(const QMimeData& data);

    friend bool operator==(const MeetingNoteDragPayload&, const MeetingNoteDragPayload&) = default;
};

} // namespace corvel
