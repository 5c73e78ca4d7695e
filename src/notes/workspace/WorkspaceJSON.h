#pragma once

#include "api/APIJSONValue.h"
#include "api/APINote.h"
#include "api/APIRecordingItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace corvel {

// How the workspace cache writes and reads its values: time stamps as seconds since 1970 (a
// double), JSON columns as compact UTF-8 JSON in the wire records' own form. Decoding failures throw
// the records' `APIDecodingError`.
namespace WorkspaceJSON {

double seconds(const QDateTime& date);
QDateTime date(double seconds);
// An ISO-8601 internet date-time with or without fractional seconds; none otherwise.
std::optional<QDateTime> parseDate(const QString& text);

QByteArray encodeNote(const APINote& note);
APINote decodeNote(const QByteArray& json);
QByteArray encodeRecording(const APIRecordingItem& item);
APIRecordingItem decodeRecording(const QByteArray& json);
QByteArray encodeFields(const APIJSONObject& fields);
APIJSONObject decodeFields(const QByteArray& json);

} // namespace WorkspaceJSON

} // namespace corvel
