/*
 * Encoding and decoding mirror each other: toMimeData stores the bytes of toJson under mimeType,
 * and fromMimeData checks for that type before it hands the bytes to fromJson. Writer and reader
 * share the type string and the member name.
 */
#include "meetingnotes/MeetingNoteDragPayload.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMimeData>

namespace corvel {

namespace {

const QString kNoteIDMember = QStringLiteral("noteID");

} // namespace

const QString& MeetingNoteDragPayload::mimeType() {
    static const QString type = QStringLiteral("com.corvel.app.meeting-note");
    return type;
}

QByteArray MeetingNoteDragPayload::toJson() const {
    return QJsonDocument(QJsonObject{{kNoteIDMember, noteID}}).toJson(QJsonDocument::Compact);
}

std::optional<MeetingNoteDragPayload> MeetingNoteDragPayload::fromJson(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Bytes that fail to parse give a null document, which is no object either, so this test also
    // covers malformed JSON.
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue value = document.object().value(kNoteIDMember);
    // A missing member reads as undefined and ends here too; an empty string passes.
    if (!value.isString()) {
        return std::nullopt;
    }
    return MeetingNoteDragPayload{value.toString()};
}

std::unique_ptr<QMimeData> MeetingNoteDragPayload::toMimeData() const {
    auto data = std::make_unique<QMimeData>();
    data->setData(mimeType(), toJson());
    return data;
}

std::optional<MeetingNoteDragPayload> MeetingNoteDragPayload::fromMimeData(const QMimeData& data) {
    if (!data.hasFormat(mimeType())) {
        return std::nullopt;
    }
    return fromJson(data.data(mimeType()));
}

} // namespace corvel
