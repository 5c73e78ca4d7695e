/*
 * Maps each audio container to its text on the wire and back through one table, so both directions
 * agree. A new enumerator needs a row here and a larger table size.
 */
#include "api/APIAudioFormat.h"

#include "api/APIEnumTable.h"

namespace corvel {

namespace {

const APIEnumTable<APIAudioFormat, 3>
    kTable("APIAudioFormat",
           {{{APIAudioFormat::m4a, "m4a"}, {APIAudioFormat::ogg, "ogg"}, {APIAudioFormat::wav, "wav"}}});

} // namespace

QString apiAudioFormatRawValue(APIAudioFormat format) {
    return kTable.rawValue(format);
}

APIAudioFormat decodeAPIAudioFormat(const QJsonValue& json, const QString& path) {
    return kTable.decodeStrict(json, path);
}

} // namespace corvel
