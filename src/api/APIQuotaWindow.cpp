/*
 * Converts the two quota windows to and from text. The decoder builds on the optional lookup and
 * turns its empty result into a decoding failure that quotes the text.
 */
#include "api/APIQuotaWindow.h"

#include "api/APIJsonReader.h"

namespace corvel {

QString apiQuotaWindowRawValue(APIQuotaWindow window) {
    return window == APIQuotaWindow::day ? QStringLiteral("day") : QStringLiteral("month");
}

std::optional<APIQuotaWindow> apiQuotaWindowFromRawValue(const QString& raw) {
    if (raw == QLatin1String("day")) {
        return APIQuotaWindow::day;
    }
    if (raw == QLatin1String("month")) {
        return APIQuotaWindow::month;
    }
    return std::nullopt;
}

APIQuotaWindow decodeAPIQuotaWindow(const QJsonValue& json, const QString& path) {
    const QString raw = APIJsonReader::readString(json, path);
    if (const std::optional<APIQuotaWindow> window = apiQuotaWindowFromRawValue(raw)) {
        return *window;
    }
    // No return follows, so the function depends on `fail` not coming back.
    APIJsonReader::fail(path, QStringLiteral("Cannot initialize QuotaWindow from invalid value ") + raw);
}

} // namespace corvel
