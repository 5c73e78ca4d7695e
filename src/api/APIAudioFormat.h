#pragma once

#include <QJsonValue>
#include <QString>

namespace corvel {

// The container of a note's stored audio.
enum class APIAudioFormat { m4a, ogg, wav };

QString apiAudioFormatRawValue(APIAudioFormat format);
APIAudioFormat decodeAPIAudioFormat(const QJsonValue& json, const QString& path);

} // namespace corvel
