#pragma once

#include <QString>

#include <optional>

namespace corvel {

// A surface of the application on which a live notice is shown.
enum class AppNoticeDeliveryChannel {
    menuBar,
    menuBarIcon,
    floatingPrompt,
};

QString rawValue(AppNoticeDeliveryChannel channel);
std::optional<AppNoticeDeliveryChannel> appNoticeDeliveryChannelFromRawValue(const QString& rawValue);

} // namespace corvel
