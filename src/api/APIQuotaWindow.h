#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace corvel {

// Which allowance a quota refers to: the daily one or the one of the monthly period.
enum class APIQuotaWindow { day, month };

QString apiQuotaWindowRawValue(APIQuotaWindow window);
std::optional<APIQuotaWindow> apiQuotaWindowFromRawValue(const QString& raw);
// Only "day" and "month" decode.
APIQuotaWindow decodeAPIQuotaWindow(const QJsonValue& json, const QString& path);

} // namespace corvel
