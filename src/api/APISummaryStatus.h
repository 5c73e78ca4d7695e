#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace corvel {

// The service's summary state; unlisted texts read as `unknown`.
enum class APISummaryStatus { none, generating, ready, failed, unknown };

QString apiSummaryStatusRawValue(APISummaryStatus status);
APISummaryStatus decodeAPISummaryStatus(const QJsonValue& json, const QString& path);

} // namespace corvel
