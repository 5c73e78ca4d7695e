/*
 * Converts a delivery channel to text and back; the reverse direction compares with the forward
 * one, so the spellings live in a single switch.
 */
#include "notices/AppNoticeDeliveryChannel.h"

namespace corvel {

QString rawValue(AppNoticeDeliveryChannel channel) {
    switch (channel) {
    case AppNoticeDeliveryChannel::menuBar:
        return QStringLiteral("menuBar");
    case AppNoticeDeliveryChannel::menuBarIcon:
        return QStringLiteral("menuBarIcon");
    case AppNoticeDeliveryChannel::floatingPrompt:
        return QStringLiteral("floatingPrompt");
    }
    return {};
}

std::optional<AppNoticeDeliveryChannel> appNoticeDeliveryChannelFromRawValue(const QString& text) {
    // Add a new channel here too, or its text reads back as none. The comparison is
    // case-sensitive.
    for (const auto channel : {AppNoticeDeliveryChannel::menuBar, AppNoticeDeliveryChannel::menuBarIcon,
                               AppNoticeDeliveryChannel::floatingPrompt}) {
        if (rawValue(channel) == text) {
            return channel;
        }
    }
    return std::nullopt;
}

} // namespace corvel
